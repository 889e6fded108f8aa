// UVC gadget of feedward through the real process: RTOS frames handed to the host from their own memory and given back.
#include "stream_world.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace stream_test {
namespace {

constexpr uint32_t kVgaYuvSize = 640 * 480 * 2;

class UvcFrameTest : public StreamWorld {
protected:
    void SetUp() override
    {
        StreamWorld::SetUp();
        startGadget();
    }

    // YUYV VGA at high speed: image size 614400.
    void streamVga() { startStream(3, 2, 7, 0, streamonBody("yuv2", 30, "vga", "high")); }

    // A yuv frame in memory at addr and its notice on channel 6.
    void sendYuv(uint32_t addr, std::vector<uint32_t> buffer, const std::string& bytes)
    {
        sim->writeMemory(addr, bytes);
        sim->sendFrame(6, notice(kFrameYuv, std::move(buffer), static_cast<uint32_t>(bytes.size()), addr));
    }

    long cpuTicks()
    {
        std::ifstream in("/proc/" + std::to_string(service->child().pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) { stime = std::stol(field); break; }
        }
        return utime + stime;
    }
};

TEST_F(UvcFrameTest, aFrameIsQueuedFromItsOwnMemoryAndGivenBackWhenTheHostReturnsIt)
{
    streamVga();
    const std::string bytes = pattern(3000, 1);
    const uint64_t since = sim->logNext();
    const size_t records = host->recordNext();
    sendYuv(kYuvRegion, {1, 2, 3, 4, 5}, bytes);
    const auto queued = host->waitForRecords("qbuf", 1, records);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]["bytesused"], 3000);
    EXPECT_EQ(queued[0]["length"], kVgaYuvSize);
    EXPECT_EQ(queued[0]["phys"], kYuvRegion);
    EXPECT_EQ(queued[0]["userptr"], kYuvRegion) << "the buffer is the frame's own memory";
    EXPECT_EQ(queued[0]["hex"], RtosSim::toHex(bytes));
    EXPECT_EQ(releases(since, 1), (std::vector<std::vector<uint32_t>>{release(kFrameYuv, {1, 2, 3, 4, 5})}));
    EXPECT_EQ(host->records("done", records).size(), 1u);
    EXPECT_EQ(host->records("streamon", records).size(), 1u);

    // Frames that cannot be queued go back at once: larger than the image, no address, untranslatable.
    // Each is sent once the one before is back: with both nodes taken a third frame would go back
    // from the receiver, ahead of the two the loop has not looked at yet.
    const uint64_t before = sim->logNext();
    const size_t recordsBefore = host->recordNext();
    const std::string refusedFrames[] = {notice(kFrameYuv, {6}, kVgaYuvSize + 1, kYuvRegion),
                                         notice(kFrameYuv, {7}, 16, 0), notice(kFrameYuv, {8}, 16, 0x10000000)};
    std::vector<std::vector<uint32_t>> refused;
    for (const std::string& frame : refusedFrames) {
        sim->sendFrame(6, frame);
        refused = releases(before, refused.size() + 1);
    }
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0], release(kFrameYuv, {6, 0, 0, 0, 0}));
    EXPECT_EQ(refused[1], release(kFrameYuv, {7, 0, 0, 0, 0}));
    EXPECT_EQ(refused[2], release(kFrameYuv, {8, 0, 0, 0, 0}));
    EXPECT_TRUE(host->records("qbuf", recordsBefore).empty());

    // The nodes are free again: the next frame is queued.
    sendYuv(kYuvRegion + 0x10000, {9}, pattern(100, 2));
    EXPECT_EQ(host->waitForRecords("qbuf", 1, recordsBefore).size(), 1u);
}

