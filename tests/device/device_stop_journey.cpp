// Journey 10, the hub's end: a setting answered ok outlives a stop signal in the save's delay, a
// factory reset the camera refuses after its removals leaves the settings as they were, and the stop's
// bound holds from the signal by the clock while a state waits on the camera.
#include "journey.h"

#include <csignal>
#include <cstdio>
#include <future>
#include <thread>
#include <utility>

namespace {

using namespace journey;
using am::testkit::Device;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMovieStill = 0x50300u;  // sub 0x400 the still
const std::string kSdFolder = "/run/sd/DCIM/100_ZUVO";
// The hub's stop bound from the signal, and what the hub may take past it: the services' flush of the
// answers (1 s) and the process's end.
constexpr auto kStopBound = std::chrono::seconds(10);
constexpr auto kStopBoundLateness = std::chrono::milliseconds(1500);

long long msSince(Clock::time_point from)
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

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

// A stop signal 1 s into a still the camera holds 8 s: the camera's report comes 7 s after the signal
// and the hub answers ok at once (not on the save wait's 50th tick) and ends within its bound. A SIGINT
// of anyone but a twin (here the test's) is the device's stop as well: the hub waits for the verdict.
TEST_F(StopJourney, AStopSignalOneSecondIntoAStillTheCameraHoldsEightSeconds)
{
    ASSERT_TRUE(device.start());
    SerialLine& line = device.serial();
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        device.rtos().addRule({{"main", kMovieStill}, {"sub", 0x400u}, {"action", "hold"}, {"delay_ms", 8000}, {"count", 1}});
        line.drain();
        const auto before = folderFiles(device.sandbox(), kSdFolder);
        const int taken = device.countInLog("kelvane", "Called ON_IPC_SERIAL_CAPTURE_ACTION");
        ASSERT_TRUE(line.writeFrame("@BTN;STL"));
        auto answer = std::async(std::launch::async, [&] {
            std::string replies = line.readFrame(40s);
            replies += line.read(1s);  // one answer only
            return replies;
        });
        ASSERT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "Called ON_IPC_SERIAL_CAPTURE_ACTION") > taken; }, 10s, 1ms));
        std::this_thread::sleep_for(1s);
        const auto signalled = Clock::now();
        ASSERT_TRUE(device.process("kelvane")->stop(signalNumber, kStopBound + kStopBoundLateness)) << device.log("kelvane");
        std::printf("still held 8 s, signal %d: the hub ended %lld ms after the signal\n", signalNumber, msSince(signalled));
        EXPECT_EQ(answer.get(), SerialLine::frame("@BTN;STL;OK")) << device.log("kelvane");
        EXPECT_EQ(added(before, folderFiles(device.sandbox(), kSdFolder)).size(), 1u);
        EXPECT_EQ(device.countInLog("kelvane", "a twin (pid"), 0);
        ASSERT_TRUE(hubBackLive());
    }
}

// The camera holding the still's first two steps 9 s each, a LAN still and a stop signal 1 s later:
// the hub's main thread is still waiting on the camera at the bound, so the still is answered as not
// done (-3), the hub ends within its bound, and the still never reaches the camera; nor does a hub
// started afterwards take it.
TEST_F(StopJourney, AStopSignalWhileTheCameraHoldsTheMainThreadPastTheBound)
{
    ASSERT_TRUE(device.start());
    auto& rtos = device.rtos();
    rtos.addRule({{"main", 0x10400u}, {"sub", 0x100u}, {"action", "hold"}, {"delay_ms", 9000}});  // image type
    rtos.addRule({{"main", 0x20100u}, {"sub", 0x200u}, {"action", "hold"}, {"delay_ms", 9000}});  // file path
    const uint64_t since = rtos.logNext();
    const auto before = folderFiles(device.sandbox(), kSdFolder);
    const int taken = device.countInLog("kelvane", "Called ON_IPC_NETWORK_CAPTURE_ACTION");
    auto answer = std::async(std::launch::async, [&] {
        std::string replied = device.lanText(R"({"still capture": "action"})", 40s).value_or("none");
        return std::make_pair(replied, Clock::now());
    });
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "Called ON_IPC_NETWORK_CAPTURE_ACTION") > taken; }, 10s, 1ms))
        << device.log("kelvane");
    std::this_thread::sleep_for(1s);
    const auto signalled = Clock::now();
    ASSERT_TRUE(device.process("kelvane")->stop(SIGTERM, kStopBound + kStopBoundLateness)) << device.log("kelvane");
    const auto endedAt = Clock::now();
    std::printf("main thread held: the hub ended %lld ms after the signal\n", msSince(signalled));
    const auto [replied, answeredAt] = answer.get();
    EXPECT_EQ(replied, R"({"still capture": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})")
        << device.log("kelvane");
    EXPECT_LT(answeredAt, endedAt + 1s);
    EXPECT_EQ(device.countInLog("kelvane", "it ends now"), 1) << device.log("kelvane");
    rtos.clearRules();
    ASSERT_TRUE(hubBackLive());
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(camlinkFrames(rtos, since, kMovieStill, 0x400).empty()) << "the still reached the camera";
    EXPECT_TRUE(added(before, folderFiles(device.sandbox(), kSdFolder)).empty());
}

// A hub with nothing owed ends as fast as before: no wait, no bound.
TEST_F(StopJourney, AnIdleHubEndsAtOnce)
{
    ASSERT_TRUE(device.start());
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        const auto signalled = Clock::now();
        ASSERT_TRUE(device.process("kelvane")->stop(signalNumber, am::testkit::kStopLimit)) << device.log("kelvane");
        const long long took = msSince(signalled);
        std::printf("idle, signal %d: the hub ended %lld ms after the signal\n", signalNumber, took);
        // Unloaded a few hundredths of a second; the bound leaves room for two busy cores.
        EXPECT_LT(took, 3000);
        EXPECT_EQ(device.countInLog("kelvane", "the verdicts owed are waited for"), 0);
        ASSERT_TRUE(hubBackLive());
    }
}

}  // namespace
