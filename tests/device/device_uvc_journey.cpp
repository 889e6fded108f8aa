// Journey 6, USB video: a computer on the USB port connects, commits a format and streams; the
// camera's frames reach it and go back, its brightness control reaches the camera, and stream off and
// disconnect lead back to the live camera, where a still capture is served again at once.
#include "usb_journey.h"

#include <csignal>
#include <cstdio>
#include <thread>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;
using stream_test::control;
using stream_test::entity;
using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point from)
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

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

// The input switch on the line and the LAN, in the live camera and while streaming: each answered ok
// soon, as the switch is made ("@STG;SIN" 0 to 5 and back); a stop signal 2 s after a switch while
// streaming ends the hub at once (the switch owes no verdict any more).
TEST_F(DeviceTest, TheInputSwitchIsAnsweredOkInTheLiveCameraAndWhileStreaming)
{
    ASSERT_TRUE(device.start());
    struct stSWITCH_t {
        const char* how;
        std::function<std::string()> ask;
        std::string ok;
        int input;  // "@STG;SIN" after it
    };
    const auto line = [&](const char* payload, int input) {
        return stSWITCH_t{payload, [this, payload] { return device.serialAsk(payload, 40s); },
                          SerialLine::frame("@BTN;SIN;OK"), input};
    };
    const stSWITCH_t lanCamera{"LAN camera",
                               [this] { return device.lanText(R"({"switch input": "camera"})", 40s).value_or("none"); },
                               lanOk("switch input"), 0};
    const auto expectSwitches = [&](const std::vector<stSWITCH_t>& switches) {
        for (const auto& one : switches) {
            SCOPED_TRACE(one.how);
            const auto askedAt = Clock::now();
            EXPECT_EQ(one.ask(), one.ok) << device.log("kelvane");
            const long long took = msSince(askedAt);
            std::printf("%s: answered after %lld ms\n", one.how, took);
            // Soon: the switch and its first tick, not the 30 s of a verdict wait.
            EXPECT_LT(took, std::chrono::duration_cast<std::chrono::milliseconds>(am::testkit::kAtOnce).count());
            EXPECT_EQ(device.serialAsk("@STG;SIN"), SerialLine::frame("@STG;SIN;" + std::to_string(one.input)));
        }
    };

    // The live camera and the external input, as before.
    expectSwitches({line("@BTN;SIN;EXT_INPUT", 5), lanCamera, line("@BTN;SIN;EXT_INPUT", 5), line("@BTN;SIN;CAM", 0)});
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "]: ClStateCamera\n") >= 3; }, 20s));

    // Streaming: 9 to 10 and back on the line, 10 to 9 on the LAN; the input already streamed is ok too.
    ASSERT_TRUE(streamTheCamera(device));
    const int external = device.countInLog("kelvane", "]: ClStateUvcForExtInput\n");
    expectSwitches({line("@BTN;SIN;CAM", 0), line("@BTN;SIN;EXT_INPUT", 5), line("@BTN;SIN;EXT_INPUT", 5),
                    line("@BTN;SIN;CAM", 0), line("@BTN;SIN;EXT_INPUT", 5), lanCamera});
    EXPECT_EQ(device.countInLog("kelvane", "]: ClStateUvcForExtInput\n"), external + 2) << device.log("kelvane");
    EXPECT_EQ(device.block(offsetof(stAllSettingValue_t, iUvcModeState)), 1) << "the stream ended";

    std::this_thread::sleep_for(2s);
    const auto signalled = Clock::now();
    ASSERT_TRUE(device.process("kelvane")->stop(SIGTERM, am::testkit::kStopLimit))
        << "the hub waited for a verdict nobody owes\n" << device.log("kelvane");
    std::printf("the hub ended %lld ms after the signal\n", msSince(signalled));
    EXPECT_EQ(device.countInLog("kelvane", "the verdicts owed are waited for"), 0) << device.log("kelvane");
}

}  // namespace
