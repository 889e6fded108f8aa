// Journey 13, the device starts in the state it is in whatever comes up first: a camera up late at a
// first start (and what a user does next: a still, a record, a card), a power-off refused while it is not
// there, a hub started again live while the camera loses or refuses its answers, and a USB memory and a
// tablet plugged in during the region choice, found once the hub listens.
#include "journey.h"

#include "picture_compare.h"
#include "serial_line.h"
#include "unix_server.h"

#include <QImage>

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;

constexpr uint32_t kContrast = 0x10100u;         // sub 0xE00
constexpr const char* kModeQuery = "0x80020100";  // the camera's mode asked, sub 0x100
constexpr const char* kStandbyWords = "starts in standby";
constexpr const char* kPictures = "/run/sd/DCIM/100_ZUVO";
// The card's autorun script: the sandbox's stand-in records "ZAUTORUN.sh from the card" when it runs.
constexpr const char* kAutorun = "exec \"$AM_CAMERA_ROOT/bin/ZAUTORUN.sh\" from the card\n";
constexpr const char* kUsbMemory = "/devices/platform/1b070000.usb/usb1/1-1";

class StartStateJourney : public DeviceTest {
protected:
    // Live and served: the LAN's and the line's sets carried out, their gets answered, the screen's
    // start-up picture gone; the hub never said it starts in standby.
    void expectLiveAndServed()
    {
        EXPECT_EQ(device.countInLog("kelvane", kStandbyWords), 0) << device.log("kelvane");
        EXPECT_EQ(device.lanText(R"({"contrast": 3})"), lanOk("contrast")) << device.log("lanward") << device.log("kelvane");
        EXPECT_EQ(device.lanText(R"({"contrast": "get"})"), R"({"contrast": 3})");
        EXPECT_EQ(device.serialAsk("@MNS;CTR;4", 20s), SerialLine::frame("@MNS;CTR;OK")) << device.log("kelvane");
        EXPECT_EQ(device.serialAsk("@MNG;CTR"), SerialLine::frame("@MNG;CTR;4"));
        EXPECT_TRUE(waitUntil([&] { return device.cameraJson()["camera"].value("contrast", -1) == 4; }, 10s));
    }

    // rtossim started late after the hub at a first start of the device, the hub then in the live camera.
    void startCameraLate(std::chrono::milliseconds late)
    {
        am::testkit::Device::Options options;
        options.later = {"rtossim"};
        options.waitForLive = false;
        ASSERT_TRUE(device.start(options));
        if (late >= 20s) {
            // Past the start's lines, the hub's watchdog ticks add a few lines while the camera stays
            // away (were three lines and the link's every 3.1 s).
            const auto started = std::chrono::steady_clock::now();
            std::this_thread::sleep_until(started + 5s);
            const std::size_t from = device.log("kelvane").size();
            std::this_thread::sleep_until(started + late - 1s);
            const std::string grown = device.log("kelvane").substr(from);
            EXPECT_LE(infoBytes(grown), 1024u) << grown;
            std::cout << "[ figure ] the hub's lines above debug in " << (late - 6s).count() / 1000
                      << " s without the camera: " << infoBytes(grown) << " bytes\n";
            std::this_thread::sleep_until(started + late);
        } else {
            std::this_thread::sleep_for(late);
        }
        ASSERT_TRUE(device.startProgram("rtossim"));
        ASSERT_TRUE(device.waitForLiveCamera()) << device.log("kelvane");
    }

    // The same; the hub's stored settings reach the camera once it answers.
    void cameraLate(std::chrono::milliseconds late)
    {
        ASSERT_NO_FATAL_FAILURE(startCameraLate(late));
        // The camera set up once it answers: the stored contrast sent, the card mounted.
        EXPECT_TRUE(waitUntil([&] { return !camlinkFrames(device.rtos(), 0, kContrast, 0xE00).empty(); }, 20s))
            << device.log("kelvane");
        EXPECT_TRUE(waitUntil([&] { return device.serialAsk("@STG;MNT") == SerialLine::frame("@STG;MNT;1"); }, 20s))
            << device.log("kelvane");
        expectLiveAndServed();
    }

