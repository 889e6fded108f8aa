// tunerw, tunerwq and tunerwc on parameter blocks written into the sandbox's "/dev/mem": reads, writes, refusals.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the three parameter editors as child processes on a sandbox file used as physical memory,
// then compares their output, exit status and the bytes left behind. The fixture writes a small
// offset table into a block at 64 KiB, and its helpers take offsets relative to that block. The
// value tests write with a tool, check the raw memory and read back with the same tool, so the
// steps within a test build on each other. The others cover refused command lines and accesses
// that would leave the block.
constexpr uint32_t kBlock = 0x10000;

// Holds its own descriptor on the memory file, while the tools open the same file by its sandbox
// path; what one side writes, the other sees.
class Tune : public am::testkit::SandboxTest {
protected:
    void SetUp() override
    {
        fd_ = ::open(sandbox.hostPath("/dev/mem").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd_, 0);
        // Growing the file fills the added part with zeros, which later checks of untouched bytes
        // count on.
        ASSERT_EQ(::ftruncate(fd_, 1 << 20), 0);
        // Offset table at 0 (8-byte entries): parameter 0 at 64, 1 at 128, 2 at 256.
        word(0, 64);
        word(8, 128);
        word(16, 256);
    }
    void TearDown() override { ::close(fd_); }

    void bytes(uint32_t offset, const std::vector<uint8_t>& b)
    {
        ASSERT_EQ(::pwrite(fd_, b.data(), b.size(), kBlock + offset), static_cast<ssize_t>(b.size()));
    }
    void word(uint32_t offset, uint32_t v)
    {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes(offset, {b[0], b[1], b[2], b[3]});
    }
    uint32_t wordAt(uint32_t offset) const
    {
        uint32_t v = 0;
        // ASSERT_EQ cannot be used in a function that returns a value, so a failed read is
        // recorded and the test goes on.
        EXPECT_EQ(::pread(fd_, &v, 4, kBlock + offset), 4);
        return v;
    }
    std::vector<uint8_t> bytesAt(uint32_t offset, size_t n) const
    {
        std::vector<uint8_t> b(n);
        EXPECT_EQ(::pread(fd_, b.data(), n, kBlock + offset), static_cast<ssize_t>(n));
        return b;
    }

    // Runs a tool with "-m <block>" first; its status and output.
    int run(const char* tool, std::vector<std::string> args, std::string* output, bool withBlock = true)
    {
        std::vector<std::string> argv{tool};
        if (withBlock) {
            argv.insert(argv.end(), {"-m", std::to_string(kBlock)});
        }
        argv.insert(argv.end(), args.begin(), args.end());
        return am::testkit::runToEnd(argv, output);
    }

    int fd_ = -1;
};

TEST_F(Tune, SingleValuesAsWordsAndFixedPoint)
{
    std::string out;
    EXPECT_EQ(run(AM_TUNERW, {"-w", "-o", "0", "-i", "1", "-p", "4", "-f", "64", "1.5"}, &out), 0);
    // 1.5 as 16.16 is 1.5 x 65536 = 98304, stored at 132: parameter 1 starts at 128 and -p adds 4.
    EXPECT_EQ(out, "98304");
    EXPECT_EQ(wordAt(132), 0x00018000u);
    EXPECT_EQ(run(AM_TUNERW, {"-o", "0", "-i", "1", "-p", "4", "-f", "64"}, &out), 0);
    EXPECT_EQ(out, "1.500000");
    // The leading quote is skipped and the number ends at the x.
    EXPECT_EQ(run(AM_TUNERW, {"-w", "-o", "0", "-i", "1", "-p", "4", "\"-12x"}, &out), 0);
    EXPECT_EQ(out, "-12");
    // Without -f 64 the same word reads as an integer; -t puts its text on a line before the
    // value.
    EXPECT_EQ(run(AM_TUNERW, {"-r", "-t", "note", "-h", "x", "-o", "0", "-i", "1", "-p", "4"}, &out), 0);
    EXPECT_EQ(out, "t:note\n-12");
    // Fractions are cut towards zero.
    EXPECT_EQ(run(AM_TUNERW, {"-w", "-o", "0", "-i", "1", "-p", "4", "-f", "64", "--", "-0.00001"}, &out), 0);
    // -0.00001 x 65536 is about -0.66, which rounding down would turn into -1. The -- ends the
    // options, so the minus sign is not taken for one.
    EXPECT_EQ(out, "0");
}

