// What the play-selection and thumbnail screens share on entry: their settings words and the stop of the picture functions.
#pragma once

#include <cstdint>

namespace playback_screen {

// The words of a screen state's constructor with its input (6 play selection, 10 thumbnails),
// then a pending status change dropped.
void enterWords(int32_t switchInput);
// The running picture functions stopped and the camera's audio output set (a failure logged).
void stopFunctions();

}  // namespace playback_screen
