// The one busy judge of the transitional states (ids 16, 17, 18, 20, 21, 22, 27, 28, 34): a busy
// answer or a kept request.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"

// Whose judge: the lines of the one table differ by the states that walk it.
enum class eBUSY_JUDGE {
    CameraReturn,         // 20, 21, 28, 34 and the idle step into the external input (22)
    FromHdmiIn,           // 27: mass storage is not kept
    ResolutionSwitching,  // 16, 17: neither the whiteboard nor mass storage is tested
    InternalMemory,       // 18: the whiteboard is not refused and mass storage not kept
};

// Refuses the first pending request of its table with a busy answer, keeps the USB-video start
// (and, for the camera return, mass storage) for the state that follows, else discards one
// request; always null (stay).
AbstState* judgeTransitionalRequests(AbstState& state, const state_answer::stSEND_ORIGIN_t& origin,
                                     eBUSY_JUDGE judge = eBUSY_JUDGE::CameraReturn);