    // What a start showed: the versions the line and the LAN give and the camera commands the camera
    // got by the end of the start (main, sub).
    struct stSTART_SEEN_t {
        std::string lineVersion;
        std::string lanVersion;
        std::set<std::pair<uint32_t, uint32_t>> commands;
    };

    int autoruns()
    {
        const auto calls = device.sandbox().commandLog();
        return static_cast<int>(std::count(calls.begin(), calls.end(), "ZAUTORUN.sh from the card"));
    }

    // A first start with the card's autorun on the card, the camera late (0: up first, the control),
    // and what a user does next: a still by the line and by the LAN, a record started and stopped, the
    // card taken out and put in again. The start is the on-time one, once.
    stSTART_SEEN_t lateCameraJourney(std::chrono::milliseconds late)
    {
        stSTART_SEEN_t seen;
        device.stop();
        auto& sandbox = device.sandbox();
        EXPECT_TRUE(sandbox.writeFile("/run/sd/ZAUTORUN.sh", kAutorun, 0755));
        sandbox.clearCommandLog();
        if (late.count() == 0) {
            EXPECT_TRUE(device.start());
        } else {
            startCameraLate(late);
        }
        if (HasFatalFailure()) {
            return seen;
        }
        // Set up: the card mounted, its autorun run.
        EXPECT_TRUE(waitUntil([&] { return device.serialAsk("@STG;MNT") == SerialLine::frame("@STG;MNT;1"); }, 20s))
            << device.log("kelvane");
        EXPECT_TRUE(waitUntil([&] { return autoruns() >= 1; }, 10s)) << device.log("kelvane");
        // The USB video's loop has its channels and the gadget, however late the camera came.
        EXPECT_TRUE(device.rtos().waitForReceiver(6)) << device.log("feedward");
        EXPECT_TRUE(device.uvchost().waitForGadget()) << device.log("feedward");
        seen.lineVersion = device.serialAsk("@MNG;VER");
        seen.lanVersion = device.lanText(R"({"version": "get"})").value_or("no answer");
        for (const auto& entry : device.rtos().log(0, 1)) {
            seen.commands.insert({entry.value("main", 0u), entry.value("sub", 0u)});
        }

        auto before = folderFiles(sandbox, kPictures);
        EXPECT_EQ(device.serialAsk("@BTN;STL", 20s), SerialLine::frame("@BTN;STL;OK")) << device.log("kelvane");
        EXPECT_EQ(added(before, folderFiles(sandbox, kPictures)).size(), 1u);
        before = folderFiles(sandbox, kPictures);
        EXPECT_EQ(device.lanText(R"({"still capture": "action"})", 20s), lanOk("still capture")) << device.log("kelvane");
        EXPECT_EQ(added(before, folderFiles(sandbox, kPictures)).size(), 1u);

        before = folderFiles(sandbox, kPictures);
        EXPECT_EQ(device.serialAsk("@BTN;REC;ON", 20s), SerialLine::frame("@BTN;REC;OK")) << device.log("kelvane");
        EXPECT_TRUE(waitUntil([&] { return !added(before, folderFiles(sandbox, kPictures)).empty(); }, 10s));
        EXPECT_EQ(device.serialAsk("@BTN;REC;OFF", 20s), SerialLine::frame("@BTN;REC;OK")) << device.log("kelvane");
        EXPECT_TRUE(waitUntil([&] { return !device.rtos().call({{"op", "state"}}).value("recording", true); }, 10s));
        EXPECT_TRUE(waitUntil([&] { return device.block(offsetof(stAllSettingValue_t, iRecordState)) == 0; }, 10s));
        // Seconds after the start: its autorun ran once.
        EXPECT_EQ(autoruns(), 1) << device.log("kelvane");

        // The camera's notices reach the hub: the card out, then in again, mounted and its autorun run.
        device.rtos().sendEvent(0x10100, 0x200, 3);
        EXPECT_TRUE(waitUntil([&] { return device.serialAsk("@STG;MNT") == SerialLine::frame("@STG;MNT;0"); }, 10s))
            << device.log("noticeward") << device.log("kelvane");
        device.rtos().sendEvent(0x10100, 0x200, 0);
        EXPECT_TRUE(waitUntil([&] { return device.serialAsk("@STG;MNT") == SerialLine::frame("@STG;MNT;1"); }, 10s))
            << device.log("kelvane");
        EXPECT_TRUE(waitUntil([&] { return autoruns() == 2; }, 10s)) << device.log("kelvane");
        return seen;
    }