TEST_F(UvcFrameTest, twoFramesAreHeldAThirdGoesBackAtOnceAndStreamOffReturnsBoth)
{
    host->config({{"hold_ms", -1}});
    streamVga();
    const uint64_t since = sim->logNext();
    const size_t records = host->recordNext();
    sendYuv(kYuvRegion, {1, 1, 1, 1, 1}, pattern(64, 1));
    sendYuv(kYuvRegion + 0x100000, {2, 2, 2, 2, 2}, pattern(64, 2));
    ASSERT_EQ(host->waitForRecords("qbuf", 2, records).size(), 2u);
    sendYuv(kYuvRegion + 0x200000, {3, 3, 3, 3, 3}, pattern(64, 3));
    EXPECT_EQ(releases(since, 1), (std::vector<std::vector<uint32_t>>{release(kFrameYuv, {3, 3, 3, 3, 3})}));
    EXPECT_EQ(host->records("qbuf", records).size(), 2u);

    host->event("streamoff");
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 601, statusBody("streamoff")));
    const auto all = releases(since, 3);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1], release(kFrameYuv, {1, 1, 1, 1, 1}));
    EXPECT_EQ(all[2], release(kFrameYuv, {2, 2, 2, 2, 2}));
    EXPECT_EQ(host->records("streamoff", records).size(), 1u);

    // Both nodes are free: after a new stream-on two frames are held again.
    host->event("streamon");
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 601, streamonBody("yuv2", 30, "vga", "high")));
    const size_t again = host->recordNext();
    sendYuv(kYuvRegion, {4}, pattern(64, 4));
    sendYuv(kYuvRegion + 0x100000, {5}, pattern(64, 5));
    EXPECT_EQ(host->waitForRecords("qbuf", 2, again).size(), 2u);
    host->event("disconnect");
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 601, statusBody("disconnected")));
    EXPECT_EQ(releases(since, 5).size(), 5u);
}

TEST_F(UvcFrameTest, buffersReturnedWithTheErrorFlagStillGiveTheirFramesBack)
{
    host->config({{"error_flags", 2}});
    streamVga();
    const uint64_t since = sim->logNext();
    const size_t records = host->recordNext();
    for (uint32_t i = 1; i <= 4; ++i) {
        sendYuv(kYuvRegion + i * 0x10000, {i}, pattern(128, static_cast<int>(i)));
        ASSERT_EQ(releases(since, i).size(), i) << "frame " << i;
    }
    const auto done = host->records("done", records);
    ASSERT_EQ(done.size(), 4u);
    EXPECT_EQ(done[0]["flags"], 0x40);
    EXPECT_EQ(done[1]["flags"], 0x40);
    EXPECT_EQ(host->records("qbuf", records).size(), 4u);
}

TEST_F(UvcFrameTest, waitingForAFreeBufferCostsNextToNoCpu)
{
    host->config({{"grant", 1}, {"hold_ms", -1}});
    streamVga();
    const size_t records = host->recordNext();
    const uint64_t since = sim->logNext();
    sendYuv(kYuvRegion, {1}, pattern(64, 1));
    ASSERT_EQ(host->waitForRecords("qbuf", 1, records).size(), 1u);
    sendYuv(kYuvRegion + 0x100000, {2}, pattern(64, 2));  // ready, no buffer for it
    const long before = cpuTicks();
    std::this_thread::sleep_for(2s);
    const long spent = cpuTicks() - before;
    EXPECT_LT(spent, 20) << "ticks in 2 s while the frame waits";
    EXPECT_TRUE(sim->log(since, 7).empty());

    // The buffer comes back: the waiting frame takes it.
    host->config({{"hold_ms", 20}});
    host->call({{"op", "return"}});
    EXPECT_EQ(host->waitForRecords("qbuf", 2, records).size(), 2u);
    EXPECT_EQ(releases(since, 2), (std::vector<std::vector<uint32_t>>{release(kFrameYuv, {1, 0, 0, 0, 0}),
                                                                      release(kFrameYuv, {2, 0, 0, 0, 0})}));
}

