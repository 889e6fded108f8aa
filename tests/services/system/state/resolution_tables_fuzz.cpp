// Fuzz target of the resolution tables: any words of the settings block (the request, the resolution in
// force, the monitor codes, the aspect) give a display size, a capture code, IO levels and a word.
#include "resolutionTables.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

bool oneOf(uint32_t value, std::initializer_list<uint32_t> codes)
{
    for (const uint32_t code : codes) {
        if (value == code) {
            return true;
        }
    }
    return false;
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // request, iResolutionState, iHdmiMonitorState, iRgbMonitorState, iAspectRatioState, status words 0 and 1
    int32_t words[7] = {};
    std::memcpy(words, data, size < sizeof words ? size : sizeof words);
    const int32_t status0 = words[5];
    const int32_t output = status0 == 1 ? words[2] : words[3];
    using namespace resolution_tables;
    for (const int32_t resolution : {words[0], words[1]}) {
        check(oneOf(displaySizeOf(resolution), {0, 1, 2, 3, 4, 5, 7}));
        const stCAPTURE_CODE_t capture = captureCodeOf(resolution, output, words[4]);
        check(oneOf(capture.code, {0, 1, 2, 3, 4, 5, 7, 8}));
        check(capture.valid == (resolution == 9 || (resolution >= 0 && resolution <= 5)));
        const stIO_LEVELS_t levels = ioLevelsOf(resolution);
        check(levels.port6 + levels.port7 == 1);
        const char* word = resolutionWordOf(resolution);
        check(word != nullptr && std::strlen(word) > 0 && std::strlen(word) <= 5);
    }
    // The cable switch: the monitor's code alone.
    check(captureCodeOf(0, output, words[4]).valid);
    return 0;
}
