// The idle step into the external input: the set-up on entry; its answer, the busy judge and the external
// input on the next tick.
#include "extInputWithIdle.h"

#include "am_log.h"
#include "cameraReturn.h"
#include "extInput.h"

namespace {

const camera_return::stIDLE_TRANSITION_t& transition()
{
    return camera_return::idleTransitionOf(STATE_EXT_INPUT_WITH_IDLE);
}

}  // namespace

ClStateExtInputWithIdle::ClStateExtInputWithIdle()
{
    m_iStateId = STATE_EXT_INPUT_WITH_IDLE;
    camera_return::resetModeWords();
}

int ClStateExtInputWithIdle::initialize()
{
    LOG_DEBUG("%s", transition().debugText);
    m_bSwitchSucceeded = camera_return::runSetup(transition().setup, STATE_SEND_ORIGIN);
    return AbstState::initialize();
}

AbstState* ClStateExtInputWithIdle::execute()
{
    AbstState* next = camera_return::finishIdleTransition(*this, transition(), m_bSwitchSucceeded, STATE_SEND_ORIGIN);
    // "switch input" is answered here; the external input does not answer it a second time.
    if (next != nullptr && next->getStateId() == STATE_EXT_INPUT) {
        static_cast<ClStateExtInput*>(next)->markSwitchReported();
    }
    return next;
}

AbstState* ClStateExtInputWithIdle::judgeNextStateTransition()
{
    return judgeTransitionalRequests(*this, STATE_SEND_ORIGIN, transition().judge);
}