TEST_F(UvcFrameTest, refusedRequestsOfTheHostGiveTheFramesBackAndTheNextFrameTriesAgain)
{
    // No buffers: no stream-on report, frames go back at once.
    host->config({{"fail_reqbufs", true}});
    host->connect(3);
    ASSERT_FALSE(host->set(kCommit, kStreamingInterface, streamingControl(2, 7, 0)).dataStalled);
    host->event("streamon");
    EXPECT_TRUE(service->waitForLog("Failed VIDIOC_REQBUFS"));
    EXPECT_EQ(hub->nextMessage(700ms), std::nullopt);
    uint64_t since = sim->logNext();
    size_t records = host->recordNext();
    sendYuv(kYuvRegion, {1}, pattern(64, 1));
    EXPECT_EQ(releases(since, 1).size(), 1u);
    EXPECT_TRUE(host->records("qbuf", records).empty());

    // A refused STREAMON: the frame goes back; the next frame starts the stream.
    host->config({{"fail_reqbufs", false}, {"fail_streamon", true}});
    host->event("streamon");
    EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 601, streamonBody("yuv2", 30, "vga", "high")));
    since = sim->logNext();
    records = host->recordNext();
    sendYuv(kYuvRegion, {2}, pattern(64, 2));
    EXPECT_EQ(releases(since, 1), (std::vector<std::vector<uint32_t>>{release(kFrameYuv, {2, 0, 0, 0, 0})}));
    EXPECT_TRUE(service->waitForLog("Failed VIDIOC_STREAMON"));
    host->config({{"fail_streamon", false}});
    sendYuv(kYuvRegion, {3}, pattern(64, 3));
    EXPECT_EQ(releases(since, 2).size(), 2u);
    const auto streamons = host->records("streamon", records);
    ASSERT_EQ(streamons.size(), 2u);
    EXPECT_EQ(streamons[0]["failed"], true);
    EXPECT_EQ(streamons[1]["failed"], false);
    EXPECT_EQ(host->records("done", records).size(), 1u);

    // A refused QBUF gives the frame back.
    host->config({{"fail_qbuf", true}});
    sendYuv(kYuvRegion, {4}, pattern(64, 4));
    EXPECT_EQ(releases(since, 3).size(), 3u);
    EXPECT_TRUE(service->waitForLog("Failed VIDIOC_QBUF"));
}

// A host that vanishes without a word (killed, a computer rebooting) and a new one started at the device path.
TEST_F(UvcFrameTest, aHostKilledIsADisconnectWhenItWasConnectedAndTheNextHostStreams)
{
    struct stCASE_t {
        const char* name;
        bool streaming;  // killed with two frames held, else before any host connected
    };
    const stCASE_t cases[] = {
        {"no host connected", false}, {"streaming, two frames held", true}, {"streaming again", true}};
    for (const stCASE_t& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t since = sim->logNext();
        if (c.streaming) {
            host->config({{"hold_ms", -1}});
            streamVga();
            const size_t records = host->recordNext();
            sendYuv(kYuvRegion, {1}, pattern(64, 1));
            sendYuv(kYuvRegion + 0x100000, {2}, pattern(64, 2));
            ASSERT_EQ(host->waitForRecords("qbuf", 2, records).size(), 2u);
        }
        ASSERT_TRUE(host->process().signal(SIGKILL));
        ASSERT_TRUE(host->process().waitForExit());
        if (c.streaming) {
            // The stream ends as on a disconnect: the hub hears of it and both held frames go back.
            EXPECT_TRUE(am::testkit::isQueuedMessage(hub->nextMessage(), 601, statusBody("disconnected")));
            EXPECT_EQ(releases(since, 2), (std::vector<std::vector<uint32_t>>{release(kFrameYuv, {1, 0, 0, 0, 0}),
                                                                              release(kFrameYuv, {2, 0, 0, 0, 0})}));
        }
        host.reset();
        host = std::make_unique<UvcHost>();
        ASSERT_TRUE(host->waitForGadget()) << "the gadget attaches to the new host with its six subscriptions";

        // The new host streams; a host never connected left no disconnect before the stream-on.
        streamVga();
        const uint64_t before = sim->logNext();
        const std::string bytes = pattern(3000, 3);
        sendYuv(kYuvRegion, {3}, bytes);
        const auto queued = host->waitForRecords("qbuf", 1);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0]["hex"], RtosSim::toHex(bytes));
        EXPECT_EQ(releases(before, 1), (std::vector<std::vector<uint32_t>>{release(kFrameYuv, {3, 0, 0, 0, 0})}));
        EXPECT_EQ(host->records("done").size(), 1u);
    }
}

TEST_F(UvcFrameTest, aSecondMessage14WhileTheLoopRunsIsIgnored)
{
    expectNoAnswer(14, "");
    EXPECT_TRUE(service->waitForLog("UVC loop already running: message 14 ignored"));
    const json clients = sim->call({{"op", "clients"}})["clients"];
    int feedwards = 0;
    for (const json& c : clients) {
        if (c["process"] != "feedward") {
            continue;
        }
        ++feedwards;
        EXPECT_EQ(c["channels"], json::array({6, 7})) << c.dump();
        EXPECT_EQ(c["opens"], json::array({1, 1})) << c.dump();
    }
    EXPECT_EQ(feedwards, 1);
    // The one loop still serves frames.
    streamVga();
    const uint64_t since = sim->logNext();
    sendYuv(kYuvRegion, {1}, pattern(64, 1));
    EXPECT_EQ(releases(since, 1).size(), 1u);
}

}  // namespace
}  // namespace stream_test
