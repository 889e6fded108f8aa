// libframelink through its test program against the simulated RTOS: notices to callbacks and releases, meta
// answers of both forms, and the camera-link command's waits.
#include "tool_world.h"

#include <chrono>

namespace {

using namespace am::testkit;
using nlohmann::json;
using std::chrono::steady_clock;

// The library is expected to open 6 and 7 when RECV and SEND are equal, so these constants also
// fit the first test, which asks for 5 and 5.
constexpr int kNotice = 6;
constexpr int kRelease = 7;

// A stream notice: frame type, buffer words 4-8 = 0x40..0x44, size, address, time stamps 0x120, 0x130.
std::vector<uint32_t> notice(uint32_t type, uint32_t address = 0x40001000u, uint32_t magic = 0x9999EEEEu)
{
    std::vector<uint32_t> w(53, 0);
    w[0] = magic;
    w[1] = 1;
    w[2] = 0x10100;
    w[3] = type;
    for (int i = 0; i < 5; ++i) {
        w[4 + i] = 0x40 + i;
    }
    // Replaces the 0x43 the loop has just put here, so word 7 stands out of the run: a release
    // that copies it shows 0x77, the meta release shows 0.
    w[7] = 0x77;
    w[9] = 1000;
    w[10] = address;
    w[12] = 0x120;
    w[13] = 0x130;
    return w;
}

class Framelink : public ToolWorld {
protected:
    // Returns once init=0 is printed and the simulator sees a receiver on the channel, so a notice
    // sent next has a reader. Use it for runs that are expected to open; a failing init goes
    // through runTool.
    std::unique_ptr<ChildProcess> client(const std::vector<std::string>& args, int channel)
    {
        std::vector<std::string> argv = {FRAMELINK_CLIENT};
        argv.insert(argv.end(), args.begin(), args.end());
        auto child = std::make_unique<ChildProcess>(argv);
        EXPECT_TRUE(child->start());
        EXPECT_TRUE(child->waitForStdout("init=0\n"));
        EXPECT_TRUE(sim.waitForReceiver(channel));
        return child;
    }

