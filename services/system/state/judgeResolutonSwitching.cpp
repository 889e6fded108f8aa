// The resolution-switching decision: the same-resolution shortcut, the idle mode and display size, the
// HDMI status; its answers on the direct ways out and its judge while the switch is under way.
#include "judgeResolutonSwitching.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "cameraReturn.h"
#include "requestWords.h"
#include "resolutionTables.h"
#include "stateAnswer.h"
#include "stateJudge.h"
#include "zuvocamlink.h"

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using Row = stJUDGE_ROW_t<ClStateJudgeResolutionSwitching>;

// Decides what becomes of a resolution request. initialize prepares the camera and leaves its
// verdict in m_iSwitchDecision, which execute reads: 0 goes to the judge and on to the switch, 1
// answers Ok, and a failure puts the old display size and live mode back and answers busy. The
// answered cases return to the external input or the camera. Failures travel through that field,
// not through the return value of initialize.
constexpr unsigned int kModeIdle = 1;
constexpr unsigned int kModeLive = 2;
constexpr unsigned int kHdmiStatus = 0x200;
constexpr int32_t kSwitchInputExternal = 5;

// A table row holds one plain function without room for a key, so the key is a template argument
// and each refused request kind gets its own function.
template <eANSWER_KEY Key>
constexpr auto busy = answerAction<ClStateJudgeResolutionSwitching, Key, eANSWER_FORM::Busy>;

