// The hub with its real peers (the device fixture): a LAN record stop while the recording state starts, a recording
// the card has no name for, and what the start-up reads of the front panel and runs from the card.
#include "device.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using am::testkit::DeviceTest;
using nlohmann::json;

constexpr uint16_t kKeyRecord = 30;  // KEY_A: the front panel's record key
constexpr uint32_t kCaptureEnable = 0x10D00;
constexpr uint32_t kMovieStart = 0x50300;

// The camera-link commands rtossim took of one main/sub command.
size_t commandsTaken(am::testkit::RtosSim& rtos, uint32_t main, uint32_t sub)
{
    size_t found = 0;
    for (const auto& entry : rtos.log(0, 1)) {
        if (entry.value("main", 0u) == main && entry.value("sub", 0u) == sub) {
            ++found;
        }
    }
    return found;
}

TEST_F(DeviceTest, ALanRecordStopSentWhileTheRecordingStartsIsServed)
{
    ASSERT_TRUE(device.start());
    // The recording's first capture-enable (channel 2 off) is answered 2 s late: its initialize() holds the main
    // loop meanwhile, its state current but its id not yet stored.
    device.rtos().call({{"op", "rule"}, {"main", kCaptureEnable}, {"sub", 0x100}, {"param0", 2}, {"action", "delay"},
                        {"delay_ms", 2000}, {"count", 1}});
    ASSERT_TRUE(device.key(kKeyRecord));
    ASSERT_TRUE(device.waitForLog("kelvane", "]: ClStateMovieRecording\n", 10s)) << device.log("kelvane");
    const auto stop = device.lan(R"({"record": "stop"})", 20s);
    ASSERT_TRUE(stop) << device.log("lanward");
    EXPECT_EQ(*stop, json::parse(R"({"record": {"status": "ok"}})")) << device.log("kelvane");
    // The recording state serves the stop after its settling ticks: the movie ends, the live camera follows.
    EXPECT_TRUE(device.waitForLiveCamera(2, 30s));
    EXPECT_FALSE(device.rtos().call({{"op", "state"}})["recording"].get<bool>());
    EXPECT_TRUE(device.sandbox().exists("/run/sd/DCIM/100_ZUVO/MOV_0005.MP4"));
}

TEST_F(DeviceTest, WithoutAFreeNameNoRecordingStartsAndTheStartUpReadsThePanelAndRunsTheCardsScript)
{
    // The last folder holds the last number: the DCF controller has no name to give.
    ASSERT_TRUE(device.sandbox().writeFile("/run/sd/DCIM/999_ZUVO/MOV_9999.MP4", "last"));
    // An autorun script as a plain shell text, without a "#!" line.
    ASSERT_TRUE(device.sandbox().writeFile("/run/sd/ZAUTORUN.sh",
                                           "exec \"$AM_CAMERA_ROOT/bin/ZAUTORUN.sh\" from the card\n", 0755));
    ASSERT_TRUE(device.start());

    // The start-up: the card's script ran through the shell, the RGB-output FPGA version came from the key
    // scanner (the sandbox's panel model answers "RGB01.03").
    const auto calls = device.sandbox().commandLog();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ZAUTORUN.sh from the card"), calls.end())
        << device.log("kelvane");
    EXPECT_TRUE(device.waitForLog("kelvane", "RGB OUT FPGA Version:RGB01.03"));
    const std::string block = device.sandbox().readFile("/run/shm/camera.conf");
    ASSERT_GE(block.size(), 440u);
    EXPECT_EQ(std::string(block.c_str() + 424), "RGB01.03");

    const auto record = device.lan(R"({"record": "start"})", 20s);
    ASSERT_TRUE(record) << device.log("lanward");
    EXPECT_EQ((*record)["record"]["status"], "ng") << *record;
    EXPECT_TRUE(device.waitForLog("kelvane", "Failed getNextFileInfo"));
    EXPECT_TRUE(device.waitForLiveCamera(2, 20s));
    EXPECT_EQ(commandsTaken(device.rtos(), kMovieStart, 0x200), 0u) << "the camera is never started on an empty path";
    EXPECT_FALSE(device.rtos().call({{"op", "state"}})["recording"].get<bool>());
}

}  // namespace