TEST_F(Tune, TunerwArraysWithCountWords)
{
    std::string out;
    word(64, 3);  // count word of parameter 0
    // The values go to 68 onwards and their count to 64, as -p 4 and -s 0 say. Blank lines take no
    // index, and the echo keeps each line's spaces and comma.
    EXPECT_EQ(run(AM_TUNERW, {"-w", "-o", "0", "-i", "0", "-p", "4", "-s", "0", "[\n  7,\n\n -8,\n9\n10\n"}, &out), 0);
    EXPECT_EQ(out, "i=0,   7,\ni=1,  -8,\ni=2, 9\ni=3, 10\n");
    EXPECT_EQ(wordAt(64), 4u);  // the list ran to its end without a "]"
    EXPECT_EQ(run(AM_TUNERW, {"-o", "0", "-i", "0", "-p", "4", "-s", "0"}, &out), 0);
    EXPECT_EQ(out, "[7,-8,9,10]\n");
    // -n multiplies the stored count, so 4 x 0 leaves no element.
    EXPECT_EQ(run(AM_TUNERW, {"-o", "0", "-i", "0", "-p", "4", "-s", "0", "-n", "0"}, &out), 0);
    EXPECT_EQ(out, "[]\n");

    // Nibble pairs: five values give two bytes and a count of five.
    word(64, 2);
    EXPECT_EQ(run(AM_TUNERW, {"-w", "-o", "0", "-i", "0", "-p", "4", "-s", "0", "-f", "2", "[\n1\n2\n3\n4\n5\n]\n9\n"},
                  &out),
              0);
    // Values pair up high nibble first: 1 and 2 make 0x12. The fifth has no partner and is not
    // stored, and the 9 after the closing bracket is ignored.
    EXPECT_EQ(bytesAt(68, 3), (std::vector<uint8_t>{0x12, 0x34, 0}));  // the third byte is untouched
    EXPECT_EQ(wordAt(64), 5u);
    // Half of the count of five is two whole bytes, hence four values.
    EXPECT_EQ(run(AM_TUNERW, {"-o", "0", "-i", "0", "-p", "4", "-s", "0", "-f", "2"}, &out), 0);
    EXPECT_EQ(out, "[1,2,3,4]\n");

    // Bytes, and -n as a multiplier of the count.
    EXPECT_EQ(run(AM_TUNERW, {"-w", "-o", "0", "-i", "0", "-p", "4", "-n", "2", "-f", "1", "[\n255\n256\n"}, &out), 0);
    EXPECT_EQ(bytesAt(68, 2), (std::vector<uint8_t>{255, 0}));
    EXPECT_EQ(run(AM_TUNERW, {"-o", "0", "-i", "0", "-p", "4", "-n", "2", "-f", "1"}, &out), 0);
    EXPECT_EQ(out, "[255,0]\n");
}

TEST_F(Tune, TunerwqOffsetsOfTwoOrFourBytesAndRampBytes)
{
    // 16-bit table at 32: parameter 0 at 300. 32-bit table at 40: parameter 1 at 400.
    bytes(32, {0x2C, 0x01});
    word(44, 400);
    bytes(300, {10, 13, 20});
    std::string out;
    // Reading takes index x 2 from each byte: 10 - 0, 13 - 2 and 20 - 4.
    EXPECT_EQ(run(AM_TUNERWQ, {"-o", "32", "-i", "0", "-n", "3", "-a", "2"}, &out), 0);
    EXPECT_EQ(out, "[10,11,16]\n");
    EXPECT_EQ(run(AM_TUNERWQ, {"-w", "-o", "32", "-i", "0", "-n", "2", "-a", "5", "[\n1\n250\n]"}, &out), 0);
    // The old bytes at 0 and 1 and those at 5 and 6 are listed first, then the values as given,
    // then as stored: 250 + 1 x 5 = 255.
    EXPECT_EQ(out, "0: 10\n1: 13\n5: 0\n6: 0\ni=0, 1\ni=1, 250\ni=0, 1\ni=1, 255\n");
    EXPECT_EQ(bytesAt(300, 2), (std::vector<uint8_t>{1, 255}));
    EXPECT_EQ(run(AM_TUNERWQ, {"-o", "32", "-i", "0", "-n", "0", "-a", "5"}, &out), 0);
    EXPECT_EQ(out, "[]\n");

    // At most N values of 16, 32 or 64 bits.
    EXPECT_EQ(run(AM_TUNERWQ, {"-w", "-o", "40", "-b", "0", "-i", "1", "-n", "2", "-f", "2", "-a", "0",
                               "[\n-1\n2\n3\n]"},
                  &out),
              0);
    EXPECT_EQ(out, "i=0, -1\ni=1, 2\n");
    // -n 2 ends the list before the 3, so the bytes after the second value stay 0.
    EXPECT_EQ(bytesAt(400, 6), (std::vector<uint8_t>{0xFF, 0xFF, 2, 0, 0, 0}));
    EXPECT_EQ(run(AM_TUNERWQ, {"-o", "40", "-b", "0", "-i", "1", "-n", "2", "-f", "2", "-a", "0"}, &out), 0);
    EXPECT_EQ(out, "[-1,2]\n");
    EXPECT_EQ(run(AM_TUNERWQ, {"-w", "-o", "40", "-b", "0", "-i", "1", "-n", "2", "-f", "8", "-a", "0",
                               "[\n-2\n]"},
                  &out),
              0);
    EXPECT_EQ(bytesAt(400, 9), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}));

    // Single values: the written value is shown as stored.
    EXPECT_EQ(run(AM_TUNERWQ, {"-w", "-o", "40", "-b", "1", "-i", "1", "-f", "2", "-a", "0", "--", "-1"}, &out), 0);
    // The 16 bits 0xFFFF are echoed unsigned after a write, while the read below extends the sign.
    EXPECT_EQ(out, "65535");
    EXPECT_EQ(run(AM_TUNERWQ, {"-o", "40", "-b", "1", "-i", "1", "-f", "2", "-a", "0"}, &out), 0);
    EXPECT_EQ(out, "-1");
    EXPECT_EQ(run(AM_TUNERWQ, {"-w", "-o", "40", "-b", "1", "-i", "1", "-a", "0", "300"}, &out), 0);
    EXPECT_EQ(out, "44");
}

