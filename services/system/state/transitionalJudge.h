// The one judge of the transitional states (ids 18, 20, 21, 28, 34): a busy answer or a kept request.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"

// Refuses the first pending request of its ten with a busy answer, keeps the USB-video start and
// mass storage for the state that follows, else discards one request; always null (stay).
AbstState* judgeTransitionalRequests(AbstState& state, const state_answer::stSEND_ORIGIN_t& origin);
// The same while a still is saved to the internal memory: the whiteboard is not refused and mass
// storage not kept (both are discarded in their turn).
AbstState* judgeInternalMemoryRequests(AbstState& state, const state_answer::stSEND_ORIGIN_t& origin);
