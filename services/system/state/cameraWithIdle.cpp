// Camera return with idle to the live camera: the set-up on entry, its answer and the judge on the next tick.
#include "cameraWithIdle.h"

#include "am_log.h"
#include "cameraReturn.h"
#include "transitionalJudge.h"

ClStateCameraWithIdle::ClStateCameraWithIdle()
{
    m_iStateId = STATE_CAMERA_WITH_IDLE;
    camera_return::resetModeWords();
}

int ClStateCameraWithIdle::initialize()
{
    LOG_DEBUG("ClStateCameraWithIdle");
    m_IsSetupSucceeded = camera_return::runSetup();
    return AbstState::initialize();
}

AbstState* ClStateCameraWithIdle::execute()
{
    camera_return::answerSetup(m_IsSetupSucceeded, "failed ClStateCameraWithIdle", STATE_SEND_ORIGIN);
    judgeNextStateTransition();
    return createState(STATE_CAMERA);
}

AbstState* ClStateCameraWithIdle::judgeNextStateTransition()
{
    return judgeTransitionalRequests(*this, STATE_SEND_ORIGIN);
}