TEST_F(Tune, TunerwcSpeedAndTables)
{
    std::string out;
    EXPECT_EQ(run(AM_TUNERWC, {"-w", "-o", "0", "-i", "0", "-p", "0", "-f", "1", "2.25"}, &out), 0);
    EXPECT_EQ(out, "awb_speed=147456\n");
    EXPECT_EQ(run(AM_TUNERWC, {"-o", "0", "-i", "0", "-p", "0", "-f", "1"}, &out), 0);
    EXPECT_EQ(out, "2.250000");

    // Seventeen rows of the temperature table: sixteen are stored.
    std::string list = "[\n";
    for (int row = 0; row < 17; ++row) {
        list += "[\n" + std::to_string(2000 + row) + ",\n0.5,\n1.25,\n-3,\n2\n],\n";
    }
    list += "]\n";
    // The table needs 6 + 6 x 16 words from its record; give it room.
    word(8, 0x100);
    // The record runs from 256 to 256 + 102 x 4 = 664, past the usual 512 bytes, so -z widens the
    // block.
    EXPECT_EQ(run(AM_TUNERWC, {"-z", "1024", "-w", "-o", "0", "-i", "1", "-p", "0", list}, &out), 0);
    EXPECT_EQ(wordAt(0x100 + 4), 16u);
    EXPECT_EQ(wordAt(0x100 + 24), 327680u);  // 10000 / 2000 as 16.16
    EXPECT_EQ(wordAt(0x100 + 28), 2000u);
    EXPECT_EQ(wordAt(0x100 + 40), 0u);  // negative reals are 0
    // Rows of 24 bytes follow a 24-byte head; row 15 is the last one kept, and its second word is
    // the temperature.
    EXPECT_EQ(wordAt(0x100 + 24 + 15 * 24 + 4), 2015u);
    EXPECT_EQ(out.substr(0, 28), "i=0, 2000,\ni=0, 0.5,\ni=0, 1.");
    EXPECT_EQ(run(AM_TUNERWC, {"-z", "1024", "-o", "0", "-i", "1", "-p", "0"}, &out), 0);
    EXPECT_EQ(out.substr(0, 70), "[[2000,0.500000,1.250000,0.000000,2.000000],[2001,0.500000,1.250000,0.");
    EXPECT_EQ(out.back(), ']');

    // Parameter 2 also lies at 256, so this write lands on the record above and has to follow its
    // checks.
    EXPECT_EQ(run(AM_TUNERWC, {"-w", "-o", "0", "-i", "2", "-p", "0", "[\n[\n1.5\n2\n]\n[\n3\n"}, &out), 0);
    EXPECT_EQ(out, "i=0, 1.5\ni=0, 2\n");  // the unfinished second row is dropped
    EXPECT_EQ(wordAt(256), 1u);
    EXPECT_EQ(run(AM_TUNERWC, {"-o", "0", "-i", "2", "-p", "0"}, &out), 0);
    EXPECT_EQ(out, "[[1.500000,2.000000]]");
}

