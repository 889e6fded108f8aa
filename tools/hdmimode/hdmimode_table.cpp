// VIC table of hdmimode: the fifteen video formats the camera outputs, their support bits and size codes.
#include "hdmimode_table.h"

namespace hdmimode {

const stVIC_ENTRY_t kVicTable[kVicCount] = {
    {2, 0, 0x00000002u, 0},  {17, 0, 0x00010000u, 0}, {4, 0, 0x00000008u, 3},  {19, 0, 0x00040000u, 3},
    {61, 1, 0x10000000u, 3}, {62, 1, 0x20000000u, 3}, {5, 0, 0x00000010u, 1},  {16, 0, 0x00008000u, 1},
    {20, 0, 0x00080000u, 1}, {31, 0, 0x40000000u, 1}, {33, 1, 0x00000001u, 1}, {34, 1, 0x00000002u, 1},
    {94, 2, 0x20000000u, 4}, {95, 2, 0x40000000u, 4}, {97, 3, 0x00000001u, 4},
};

int chooseVic(const uint32_t support[4])
{
    for (int row = kVicCount - 1; row >= 0; --row) {
        if ((support[kVicTable[row].word] & kVicTable[row].mask) != 0) {
            return kVicTable[row].vic;
        }
    }
    return -1;
}

int sizeCodeOf(uint32_t vic)
{
    for (const auto& row : kVicTable) {
        if (static_cast<uint32_t>(row.vic) == vic) {
            return row.sizeCode;
        }
    }
    return -1;
}

}  // namespace hdmimode
