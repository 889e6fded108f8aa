// Fuzz target: any "/proc/bus/input/devices" text through the overlay's tablet discovery.
#include "ClDrawImage.h"
#include "screen_fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    screen_fuzz::root();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string number = ClDrawImage::tabletEventNumber(text, "1D6B:0F01");
    // The number comes from one handlers line of at most 63 characters.
    if (number.size() > 63 || number.find('\n') != std::string::npos || number.find(' ') != std::string::npos) {
        __builtin_trap();
    }
    const TABLET_DEVICE_SERIES series = ClDrawImage::tabletSeries(text);
    if (series < TABLET_TQA_1 || series > TABLET_TQB) {
        __builtin_trap();
    }
    return 0;
}
