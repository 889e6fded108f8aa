// Resolution switching on request: the set-up in initialize(), every step tried; the report, the busy judge
// and the picture source on the next tick.
#include "resolutionSwitching.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "cameraReturn.h"
#include "resolutionSwitch.h"
#include "resolutionTables.h"
#include "transitionalJudge.h"

namespace {

constexpr int32_t kSwitchInputExternal = 5;

}  // namespace

ClStateResolutionSwitching::ClStateResolutionSwitching()
{
    m_iStateId = STATE_RESOLUTION_SWITCHING;
    camera_return::resetModeWords();
}

// The outcome travels to execute() in m_success, not in the return value, which is the base
// class's even after failed steps. A failed alive notice or an invalid resolution is logged
// without clearing m_success.
int ClStateResolutionSwitching::initialize()
{
    LOG_DEBUG("ClStateResolutionSwitching");
    ClStateMachine& machine = *ClStateMachine::s_pInstance;
    stAllSettingValue_t& block = *machine.m_pSettingBlock;
    ClZuvoFunctionExecution& library = *ClZuvoFunctionExecution::getInstance();
    if (library.setAliveNotify() < 0) {
        LOG_ERROR_RUN("Failed setAliveNotify");
    }
    // Must run before captureCodeOf, which reads the iOutputResolution set here when the request
    // is "auto" or "auto2".
    resolution_switch::chooseMonitor(false, STATE_SEND_ORIGIN);
    block.iResolutionState = machine.m_iResolutionRequest;
    const int32_t resolution = block.iResolutionState;
    const auto capture = resolution_tables::captureCodeOf(resolution, block.iOutputResolution, block.iAspectRatioState);
    // The set-up goes on with the default row's code. A request of 7, for example, gives code 1
    // with aspect 0 and code 4 with any other aspect.
    if (!capture.valid) {
        LOG_ERROR_RUN("invalid resolution");
    }
    unsigned int words[4] = {0, 0, 0, 0};
    library.updateVideoRecordingSetting(words);
    // Every step is sent whatever the earlier ones gave; a failure only makes the report "ng".
    for (const auto& step : resolution_switch::kSwitchSteps) {
        // The call stands first in the condition so that it is made for every step; with the null
        // check in front, the two IO-expander steps would never be sent.
        if (step.run(capture.code, resolution, words) != 0 && step.failureText != nullptr) {
            LOG_ERROR_RUN("%s", step.failureText);
            m_success = false;
        }
    }
    // Reached after failed steps too, so the requested word is saved and the completion sent
    // whatever m_success holds; success or failure is told later by report().
    resolution_switch::saveResolutionWord(resolution);
    state_answer::sendResolutionComplete(STATE_SEND_ORIGIN);
    return AbstState::initialize();
}

AbstState* ClStateResolutionSwitching::execute()
{
    if (!m_success) {
        LOG_ERROR_RUN("failed Change Resolution Switching");
    }
    resolution_switch::report(m_success, STATE_SEND_ORIGIN);
    // The judge's returned state is not used: the next state depends on iSwitchInputState alone,
    // where 5 leads to the external input and any other value to the camera.
    judgeNextStateTransition();
    const bool external = ClStateMachine::s_pInstance->m_pSettingBlock->iSwitchInputState == kSwitchInputExternal;
    return createState(external ? STATE_EXT_INPUT : STATE_CAMERA);
}

AbstState* ClStateResolutionSwitching::judgeNextStateTransition()
{
    return judgeTransitionalRequests(*this, STATE_SEND_ORIGIN, eBUSY_JUDGE::ResolutionSwitching);
}
