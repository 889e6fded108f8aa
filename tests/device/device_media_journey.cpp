// Journey 5, the media (the pictures and the movie the device starts with): the SD card taken out and put back, a USB memory plugged in and mounted, a
// still saved to it by the save destination, a still and a movie of the card played by keys, the stills
// of the card and of the USB memory paged at a user's pace (also with a camera that never says a still is
// shown), and a playback error of the camera that ends in the thumbnails.
#include "journey.h"

#include <linux/input-event-codes.h>

#include <cstddef>
#include <cstdio>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::waitUntil;
using S = stAllSettingValue_t;

constexpr uint32_t kStillPlayback = 0x50300u;  // sub 0x600: the camera shows the picked still
constexpr uint32_t kStillPlaybackSub = 0x600u;
constexpr std::size_t kSwitchInput = offsetof(S, iSwitchInputState);
constexpr std::size_t kMenuDisplay = offsetof(S, iMenuDisplayState);

class MediaJourney : public DeviceTest {
protected:
    bool shows(const std::string& scene, int count = 1)
    {
        return waitUntil([&] { return device.countInLog("panelward", "screen name :" + scene + "\n") >= count; }, 10s);
    }
    // A key pressed until the screen shows the scene once more.
    bool pressFor(uint16_t code, const std::string& scene)
    {
        return pressUntilLogged(device, code, "panelward", sceneLine(scene));
    }
    bool mountIs(int code)
    {
        return waitUntil([&] { return device.lanText(R"({"mount": "status"})") == R"({"mount": )" + std::to_string(code) + "}"; },
                         10s);
    }
    bool inputIs(int code)
    {
        return waitUntil(
            [&] { return device.lanText(R"({"switch input": "status"})") == R"({"switch input": )" + std::to_string(code) + "}"; },
            10s);
    }

    // The still playback commands the camera took from since on: when (wall clock, ms), and the file
    // number the file path command before each gave (the card's pictures; 0 for the USB memory's).
    struct stSHOWN_t {
        int64_t wallMs;
        uint32_t number;
    };
    std::vector<stSHOWN_t> stillsShown(uint64_t since)
    {
        std::vector<stSHOWN_t> shown;
        uint32_t number = 0;
        for (const auto& entry : device.rtos().log(since, 1)) {
            const uint32_t main = entry.value("main", 0u);
            const uint32_t sub = entry.value("sub", 0u);
            const auto params = entry.value("params", std::vector<uint32_t>{0, 0, 0, 0});
            if (main == 0x30200u && sub == 0x200u && params.size() > 1) {
                number = params[1];
            } else if (main == kStillPlayback && sub == kStillPlaybackSub) {
                shown.push_back({entry.value("wall_ms", int64_t{0}), number});
            }
        }
        return shown;
    }

    // The camera that says each still is shown, 300 ms after its playback command, as rtossim's own does;
    // or one that never says so, which leaves the hub its 3 s wait.
    void cameraShowsStills(bool shows)
    {
        json steps = json::array();
        if (shows) {
            steps.push_back({{"event", {{"cmd_set", 0x10200}, {"cmd", 0x300}}}, {"delay_ms", 300}});
        }
        device.rtos().call({{"op", "behaviour"}, {"main", kStillPlayback}, {"sub", kStillPlaybackSub}, {"replace", true},
                            {"steps", steps}});
    }

    // The still player's controls shown and its next button chosen.
    ::testing::AssertionResult nextButtonChosen()
    {
        if (!waitUntil([&] { return device.block(kMenuDisplay) == 1; }, 10s)) {
            return ::testing::AssertionFailure() << "the player's controls are not shown\n" << device.log("panelward");
        }
        if (!pressPosted(device, KEY_A, "QmlApp_down")) {
            return ::testing::AssertionFailure() << "Down not handed to the player\n" << device.log("panelward");
        }
        return ::testing::AssertionSuccess();
    }

