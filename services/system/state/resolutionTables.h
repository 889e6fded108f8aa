// The resolution tables of the resolution states: display size, capture code, IO-expander levels and the
// setting's word, each defined for every code the settings block can hold.
#pragma once

#include <cstdint>

namespace resolution_tables {

// The display-size code of a resolution code (requested or in force); 0 for a code without one.
uint32_t displaySizeOf(int32_t resolution);

struct stCAPTURE_CODE_t {
    uint32_t code;  // sent as the capture size and as the preview use case
    bool valid;     // false: the resolution has no row of its own ("invalid resolution")
};
// The capture code of a resolution setting; "auto" and "auto2" take the monitor code in output.
// aspect 0 is "normal", any other value "full".
stCAPTURE_CODE_t captureCodeOf(int32_t resolution, int32_t output, int32_t aspect);

struct stIO_LEVELS_t {
    uint32_t port6;
    uint32_t port7;
};
// The IO-expander levels: a fixed resolution 0/1, any other code 1/0.
stIO_LEVELS_t ioLevelsOf(int32_t resolution);

// The word stored under "camera" / "resolution"; "auto" for a code without one.
const char* resolutionWordOf(int32_t resolution);

}  // namespace resolution_tables
