// The RS-232 line end to end: the device's programs started as the device script starts them, a
// controller on the line's end of the socat pair; the hub serves each command and portward answers it.
#include "device.h"
#include "stAllSettingValue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr const char* kFolder = "/run/sd/DCIM/100_ZUVO";
const std::pair<const char*, const char*> kMovieName = {"MOV_", ".MP4"};
const std::pair<const char*, const char*> kStillName = {"IMAG", ".JPG"};
constexpr uint32_t kLightMain = 0xE0300u, kModeMain = 0x20100u;

std::string frame(const std::string& payload)
{
    return SerialLine::frame(payload);
}

class KelvaneSerialLineTest : public DeviceTest {
protected:
    // The DCF files of the card's first folder of one kind (prefix "MOV_" with ".MP4", "IMAG" with
    // ".JPG"), by number.
    std::set<std::string> files(const std::pair<const char*, const char*>& kind)
    {
        std::set<std::string> names;
        for (int number = 1; number <= 50; ++number) {
            const std::string digits = std::to_string(number);
            const std::string name = kind.first + std::string(4 - digits.size(), '0') + digits + kind.second;
            if (device.sandbox().exists(std::string(kFolder) + "/" + name)) {
                names.insert(name);
            }
        }
        return names;
    }

    // The reply frame to one command, and how long it took.
    std::string command(const std::string& payload, std::chrono::milliseconds& took,
                        std::chrono::milliseconds timeout = 15000ms)
    {
        const auto start = Clock::now();
        const std::string reply = device.serialAsk(payload, timeout);
        took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        return reply;
    }

    // Camera-link commands of one main command from since on: sub command and first parameter.
    std::vector<std::pair<uint32_t, uint32_t>> commandsOf(uint32_t main, uint64_t since)
    {
        std::vector<std::pair<uint32_t, uint32_t>> found;
        for (const auto& entry : device.rtos().log(since, 1)) {
            const auto params = entry.value("params", std::vector<uint32_t>{0});
            if (entry.value("main", 0u) == main) {
                found.emplace_back(entry.value("sub", 0u), params.empty() ? 0u : params[0]);
            }
        }
        return found;
    }

    bool recording() { return device.rtos().call({{"op", "state"}})["recording"].get<bool>(); }
    int liveEntries() { return device.countInLog("kelvane", "]: ClStateCamera\n"); }
    std::string logs() { return device.log("kelvane") + device.log("portward"); }
};