    // Enter on the player's next button pages times, as a user does: the first pace after the camera took
    // the picture before, each other pace after the press before. Every page reaches the camera as the
    // next picture, the hub stays in its still playback (state) and nothing goes back to the thumbnails.
    ::testing::AssertionResult pagedAt(std::chrono::milliseconds pace, int pages, uint64_t since, int state)
    {
        const int thumbnails = device.countInLog("kelvane", "]: ClStateThumbnail\n");
        auto shown = stillsShown(since);
        if (shown.empty()) {
            return ::testing::AssertionFailure() << "no still shown before the pages";
        }
        auto due = std::chrono::system_clock::time_point(std::chrono::milliseconds(shown.back().wallMs)) + pace;
        for (int page = 1; page <= pages; ++page) {
            std::this_thread::sleep_until(due);
            due = std::chrono::system_clock::now() + pace;
            const std::size_t before = shown.size();
            if (!pressPosted(device, KEY_D, "QmlApp_Enter")) {
                return ::testing::AssertionFailure() << "page " << page << ": Enter not handed to the player\n"
                                                     << device.log("panelward");
            }
            if (!waitUntil([&] { return (shown = stillsShown(since)).size() > before; }, 10s)) {
                return ::testing::AssertionFailure() << "page " << page << " at a " << pace.count()
                                                     << " ms pace: no picture change reached the camera\n"
                                                     << device.log("kelvane");
            }
            const auto& now = shown[before];
            std::printf("page %d: the picture changed %lld ms after the one before\n", page,
                        static_cast<long long>(now.wallMs - shown[before - 1].wallMs));
            if (now.number != 0 && now.number == shown[before - 1].number) {
                return ::testing::AssertionFailure() << "page " << page << ": the same picture " << now.number;
            }
        }
        if (device.block(kSwitchInput) != state || device.countInLog("kelvane", "]: ClStateThumbnail\n") != thumbnails) {
            return ::testing::AssertionFailure() << "the playback ended in the thumbnails\n" << device.log("kelvane");
        }
        return ::testing::AssertionSuccess();
    }

    // Where the player's playback begins: the camera's log and the hub's still reports before its pick.
    struct stPLAYER_MARK_t {
        uint64_t since;
        int reports;
    };
    stPLAYER_MARK_t playerMark()
    {
        return {device.rtos().logNext(), device.countInLog("kelvane", "Playback Still Success")};
    }

    // The stills of the medium open in the player (state, picked after mark): paged every 2.0 s while the
    // camera says each is shown, then, the camera scripted to say nothing, one page 2.0 s after the last
    // report and one 4 s after that (the hub's own 3 s wait).
    void pageTheStills(const stPLAYER_MARK_t& mark, int state)
    {
        ASSERT_TRUE(nextButtonChosen());
        EXPECT_TRUE(pagedAt(2000ms, 2, mark.since, state));
        // The camera's report of the first still and of each page.
        EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "Playback Still Success") >= mark.reports + 3; }, 10s))
            << device.log("kelvane");
        cameraShowsStills(false);
        const int reports = device.countInLog("kelvane", "Playback Still Success");
        EXPECT_TRUE(pagedAt(2000ms, 1, mark.since, state));
        EXPECT_TRUE(pagedAt(4000ms, 1, mark.since, state));
        EXPECT_EQ(device.countInLog("kelvane", "Playback Still Success"), reports) << device.log("kelvane");
        cameraShowsStills(true);
    }
};

