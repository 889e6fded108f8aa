// The idle step from the external input to the camera: the set-up on entry; its answer, the busy judge and
// the cable-change switch on the next tick.
#include "fromHdmiInToCameraWithIdle.h"

#include "am_log.h"
#include "cameraReturn.h"

namespace {

const camera_return::stIDLE_TRANSITION_t& transition()
{
    return camera_return::idleTransitionOf(STATE_FROM_HDMI_IN_TO_CAMERA_WITH_IDLE);
}

}  // namespace

ClStateFromHdmiInToCameraWithIdle::ClStateFromHdmiInToCameraWithIdle()
{
    m_iStateId = STATE_FROM_HDMI_IN_TO_CAMERA_WITH_IDLE;
    camera_return::resetModeWords();
}

int ClStateFromHdmiInToCameraWithIdle::initialize()
{
    LOG_DEBUG("%s", transition().debugText);
    m_bSwitchSucceeded = camera_return::runSetup(transition().setup, STATE_SEND_ORIGIN);
    return AbstState::initialize();
}

AbstState* ClStateFromHdmiInToCameraWithIdle::execute()
{
    return camera_return::finishIdleTransition(*this, transition(), m_bSwitchSucceeded, STATE_SEND_ORIGIN);
}

AbstState* ClStateFromHdmiInToCameraWithIdle::judgeNextStateTransition()
{
    return judgeTransitionalRequests(*this, STATE_SEND_ORIGIN, transition().judge);
}
