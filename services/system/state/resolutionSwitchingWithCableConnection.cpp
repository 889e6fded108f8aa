// Resolution switching on a cable change: the "auto" set-up in initialize(), ending at the first failed
// step; the report, the busy judge and the recorded screen state on the next tick.
#include "resolutionSwitchingWithCableConnection.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "cameraReturn.h"
#include "requestWords.h"
#include "resolutionSwitch.h"
#include "resolutionTables.h"
#include "transitionalJudge.h"
#include "zuvocamlink.h"

#include <chrono>

namespace {

constexpr unsigned int kModeIdle = 1;
constexpr unsigned int kModeLive = 2;
constexpr unsigned int kHdmiStatus = 0x200;
constexpr int32_t kResolutionAuto = 0;
constexpr uint32_t kDisplaySizeAuto = 0;
constexpr auto kModeSettle = std::chrono::milliseconds(100);

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

stAllSettingValue_t& block()
{
    return *ClStateMachine::s_pInstance->m_pSettingBlock;
}

}  // namespace

ClStateResolutionSwitchingWithHdmiCableConnection::ClStateResolutionSwitchingWithHdmiCableConnection()
{
    m_iStateId = STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION;
    camera_return::resetModeWords();
}

// Every early exit still goes through the base initialize(), with m_success telling execute() what
// happened. The waits block the caller: at least 1.1 seconds on the "auto" path before the display
// size is first sent.
int ClStateResolutionSwitchingWithHdmiCableConnection::initialize()
{
    LOG_DEBUG("ClStateResolutionSwitchingWithHdmiCableConnection");
    // Any code but 0 leaves the camera as it is, "auto2" (9) included. m_success stays true, so
    // the next tick reports "ok" and returns to the recorded screen.
    if (block().iResolutionState != kResolutionAuto) {
        LOG_INFO("manual resolution");
        ClStateMachine::setRequest(request_words::REQ_STATUS_CHANGED, 0, 0);
        return AbstState::initialize();
    }
    // The monitor settles before it is asked for.
    AbstState::waitBlocking(std::chrono::seconds(1));
    resolution_switch::chooseMonitor(true, STATE_SEND_ORIGIN);
    unsigned int words[4] = {0, 0, 0, 0};
    // This failure does not end the set-up at once: the idle command and the display size are
    // still sent, and the check after them stops it. A failed idle command returns immediately.
    if (camera().setChangeMode(kModeLive, words) != 0) {
        LOG_ERROR("Failed setChangeMode");
        m_success = false;
    }
    AbstState::waitBlocking(kModeSettle);
    if (camera().setChangeMode(kModeIdle, words) != 0) {
        LOG_ERROR("Failed setChangeMode");
        m_success = false;
        return AbstState::initialize();
    }
    // A failed display size ends the set-up; so does the failed mode command before it.
    if (!setDisplaySizeWithRetry(words) || !m_success) {
        m_success = false;
        return AbstState::initialize();
    }
    if (ClZuvoFunctionExecution::getInstance()->setAliveNotify() < 0) {
        LOG_ERROR("Failed setAliveNotify");
    }
    if (!runAutoSetup(words)) {
        m_success = false;
        return AbstState::initialize();
    }
    resolution_switch::saveResolutionWord(block().iResolutionState);
    return AbstState::initialize();
}

// Every failed try with a monitor connected is followed by a 100 ms wait, the last one too, so
// five failures add at least half a second before false is returned.
bool ClStateResolutionSwitchingWithHdmiCableConnection::setDisplaySizeWithRetry(unsigned int* words)
{
    bool failed = false;
    for (int attempt = 0; attempt < kDisplaySizeTries; ++attempt) {
        if (camera().setDisplaySize(kDisplaySizeAuto, words) >= 0) {
            return true;
        }
        unsigned int status[4] = {0, 0, 0, 0};
        if (camera().getHardwareStatus(kHdmiStatus, status) < 0) {
            LOG_ERROR("Failed getHardwareStatus");
            // The answer depends on the earlier tries. When the status cannot be read on the first
            // try, failed is still false and the set-up goes on; after one failure with a monitor
            // connected, the same read error returns false.
            return !failed;
        }
        // Without an HDMI monitor a refused display size is no failure, so the set-up goes on.
        // Only 0 counts as not connected; any other value leads to a retry.
        if (status[0] == 0) {
            LOG_INFO("HDMI cable not connected");
            return true;
        }
        LOG_ERROR("Failed setDisplaySize. Retry.");
        failed = true;
        AbstState::waitBlocking(kModeSettle);
    }
    return false;
}

bool ClStateResolutionSwitchingWithHdmiCableConnection::runAutoSetup(unsigned int* words)
{
    // Uses the monitor code chooseMonitor stored earlier. Monitor code 2 with aspect 0 gives
    // capture code 0, and with another aspect 3; a monitor code without a row, such as 3, gives 1
    // or 4.
    const auto capture = resolution_tables::captureCodeOf(kResolutionAuto, block().iOutputResolution,
                                                          block().iAspectRatioState);
    LOG_INFO("when it is resolution auto");
    ClZuvoFunctionExecution::getInstance()->updateVideoRecordingSetting(words);
    // Unlike the switch on request, the first failure that has a text ends the loop, so the later
    // steps, live mode among them, are not sent. IO-expander results do not stop it.
    for (const auto& step : resolution_switch::kSwitchSteps) {
        if (step.run(capture.code, kResolutionAuto, words) != 0 && step.failureText != nullptr) {
            LOG_ERROR("%s", step.failureText);
            return false;
        }
    }
    return true;
}

AbstState* ClStateResolutionSwitchingWithHdmiCableConnection::execute()
{
    // A set-up that ended early can leave the camera in idle mode, because live mode is the last
    // step of the table. It is sent again here so that the next screen has a picture; a failure is
    // only logged.
    if (!m_success) {
        LOG_ERROR("failed Change Resolution Auto Switching");
        unsigned int words[4] = {0, 0, 0, 0};
        if (camera().setChangeMode(kModeLive, words) != 0) {
            LOG_ERROR("Failed setChangeMode");
        }
    }
    resolution_switch::report(m_success, STATE_SEND_ORIGIN);
    judgeNextStateTransition();
    const int returnId = ClStateMachine::s_pInstance->m_iStateMode;
    // With no screen recorded there is nothing to return to, so the live camera is taken.
    if (returnId == STATE_NONE) {
        return createState(STATE_CAMERA);
    }
    AbstState* next = createState(returnId);
    if (returnId == STATE_THUMBNAIL) {
        state_answer::sendScreenRequest("thumbnail", STATE_SEND_ORIGIN);
    }
    // A return state this hub does not have: the live camera rather than a second report.
    return next != nullptr ? next : createState(STATE_CAMERA);
}

AbstState* ClStateResolutionSwitchingWithHdmiCableConnection::judgeNextStateTransition()
{
    return judgeTransitionalRequests(*this, STATE_SEND_ORIGIN, eBUSY_JUDGE::ResolutionSwitching);
}
