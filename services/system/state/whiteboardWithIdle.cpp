// The whiteboard entry: the camera return's set-up on entry, its answer and one judge call on the next tick.
#include "whiteboardWithIdle.h"

#include "am_log.h"
#include "cameraReturn.h"
#include "transitionalJudge.h"

ClStateWhiteboardWithIdle::ClStateWhiteboardWithIdle()
{
    m_iStateId = STATE_WHITEBOARD_WITH_IDLE;
    camera_return::resetModeWords();
}

int ClStateWhiteboardWithIdle::initialize()
{
    LOG_DEBUG("ClStateWhiteboardWithIdle");
    m_bInitResult = camera_return::runSetup();
    return AbstState::initialize();
}

AbstState* ClStateWhiteboardWithIdle::execute()
{
    camera_return::answerSetup(m_bInitResult, "failed ClStateWhiteboardWithIdle", STATE_SEND_ORIGIN);
    judgeNextStateTransition();
    return createState(STATE_WHITEBOARD);
}

AbstState* ClStateWhiteboardWithIdle::judgeNextStateTransition()
{
    return judgeTransitionalRequests(*this, STATE_SEND_ORIGIN);
}
