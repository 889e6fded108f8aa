// Camera return with idle to the live camera: the set-up on entry, its answer and the judge on the next tick.
#include "cameraWithIdle.h"

namespace {
const camera_return::stRETURN_FORM_t kForm = {STATE_CAMERA_WITH_IDLE, "ClStateCameraWithIdle", "failed ClStateCameraWithIdle",
                                              camera_return::runSetup, STATE_CAMERA};
}  // namespace

ClStateCameraWithIdle::ClStateCameraWithIdle() : AbstStateCameraReturn(kForm) {}