// Other requests are refused or dropped while the switch is under way. Row 9, the monitor's status
// change, is the one row that names a next state; a second resolution request in row 8 is cleared
// without an answer.
const Row kJudge[] = {
    {1, 0, REQ_RECORD_START, busy<eANSWER_KEY::Record>, STATE_NONE, false},
    {2, 0, REQ_STILL_CAPTURE, busy<eANSWER_KEY::StillCapture>, STATE_NONE, false},
    {3, 1, REQ_RECORD_ACTION_START, busy<eANSWER_KEY::Record>, STATE_NONE, false},
    {4, 1, REQ_RECORD_STOP, busy<eANSWER_KEY::Record>, STATE_NONE, false},
    {5, 0, REQ_SWITCH_CAMERA, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {6, 1, REQ_PLAY_SELECTION, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {7, 1, REQ_EXT_INPUT, busy<eANSWER_KEY::SwitchInput>, STATE_NONE, false},
    {8, 0, REQ_RESOLUTION_CHANGE, nullptr, STATE_NONE, false},
    {9, 0, REQ_STATUS_CHANGED, nullptr, STATE_RESOLUTION_SWITCHING, false},
    {10, 1, REQ_UVC_START, nullptr, STATE_NONE, true},
};

ClStateMachine& machine()
{
    return *ClStateMachine::s_pInstance;
}

ClZuvoZodo& camera()
{
    return *ClZuvoZodo::getInstance();
}

// A request finished here: "complete" to the screen, then the answer to both services.
void finishRequest(eANSWER_FORM form, const state_answer::stSEND_ORIGIN_t& origin)
{
    state_answer::sendResolutionComplete(origin);
    state_answer::sendAnswer(eANSWER_KEY::Resolution, form, origin);
}

}  // namespace

ClStateJudgeResolutionSwitching::ClStateJudgeResolutionSwitching()
{
    m_iStateId = STATE_JUDGE_RESOLUTION_SWITCHING;
    camera_return::resetModeWords();
}

int ClStateJudgeResolutionSwitching::initialize()
{
    LOG_DEBUG("ClStateJudgeResolutionSwitching");
    ClStateMachine& m = machine();
    // Reads and clears the flag in one step, so it shortens this request only and the next one is
    // worked out in full. The camera is not touched on this path.
    if (m.m_bResolutionUnchanged.exchange(false)) {
        m_iSwitchDecision = 1;
        LOG_WARN("same resolution");
        return AbstState::initialize();
    }
    if (ClZuvoFunctionExecution::getInstance()->setAliveNotify() < 0) {
        LOG_ERROR("Failed setAliveNotify");
    }
    unsigned int words[4] = {0, 0, 0, 0};
    // Without idle mode the display size is not attempted. The decision -1 makes execute run the
    // restore path on the next tick.
    if (camera().setChangeMode(kModeIdle, words) != 0) {
        LOG_ERROR("Failed setChangeMode");
        m_iSwitchDecision = -1;
        return AbstState::initialize();
    }
    const uint32_t displaySize = resolution_tables::displaySizeOf(m.m_iResolutionRequest);
    // The result is only kept here, because whether a failure counts depends on the HDMI status
    // read next.
    const bool displaySet = camera().setDisplaySize(displaySize, words) == 0;
    unsigned int status[4] = {0, 0, 0, 0};
    // A failed status read is treated like a missing monitor: the status is set to 0, and the
    // switch goes on without waiting.
    if (camera().getHardwareStatus(kHdmiStatus, status) < 0) {
        LOG_ERROR("Failed getHardwareStatus");
        status[0] = 0;
    }
    if (status[0] == 0) {
        // Without a monitor there is no status change to wait for, and no display size to fail.
        m_iSwitchDecision = 0;
        m_bWaitForStatusChange = false;
        LOG_INFO("HDMI cable not connected");
    } else if (!displaySet) {
        LOG_ERROR("Failed setDisplaySize");
        m_iSwitchDecision = -1;
    } else {
        m_iSwitchDecision = 0;
        // Sizes 4 and 5 go on without waiting for a status change. For other sizes a pending UVC
        // resolution change also drops the wait, and its flag is read and cleared only in that
        // case.
        if (displaySize == 4 || displaySize == 5) {
            m_bWaitForStatusChange = false;
        } else if (m.m_bUvcResolutionChange.exchange(false)) {
            m_bWaitForStatusChange = false;
        }
        LOG_INFO("Success setDisplaySize");
    }
    return AbstState::initialize();
}

AbstState* ClStateJudgeResolutionSwitching::execute()
{
    // With decision 0 nothing is answered here; the request stays open and passes to the next
    // state.
    if (m_iSwitchDecision == 0) {
        return judgeNextStateTransition();
    }
    if (m_iSwitchDecision == 1) {
        finishRequest(eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
    } else {
        LOG_ERROR("failed Change Resolution Switching");
        unsigned int words[4] = {0, 0, 0, 0};
        // The size comes from the resolution state in the setting block, not from the request that
        // just failed. Both restore calls are tried even if the first fails, and the busy answer
        // follows in either case.
        const uint32_t displaySize = resolution_tables::displaySizeOf(machine().m_pSettingBlock->iResolutionState);
        if (camera().setDisplaySize(displaySize, words) != 0) {
            LOG_WARN("Failed setDisplaySize");
        }
        if (camera().setChangeMode(kModeLive, words) != 0) {
            LOG_ERROR("Failed setChangeMode");
        }
        finishRequest(eANSWER_FORM::Busy, STATE_SEND_ORIGIN);
    }
    // A request made on the external input stays there.
    const bool external = machine().m_pSettingBlock->iSwitchInputState == kSwitchInputExternal;
    return createState(external ? STATE_EXT_INPUT : STATE_CAMERA);
}

AbstState* ClStateJudgeResolutionSwitching::judgeNextStateTransition()
{
    // The table runs before the wait is counted, so a status change that arrives on the last tick
    // still leaves by its own row, and refusals are sent even when no wait is needed.
    AbstState* next = judgeByTable(*this, kJudge, STATE_SEND_ORIGIN);
    if (next != nullptr) {
        return next;
    }
    // The counter rises only while waiting. The 100th call brings it from 99 to 100, ends the wait
    // and creates the next state in that same call. Without a wait the first call does so.
    if (m_bWaitForStatusChange && ++m_iWaitedTicks >= kStatusWaitTicks) {
        LOG_WARN("No status change: the switch goes on");
        m_bWaitForStatusChange = false;
    }
    return m_bWaitForStatusChange ? nullptr : createState(STATE_RESOLUTION_SWITCHING);
}