TEST_F(Tune, CommandLineErrorsAndTheMapping)
{
    const struct {
        const char* tool;
        std::vector<std::string> args;
        const char* output;
        int status;
    } cases[] = {
        {AM_TUNERW, {"-w", "-o", "0", "-i", "0", "-p", "0"}, "[ERROR]error param_write=1, no arg\n", 1},
        {AM_TUNERW, {"-o", "0", "-i", "0", "-p", "0", "x", "y"}, "[ERROR]error param_write=0, but have arg 2 - x\n", 1},
        {AM_TUNERWQ, {"-o", "0", "-i", "0", "-a", "0", "x"}, "[ERROR]error param_write=0, but have arg\n", 1},
        {AM_TUNERWC, {"-o", "0", "-i", "0", "-p", "0", "x"}, "[ERROR]error param_write=0, but have arg x\n", 1},
        {AM_TUNERW, {"-i", "0", "-p", "0"}, "[ERROR]error param_offset_index=-1\n", 1},
        {AM_TUNERW, {"-o", "0", "-i", "3", "-p", "0"}, "[ERROR]error param_index=-1\n", 1},
        {AM_TUNERWQ, {"-o", "0", "-i", "-2", "-a", "0"}, "[ERROR]error param_index=-2\n", 1},
        {AM_TUNERW, {"-o", "0", "-i", "0", "-p", "-4"}, "[ERROR]error param_position=-4\n", 1},
        {AM_TUNERW, {"-o", "0", "-i", "0"}, "[ERROR]error param_position=-1\n", 1},
        {AM_TUNERWQ, {"-o", "0", "-i", "0"}, "[ERROR]error param_array=-1\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::string out;
        EXPECT_EQ(run(c.tool, c.args, &out), c.status);
        EXPECT_EQ(out, c.output);
    }
    // This comes last because the runs above need the file. A failed mapping exits with 2, a bad
    // option with 1.
    ASSERT_TRUE(sandbox.remove("/dev/mem"));
    std::string out;
    EXPECT_EQ(run(AM_TUNERW, {"-o", "0", "-i", "0", "-p", "0"}, &out), 2);
    EXPECT_EQ(out, "[ERROR]tool_initialize: failed to open /dev/mem \nerror tool_initialize(10000)\n");
}

TEST_F(Tune, NothingOutsideTheBlockIsReadOrWritten)
{
    std::string out;
    // -m 0x10000,100: 256 bytes. The entry at 248 is inside, at 256 not.
    word(248, 16);
    EXPECT_EQ(run(AM_TUNERW, {"-m", "0x10000,100", "-o", "248", "-i", "0", "-p", "0"}, &out, false), 0);
    EXPECT_EQ(out, "256");  // the word at 16 is the third table entry
    EXPECT_EQ(run(AM_TUNERW, {"-m", "0x10000,100", "-o", "256", "-i", "0", "-p", "0"}, &out, false), 1);
    EXPECT_EQ(out, "[ERROR]error outside the block: offset 256, length 4, size 256\n");
    // -m in decimal keeps the size: 512.
    EXPECT_EQ(run(AM_TUNERW, {"-o", "504", "-i", "1", "-p", "0"}, &out), 1);

    // A table entry pointing outside, a count word outside, a count too large, a list too long.
    word(24, 0x7FFFFFF0u);
    word(32, 500);
    // Parameter 0 of the table at 32 starts at 500, and 1000 elements would run far past 512. Of
    // three words written from 504, two fit and the third would start at 512.
    word(500, 1000);
    const struct {
        const char* tool;
        std::vector<std::string> args;
    } cases[] = {
        {AM_TUNERW, {"-w", "-o", "24", "-i", "0", "-p", "0", "5"}},
        {AM_TUNERW, {"-w", "-o", "24", "-i", "0", "-p", "0", "-s", "0", "[\n1\n"}},
        {AM_TUNERW, {"-o", "32", "-i", "0", "-p", "4", "-s", "0"}},
        {AM_TUNERW, {"-w", "-o", "32", "-i", "0", "-p", "4", "-n", "2", "[\n1\n2\n3\n"}},
        {AM_TUNERWQ, {"-o", "32", "-b", "0", "-i", "0", "-s", "0", "-a", "1"}},
        {AM_TUNERWQ, {"-w", "-o", "32", "-b", "0", "-i", "0", "-n", "3", "-a", "20", "[\n1\n"}},
        {AM_TUNERWC, {"-w", "-o", "24", "-i", "0", "-p", "0", "5"}},
        {AM_TUNERWC, {"-o", "0", "-i", "1", "-p", "400"}},
    };
    // Taken after the bad entries are planted and before the tools run. The three-item list starts
    // inside the block, so an unchanged copy also shows that a refused list is not stored in part.
    const auto before = bytesAt(0, 512);
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.tool, c.args, &out), 1) << out;
        EXPECT_EQ(out.rfind("[ERROR]error outside the block: ", 0), 0u) << out;
    }
    EXPECT_EQ(bytesAt(0, 512), before);
}

}  // namespace
