// Journey 10, the hub's end: a setting answered ok outlives a stop signal in the save's delay, and a
// factory reset the camera refuses after its removals leaves the settings as they were.
#include "journey.h"

#include <csignal>
#include <cstdio>
#include <thread>

namespace {

using namespace journey;
using am::testkit::Device;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;

class StopJourney : public DeviceTest {
protected:
    int contrast() { return device.cameraJson()["camera"].value("contrast", -1); }

    // The hub started again alone, in the live camera (the screen is not what this is about).
    ::testing::AssertionResult hubBackLive()
    {
        const int entries = device.countInLog("kelvane", "]: ClStateCamera\n");
        if (auto started = device.startProgram("kelvane"); !started) {
            return started;
        }
        return device.waitForLiveCamera(entries + 1, std::chrono::seconds(60), false);
    }
};

TEST_F(StopJourney, ASettingAnsweredOkHalfASecondBeforeAStopSignalIsInCameraJsonAfterTheExit)
{
    const struct {
        const char* how;
        int signal;
        std::function<bool()> set;
        int value;
    } kStops[] = {
        {"LAN, SIGTERM", SIGTERM, [&] { return device.lanText(R"({"contrast": 8})") == lanOk("contrast"); }, 8},
        {"serial, SIGINT", SIGINT, [&] { return device.serialAsk("@MNS;CTR;3") == SerialLine::frame("@MNS;CTR;OK"); }, 3},
    };
    ASSERT_TRUE(device.start());
    for (const auto& stop : kStops) {
        SCOPED_TRACE(stop.how);
        ASSERT_NE(contrast(), stop.value);
        ASSERT_TRUE(stop.set()) << device.log("kelvane");
        // Well inside the save's 2 s delay.
        std::this_thread::sleep_for(500ms);
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_TRUE(device.process("kelvane")->stop(stop.signal, am::testkit::kStopLimit))
            << "the hub outlived its stop time\n" << device.log("kelvane");
        std::printf("%s: the hub ended %lld ms after the signal\n", stop.how,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - signalled)
                                               .count()));
        EXPECT_EQ(contrast(), stop.value) << device.sandbox().readFile("/usr/share/setting/camera.json");
        ASSERT_TRUE(hubBackLive());
        EXPECT_TRUE(waitUntil([&] { return device.lanText(R"({"contrast": "get"})") == R"({"contrast": )" + std::to_string(stop.value) + "}"; }, 10s))
            << device.lanText(R"({"contrast": "get"})").value_or("no answer");
    }
}

TEST_F(StopJourney, AFactoryResetTheCameraRefusesAfterItsRemovalsKeepsCameraJsonAndTheHostName)
{
    const struct {
        const char* step;
        uint32_t main, sub;
    } kRefusals[] = {
        {"zoom memory reset", kZoom, 0x600},
        {"system reset", kSystem, 0x100},
    };
    ASSERT_TRUE(device.start());
    auto& sandbox = device.sandbox();
    ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/hostname", "am-desk-camera\n"));
    for (const auto& refusal : kRefusals) {
        SCOPED_TRACE(refusal.step);
        // A change still in the save's delay, so the file back is the settings in memory.
        ASSERT_EQ(device.lanText(R"({"contrast": 2})"), lanOk("contrast"));
        auto& rtos = device.rtos();
        rtos.addRule({{"main", refusal.main}, {"sub", refusal.sub}, {"action", "refuse"}});
        const uint64_t since = rtos.logNext();
        const std::string answer = device.serialAsk("@MNS;FSV", 20s);
        rtos.clearRules();
        EXPECT_EQ(answer, SerialLine::frame("@MNS;FSV;ERR1")) << answer;
        EXPECT_TRUE(device.waitForLog("kelvane", "remove /usr/share/setting/hostname")) << device.log("kelvane");
        EXPECT_EQ(camlinkFrames(rtos, since, refusal.main, refusal.sub).size(), 1u);
        EXPECT_EQ(contrast(), 2) << sandbox.readFile("/usr/share/setting/camera.json");
        EXPECT_EQ(sandbox.readFile("/usr/share/setting/hostname"), "am-desk-camera\n");

        // The next start is no first start: the live camera with the settings kept.
        ASSERT_TRUE(device.stopProgram("kelvane"));
        const int choices = device.countInLog("kelvane", "]: ClStateDestination\n");
        ASSERT_TRUE(hubBackLive());
        EXPECT_EQ(device.countInLog("kelvane", "]: ClStateDestination\n"), choices);
        EXPECT_TRUE(waitUntil([&] { return device.lanText(R"({"contrast": "get"})") == R"({"contrast": 2})"; }, 10s))
            << device.lanText(R"({"contrast": "get"})").value_or("no answer");
        // Ready for the next round: a value to change from.
        ASSERT_EQ(device.lanText(R"({"contrast": 5})"), lanOk("contrast"));
    }
}

}  // namespace
