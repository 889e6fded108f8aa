// Camera re-setup without idle: the set-up's middle steps on entry, the answer and the judge on the next tick.
#include "cameraWithoutIdle.h"

#include "am_log.h"
#include "cameraReturn.h"
#include "transitionalJudge.h"

ClStateCameraWithoutIdle::ClStateCameraWithoutIdle()
{
    m_iStateId = STATE_CAMERA_WITHOUT_IDLE;
    camera_return::resetModeWords();
}

int ClStateCameraWithoutIdle::initialize()
{
    LOG_DEBUG("ClStateCameraWithoutIdle");
    m_IsSetupSucceeded = camera_return::runResetup();
    return AbstState::initialize();
}

AbstState* ClStateCameraWithoutIdle::execute()
{
    camera_return::answerSetup(m_IsSetupSucceeded, "failed Change Resolution Switching", STATE_SEND_ORIGIN);
    judgeNextStateTransition();
    return createState(STATE_CAMERA);
}

AbstState* ClStateCameraWithoutIdle::judgeNextStateTransition()
{
    return judgeTransitionalRequests(*this, STATE_SEND_ORIGIN);
}
