// Camera return with idle into movie recording: the set-up on entry; the judge, its answer and the way on.
#include "cameraToRecWithIdle.h"

#include "am_log.h"
#include "cameraReturn.h"
#include "transitionalJudge.h"

ClStateCameraToRecWithIdle::ClStateCameraToRecWithIdle()
{
    m_iStateId = STATE_CAMERA_TO_REC_WITH_IDLE;
    camera_return::resetModeWords();
}

int ClStateCameraToRecWithIdle::initialize()
{
    LOG_DEBUG("ClStateCameraToRecWithIdle");
    m_IsSetupSucceeded = camera_return::runSetup();
    return AbstState::initialize();
}

AbstState* ClStateCameraToRecWithIdle::execute()
{
    judgeNextStateTransition();
    camera_return::answerSetup(m_IsSetupSucceeded, "failed Camera Recording", STATE_SEND_ORIGIN);
    return createState(m_IsSetupSucceeded ? STATE_MOVIE_RECORDING : STATE_CAMERA);
}

AbstState* ClStateCameraToRecWithIdle::judgeNextStateTransition()
{
    return judgeTransitionalRequests(*this, STATE_SEND_ORIGIN);
}
