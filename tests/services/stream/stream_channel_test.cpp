// Stream-channel module in process against the simulated RTOS: channel choice, dispatch by frame type, releases, simple mode.
#include "streamChannel.h"

#include "rtossim_testkit.h"

#include "cmfwk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using am::testkit::RtosSim;
using am::testkit::RtosSimEnvironment;
using am::testkit::bytesWords;
using am::testkit::wordBytes;

// The variable exists only so that the call runs during static initialization, before the tests
// start; GoogleTest then owns the environment and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new RtosSimEnvironment);

RtosSim& sim()
{
    return RtosSimEnvironment::sim();
}

std::atomic<int> g_calls{0};
std::atomic<uint32_t> g_seenAddr{0};
int g_result = 0;

// The address is stored before the count goes up, so a test that has seen the count can read the
// address of that frame. g_result decides what happens next: 0 lets the module release the frame,
// 1 leaves that to camlink_release_buffer.
int counting(stSTREAM_NOTICE_t* notice, void*)
{
    g_seenAddr = notice->addr;
    g_calls.fetch_add(1);
    return g_result;
}

// Builds 53 words, 212 bytes. Words 4 to 8 describe the buffer and come back in the release: with
// stream 0 they are 0x11, 0, 0, 0, 0x55.
std::string notice(uint32_t cmd, uint32_t stream = 0, uint32_t addr = 0x46000000u)
{
    std::vector<uint32_t> w(53, 0);
    w[0] = ZODO_STREAM_NOTICE_MAGIC;
    w[1] = 1;
    w[2] = ZODO_FRAME_CMD_SET;
    w[3] = cmd;
    w[4] = 0x11;
    w[6] = stream;
    w[8] = 0x55;
    w[9] = 16;
    w[10] = addr;
    return wordBytes(w);
}

// Take since before sending the frame, or the release may be logged ahead of it and missed. A
// timeout gives an empty vector.
std::vector<uint32_t> waitRelease(uint64_t since)
{
    const auto entries = sim().waitForLog(1, since, 7);
    return entries.empty() ? std::vector<uint32_t>{} : bytesWords(RtosSim::fromHex(entries[0]["hex"].get<std::string>()));
}

class StreamChannelModuleTest : public ::testing::Test {
protected:
    void TearDown() override { Stream_zodo_ch_close(); }

    // Waits on 6 and 7 whatever numbers are passed, because an equal pair such as 3 and 3 must end
    // up there too.
    void open(const stSTREAM_CALLBACKS_t* table, int mode = 0, int receive = 6, int send = 7)
    {
        ASSERT_EQ(Stream_zodo_ch_init(table, mode, 0, receive, send), 0);
        ASSERT_TRUE(sim().waitForReceiver(6));
        ASSERT_TRUE(sim().waitForChannel(7));
    }
};

TEST_F(StreamChannelModuleTest, equalChannelsFallBackTo6And7AndMissingCallbacksAreDummies)
{
    // Slot 3 is the yuv callback, so its dummy line must be missing from the output below.
    const stSTREAM_CALLBACKS_t table = {nullptr, nullptr, nullptr, counting, nullptr, nullptr};
    testing::internal::CaptureStdout();
    open(&table, 0, 3, 3);
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR both zodo ch \"3\", \"3\""), std::string::npos) << out;
    EXPECT_NE(out.find("video callback set dummy\n"), std::string::npos);
    EXPECT_NE(out.find("jpeg callback set dummy\n"), std::string::npos);
    EXPECT_EQ(out.find("yuv callback set dummy"), std::string::npos);

    // Dispatch: the dummy releases at once, a type nobody takes too, each with its type in word 3.
    for (uint32_t cmd : {0x100u, 0x10000u, 0x777u}) {
        const uint64_t since = sim().logNext();
        sim().sendFrame(6, notice(cmd));
        const auto release = waitRelease(since);
        ASSERT_EQ(release.size(), 9u) << cmd;
        EXPECT_EQ(release, (std::vector<uint32_t>{0xAAAAFFFFu, 1, 0x10100, cmd, 0x11, 0, 0, 0, 0x55})) << cmd;
    }
    // A callback keeping the frame: no release until it gives the buffer back; its address was mapped.
    g_result = 1;
    g_calls = 0;
    uint64_t since = sim().logNext();
    sim().sendFrame(6, notice(STREAM_FRAME_YUV));
    ASSERT_TRUE(am::testkit::waitUntil([] { return g_calls.load() == 1; }));
    EXPECT_EQ(g_seenAddr.load(), static_cast<uint32_t>(CM_MM_phys_to_virt(0x46000000u)));
    // A release that must not come cannot be waited for, so a wrong one gets 100 ms to reach the
    // log.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(sim().log(since, 7).empty());
    stSTREAM_NOTICE_t kept{};
    kept.cmd = STREAM_FRAME_YUV;
    kept.buf[0] = 0x11;
    EXPECT_EQ(camlink_release_buffer(&kept), 0);
    EXPECT_EQ(waitRelease(since)[3], STREAM_FRAME_YUV);
    g_result = 0;

    // A bad magic is printed and never released.
    since = sim().logNext();
    std::string bad = notice(STREAM_FRAME_YUV);
    // Zeroes the lowest byte of the little-endian magic: 0x9999EEEE becomes 0x9999EE00, the value
    // expected in the message.
    bad[0] = 0;
    testing::internal::CaptureStdout();
    sim().sendFrame(6, bad);
    // This good frame is sent after the bad one, so once its release is logged the bad notice has
    // had its turn, and a single log entry means it got none.
    sim().sendFrame(6, notice(STREAM_FRAME_AUDIO));
    waitRelease(since);
    fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[callback_camif] Invalid MagicCode 0x9999ee00\n"),
              std::string::npos);
    EXPECT_EQ(sim().log(since, 7).size(), 1u);
}

TEST_F(StreamChannelModuleTest, aNullTableOpensNothing)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Stream_zodo_ch_init(nullptr, 0, 0, 6, 7), -1);
    fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Stream_zodo_ch_init"), std::string::npos);
    EXPECT_TRUE(sim().waitForChannelClosed(6));
    EXPECT_TRUE(sim().waitForChannelClosed(7));
}

TEST_F(StreamChannelModuleTest, simpleModeHandsTheMessageToTheVideoCallbackAndAnswersOk)
{
    g_calls = 0;
    const stSTREAM_CALLBACKS_t table = {counting, nullptr, nullptr, nullptr, nullptr, nullptr};
    open(&table, 1);
    // The module is expected to copy this word to 0x4FE90048, which is cleared first so that a
    // match proves the copy.
    sim().writeMemory(0x4FE9004C, wordBytes({0xCAFE1234u}));
    sim().writeMemory(0x4FE90048, wordBytes({0}));
    const uint64_t since = sim().logNext();
    sim().sendFrame(6, "payload");
    const auto entries = sim().waitForLog(1, since, 7);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(RtosSim::fromHex(entries[0]["hex"].get<std::string>()), "OK");
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_EQ(bytesWords(sim().readMemory(0x4FE90048, 4)), std::vector<uint32_t>{0xCAFE1234u});
}

}  // namespace