    // Sends the notice and gives the release (or answer) it brought on the channel.
    std::vector<uint32_t> roundTrip(int noticeChannel, const std::vector<uint32_t>& words, int answerChannel)
    {
        // The log position is taken before the send, so a quick answer cannot be missed and
        // earlier ones are not counted.
        const uint64_t since = sim.logNext();
        EXPECT_EQ(sim.sendFrame(noticeChannel, wordBytes(words)), 1);
        const auto answers = sim.waitForLog(1, since, answerChannel);
        if (answers.empty()) {
            // An empty vector makes a caller's at(3) throw, which gtest reports as a failure,
            // instead of reading past the end.
            return {};
        }
        return bytesWords(RtosSim::fromHex(answers[0]["hex"].get<std::string>()));
    }
};

TEST_F(Framelink, EqualChannelsOpenSixAndSevenAfterTheErrorLine)
{
    auto link = client({"stream", "0", "1", "5", "5", "0x3f"}, kNotice);
    EXPECT_EQ(link->stdoutText(), "ERROR both zodo ch \"5\", \"5\"init=0\n");
    const auto release = roundTrip(kNotice, notice(0x100), kRelease);
    // Words 1 to 8 of the notice come back unchanged behind the release's own magic word.
    EXPECT_EQ(release, (std::vector<uint32_t>{0xAAAAFFFFu, 1, 0x10100, 0x100, 0x40, 0x41, 0x42, 0x77, 0x44}));
    EXPECT_TRUE(link->waitForStdout("video cmd=0x100 addr=0x40001000 size=1000\n"));
    ASSERT_TRUE(link->stop(SIGTERM));
    EXPECT_NE(link->stdoutText().find("close=0\n"), std::string::npos);
}

TEST_F(Framelink, EmptyEntriesBecomeDummiesWithTheirLines)
{
    // Mask 0x2 is bit 1, so the client fills in audio alone and the other five entries are null.
    auto link = client({"stream", "0", "1", "6", "7", "0x2"}, kNotice);
    EXPECT_EQ(textLines(link->stdoutText()),
              (std::vector<std::string>{"Stream_zodo_ch_init 243 video callback set dummy",
                                        "Stream_zodo_ch_init 257 raw callback set dummy",
                                        "Stream_zodo_ch_init 264 yuv callback set dummy",
                                        "Stream_zodo_ch_init 271 jpeg callback set dummy",
                                        "Stream_zodo_ch_init 278 meta callback set dummy", "init=0"}));
    EXPECT_EQ(roundTrip(kNotice, notice(0x200), kRelease).at(3), 0x200u);
    // No client callback is set for this type, yet its buffer must still be released.
    EXPECT_EQ(roundTrip(kNotice, notice(0x500), kRelease).at(3), 0x500u);
    EXPECT_TRUE(link->waitForStdout("audio cmd=0x200"));
    ASSERT_TRUE(link->stop(SIGTERM));
    EXPECT_EQ(link->stdoutText().find("jpeg cmd"), std::string::npos);
}

TEST_F(Framelink, UnknownAndMetaTypesGetTheirReleases)
{
    auto link = client({"stream", "0", "1", "6", "7", "0x3f"}, kNotice);
    const auto unknown = roundTrip(kNotice, notice(0x700), kRelease);
    EXPECT_EQ(unknown, (std::vector<uint32_t>{0xAAAAFFFFu, 1, 0x10100, 0x700, 0x40, 0x41, 0x42, 0x77, 0x44}));
    const auto meta = roundTrip(kNotice, notice(0x10000), kRelease);
    // The meta release has ten words: word 7 is 0 instead of 0x77, and the time stamps 0x120 and
    // 0x130 from notice words 12 and 13 follow in place of buffer word 8.
    EXPECT_EQ(meta, (std::vector<uint32_t>{0xAAAAFFFFu, 1, 0x10100, 0x10000, 0x40, 0x41, 0x42, 0, 0x120, 0x130}));
    EXPECT_TRUE(link->waitForStdout("meta cmd=0x10000"));
    ASSERT_TRUE(link->stop(SIGTERM));
    EXPECT_EQ(link->stdoutText().find("cmd=0x700"), std::string::npos);
}

TEST_F(Framelink, AddressesAreMappedUnlessPhysicalAndABadMagicIsNotReleased)
{
    auto mapped = client({"stream", "0", "0", "6", "7", "0x1"}, kNotice);
    roundTrip(kNotice, notice(0x100, 0x10), kRelease);  // in no region: the mapping fails
    EXPECT_TRUE(mapped->waitForStdout("video cmd=0x100 addr=0xffffffff size=1000\n"));

    // One log position covers both sends below. A release for the bad notice would carry type
    // 0x100, so a single entry of type 0x300 shows that the bad one got none.
    const uint64_t since = sim.logNext();
    EXPECT_EQ(sim.sendFrame(kNotice, wordBytes(notice(0x100, 0x40001000u, 0x12345678u))), 1);
    EXPECT_TRUE(mapped->waitForStdout("[callback_camif] Invalid MagicCode 0x12345678\n"));
    // A short notice is read as far as it goes.
    EXPECT_EQ(sim.sendFrame(kNotice, wordBytes({0x9999EEEEu, 1, 0x10100, 0x300})), 1);
    const auto releases = sim.waitForLog(1, since, kRelease);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(bytesWords(RtosSim::fromHex(releases[0]["hex"].get<std::string>())).at(3), 0x300u);
    ASSERT_TRUE(mapped->stop(SIGTERM));
    // The next client receives on the same channel, so the old receiver has to be gone before it
    // starts.
    sim.waitForChannelClosed(kNotice);

    auto physical = client({"stream", "0", "1", "6", "7", "0x1"}, kNotice);
    roundTrip(kNotice, notice(0x100, 0x10), kRelease);
    // With PHYS 1 the address 0x10, which could not be mapped above, reaches the callback as it
    // was sent.
    EXPECT_TRUE(physical->waitForStdout("video cmd=0x100 addr=0x00000010 size=1000\n"));
}

TEST_F(Framelink, APacedStreamGetsEveryBufferBack)
{
    auto link = client({"stream", "0", "1", "6", "7", "0x1"}, kNotice);
    sim.call({{"op", "stream"}, {"hex", RtosSim::toHex(wordBytes(notice(0x100)))}, {"count", 20}});
    EXPECT_TRUE(waitUntil([&] { return sim.call({{"op", "stream"}, {"status", true}})["running"] == false; }));
    const json status = sim.call({{"op", "stream"}, {"status", true}});
    EXPECT_EQ(status["sent"], 20);
    EXPECT_EQ(status["answered"], 20);
    EXPECT_EQ(sim.log(0, kRelease).size(), 20u);
}

TEST_F(Framelink, SimpleModeHandsThePayloadOnAndAnswersOk)
{
    sim.writeMemory(0x4FE9004Cu, wordBytes({0x1234}));
    auto link = client({"stream", "1", "0", "6", "7", "0x1"}, kNotice);
    const uint64_t since = sim.logNext();
    EXPECT_EQ(sim.sendFrame(kNotice, "hello"), 1);
    const auto replies = sim.waitForLog(1, since, kRelease);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(RtosSim::fromHex(replies[0]["hex"].get<std::string>()), "OK");
    EXPECT_TRUE(link->waitForStdout("video cmd=0x100 addr=0x"));
    EXPECT_TRUE(link->waitForStdout(" size=5\n"));
    // The word written to 0x4FE9004C before the start must now stand four bytes lower.
    EXPECT_EQ(bytesWords(sim.readMemory(0x4FE90048u, 4)).at(0), 0x1234u);
}

TEST_F(Framelink, ANullTablePrintsItsLineAndFails)
{
    // Mask -1 makes the client pass a null table; init fails and the client exits without waiting,
    // so it is run to its end here.
    const stTOOL_RUN_t r = runTool({FRAMELINK_CLIENT, "stream", "0", "0", "6", "7", "-1"});
    EXPECT_EQ(r.out, "Stream_zodo_ch_init 291 error NULL callback \ninit=-1\n");
}

TEST_F(Framelink, MetaNoticesAreAnsweredInBothForms)
{
    std::vector<uint32_t> meta(16, 0);
    meta[0] = 0xBBBB1111u;
    for (int i = 1; i < 16; ++i) {
        // Gives each word a value that names its index, so the answers show where their words came
        // from: 0x104 is word 4, and the printed stream 261 is 0x105, word 5.
        meta[i] = 0x100 + i;
    }
    meta[9] = 0x4A050010u;
    {
        auto plain = client({"meta", "0", "0"}, 10);
        EXPECT_EQ(plain->stdoutText(), "meta_init\ninit=0\n");
        // The callback overwrites words 3 and 6. 0x103 shows that word 3 was taken before it ran,
        // 0x666 that word 6 was taken after; words 1 and 2 are not the notice's 0x101 and 0x102.
        EXPECT_EQ(roundTrip(10, meta, 11),
                  (std::vector<uint32_t>{0xCCCC2222u, 1, 0x10100, 0x103, 0x104, 0x105, 0x666, 0x107}));
        EXPECT_TRUE(plain->waitForStdout("meta notice stream=261 addr=0x4a050010\n"));
        ASSERT_TRUE(plain->stop(SIGTERM));
    }
    sim.waitForChannelClosed(10);
    {
        auto shared = client({"meta", "1", "0"}, 10);
        // In the shared form word 3 is taken after the callback, hence 0x333, and the last word is
        // the address from notice word 9.
        EXPECT_EQ(roundTrip(10, meta, 11), (std::vector<uint32_t>{0xCCCC2222u, 1, 0x10100, 0x333, 0x104, 0x4A050010u}));
        EXPECT_TRUE(shared->waitForStdout("meta notice stream=261 addr=0x4a050010\n"));
        meta[0] = 0xBBBB1112u;
        const uint64_t since = sim.logNext();
        EXPECT_EQ(sim.sendFrame(10, wordBytes(meta)), 1);
        EXPECT_TRUE(shared->waitForStdout("[callback_meta_shared] Invalid MagicCode 0xbbbb1112\n"));
        ASSERT_TRUE(shared->stop(SIGTERM));
        // Checked after the client has stopped, when no late answer can come any more.
        EXPECT_TRUE(sim.log(since, 11).empty());
    }
}

TEST_F(Framelink, TheCommandWaitsTimeoutPlusOneSecondsAndCanRunAgain)
{
    sim.addRule({{"main", 0x80010100u}, {"sub", 0x300}, {"action", "drop"}});
    // Time-out 0 twice (the second open of channels 1 and 0 works as the first), 3 once.
    const struct {
        int timeout, runs;
    } cases[] = {{0, 2}, {3, 1}};
    for (const auto& c : cases) {
        const auto start = steady_clock::now();
        const stTOOL_RUN_t r = runTool({FRAMELINK_CLIENT, "command", "0x80010100", "0x300", std::to_string(c.timeout),
                                        std::to_string(c.runs)},
                                       std::chrono::seconds(20));
        const auto took = steady_clock::now() - start;
        std::string expected;
        for (int i = 0; i < c.runs; ++i) {
            expected += "camlink_send_cmd error.\nresult=-1\n";
        }
        EXPECT_EQ(r.out, expected);
        // Two runs with time-out 0 need at least 2 x (0 + 1) = 2 seconds, one run with time-out 3
        // needs 4; the upper limit leaves 3 seconds for starting and ending the process.
        EXPECT_GE(took, std::chrono::seconds(c.runs * (c.timeout + 1)));
        EXPECT_LT(took, std::chrono::seconds(c.runs * (c.timeout + 1) + 3));
    }
    // The drop rule matches the same main and sub, so it must go before the next rule is added.
    sim.clearRules();
    sim.addRule({{"main", 0x80010100u}, {"sub", 0x300}, {"action", "other"}});
    stTOOL_RUN_t r = runTool({FRAMELINK_CLIENT, "command", "0x80010100", "0x300", "2"});
    EXPECT_EQ(textLines(r.out).at(0),
              "Response error. code=0x6666BBBB-version=0x00000001-cmd_set=0x80010100-cmd=0x00000400");
    EXPECT_EQ(textLines(r.out).at(1), "result=-1");

    sim.clearRules();
    const uint64_t since = sim.logNext();
    r = runTool({FRAMELINK_CLIENT, "command", "0x10100", "0x300", "2"});
    EXPECT_EQ(r.out, "result=0\nresult=0\n");
    const auto sent = sim.log(since, 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["params"], json({1, 2, 3, 4}));

    // The fault stays set to the end of the test, so a step added below would run with it.
    sim.setFault("probe", true);
    r = runTool({FRAMELINK_CLIENT, "command", "0x10100", "0x300", "2"});
    EXPECT_EQ(textLines(r.out).at(0), "CM_MM_phys_to_virt error");
    EXPECT_EQ(textLines(r.out).at(1), "camlink_send_cmd error.");
}

}  // namespace
