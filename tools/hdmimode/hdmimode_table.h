// VIC table of hdmimode: the fifteen video formats the camera outputs, their support bits and size codes.
#pragma once

#include <cstdint>

namespace hdmimode {

typedef struct stVIC_ENTRY_s {
    int vic;
    int word;       // support word holding its bit: (vic - 1) / 32
    uint32_t mask;  // bit (vic - 1) % 32
    int sizeCode;   // 0: 480/576 lines, 3: 720, 1: 1080, 4: 2160
} stVIC_ENTRY_t;

constexpr int kVicCount = 15;
extern const stVIC_ENTRY_t kVicTable[kVicCount];

// The preferred VIC among those whose bit is set (rows from the last to the first), or -1.
int chooseVic(const uint32_t support[4]);
// The size code of the VIC, or -1 for a VIC not in the table.
int sizeCodeOf(uint32_t vic);

}  // namespace hdmimode
