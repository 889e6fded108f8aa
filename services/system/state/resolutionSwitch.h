// What the two resolution-switching states share: the monitor choice, the set-up steps, the setting's
// word saved and the report of the outcome.
#pragma once

#include "stateAnswer.h"

#include <cstdint>

namespace resolution_switch {

// One set-up command: its call with the code chosen, and its failure text.
struct stSWITCH_STEP_t {
    int (*run)(uint32_t captureCode, int32_t resolution, unsigned int* words);
    const char* failureText;  // null: its result is not looked at
};
// Capture size, HDMI 480p use case, preview use case, the two IO-expander ports, live mode; in order.
extern const stSWITCH_STEP_t kSwitchSteps[6];

// iOutputResolution from the HDMI status: the HDMI monitor's code when one is connected, else the RGB
// monitor's (logged as the choice is made). distinguishNone: neither reported has a line of its own.
void chooseMonitor(bool distinguishNone, const state_answer::stSEND_ORIGIN_t& origin);
// The setting's word under "camera" / "resolution" of the camera document (created when missing),
// then the debounced save.
void saveResolutionWord(int32_t resolution);
// "ok" or "busy" under "resolution" to both services.
void report(bool succeeded, const state_answer::stSEND_ORIGIN_t& origin);

}  // namespace resolution_switch
