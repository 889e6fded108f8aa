// The whole device (the device fixture): the computer on the USB port vanishes while it streams, with
// no disconnect (killed, as a rebooting computer goes), and comes back; the camera streams to it again.
#include "device.h"
#include "stAllSettingValue.h"
#include "stream_world.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <string>

namespace {

using namespace std::chrono_literals;
using am::testkit::DeviceTest;
using am::testkit::UvcHost;
using am::testkit::waitUntil;

class HostRestartTest : public DeviceTest {
protected:
    int32_t uvcMode() { return device.block(offsetof(stAllSettingValue_t, iUvcModeState)).value_or(-1); }

    // The host connects, commits YUYV VGA and starts the stream: the hub enters its streaming state.
    ::testing::AssertionResult stream(UvcHost& host)
    {
        const int entries = device.countInLog("kelvane", "]: ClStateUvc\n");
        host.connect(3);
        if (host.set(stream_test::kCommit, stream_test::kStreamingInterface, stream_test::streamingControl(2, 7, 0))
                .dataStalled) {
            return ::testing::AssertionFailure() << "commit stalled\n" << device.log("feedward");
        }
        host.event("streamon");
        if (!waitUntil([&] { return device.countInLog("kelvane", "]: ClStateUvc\n") > entries && uvcMode() == 1; }, 20s)) {
            return ::testing::AssertionFailure() << "the hub does not stream\n" << device.log("kelvane") << device.log("feedward");
        }
        return ::testing::AssertionSuccess();
    }

    // A camera frame reaches the host from its own memory; true when the host got it.
    ::testing::AssertionResult frameReaches(UvcHost& host, uint32_t address, uint32_t buffer, int seed)
    {
        auto& rtos = device.rtos();
        const std::string bytes = stream_test::pattern(2000, seed);
        const size_t records = host.recordNext();
        rtos.writeMemory(address, bytes);
        rtos.sendFrame(6, stream_test::notice(stream_test::kFrameYuv, {buffer}, static_cast<uint32_t>(bytes.size()), address));
        const auto queued = host.waitForRecords("qbuf", 1, records);
        if (queued.size() != 1 || queued[0]["hex"] != am::testkit::RtosSim::toHex(bytes)) {
            return ::testing::AssertionFailure() << "frame " << buffer << " not at the host\n" << device.log("feedward");
        }
        return ::testing::AssertionSuccess();
    }

    // The camera-link releases of frames from since on: their first buffer words.
    std::vector<uint32_t> releasedBuffers(uint64_t since, size_t count)
    {
        std::vector<uint32_t> buffers;
        for (const auto& entry : device.rtos().waitForLog(count, since, 7)) {
            const auto words = am::testkit::bytesWords(am::testkit::RtosSim::fromHex(entry["hex"].get<std::string>()));
            buffers.push_back(words.size() > 4 ? words[4] : 0);
        }
        return buffers;
    }
};

TEST_F(HostRestartTest, AHostKilledWhileStreamingAndStartedAgainIsStreamedToAgain)
{
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(device.uvchost().waitForGadget(20s)) << device.log("feedward");
    ASSERT_TRUE(device.rtos().waitForReceiver(6)) << device.log("feedward");
    ASSERT_TRUE(stream(device.uvchost()));
    const uint64_t first = device.rtos().logNext();
    ASSERT_TRUE(frameReaches(device.uvchost(), stream_test::kYuvRegion, 1, 1));
    EXPECT_EQ(releasedBuffers(first, 1), std::vector<uint32_t>{1});

    for (uint32_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        // The host holds a frame when it vanishes.
        device.uvchost().config({{"hold_ms", -1}});
        const uint64_t since = device.rtos().logNext();
        const uint32_t held = 10 * round;
        ASSERT_TRUE(frameReaches(device.uvchost(), stream_test::kYuvRegion + 0x100000, held, 2));
        const int entries = device.countInLog("kelvane", "]: ClStateCamera\n");
        ASSERT_TRUE(device.kill("uvchost"));
        ASSERT_TRUE(device.waitForExit("uvchost"));

        // The camera sees the host gone: back in the live camera, the held frame given back.
        ASSERT_TRUE(device.waitForLiveCamera(entries + 1)) << device.log("feedward");
        EXPECT_TRUE(waitUntil([&] { return uvcMode() == 0; }, 5s));
        EXPECT_EQ(releasedBuffers(since, 1), std::vector<uint32_t>{held});

        // The computer comes back: the camera's gadget is found and streams to it again.
        ASSERT_TRUE(device.startProgram("uvchost"));
        UvcHost& host = device.uvchost();
        ASSERT_TRUE(host.waitForGadget(10s)) << device.log("feedward");
        ASSERT_TRUE(stream(host));
        const uint64_t before = device.rtos().logNext();
        ASSERT_TRUE(frameReaches(host, stream_test::kYuvRegion, held + 1, 3));
        EXPECT_EQ(releasedBuffers(before, 1), std::vector<uint32_t>{held + 1});
        EXPECT_EQ(host.waitForRecords("done", 1).size(), 1u);
    }
}

}  // namespace
