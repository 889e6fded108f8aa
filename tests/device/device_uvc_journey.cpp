// Journey 6, USB video: a computer on the USB port connects, commits a format and streams; the
// camera's frames reach it and go back, its brightness control reaches the camera, and stream off and
// disconnect lead back to the live camera, where a still capture is served again at once.
#include "journey.h"

#include "stream_world.h"

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::waitUntil;
using stream_test::control;
using stream_test::entity;

TEST_F(DeviceTest, UvcJourney)
{
    ASSERT_TRUE(device.start());
    auto& rtos = device.rtos();
    auto& host = device.uvchost();
    ASSERT_TRUE(host.waitForGadget()) << device.log("feedward");
    ASSERT_TRUE(rtos.waitForReceiver(6)) << device.log("feedward");

    // The host connects at high speed, commits YUYV VGA and starts the stream: the hub streams.
    const uint64_t since = rtos.logNext();
    host.connect(3);
    EXPECT_FALSE(host.set(stream_test::kCommit, stream_test::kStreamingInterface, stream_test::streamingControl(2, 7, 0))
                     .dataStalled);
    host.event("streamon");
    EXPECT_TRUE(waitUntil([&] { return device.block(offsetof(stAllSettingValue_t, iUvcModeState)) == 1; }, 20s))
        << device.log("kelvane");
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto modes = camlinkFrames(rtos, since, kChangeMode, 0x100);
            return !modes.empty() && modes.back().at(0) == 8u;
        },
        10s))
        << "the camera in its streaming mode\n" << device.log("kelvane");

    // A frame of the camera reaches the host from its own memory and goes back to the camera.
    std::string bytes(3000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 13 + 1);
    }
    const uint64_t beforeFrame = rtos.logNext();
    const size_t records = host.recordNext();
    rtos.writeMemory(stream_test::kYuvRegion, bytes);
    rtos.sendFrame(6, stream_test::notice(stream_test::kFrameYuv, {1, 2, 3, 4, 5}, 3000, stream_test::kYuvRegion));
    const auto queued = host.waitForRecords("qbuf", 1, records);
    ASSERT_EQ(queued.size(), 1u) << device.log("feedward");
    EXPECT_EQ(queued[0]["hex"], am::testkit::RtosSim::toHex(bytes));
    const auto released = rtos.waitForLog(1, beforeFrame, 7);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(am::testkit::bytesWords(am::testkit::RtosSim::fromHex(released[0]["hex"].get<std::string>())),
              stream_test::release(stream_test::kFrameYuv, {1, 2, 3, 4, 5}));

    // The host's brightness control: the camera's brightness, the block's word.
    const uint64_t beforeBrightness = rtos.logNext();
    EXPECT_FALSE(host.set(control(2), entity(2), stream_test::value16(12)).dataStalled);
    EXPECT_TRUE(waitUntil([&] { return !camlinkFrames(rtos, beforeBrightness, 0x10100u, 0x100).empty(); }, 10s))
        << device.log("kelvane");
    const auto brightness = camlinkFrames(rtos, beforeBrightness, 0x10100u, 0x100);
    EXPECT_EQ(brightness.empty() ? 0u : brightness.back().at(0), 6u);
    EXPECT_TRUE(waitUntil([&] { return device.block(offsetof(stAllSettingValue_t, iBrightnessState)) == 6; }, 5s));

    // Stream off and disconnect: back in the live camera, and a still is served at once.
    const int entries = device.countInLog("kelvane", "]: ClStateCamera\n");
    host.event("streamoff");
    host.event("disconnect");
    ASSERT_TRUE(device.waitForLiveCamera(entries + 1)) << device.log("kelvane");
    EXPECT_TRUE(waitUntil([&] { return device.block(offsetof(stAllSettingValue_t, iUvcModeState)) == 0; }, 5s));
    EXPECT_EQ(device.lanText(R"({"still capture": "action"})", 20s), lanOk("still capture")) << device.log("kelvane");
}

}  // namespace
