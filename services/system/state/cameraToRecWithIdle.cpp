// Camera return with idle into movie recording: the set-up on entry; the judge, its answer and the way on.
#include "cameraToRecWithIdle.h"

namespace {
const camera_return::stRETURN_FORM_t kForm = {STATE_CAMERA_TO_REC_WITH_IDLE, "ClStateCameraToRecWithIdle",
                                              "failed Camera Recording", camera_return::runSetup,
                                              STATE_MOVIE_RECORDING};
}  // namespace

ClStateCameraToRecWithIdle::ClStateCameraToRecWithIdle() : AbstStateCameraReturn(kForm) {}

AbstState* ClStateCameraToRecWithIdle::execute()
{
    judgeNextStateTransition();
    camera_return::answerSetup(m_IsSetupSucceeded, m_form.failureText, STATE_SEND_ORIGIN);
    return createState(m_IsSetupSucceeded ? m_form.nextId : STATE_CAMERA);
}
