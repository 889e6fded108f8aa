// hdmimode as a process: the preferred VIC, the size code, and the errors, each with its exit status.
#include "am_testkit.h"

#include <gtest/gtest.h>

namespace {

using namespace am::testkit;

// Runs hdmimode once per table row and compares its whole output and its exit status. The status
// carries the answer itself, so 0 is a valid size code and not merely success, while the refusals
// end with 255.
TEST(Hdmimode, AnswersAndErrorsCarryTheirExitStatus)
{
    // Bit n of the k-th word, both counted from 0, stands for VIC 32 * k + n + 1. 0x30000000 in
    // the second word sets bits 28 and 29, VIC 61 and 62, and 62 is chosen; 0x00018002 offers 2,
    // 16 and 17 and yields 16, so the highest does not simply win.
    const struct {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{"get_vic", "0x2", "0", "0", "0"}, "VIC determine VIC=2!\n", 2},
        {{"get_vic", "0x00018002", "0", "0", "0"}, "VIC determine VIC=16!\n", 16},
        {{"get_vic", "0xFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFF", "1"}, "VIC determine VIC=97!\n", 97},
        {{"get_vic", "0", "0x30000000", "0", "0"}, "VIC determine VIC=62!\n", 62},
        {{"get_vic", "0", "0", "0x60000000", "0"}, "VIC determine VIC=95!\n", 95},
        {{"get_vic", "020", "0", "0", "0"}, "VIC determine VIC=5!\n", 5},  // octal 16: bit of VIC 5
        {{"get_vic", "1", "0", "0", "0"}, "not detected correct VIC!\n", 255},
        {{"get_vic", "0", "0", "0"}, "please check correct parameter nums! argc=5\n", 255},
        {{"get_vsize", "95"}, "video size determine size=4!\n", 4},
        {{"get_vsize", "0x10"}, "video size determine size=1!\n", 1},
        {{"get_vsize", "17"}, "video size determine size=0!\n", 0},
        {{"get_vsize", "61"}, "video size determine size=3!\n", 3},
        {{"get_vsize", "3"}, "not detected correct video size!\n", 255},
        {{"get_vsize"}, "please check correct parameter nums! argc=2\n", 255},
        {{}, "please check correct parameter nums! argc=1\n", 255},
        {{"get_size", "1"}, "please check correct operation!\n", 255},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {toolPath("hdmimode")};
        // The tool path counts in argc, so an empty args list is reported as argc=1.
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const stTOOL_RUN_t r = runTool(argv);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

}  // namespace
