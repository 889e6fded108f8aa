// Default answers of the simulated RTOS to camera-link queries: the device as it comes up.
#include "camlink_defaults.h"

namespace rtossim {

// A query answers what the matching setting last stored; before any setting, this table;
// a query found in neither answers four zeros.
const stCAMLINK_DEFAULT_t kCamlinkDefaults[] = {
    {0x80040100u, 0x100u, {1, 0, 0, 0}, "hardware status: SD card present"},
    {0x80040100u, 0x200u, {1, 0, 0, 0}, "hardware status: HDMI monitor connected, no RGB monitor"},
    {0x80040200u, 0x100u, {0x00010000u, 0, 0, 0}, "RTOS firmware version"},
    {0x80040200u, 0x200u, {0x00010000u, 0, 0, 0}, "co-processor firmware version"},
    // Version texts of eight characters, four per word from the most significant byte.
    {0x800E0D00u, 0x100u, {0x56312E30u, 0x322E3030u, 0, 0}, "camera-head (CMOS bridge) FPGA version \"V1.02.00\""},
    {0x800E0D00u, 0x200u, {0x56312E30u, 0x312E3030u, 0, 0}, "HDMI bridge FPGA version \"V1.01.00\""},
    {0x800E0D00u, 0x300u, {0x56312E30u, 0x302E3030u, 0, 0}, "HDBaseT version \"V1.00.00\""},
    {0x80010C00u, 0x300u, {1, 0, 0, 0}, "preview use case 1: 1080p output"},
    {0x80010400u, 0x300u, {1, 0, 0, 0}, "capture size 1, as the use case"},
    {0x80010E00u, 0x100u, {2, 0, 0, 0}, "rotation code 2: the camera picture upright"},
    {0x800E0200u, 0x600u, {1, 0, 0, 0}, "autofocus mode 1: zoom sync"},
};

const size_t kCamlinkDefaultCount = sizeof kCamlinkDefaults / sizeof kCamlinkDefaults[0];

const stCAMLINK_DEFAULT_t* findCamlinkDefault(uint32_t mainCommand, uint32_t subCommand)
{
    for (size_t i = 0; i < kCamlinkDefaultCount; ++i) {
        if (kCamlinkDefaults[i].mainCommand == mainCommand && kCamlinkDefaults[i].subCommand == subCommand) {
            return &kCamlinkDefaults[i];
        }
    }
    return nullptr;
}

}  // namespace rtossim
