// Camera re-setup without idle: the set-up's middle steps on entry, the answer and the judge on the next tick.
#include "cameraWithoutIdle.h"

namespace {
const camera_return::stRETURN_FORM_t kForm = {STATE_CAMERA_WITHOUT_IDLE, "ClStateCameraWithoutIdle",
                                              "failed Change Resolution Switching", camera_return::runResetup,
                                              STATE_CAMERA};
}  // namespace

ClStateCameraWithoutIdle::ClStateCameraWithoutIdle() : AbstStateCameraReturn(kForm) {}
