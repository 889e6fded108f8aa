// HDMI video-mode tool hdmimode: prints the chosen VIC or size code and returns it as the exit status.
#include "hdmimode_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Decimal, 0x-hexadecimal or 0-octal.
uint32_t number(const char* text)
{
    // Base 0 lets the prefix choose the radix: "0x10" gives 16, "010" gives 8, and text that does
    // not start with a number gives 0.
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

}  // namespace

int main(int argc, char** argv)
{
    const bool getVic = argc >= 2 && std::strcmp(argv[1], "get_vic") == 0;
    const bool getVsize = argc >= 2 && std::strcmp(argv[1], "get_vsize") == 0;
    // An unknown operation with at least one argument passes this check and ends at the last
    // message.
    if (argc < 2 || (getVic && argc != 6) || (getVsize && argc != 3)) {
        std::printf("please check correct parameter nums! argc=%d\n", argc);
        return -1;
    }
    if (getVic) {
        const uint32_t support[4] = {number(argv[2]), number(argv[3]), number(argv[4]), number(argv[5])};
        // With the words 0x8 0 0 0x1 the bits of VIC 4 and VIC 97 are set; the scan starts at the
        // last row, so 97 is chosen.
        const int vic = hdmimode::chooseVic(support);
        if (vic < 0) {
            std::puts("not detected correct VIC!");
            return -1;
        }
        std::printf("VIC determine VIC=%d!\n", vic);
        // An exit status keeps eight bits: the table's largest VIC, 97, fits, and -1 arrives as
        // 255.
        return vic;
    }
    if (getVsize) {
        const int size = hdmimode::sizeCodeOf(number(argv[2]));
        if (size < 0) {
            std::puts("not detected correct video size!");
            return -1;
        }
        std::printf("video size determine size=%d!\n", size);
        return size;
    }
    std::puts("please check correct operation!");
    return -1;
}