TEST_F(MediaJourney, MediaJourney)
{
    auto& sandbox = device.sandbox();
    // The user chose the USB memory as the save destination earlier.
    json settings = json::parse(sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json"));
    settings["camera"]["save destination"] = "usb";
    ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json", settings.dump(2)));
    const std::string sdFolder = "/run/sd/DCIM/100_ZUVO";
    am::testkit::Device::Options options;
    options.region = "";
    ASSERT_TRUE(device.start(options));
    auto& rtos = device.rtos();

    // The card out and in again, as the camera reports it.
    ASSERT_TRUE(mountIs(1)) << device.lanText(R"({"mount": "status"})").value_or("no answer");
    rtos.sendEvent(0x10100, 0x200, 3);
    EXPECT_TRUE(mountIs(0)) << device.log("kelvane");
    rtos.sendEvent(0x10100, 0x200, 0);
    EXPECT_TRUE(mountIs(1)) << device.log("kelvane");

    // The USB memory plugged in: mounted on "/run/usb".
    device.uevent({{"action", "add"}, {"devpath", "/devices/platform/1b070000.usb/usb1/1-1"}, {"mount", "/run/usb"}});
    EXPECT_TRUE(mountIs(3)) << device.log("kelvane");

    // A still goes to the USB memory.
    const std::string usbFolder = "/run/usb/DCIM/100_ZUVO";
    auto before = folderFiles(sandbox, usbFolder);
    const auto sdBefore = folderFiles(sandbox, sdFolder);
    EXPECT_EQ(device.lanText(R"({"still capture": "action"})", 20s), lanOk("still capture"))
        << device.log("lanward") << device.log("kelvane");
    EXPECT_EQ(added(before, folderFiles(sandbox, usbFolder)), (std::set<std::string>{"IMAG0003.JPG"}));
    EXPECT_EQ(folderFiles(sandbox, sdFolder), sdBefore);

    // Play by keys: the play selection, the card's stills, the newest one. Each key waits for the
    // hub to be in the screen the key before led to (its keys act on what the hub knows).
    ASSERT_TRUE(pressFor(KEY_M, "QML_SCENE_INPUT_SELECTMEDIA")) << device.log("panelward");
    ASSERT_TRUE(inputIs(6)) << device.log("kelvane");
    ASSERT_TRUE(pressFor(KEY_D, "QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE")) << device.log("panelward");
    ASSERT_TRUE(inputIs(10)) << device.log("kelvane");
    auto mark = playerMark();
    EXPECT_TRUE(pressFor(KEY_D, "QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER")) << device.log("panelward");
    EXPECT_TRUE(inputIs(8)) << device.log("kelvane");

    // The card's stills paged at a user's pace.
    pageTheStills(mark, 8);

    // The card's movies: the play selection again, the movie tiles, the movie.
    ASSERT_TRUE(pressFor(KEY_M, "QML_SCENE_INPUT_SELECTMEDIA")) << device.log("panelward");
    ASSERT_TRUE(inputIs(6)) << device.log("kelvane");
    ASSERT_TRUE(pressPosted(device, KEY_K, "QmlApp_right")) << device.log("panelward");
    ASSERT_TRUE(pressFor(KEY_D, "QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE")) << device.log("panelward");
    ASSERT_TRUE(inputIs(10)) << device.log("kelvane");
    EXPECT_TRUE(pressFor(KEY_D, "QML_SCENE_INPUT_SELECTMEDIA_SDVIDEOPLAYER")) << device.log("panelward");
    EXPECT_TRUE(inputIs(9)) << device.log("kelvane");

    // The camera reports a playback error: back in the thumbnails.
    rtos.sendEvent(0x10300, 0x400, 0xFFFFFFFFu);
    EXPECT_TRUE(inputIs(10)) << device.log("kelvane");
    EXPECT_TRUE(shows("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE", 3)) << device.log("panelward");

    // The USB memory's stills: the play selection, Down to them, the thumbnails, the player; paged at a
    // user's pace too.
    ASSERT_TRUE(pressFor(KEY_M, "QML_SCENE_INPUT_SELECTMEDIA")) << device.log("panelward");
    ASSERT_TRUE(inputIs(6)) << device.log("kelvane");
    ASSERT_TRUE(pressPosted(device, KEY_A, "QmlApp_down")) << device.log("panelward");
    ASSERT_TRUE(pressFor(KEY_D, "QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE")) << device.log("panelward");
    ASSERT_TRUE(inputIs(10)) << device.log("kelvane");
    mark = playerMark();
    ASSERT_TRUE(pressFor(KEY_D, "QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER")) << device.log("panelward");
    ASSERT_TRUE(inputIs(7)) << device.log("kelvane");
    pageTheStills(mark, 7);
}

}  // namespace