// A controller drives the camera over RS-232 alone: each command reaches the hub through portward and
// is answered on the line, a state's request after the state's verdict; none waits for a time-out.
TEST_F(KelvaneSerialLineTest, CommandsOnTheLineDriveTheCameraAndAreAnsweredByTheHub)
{
    ASSERT_TRUE(device.start());
    std::chrono::milliseconds took{};

    // The recording: "OK" once the recording state has answered, with a new movie begun on the card.
    const std::set<std::string> movies = files(kMovieName);
    // "OK" is the state's verdict: portward answers "ERR3" when its wait for the verdict runs out.
    EXPECT_EQ(command("@BTN;REC;ON", took), frame("@BTN;REC;OK")) << logs();
    std::printf("@BTN;REC;ON answered after %lld ms\n", static_cast<long long>(took.count()));
    EXPECT_TRUE(waitUntil([&] { return files(kMovieName).size() == movies.size() + 1; }, 5s));
    EXPECT_TRUE(recording());

    // The recording state refuses another picture source: its busy verdict is "ERR1".
    EXPECT_EQ(command("@BTN;SIN;PLAY_SELECTION_SCREEN", took), frame("@BTN;SIN;ERR1")) << logs();

    // The stop, then the way back to the live camera (the camera's report through noticeward).
    int entries = liveEntries();
    EXPECT_EQ(command("@BTN;REC;OFF", took), frame("@BTN;REC;OK")) << logs();
    std::printf("@BTN;REC;OFF answered after %lld ms\n", static_cast<long long>(took.count()));
    ASSERT_TRUE(device.waitForLiveCamera(entries + 1, 20s));
    EXPECT_FALSE(recording());

    // A still: "OK" once the still capture state has saved it.
    const std::set<std::string> stills = files(kStillName);
    entries = liveEntries();
    EXPECT_EQ(command("@BTN;STL", took), frame("@BTN;STL;OK")) << logs();
    std::printf("@BTN;STL answered after %lld ms\n", static_cast<long long>(took.count()));
    EXPECT_EQ(files(kStillName).size(), stills.size() + 1) << "a new still on the card";
    ASSERT_TRUE(device.waitForLiveCamera(entries + 1, 20s));

    // The light at once, its camera-link frame in rtossim's log.
    uint64_t since = device.rtos().logNext();
    EXPECT_EQ(command("@BTN;LSW;ON", took), frame("@BTN;LSW;OK")) << logs();
    EXPECT_LT(took, am::testkit::kAtOnce);
    EXPECT_EQ(commandsOf(kLightMain, since), (std::vector<std::pair<uint32_t, uint32_t>>{{0x100u, 1u}}));

    // Two commands one right behind the other: the second is answered after the first, no time-out.
    SerialLine& line = device.serial();
    since = device.rtos().logNext();
    const auto start = Clock::now();
    ASSERT_TRUE(line.writeFrame("@BTN;LSW;OFF"));
    ASSERT_TRUE(line.writeFrame("@BTN;APT;10"));
    std::string replies = line.readFrame(am::testkit::kAtOnce);
    replies += line.readFrame(am::testkit::kAtOnce);
    EXPECT_EQ(replies, frame("@BTN;LSW;OK") + frame("@BTN;APT;OK")) << logs();
    EXPECT_LT(Clock::now() - start, 2 * am::testkit::kAtOnce);
    EXPECT_EQ(commandsOf(kLightMain, since), (std::vector<std::pair<uint32_t, uint32_t>>{{0x100u, 0u}}));
    EXPECT_EQ(device.block(offsetof(stAllSettingValue_t, iBrightnessState)), 8) << "18 - 10 on the line's scale";

    // The input switch to the camera: "OK" once the live camera is entered again.
    entries = liveEntries();
    EXPECT_EQ(command("@BTN;SIN;CAM", took), frame("@BTN;SIN;OK")) << logs();
    EXPECT_GT(liveEntries(), entries);

    // The power off: answered once the camera is in standby.
    since = device.rtos().logNext();
    EXPECT_EQ(command("@BTN;PWR;OFF", took), frame("@BTN;PWR;OK")) << logs();
    const auto modes = commandsOf(kModeMain, since);
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back(), (std::pair<uint32_t, uint32_t>{0x100u, 15u})) << "standby last";
    EXPECT_TRUE(device.running("kelvane"));
    EXPECT_TRUE(device.running("portward"));
}

// A resolution change is answered once the switch is done: the camera's HDMI output reports its new
// format, so the switch goes on well before the hub's own fallback and portward's wait for the verdict.
TEST_F(KelvaneSerialLineTest, AResolutionChangeIsAnsweredOnceTheCameraReportsItsOutput)
{
    ASSERT_TRUE(device.start());
    struct stCASE_t {
        const char* word;
        int32_t code;  // iResolutionState
    };
    const stCASE_t cases[] = {{"FHD", 4}, {"HD", 1}, {"AUTO", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        std::chrono::milliseconds took{};
        const std::string payload = std::string("@MNS;RES;") + c.word;
        EXPECT_EQ(command(payload, took, 12000ms), frame("@MNS;RES;OK")) << logs();
        EXPECT_LT(took, am::testkit::kAtOnce);
        std::printf("%s answered after %lld ms\n", payload.c_str(), static_cast<long long>(took.count()));
        EXPECT_EQ(device.block(offsetof(stAllSettingValue_t, iResolutionState)), c.code);
        EXPECT_EQ(device.serialAsk("@MNG;RES"), frame(std::string("@MNG;RES;") + c.word));
    }
    EXPECT_EQ(device.countInLog("kelvane", "No status change: the switch goes on"), 0) << "the camera reported each";
}

// The live camera refuses a picture source it does not start itself: "ERR1" at once, not after the wait.
TEST_F(KelvaneSerialLineTest, APlaybackSourceFromTheLiveCameraIsRefusedAtOnce)
{
    ASSERT_TRUE(device.start());
    for (const char* source : {"SD_STILL_PLAYBACK", "USB_STILL_PLAYBACK", "SD_VIDEO_PLAYBACK"}) {
        SCOPED_TRACE(source);
        std::chrono::milliseconds took{};
        EXPECT_EQ(command(std::string("@BTN;SIN;") + source, took, 12000ms), frame("@BTN;SIN;ERR1")) << logs();
        EXPECT_LT(took, am::testkit::kAtOnce);
        std::printf("%s refused after %lld ms\n", source, static_cast<long long>(took.count()));
    }
    EXPECT_EQ(device.block(offsetof(stAllSettingValue_t, iSwitchInputState)), 0) << "still the camera";
    // The line goes on: a setting right after is served.
    EXPECT_EQ(device.serialAsk("@MNS;CTR;4"), frame("@MNS;CTR;OK"));
}

}  // namespace
