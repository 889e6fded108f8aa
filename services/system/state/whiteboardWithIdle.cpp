// The whiteboard entry: the camera return's set-up on entry, its answer and one judge call on the next tick.
#include "whiteboardWithIdle.h"

namespace {
const camera_return::stRETURN_FORM_t kForm = {STATE_WHITEBOARD_WITH_IDLE, "ClStateWhiteboardWithIdle",
                                              "failed ClStateWhiteboardWithIdle", camera_return::runSetup,
                                              STATE_WHITEBOARD};
}  // namespace

ClStateWhiteboardWithIdle::ClStateWhiteboardWithIdle() : AbstStateCameraReturn(kForm) {}
