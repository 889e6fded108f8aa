// Region table of the simulated SoC's shared memory, as the RTOS lays it out.
#include "cmfwk_memory.h"

namespace cmfwk {

// All regions lie in 0x40000000-0x50000000, below 2 GiB, where a process can map them at the
// virtual address equal to the physical one (also under the address sanitizer, whose shadow
// begins above). Sizes are what the users need: the OSD records and 24 slots of 0x50000
// bytes after 0x280 bytes; the meta block at +0x50010; the camera-link words 0x4FE40028
// (probe), 0x4FE90048/4C (simple-mode words) and 0x4FE90050 (file-path buffer).
const stMM_REGION_t kRegions[kRegionCount] = {
    {0x4A000000u, 0x00100000u, "meta"},
    {0x40000000u, 0x04000000u, "video stream"},
    {0x44000000u, 0x00400000u, "audio stream"},
    {0x44400000u, 0x01C00000u, "raw stream"},
    {0x46000000u, 0x02000000u, "yuv stream"},
    {0x48000000u, 0x02000000u, "jpeg stream"},
    {0x4A100000u, 0x00F00000u, "meta stream"},
    {0x4B000000u, 0x01000000u, "ethernet transmit"},
    {0x4C000000u, 0x00400000u, "audio output"},
    {0x4C400000u, 0x00C00000u, "parameter blocks"},
    {0x4D000000u, 0x01000000u, "playback"},
    {0x4E000000u, 0x00800000u, "work"},
    {0x4E800000u, 0x00800000u, "rtos console"},
    {0x4F800000u, 0x00600000u, "reserved"},
    {0x4F000000u, 0x00800000u, "on-screen display"},
    {0x4FE00000u, 0x00200000u, "camera link"},
};

int regionOf(uint64_t phys, uint64_t length)
{
    for (int i = 0; i < kRegionCount; ++i) {
        const uint64_t base = kRegions[i].phys;
        if (phys >= base && length <= kRegions[i].size && phys - base <= kRegions[i].size - length) {
            return i;
        }
    }
    return -1;
}

}  // namespace cmfwk