    // The late start against the control's.
    void expectTheOnTimeStart(const stSTART_SEEN_t& control, const stSTART_SEEN_t& late)
    {
        EXPECT_EQ(late.lineVersion, control.lineVersion);
        EXPECT_NE(control.lineVersion.find("V1.02.00"), std::string::npos) << control.lineVersion;
        EXPECT_EQ(late.lanVersion, control.lanVersion);
        std::string missing;
        for (const auto& command : control.commands) {
            if (late.commands.count(command) == 0) {
                missing += " " + std::to_string(command.first) + "/" + std::to_string(command.second);
            }
        }
        EXPECT_EQ(missing, "") << "camera commands of the on-time start the late one never sent\n" << device.log("kelvane");
    }
};

// A camera 1 s late at a first start, against the camera up first: every still saved and answered, a
// record stopped, the card's notices heard, the versions and the camera's set-up those of the on-time
// start, the card's autorun run once.
TEST_F(StartStateJourney, ALateCamerasStartIsTheOnTimeStartOnce)
{
    const stSTART_SEEN_t control = lateCameraJourney(0ms);
    ASSERT_FALSE(HasFailure());
    const stSTART_SEEN_t late = lateCameraJourney(1000ms);
    expectTheOnTimeStart(control, late);
}

// The same with the camera 20 s late.
TEST_F(StartStateJourney, ATwentySecondsLateCamerasStartIsTheOnTimeStartOnce)
{
    const stSTART_SEEN_t control = lateCameraJourney(0ms);
    ASSERT_FALSE(HasFailure());
    const stSTART_SEEN_t late = lateCameraJourney(20s);
    expectTheOnTimeStart(control, late);
}

// The control (no delay) and a camera 0.5, 1 and 5 s late: live, the LAN and the line served.
TEST_F(StartStateJourney, ACameraUpLateAtAFirstStartLeavesTheDeviceLive)
{
    for (const auto late : {0ms, 500ms, 1000ms, 5000ms}) {
        SCOPED_TRACE(std::to_string(late.count()) + " ms late");
        device.stop();
        ASSERT_NO_FATAL_FAILURE(cameraLate(late));
    }
}

// The same, the camera 20 s late.
TEST_F(StartStateJourney, ACameraUpTwentySecondsLateAtAFirstStartLeavesTheDeviceLive)
{
    ASSERT_NO_FATAL_FAILURE(cameraLate(20s));
}

