// The hub with its real peers (the device fixture): the USB host of the camera's video goes away while streaming.
#include "device.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <linux/usb/video.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using am::testkit::DeviceTest;
using nlohmann::json;

// The host's commit of a stream: format 1 (MJPEG), frame 3 (HD) at 60 frames a second.
std::string mjpegCommit()
{
    uvc_streaming_control control{};
    control.bFormatIndex = 1;
    control.bFrameIndex = 3;
    control.dwFrameInterval = 166666;
    return std::string(reinterpret_cast<const char*>(&control), sizeof(control));
}

TEST_F(DeviceTest, AStillCaptureTwoSecondsAfterTheHostDisconnectedIsServed)
{
    ASSERT_TRUE(device.start());
    am::testkit::UvcHost& host = device.uvchost();
    ASSERT_TRUE(host.waitForGadget(20s)) << device.log("feedward");
    host.connect(3);
    ASSERT_FALSE(host.set(0x0200, 0x0001, mjpegCommit()).dataStalled);
    host.event("streamon");
    ASSERT_TRUE(device.waitForLog("kelvane", "]: ClStateUvc\n", 20s)) << device.log("kelvane") << device.log("feedward");
    // Past the stream's first second, in which the state watches for a restart.
    std::this_thread::sleep_for(1500ms);
    host.event("disconnect");
    ASSERT_TRUE(device.waitForLog("kelvane", "]: ClStateJudgeResolutionSwitching\n", 10s)) << device.log("kelvane");
    std::this_thread::sleep_for(2s);
    const auto capture = device.lan(R"({"still capture": "action"})", 20s);
    ASSERT_TRUE(capture) << device.log("lanward");
    EXPECT_EQ(*capture, json::parse(R"({"still capture": {"status": "ok"}})")) << device.log("kelvane");
    // The camera was live again before its HDMI output settled on the display size: no report, no
    // switch after a cable change.
    EXPECT_EQ(device.countInLog("kelvane", "HDMI Resolution "), 0) << device.log("rtossim");
    EXPECT_EQ(device.countInLog("kelvane", "ClStateResolutionSwitchingWithHdmiCableConnection\n"), 0);
}

}  // namespace
