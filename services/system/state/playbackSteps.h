// What the SD playback states do alike: the pick as the screen stored it, the camera picture's rotation and the
// live mode back, and the keep-awake for auto power-off.
#pragma once

#include "stateAnswer.h"

#include <cstdint>
#include <string>

namespace playback_steps {

// One pick as the screen connecter's thread stored it, copied under the lock it stores under.
struct stPLAY_PARAM_t {
    std::string path;
    int32_t number;
    std::string type;
};
stPLAY_PARAM_t playParams();

// The camera picture turned back to the camera's own rotation setting; a failure logged with failure.
void rotateBack(const char* failure, const state_answer::stSEND_ORIGIN_t& origin);
// Camera mode 2, which ends a playback on the camera side; a result other than 0 logged with failure.
void modeLive(const char* failure, const state_answer::stSEND_ORIGIN_t& origin);
// Use of the device offered to the mini machines (auto power-off restarts its timer).
void offerUserActivity();

}  // namespace playback_steps
