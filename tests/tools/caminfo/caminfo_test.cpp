// caminfo as a process against the simulated RTOS: the 244-byte frame on channel 5 and its 61 printed words.
#include "tool_world.h"

#include <cstdio>

namespace {

using namespace am::testkit;
using nlohmann::json;

// Runs caminfo once for each command line and compares the frame the simulator logged on channel 5
// with one built here by hand. expectSent checks the sent bytes and the printed lines against the
// same words, so the two can't drift apart. The remaining tests call runTool themselves, because
// they expect the usage or an error line instead of a frame.
constexpr int kInfoChannel = 5;

// Four head words, then data from word 4 on, then zeros up to 61 words (244 bytes). Data may hold
// at most 57 words; the loop doesn't check this.
std::vector<uint32_t> frameWords(uint32_t sub, const std::vector<uint32_t>& data)
{
    std::vector<uint32_t> words(61, 0);
    words[0] = 0x8888DDDDu;
    words[1] = 1;
    words[2] = 0x10100;
    words[3] = sub;
    for (size_t i = 0; i < data.size(); ++i) {
        words[4 + i] = data[i];
    }
    return words;
}

std::vector<std::string> printed(const std::vector<uint32_t>& words)
{
    std::vector<std::string> lines;
    for (uint32_t w : words) {
        char line[16];
        // The prefix has a capital X but the digits are lower case: 0x8888DDDD becomes
        // "0X8888dddd".
        std::snprintf(line, sizeof line, "0X%08x", w);
        lines.push_back(line);
    }
    return lines;
}

class Caminfo : public ToolWorld {
protected:
    // The frame the tool sent, checked against words, and its printed lines.
    void expectSent(const std::vector<std::string>& args, const std::vector<uint32_t>& words)
    {
        // Taken before the run, so that only frames of this run are counted.
        const uint64_t since = sim.logNext();
        std::vector<std::string> argv = {toolPath("caminfo")};
        argv.insert(argv.end(), args.begin(), args.end());
        const stTOOL_RUN_t r = runTool(argv);
        EXPECT_EQ(r.status, 0);
        const auto sent = sim.log(since, kInfoChannel);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["length"], 244u);
        EXPECT_EQ(sent[0]["hex"], RtosSim::toHex(wordBytes(words)));
        EXPECT_EQ(textLines(r.out), printed(words));
    }
};

TEST_F(Caminfo, SetDatetimePacksYearMonthDayAndTimeWithTheWeekday)
{
    // 2024 is 0x07E8, followed by month 3 and day 9. The second word holds hour 14 (0E), minute 5,
    // second 30 (1E) and last the weekday 6, although the weekday comes before the hour on the
    // command line.
    expectSent({"SetDatetime", "2024", "3", "9", "6", "14", "5", "30"},
               frameWords(0x200, {0x07E80309u, 0x0E051E06u}));
    // No range is enforced: month 13 goes as 13.
    expectSent({"SetDatetime", "2024", "13", "1", "0", "0", "0", "0"}, frameWords(0x200, {0x07E80D01u, 0}));
}

TEST_F(Caminfo, SetGpsPacksTheReferenceLettersAndTwelveNumbers)
{
    // The two letters share one word, N (0x4E) above E (0x45), while each number gets a word of
    // its own.
    expectSent({"SetGPS", "NE", "35", "1", "40", "1", "1234", "100", "139", "1", "45", "1", "5678", "100"},
               frameWords(0x100, {0x4E45u, 35, 1, 40, 1, 1234, 100, 139, 1, 45, 1, 5678, 100}));
}

TEST_F(Caminfo, WrongCommandLinesPrintTheUsageAndSendNothing)
{
    // In order: no command, one number too few, one too many, eleven GPS numbers instead of
    // twelve, and a command in the wrong case.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"SetDatetime", "2024", "3", "9", "6", "14", "5"},
        {"SetDatetime", "2024", "3", "9", "6", "14", "5", "30", "1"},
        {"SetGPS", "NE", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
        {"setdatetime", "2024", "3", "9", "6", "14", "5", "30"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {toolPath("caminfo")};
        argv.insert(argv.end(), args.begin(), args.end());
        const stTOOL_RUN_t r = runTool(argv);
        EXPECT_EQ(r.status, 0);
        const auto lines = textLines(r.out);
        ASSERT_EQ(lines.size(), 30u);
        EXPECT_EQ(lines[0], "Usage:");
        EXPECT_EQ(lines[2], " ");
        EXPECT_EQ(lines[4], "  =SetGPS      : Send set GPS comannd to RTOS");
        EXPECT_EQ(lines[8], "x: GPSLatitudeRef  N or S (ASCII\xEF\xBC\x9A'N'= 0x4E or 'S'= 0x53)");
        EXPECT_EQ(lines[29], " P7 : Second  ( 0 to 59 )");
    }
    // Asked once after all the runs and from the start of the log, so a frame from any of them
    // would show.
    EXPECT_TRUE(sim.log(0, kInfoChannel).empty());
}

TEST_F(Caminfo, AFailedSendOrOpenPrintsZodoErrorAndNoFrameLines)
{
    sim.setFault("send_fail", true, {{"channel", kInfoChannel}});
    stTOOL_RUN_t r = runTool({toolPath("caminfo"), "SetDatetime", "2024", "3", "9", "6", "14", "5", "30"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ZODO error\n");

    // Clears the send fault, so that the second run fails at opening the channel.
    sim.reset();
    sim.setFault("open_refuse", true, {{"channel", kInfoChannel}});
    r = runTool({toolPath("caminfo"), "SetDatetime", "2024", "3", "9", "6", "14", "5", "30"});
    EXPECT_EQ(r.out, "ZODO error\n");
}

}  // namespace