// Power asked by each door (Power held, the line, the LAN, the remote's power key) while the camera is
// not there yet: refused, and the closing scene it showed goes again, the live screen as before it. Once
// the camera is up, a still and the menu work.
TEST_F(StartStateJourney, APowerOffRefusedWhileTheCameraIsNotThereTakesTheClosingSceneBack)
{
    auto& sandbox = device.sandbox();
    // The remote daemon, outside the system: whatever listens on its socket when lanward starts.
    ASSERT_TRUE(sandbox.makeDirectory("/run/lirc"));
    const int daemon = am::testkit::listenUnix(sandbox.hostPath("/run/lirc/lircd"), SOCK_STREAM);
    ASSERT_GE(daemon, 0);
    am::testkit::Device::Options options;
    options.later = {"rtossim"};
    options.waitForLive = false;
    ASSERT_TRUE(device.start(options));
    ASSERT_TRUE(device.waitForLiveCamera()) << device.log("kelvane");
    pollfd entry{daemon, POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 20000), 1) << "lanward did not connect to the daemon";
    const int remote = accept4(daemon, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(remote, 0);
    const QImage live = am::testkit::settledScreenshot(device.display());
    const struct {
        const char* door;
        std::function<void()> ask;
    } kDoors[] = {
        {"Power held", [&] { EXPECT_TRUE(device.key(KEY_B, am::testkit::kKeyHeld)); }},
        {"the line", [&] { EXPECT_EQ(device.serialAsk("@BTN;PWR;OFF", 20s), SerialLine::frame("@BTN;PWR;ERR1")); }},
        {"the LAN", [&] { EXPECT_EQ(device.lanText(R"({"power": "off"})", 20s), lanBusy("power")); }},
        {"the remote",
         [&] {
             const std::string line =
                 am::testkit::daemonLine(R"({"dest": "system", "power": "off", "src": "remote"})", 0);
             EXPECT_EQ(send(remote, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
         }},
    };
    for (const auto& door : kDoors) {
        SCOPED_TRACE(door.door);
        const int ends = device.countInLog("panelward", sceneLine("QML_SCENE_END"));
        const int lives = device.countInLog("panelward", sceneLine("QML_SCENE_MENU_SETTING_OSD"));
        door.ask();
        EXPECT_TRUE(waitUntil([&] { return device.countInLog("panelward", sceneLine("QML_SCENE_END")) > ends; }, 20s))
            << device.log("panelward");
        EXPECT_TRUE(waitUntil(
            [&] { return device.countInLog("panelward", sceneLine("QML_SCENE_MENU_SETTING_OSD")) > lives; }, 20s))
            << device.log("kelvane") << device.log("panelward");
        QImage now;
        EXPECT_TRUE(waitUntil([&] { return am::testkit::picturesAlike(now = am::testkit::settledScreenshot(device.display()), live); },
                              10s));
        // Not in standby: the line's sets are refused as before the power-off, not as in standby.
        EXPECT_EQ(device.countInLog("kelvane", "already waiting power off"), 0);
    }
    close(remote);
    close(daemon);

    // The camera comes up: the start's steps done, a still saved and the menu shown by its key.
    ASSERT_TRUE(device.startProgram("rtossim"));
    EXPECT_TRUE(waitUntil([&] { return device.serialAsk("@STG;MNT") == SerialLine::frame("@STG;MNT;1"); }, 20s))
        << device.log("kelvane");
    const auto before = folderFiles(sandbox, kPictures);
    EXPECT_EQ(device.serialAsk("@BTN;STL", 20s), SerialLine::frame("@BTN;STL;OK")) << device.log("kelvane");
    EXPECT_EQ(added(before, folderFiles(sandbox, kPictures)).size(), 1u);
    const int menus = device.countInLog("panelward", kMenuOn);
    EXPECT_TRUE(pressUntil(device, KEY_F, [&] { return device.countInLog("panelward", kMenuOn) > menus; }, false))
        << device.log("panelward");
}

// A power-off refused outside the live picture, on the line: in the region choice of a first start while
// the camera is not there yet, and, the camera refusing its idle mode, in the play selection and the
// card's thumbnails reached by keys. The closing scene goes again and the screen the device is in comes
// back, and what a user does there next works: the region chosen once the camera is up, an entry of the
// play selection opened, a picture of the thumbnails played. The closing scene stayed over each.
TEST_F(StartStateJourney, APowerOffRefusedOutsideTheLivePictureGivesItsScreenBack)
{
    const auto scenes = [&](const char* scene) { return device.countInLog("panelward", sceneLine(scene)); };
    const struct {
        const char* screen;
        bool firstStart;
        // From the screen of the row before (or the start) to this one.
        std::function<bool()> reach;
        // The source the hub then shows, and the screen's scene of it.
        int source;
        const char* scene;
        std::function<::testing::AssertionResult()> next;
    } kScreens[] = {
        {"the region choice", true, [] { return true; }, 0, "QML_SCENE_DESTINATION",
         [&]() -> ::testing::AssertionResult {
             if (!device.startProgram("rtossim")) {
                 return ::testing::AssertionFailure() << "no camera";
             }
             // North America, the question, OK.
             for (int press = 0; press < 2; ++press) {
                 if (!pressUntilLogged(device, KEY_D, "panelward", "QmlApp_Enter")) {
                     return ::testing::AssertionFailure() << "Enter not taken\n" << device.log("panelward");
                 }
             }
             if (auto live = device.waitForLiveCamera(); !live) {
                 return live << device.log("panelward");
             }
             return device.sandbox().exists("/usr/share/setting/camera.json")
                        ? ::testing::AssertionSuccess()
                        : ::testing::AssertionFailure() << "no region chosen\n" << device.log("kelvane");
         }},
        {"the play selection", false,
         [&] { return pressUntilLogged(device, KEY_M, "panelward", sceneLine("QML_SCENE_INPUT_SELECTMEDIA")); },
         6, "QML_SCENE_INPUT_SELECTMEDIA",
         [&]() -> ::testing::AssertionResult {
             return pressUntilLogged(device, KEY_D, "panelward", sceneLine("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE"))
                        ? ::testing::AssertionSuccess()
                        : ::testing::AssertionFailure() << "the card's entry does not open\n" << device.log("panelward");
         }},
        {"the card's thumbnails", false, [] { return true; }, 10, "QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE",
         [&]() -> ::testing::AssertionResult {
             return pressUntilLogged(device, KEY_D, "panelward", sceneLine("QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER"))
                        ? ::testing::AssertionSuccess()
                        : ::testing::AssertionFailure() << "no picture plays\n" << device.log("panelward");
         }},
    };
    bool started = false;
    for (const auto& row : kScreens) {
        SCOPED_TRACE(row.screen);
        if (row.firstStart || !started) {
            device.stop();
            am::testkit::Device::Options options;
            options.firstStart = row.firstStart;
            if (row.firstStart) {
                options.later = {"rtossim"};
                options.waitForLive = false;
            }
            ASSERT_TRUE(device.start(options));
            if (!row.firstStart) {
                // A picture on the card for its thumbnails.
                ASSERT_EQ(device.serialAsk("@BTN;STL", 20s), SerialLine::frame("@BTN;STL;OK")) << device.log("kelvane");
            }
            started = !row.firstStart;
        }
        ASSERT_TRUE(row.reach()) << device.log("panelward");
        ASSERT_TRUE(waitUntil(
            [&] { return device.block(offsetof(stAllSettingValue_t, iSwitchInputState)) == row.source; }, 10s))
            << device.log("kelvane");
        if (!row.firstStart) {
            device.rtos().addRule({{"main", kChangeMode}, {"sub", 0x100}, {"param0", 2}, {"action", "refuse"}, {"count", 1}});
        }
        const int ends = scenes("QML_SCENE_END");
        const int shown = scenes(row.scene);
        EXPECT_EQ(device.serialAsk("@BTN;PWR;OFF", 20s), SerialLine::frame("@BTN;PWR;ERR1"));
        EXPECT_TRUE(waitUntil([&] { return scenes("QML_SCENE_END") > ends; }, 20s)) << device.log("panelward");
        EXPECT_TRUE(waitUntil([&] { return scenes(row.scene) > shown; }, 20s))
            << "the closing scene stayed\n" << device.log("kelvane") << device.log("panelward");
        if (!row.firstStart) {
            device.rtos().clearRules();
        }
        EXPECT_TRUE(row.next());
    }
}

// A hub killed in the live picture and started again while the camera loses, fails or refuses its next
// three mode answers, and where it answers them (the control): live each time, nothing asked of the mode.
TEST_F(StartStateJourney, AHubStartedAgainLiveStaysLiveWhateverTheCameraSaysOfItsMode)
{
    ASSERT_TRUE(device.start());
    for (const char* action : {"", "drop", "send_fail", "refuse"}) {
        SCOPED_TRACE(*action ? action : "answered");
        device.rtos().clearRules();
        if (*action) {
            device.rtos().addRule({{"main", kModeQuery}, {"sub", 0x100}, {"action", action}, {"count", 3}});
        }
        const int entries = device.liveCameraEntries();
        ASSERT_TRUE(device.kill("kelvane") && device.waitForExit("kelvane", 5s));
        ASSERT_TRUE(device.startProgram("kelvane"));
        ASSERT_TRUE(device.waitForLiveCamera(entries + 1)) << device.log("kelvane");
        expectLiveAndServed();
        EXPECT_EQ(device.countInLog("kelvane", "the camera's mode is not known"), 0) << device.log("kelvane");
    }
}

// A USB memory and the tablet plugged in during the region choice, where the hub hears no uevent, are
// found once the choice ends, as those plugged in after it (the control): the memory mounted and
// formattable, the tablet opened by the screen.
TEST_F(StartStateJourney, AMemoryAndATabletPluggedInDuringTheRegionChoiceAreFoundAfterIt)
{
    for (const bool inTheChoice : {true, false}) {
        SCOPED_TRACE(inTheChoice ? "plugged in during the choice" : "plugged in after it");
        device.stop();
        auto& sandbox = device.sandbox();
        sandbox.remove("/proc/bus/input/devices");
        am::testkit::Device::Options first;
        first.firstStart = true;
        ASSERT_TRUE(device.start(first));
        const int opened = device.countInLog("panelward", "strOpenDevice:/dev/input/event2");
        const auto plug = [&] {
            device.uevent({{"action", "add"}, {"devpath", kUsbMemory}, {"mount", "/run/usb"}});
            ASSERT_TRUE(sandbox.writeFile("/proc/bus/input/devices", kTabletDevices));
            device.uevent({{"action", "add"}, {"devpath", std::string(kTabletPath) + "/event2"}});
        };
        if (inTheChoice) {
            ASSERT_NO_FATAL_FAILURE(plug());
        }
        // North America: Enter for the question, Enter on OK.
        ASSERT_TRUE(pressPosted(device, KEY_D, "QmlApp_Enter")) << device.log("panelward");
        ASSERT_TRUE(pressPosted(device, KEY_D, "QmlApp_Enter")) << device.log("panelward");
        ASSERT_TRUE(device.waitForLiveCamera()) << device.log("kelvane");
        if (!inTheChoice) {
            ASSERT_NO_FATAL_FAILURE(plug());
        }
        EXPECT_TRUE(waitUntil([&] { return device.serialAsk("@STG;MNT") == SerialLine::frame("@STG;MNT;3"); }, 10s))
            << device.log("kelvane");
        EXPECT_TRUE(waitUntil([&] { return device.countInLog("panelward", "strOpenDevice:/dev/input/event2") > opened; }, 10s))
            << device.log("kelvane") << device.log("panelward");
        EXPECT_EQ(device.serialAsk("@MNS;UFM", 30s), SerialLine::frame("@MNS;UFM;OK")) << device.log("kelvane");
        // Pulled out: the memory and the tablet go, as after any plug.
        device.uevent({{"action", "remove"}, {"devpath", kUsbMemory}, {"mount", "/run/usb"}});
        device.uevent({{"action", "remove"}, {"devpath", std::string(kTabletPath) + "/event2"}});
        EXPECT_TRUE(waitUntil([&] { return device.serialAsk("@STG;MNT") == SerialLine::frame("@STG;MNT;1"); }, 10s))
            << device.log("kelvane");
    }
}

// A LAN client setting the contrast and the white balance in turn as fast as they are answered for 8 s,
// with the camera away (the RTOS gone after the start) and, the control, with the camera up: away, the
// hub and lanward write a few lines, each camera-link command's failure among them once and counted
// (it was a line a set: 58 lines, 16 KB in 10 s), and past the first lines of the flood's texts next
// to nothing, each set answered; up, every set is OK and nothing is written above debug. Once the
// camera is back, a set is OK again.
TEST_F(StartStateJourney, AFloodOfLanSetsWithTheCameraAwayWritesAFewLines)
{
    ASSERT_TRUE(device.start());
    for (const bool away : {false, true}) {
        SCOPED_TRACE(away ? "the camera away" : "the camera up");
        if (away) {
            ASSERT_TRUE(device.stopProgram("rtossim"));
        }
        const std::size_t hubFrom = device.log("kelvane").size();
        const std::size_t lanFrom = device.log("lanward").size();
        const int failedCommands = device.countInLog("kelvane", "]: setContrast") +
                                   device.countInLog("kelvane", "]: setWhiteBalance");
        const auto begun = std::chrono::steady_clock::now();
        std::size_t steadyFrom = 0;
        std::size_t steadyBytes = 0;
        int sets = 0;
        int answered = 0;
        int ok = 0;
        const auto hubAndLanward = [&] {
            return infoBytes(device.log("kelvane").substr(hubFrom)) + infoBytes(device.log("lanward").substr(lanFrom));
        };
        while (std::chrono::steady_clock::now() - begun < 8s) {
            if (steadyFrom == 0 && std::chrono::steady_clock::now() - begun >= 4s) {
                // Past the first lines of the flood's texts (a site writes eight at once).
                steadyFrom = hubAndLanward();
            }
            // The contrast 4 and 6 and the white balance indoor and auto in turn.
            const int turn = sets++ % 4;
            const std::string word = turn % 2 == 0 ? "contrast" : "white balance";
            const std::string value = turn % 2 == 0 ? std::to_string(4 + turn) : turn == 1 ? "\"indoor\"" : "\"auto\"";
            const auto answer = device.lanText("{\"" + word + "\": " + value + "}", 5s);
            answered += answer.has_value() && answer->rfind("{\"" + word + "\": {", 0) == 0 ? 1 : 0;
            ok += answer == lanOk(word) ? 1 : 0;
        }
        steadyBytes = hubAndLanward() - steadyFrom;
        // The runs' counts written: a second past the last set.
        std::this_thread::sleep_for(1500ms);
        const std::size_t bytes = hubAndLanward();
        std::cout << "[ figure ] " << (away ? "away" : "up") << ": " << sets << " sets, the hub's and lanward's lines above "
                  << "debug " << bytes << " bytes, " << steadyBytes << " of them from 4 s into the flood to its end\n";
        EXPECT_EQ(answered, sets);
        if (away) {
            EXPECT_EQ(ok, 0);
            // Each command's first line and its count.
            EXPECT_LE(device.countInLog("kelvane", "]: setContrast") + device.countInLog("kelvane", "]: setWhiteBalance") -
                          failedCommands,
                      4)
                << device.log("kelvane").substr(hubFrom);
            // The first lines of its texts and their counts; in between the runs hold them.
            EXPECT_LE(steadyBytes, 1024u) << device.log("kelvane").substr(hubFrom) << device.log("lanward").substr(lanFrom);
            EXPECT_LE(bytes, 16384u) << device.log("kelvane").substr(hubFrom) << device.log("lanward").substr(lanFrom);
        } else {
            EXPECT_EQ(ok, sets);
            EXPECT_LE(bytes, 1024u) << device.log("kelvane").substr(hubFrom) << device.log("lanward").substr(lanFrom);
        }
    }
    ASSERT_TRUE(device.startProgram("rtossim"));
    EXPECT_TRUE(waitUntil([&] { return device.lanText(R"({"contrast": 3})") == lanOk("contrast"); }, 30s))
        << device.log("kelvane");
    EXPECT_EQ(device.lanText(R"({"contrast": "get"})"), R"({"contrast": 3})");
}

}  // namespace
