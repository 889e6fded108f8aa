// Journey 11, standby and the lent card as states of the whole device: the line refused in standby as the
// LAN is, what a USB host, a card, a USB memory or a tablet brings reaching the live hub and not the one in
// standby, and a hub killed and started again in standby, after Power in the region choice and while the
// card is lent to a USB host keeps that state: the screen, the keys, the LAN and the card as before.
#include "journey.h"

#include "front_panel.h"
#include "picture_compare.h"
#include "serial_line.h"
#include "stream_world.h"

#include <QImage>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;

constexpr const char* kSdFolder = "/run/sd/DCIM/100_ZUVO";
constexpr const char* kGadget = "/devices/virtual/android_usb/android0";
constexpr const char* kGadgetState = "/sys/devices/virtual/android_usb/android0/state";
constexpr const char* kStandbyStart = "the camera is in standby: the hub starts in standby";
constexpr const char* kModeQuery = "0x80020100";  // getChangeMode, sub 0x100
constexpr uint32_t kModeQueryMain = 0x80020100u;
constexpr const char* kUsbMemory = "/devices/platform/1b070000.usb/usb1/1-1";
// The card's autorun script: the sandbox's stand-in logs "ZAUTORUN.sh from the card" when it runs.
constexpr const char* kAutorun = "exec \"$AM_CAMERA_ROOT/bin/ZAUTORUN.sh\" from the card\n";

class StandbyJourney : public DeviceTest {
protected:
    int contrast() { return device.cameraJson()["camera"].value("contrast", -1); }
    int recordState() { return device.block(offsetof(stAllSettingValue_t, iRecordState)).value_or(-1); }

    // Power held: the closing scene and the camera in standby.
    ::testing::AssertionResult powerOff() { return powerHeldIntoStandby(device); }

    // The hub ended by sig and started again; done once it has logged line count times over its starts.
    ::testing::AssertionResult hubKilledAndStarted(const std::string& line, int count, int sig = SIGKILL)
    {
        if (!device.signal("kelvane", sig) || !device.waitForExit("kelvane", 5s)) {
            return ::testing::AssertionFailure() << "the hub did not end";
        }
        if (auto started = device.startProgram("kelvane"); !started) {
            return started;
        }
        if (!waitUntil([&] { return device.countInLog("kelvane", line) >= count; }, 60s)) {
            return ::testing::AssertionFailure() << "the new hub did not log \"" << line << "\"\n" << device.log("kelvane");
        }
        return ::testing::AssertionSuccess();
    }

    // The screen as it was: the settled picture alike within 10 s.
    ::testing::AssertionResult screenStays(const QImage& before)
    {
        QImage now;
        if (waitUntil([&] { return am::testkit::picturesAlike(now = am::testkit::settledScreenshot(device.display()), before); },
                      10s)) {
            return ::testing::AssertionSuccess();
        }
        return am::testkit::picturesAlike(now, before);
    }

    // The LAN's mass-storage mode, then a host configures the gadget: the card lent, the screen's message.
    ::testing::AssertionResult cardLent()
    {
        if (device.lanText(R"({"usb mode": "mass storage"})") != lanOk("usb mode") ||
            !waitUntil([&] { return device.cameraJson()["camera"].value("usb mode", "") == "mass storage"; }, 10s) ||
            !device.sandbox().writeFile(kGadgetState, "CONFIGURED\n")) {
            return ::testing::AssertionFailure() << "no mass-storage mode\n" << device.log("kelvane");
        }
        device.uevent({{"action", "change"}, {"devpath", kGadget}});
        if (!device.waitForLog("panelward", "Mass Storage Start", 10s)) {
            return ::testing::AssertionFailure() << "the card not lent\n" << device.log("kelvane") << device.log("panelward");
        }
        return ::testing::AssertionSuccess();
    }

    // Up, Down and Menu in standby: no still, no movie, no menu; then Power finds the power-off done.
    void expectKeysInert(const std::set<std::string>& files)
    {
        const int menus = device.countInLog("panelward", kMenuOn);
        const int posted = device.countInLog("panelward", "QmlApp_");
        for (uint16_t code : {KEY_C, KEY_A, KEY_F, KEY_D}) {
            ASSERT_TRUE(device.key(code));
        }
        ASSERT_TRUE(keysHandledInStandby(device));
        EXPECT_EQ(folderFiles(device.sandbox(), kSdFolder), files);
        EXPECT_EQ(recordState(), 0);
        EXPECT_EQ(device.countInLog("panelward", kMenuOn), menus) << device.log("panelward");
        EXPECT_EQ(device.countInLog("panelward", "QmlApp_"), posted) << device.log("panelward");
    }
};

// After "@BTN;PWR;OFF" every set and action of the line is refused at once and not carried out, gets are
// answered; the contrast is the stored one after a restart of the hub and of the whole device.
TEST_F(StandbyJourney, TheLineInStandbyIsRefusedAtOnceButForItsGetsAndThePowerOff)
{
    ASSERT_TRUE(device.start());
    auto& sandbox = device.sandbox();
    const auto files = folderFiles(sandbox, kSdFolder);
    const int stored = contrast();
    ASSERT_NE(stored, 2);
    auto& rtos = device.rtos();
    const uint64_t since = rtos.logNext();
    ASSERT_EQ(device.serialAsk("@BTN;PWR;OFF", 20s), SerialLine::frame("@BTN;PWR;OK")) << device.log("kelvane");
    ASSERT_TRUE(reachedStandby(device, since));
    const uint64_t inStandby = rtos.logNext();

    const struct {
        const char* ask;
        const char* answer;
    } kRefused[] = {
        {"@MNS;CTR;2", "@MNS;CTR;ERR1"},        {"@BTN;REC;ON", "@BTN;REC;ERR1"},
        {"@BTN;STL", "@BTN;STL;ERR1"},          {"@BTN;ZOM;TELE;3", "@BTN;ZOM;ERR1"},
        {"@MNS;RES;FHD", "@MNS;RES;ERR1"},      {"@BTN;SIN;HDMI1", "@BTN;SIN;ERR1"},
        {"@BTN;LSW;ON", "@BTN;LSW;ERR1"},       {"@BTN;FRZ;ON", "@BTN;FRZ;ERR1"},
        {"@BTN;APT;3", "@BTN;APT;ERR1"},        {"@MNS;FLK;50", "@MNS;FLK;ERR1"},
        {"@MNS;USB;STORAGE", "@MNS;USB;ERR1"},  {"@MNS;SFM", "@MNS;SFM;ERR1"},
        {"@MNS;FSV", "@MNS;FSV;ERR1"},          {"@BTN;RBT", "@BTN;RBT;ERR1"},
    };
    for (const auto& c : kRefused) {
        EXPECT_EQ(device.serialAsk(c.ask, kAtOnce), SerialLine::frame(c.answer)) << c.ask << "\n" << device.log("kelvane");
    }
    EXPECT_EQ(device.serialAsk("@MNG;CTR"), SerialLine::frame("@MNG;CTR;" + std::to_string(stored)));
    EXPECT_EQ(device.serialAsk("@STG;REC"), SerialLine::frame("@STG;REC;0"));
    // The power-off once more: answered, already done.
    EXPECT_EQ(device.serialAsk("@BTN;PWR;OFF", 20s), SerialLine::frame("@BTN;PWR;OK"));

    // Nothing reached the camera's modes or lens, no movie, no still, nothing saved.
    EXPECT_TRUE(camlinkFrames(rtos, inStandby, kChangeMode, 0x100).empty());
    EXPECT_TRUE(camlinkFrames(rtos, inStandby, kZoom, 0x100).empty());
    EXPECT_EQ(recordState(), 0);
    EXPECT_EQ(folderFiles(sandbox, kSdFolder), files);
    EXPECT_EQ(contrast(), stored);

    ASSERT_TRUE(hubKilledAndStarted(kStandbyStart, 1));
    EXPECT_EQ(device.serialAsk("@MNS;CTR;2", kAtOnce), SerialLine::frame("@MNS;CTR;ERR1"));
    EXPECT_EQ(device.serialAsk("@MNG;CTR"), SerialLine::frame("@MNG;CTR;" + std::to_string(stored)));

    // The device started again: awake, with the stored contrast.
    device.stop();
    EXPECT_EQ(contrast(), stored);
    am::testkit::Device::Options again;
    again.region = "";
    ASSERT_TRUE(device.start(again));
    EXPECT_EQ(device.serialAsk("@MNG;CTR"), SerialLine::frame("@MNG;CTR;" + std::to_string(stored)));
    EXPECT_EQ(recordState(), 0);
    // A start of the device is a boot: the kept standby went with it, the device is live.
    EXPECT_EQ(device.liveCameraEntries(), 2) << device.log("kelvane");
}

// Power held in the live picture, then the hub killed, and later terminated, and started again each time:
// the new hub stays in standby with the screen, the keys, the LAN and the line; the camera gets no mode.
TEST_F(StandbyJourney, AHubStartedAgainInStandbyKeepsTheWholeDeviceInStandby)
{
    ASSERT_TRUE(device.start());
    const auto files = folderFiles(device.sandbox(), kSdFolder);
    ASSERT_TRUE(powerOff());
    const QImage closing = am::testkit::settledScreenshot(device.display());
    ASSERT_FALSE(device.lanText(R"({"contrast": "get"})", 2s)) << "5136 open in standby";
    const int cameraEntries = device.countInLog("kelvane", "]: ClStateCamera\n");

    const uint64_t since = device.rtos().logNext();
    // The new hub's mode query answered, refused once, refused every time (its send failing, as the camera
    // link reports a refusal): standby all the same.
    const struct {
        int sig;
        int refusals;  // -1: every time
        const char* startLine;
        const char* title;
    } kStarts[] = {
        {SIGKILL, 0, kStandbyStart, "killed"},
        {SIGTERM, 1, kStandbyStart, "terminated, the mode query refused once"},
        {SIGKILL, -1, "the camera's mode is not known (-1)\n", "killed, the mode query refused every time"},
    };
    int starts = 0;
    uint64_t lastStart = since;
    for (const auto& start : kStarts) {
        SCOPED_TRACE(start.title);
        ++starts;
        lastStart = device.rtos().logNext();
        device.rtos().clearRules();
        if (start.refusals != 0) {
            device.rtos().addRule({{"main", kModeQuery}, {"sub", 0x100}, {"action", "send_fail"}, {"count", std::max(start.refusals, 0)}});
        }
        const int lines = device.countInLog("kelvane", start.startLine);
        ASSERT_TRUE(hubKilledAndStarted(start.startLine, lines + 1, start.sig));
        // The medium as the power-off left it: the card mounted, once the new hub's first state has looked.
        EXPECT_TRUE(waitUntil([&] { return device.serialAsk("@STG;MNT") == SerialLine::frame("@STG;MNT;1"); }, 30s))
            << device.log("kelvane");
        // The screen has had the new hub's announcement and reported back.
        ASSERT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "no USB output in standby") == starts; }, 30s))
            << device.log("kelvane");
        EXPECT_TRUE(screenStays(closing));
        expectKeysInert(files);
        EXPECT_TRUE(screenStays(closing));
        EXPECT_FALSE(device.lanText(R"({"contrast": "get"})", 2s)) << "5136 open in standby";
        EXPECT_EQ(device.serialAsk("@BTN;REC;ON", kAtOnce), SerialLine::frame("@BTN;REC;ERR1"));
    }
    // Refused every time: asked again for as long as it is refused, then told, with nothing to send; the
    // refusal's line written once and counted once told.
    EXPECT_TRUE(waitUntil([&] { return camlinkFrames(device.rtos(), lastStart, kModeQueryMain, 0x100).size() >= 8; }, 30s))
        << device.log("kelvane");
    const int told = device.countInLog("kelvane", kStandbyStart);
    device.rtos().clearRules();
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", kStandbyStart) > told; }, 10s)) << device.log("kelvane");
    EXPECT_EQ(device.countInLog("kelvane", "(query 1)\n"), 1) << device.log("kelvane");
    EXPECT_EQ(device.countInLog("kelvane", "the camera's mode is not known (-1)\n"), 2);
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "the camera's mode is not known (-1) (") == 1; }, 10s))
        << device.log("kelvane");
    // A screen started again alone shows the closing scene too.
    ASSERT_TRUE(device.restart("panelward"));
    EXPECT_TRUE(device.waitForLog("panelward", sceneLine("QML_SCENE_END"), 30s)) << device.log("panelward");
    EXPECT_TRUE(screenStays(closing));
    expectKeysInert(files);
    EXPECT_EQ(device.countInLog("kelvane", "]: ClStateCamera\n"), cameraEntries);
    EXPECT_TRUE(camlinkFrames(device.rtos(), since, kChangeMode, 0x100).empty());
    EXPECT_EQ(device.countInLog("kelvane", "success sd mounted"), 1) << "the card mounted again";
}

// Power held in the region choice, then the hub killed and started again: still standby, the closing
// window kept, no region taken from the keys; the next start of the device asks and can be answered.
TEST_F(StandbyJourney, AHubStartedAgainAfterPowerInTheRegionChoiceKeepsStandbyAndTheNextStartAsks)
{
    am::testkit::Device::Options first;
    first.firstStart = true;
    ASSERT_TRUE(device.start(first));
    auto& sandbox = device.sandbox();
    const auto files = folderFiles(sandbox, kSdFolder);
    ASSERT_TRUE(powerOff());
    const QImage closing = am::testkit::settledScreenshot(device.display());

    ASSERT_TRUE(hubKilledAndStarted(kStandbyStart, 1));
    EXPECT_EQ(device.countInLog("kelvane", "]: ClStateBeforeDestination\n"), 1) << "asked again";
    EXPECT_TRUE(screenStays(closing));
    expectKeysInert(files);
    EXPECT_TRUE(screenStays(closing));
    EXPECT_FALSE(device.lanText(R"({"contrast": "get"})", 2s)) << "5136 open in standby";
    EXPECT_EQ(device.countInLog("kelvane", "copy destination file"), 0);
    EXPECT_FALSE(sandbox.exists("/usr/share/setting/camera.json"));

    device.stop();
    EXPECT_FALSE(sandbox.exists("/usr/share/setting/camera.json"));
    am::testkit::Device::Options again;
    again.region = "";
    again.firstStart = true;
    ASSERT_TRUE(device.start(again));
    // North America: Enter for the question, Enter on OK.
    ASSERT_TRUE(pressPosted(device, KEY_D, "QmlApp_Enter")) << device.log("panelward");
    ASSERT_TRUE(pressPosted(device, KEY_D, "QmlApp_Enter")) << device.log("panelward");
    ASSERT_TRUE(device.waitForLiveCamera()) << device.log("kelvane");
    EXPECT_TRUE(waitUntil([&] {
        return sandbox.readFile("/usr/share/setting/camera.json") ==
               sandbox.readFile("/usr/share/factorysettings/factorysetting_us.json");
    }, 10s));
}

// The card lent to a USB host (the LAN's mass-storage mode, the gadget configured), then the hub killed
// and started again: the mass-storage message, the keys and the LAN as before, nothing on the card; the
// host leaving gives the card back and the live picture.
TEST_F(StandbyJourney, AHubStartedAgainWhileTheCardIsLentKeepsMassStorageUntilTheHostGoes)
{
    ASSERT_TRUE(device.start());
    auto& sandbox = device.sandbox();
    ASSERT_TRUE(cardLent());
    ASSERT_TRUE(device.waitForLog("panelward", sceneLine("QML_SCENE_MSG_MASSSTORAGE"), 10s)) << device.log("panelward");
    const QImage lent = am::testkit::settledScreenshot(device.display());
    const auto files = folderFiles(sandbox, kSdFolder);
    ASSERT_EQ(device.lanText(R"({"contrast": 2})"), lanBusy("contrast"));
    const int mounts = device.countInLog("kelvane", "success sd mounted");
    const int cameraEntries = device.countInLog("kelvane", "]: ClStateCamera\n");

    ASSERT_TRUE(hubKilledAndStarted("the card is lent to the USB host", 1));
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "]: ClStateMassStorage\n") == 2; }, 10s));
    // The screen has had the new hub's announcement and reported back.
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "Init start Mass Storage") == 1; }, 30s))
        << device.log("kelvane");
    EXPECT_TRUE(screenStays(lent));
    // Up and Menu do nothing; a held key, heard after them, marks them handled.
    const int menus = device.countInLog("panelward", kMenuOn);
    for (uint16_t code : {KEY_C, KEY_F}) {
        ASSERT_TRUE(device.key(code));
    }
    const int holds = device.countInLog("kelvane", "hold_key_event");
    ASSERT_TRUE(device.key(KEY_C, am::testkit::kKeyHeld));
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "hold_key_event") > holds; }, 10s));
    EXPECT_EQ(device.countInLog("panelward", kMenuOn), menus);
    EXPECT_EQ(device.lanText(R"({"contrast": 2})"), lanBusy("contrast"));
    EXPECT_EQ(device.serialAsk("@BTN;STL", 10s), SerialLine::frame("@BTN;STL;ERR1"));
    EXPECT_TRUE(screenStays(lent));
    EXPECT_EQ(folderFiles(sandbox, kSdFolder), files);
    EXPECT_EQ(device.countInLog("kelvane", "success sd mounted"), mounts) << "the host's card mounted again";
    EXPECT_EQ(device.countInLog("kelvane", "]: ClStateCamera\n"), cameraEntries);
    // A screen started again alone shows the message too.
    const int messages = device.countInLog("panelward", sceneLine("QML_SCENE_MSG_MASSSTORAGE"));
    ASSERT_TRUE(device.restart("panelward"));
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("panelward", sceneLine("QML_SCENE_MSG_MASSSTORAGE")) > messages; }, 30s))
        << device.log("panelward");
    EXPECT_TRUE(screenStays(lent));

    // The host lets go: the live picture, and the card is the hub's again.
    ASSERT_TRUE(sandbox.writeFile(kGadgetState, "DISCONNECTED\n"));
    device.uevent({{"action", "change"}, {"devpath", kGadget}});
    ASSERT_TRUE(device.waitForLog("panelward", "Mass Storage Stop", 10s)) << device.log("kelvane");
    ASSERT_TRUE(device.waitForLiveCamera(cameraEntries + 1, 30s, false)) << device.log("kelvane");
    EXPECT_FALSE(am::testkit::picturesAlike(am::testkit::settledScreenshot(device.display()), lent));
    ASSERT_TRUE(pressUntil(device, KEY_C, [&] { return added(files, folderFiles(sandbox, kSdFolder)).size() == 1; }))
        << device.log("kelvane");
}


// "@MNS;SFM" answered, the power-off asked at once and the format's end coming in standby: the hub acts
// on the result as answered (the card mounted again after a format, not after a failed one), and the
// screen keeps the closing scene, with no format message and no menu after it.
TEST_F(StandbyJourney, AFormatEndingInStandbyKeepsItsResultAndTheClosingScene)
{
    for (const bool formatted : {true, false}) {
        SCOPED_TRACE(formatted ? "formatted" : "format failed");
        if (formatted) {
            ASSERT_TRUE(device.start());
        } else {
            device.stop();
            am::testkit::Device::Options again;
            again.region = "";
            ASSERT_TRUE(device.start(again));
        }
        auto& rtos = device.rtos();
        // The camera formats until the test reports the end, as a large card takes its time.
        rtos.call({{"op", "behaviour"}, {"main", 0x30600}, {"sub", 0x100}, {"replace", true}, {"steps", json::array()}});
        const int mounts = device.countInLog("kelvane", "success sd mounted");
        const uint64_t since = rtos.logNext();
        ASSERT_EQ(device.serialAsk("@MNS;SFM", 20s), SerialLine::frame("@MNS;SFM;OK")) << device.log("kelvane");
        ASSERT_EQ(device.serialAsk("@BTN;PWR;OFF", 20s), SerialLine::frame("@BTN;PWR;OK")) << device.log("kelvane");
        ASSERT_TRUE(device.waitForLog("panelward", sceneLine("QML_SCENE_END"), 10s)) << device.log("panelward");
        ASSERT_TRUE(reachedStandby(device, since));
        const QImage closing = am::testkit::settledScreenshot(device.display());
        const int scenes = device.countInLog("panelward", "screen name :");

        // The format's end: notify 1 and 3 are 1 for a failed one, notify 2 the slot.
        ASSERT_GT(rtos.sendEvent(0x10200, 0x400, formatted ? 0 : 1, 1, formatted ? 0 : 1), 0);
        ASSERT_TRUE(device.waitForLog("panelward", "the sd format result is kept off the closing scene", 10s))
            << device.log("panelward");
        EXPECT_TRUE(device.waitForLog("kelvane", formatted ? "Format Success" : "Format Failure", 10s))
            << device.log("kelvane");
        if (formatted) {
            EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "success sd mounted") > mounts; }, 10s));
        } else {
            EXPECT_EQ(device.countInLog("kelvane", "success sd mounted"), mounts);
        }
        EXPECT_EQ(device.countInLog("panelward", "SD Format"), 0) << device.log("panelward");
        EXPECT_EQ(device.countInLog("panelward", "screen name :"), scenes) << device.log("panelward");
        EXPECT_TRUE(screenStays(closing));
        // Power held again: the hub finds the power-off done; still the closing scene alone.
        ASSERT_TRUE(keysHandledInStandby(device));
        EXPECT_EQ(device.countInLog("panelward", "screen name :"), scenes) << device.log("panelward");
        EXPECT_TRUE(screenStays(closing));
    }
}

// What the device's peripherals bring, in the order a user brings it, for the USB mode the row needs: a
// USB host's stream, the gadget configured by a host and the host leaving, the card out and in, a USB memory
// in and out, the tablet in and out. In the live picture each reaches the hub (reached); in standby the hub
// logs it not served (dropped) and nothing follows.
struct stPERIPHERAL_t {
    const char* name;
    const char* usbMode;
    std::function<void(am::testkit::Device&)> bring;
    std::function<bool(am::testkit::Device&)> reached;
    const char* dropped;
};

int32_t word(am::testkit::Device& device, std::size_t offset) { return device.block(offset).value_or(-1); }

const std::vector<stPERIPHERAL_t>& peripherals()
{
    using D = am::testkit::Device;
    using S = stAllSettingValue_t;
    static const std::vector<stPERIPHERAL_t> rows = {
        {"the host commits and starts a stream", "uvc",
         [](D& d) {
             d.uvchost().connect(3);
             d.uvchost().set(stream_test::kCommit, stream_test::kStreamingInterface, stream_test::streamingControl(2, 7, 0));
             d.uvchost().event("streamon");
         },
         [](D& d) { return word(d, offsetof(S, iUvcModeState)) == 1; }, "in standby: message 601 is not served"},
        {"the host stops the stream and leaves", "uvc",
         [](D& d) {
             d.uvchost().event("streamoff");
             d.uvchost().event("disconnect");
         },
         [](D& d) { return word(d, offsetof(S, iUvcModeState)) == 0; },
         "in standby: message 601 is not served"},
        {"the card taken out", "uvc", [](D& d) { d.rtos().sendEvent(0x10100, 0x200, 3); },
         [](D& d) { return word(d, offsetof(S, iSdMountState)) == 0; }, "in standby: message 403 is not served"},
        {"the card put in", "uvc", [](D& d) { d.rtos().sendEvent(0x10100, 0x200, 0); },
         [](D& d) {
             const auto calls = d.sandbox().commandLog();
             return word(d, offsetof(S, iSdMountState)) == 1 &&
                    std::find(calls.begin(), calls.end(), "ZAUTORUN.sh from the card") != calls.end();
         },
         "in standby: message 403 is not served"},
        {"a USB memory plugged in", "uvc",
         [](D& d) { d.uevent({{"action", "add"}, {"devpath", kUsbMemory}, {"mount", "/run/usb"}}); },
         [](D& d) { return word(d, offsetof(S, iUsbMountState)) == 1; }, "in standby: the uevent is not served"},
        {"the USB memory pulled", "uvc",
         [](D& d) { d.uevent({{"action", "remove"}, {"devpath", kUsbMemory}, {"mount", "/run/usb"}}); },
         [](D& d) { return word(d, offsetof(S, iUsbMountState)) == 0; }, "in standby: the uevent is not served"},
        {"the tablet plugged in", "uvc",
         [](D& d) {
             d.sandbox().writeFile("/proc/bus/input/devices", kTabletDevices);
             d.uevent({{"action", "add"}, {"devpath", std::string(kTabletPath) + "/event2"}});
         },
         [](D& d) { return d.countInLog("panelward", "strOpenDevice:/dev/input/event2") == 1; },
         "in standby: the uevent is not served"},
        {"the tablet pulled", "uvc", [](D& d) { d.uevent({{"action", "remove"}, {"devpath", std::string(kTabletPath) + "/event2"}}); },
         [](D& d) { return d.countInLog("panelward", "stopUsbInputEvent") >= 1; }, "in standby: the uevent is not served"},
        {"a host configures the gadget", "mass storage",
         [](D& d) {
             d.sandbox().writeFile(kGadgetState, "CONFIGURED\n");
             d.uevent({{"action", "change"}, {"devpath", kGadget}});
         },
         [](D& d) { return d.countInLog("panelward", "Mass Storage Start") == 1; }, "in standby: the uevent is not served"},
        {"the host leaves", "mass storage",
         [](D& d) {
             d.sandbox().writeFile(kGadgetState, "DISCONNECTED\n");
             d.uevent({{"action", "change"}, {"devpath", kGadget}});
         },
         [](D& d) { return d.countInLog("panelward", "Mass Storage Stop") == 1 && word(d, offsetof(S, iMassStorageState)) == 0; },
         "in standby: the uevent is not served"},
    };
    return rows;
}

// Each row once in the live picture (it reaches the hub), then after Power held (the hub drops it): the
// camera gets no mode after its 15, the closing scene stays, nothing is mounted, unmounted or run (no
// gadget script, no autorun), the block's words stay and Power finds the power-off done.
TEST_F(StandbyJourney, WhatAUsbHostACardAMemoryOrATabletBringsReachesTheLiveHubAndNotTheOneInStandby)
{
    for (const std::string usbMode : {"uvc", "mass storage"}) {
        SCOPED_TRACE(usbMode);
        device.stop();
        auto& sandbox = device.sandbox();
        json settings = json::parse(sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json"));
        settings["camera"]["usb mode"] = usbMode;
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json", settings.dump(2)));
        ASSERT_TRUE(sandbox.writeFile(kGadgetState, "DISCONNECTED\n"));
        am::testkit::Device::Options options;
        options.region = "";
        ASSERT_TRUE(device.start(options));
        ASSERT_TRUE(sandbox.writeFile("/run/sd/ZAUTORUN.sh", kAutorun, 0755));
        if (usbMode == "uvc") {
            ASSERT_TRUE(device.uvchost().waitForGadget()) << device.log("feedward");
            ASSERT_TRUE(device.rtos().waitForReceiver(6)) << device.log("feedward");
        }
        for (const auto& row : peripherals()) {
            if (row.usbMode != usbMode) {
                continue;
            }
            SCOPED_TRACE(std::string("live: ") + row.name);
            row.bring(device);
            ASSERT_TRUE(waitUntil([&] { return row.reached(device); }, 30s)) << device.log("kelvane") << device.log("panelward");
        }

        // The same again in standby.
        ASSERT_TRUE(powerOff());
        const QImage closing = am::testkit::settledScreenshot(device.display());
        const uint64_t since = device.rtos().logNext();
        sandbox.clearCommandLog();
        const int scenes = device.countInLog("panelward", "screen name :");
        const int opened = device.countInLog("panelward", "strOpenDevice");
        const int entries = device.countInLog("kelvane", "]: ClState");
        std::vector<int32_t> words;
        for (std::size_t offset : {offsetof(stAllSettingValue_t, iSdMountState), offsetof(stAllSettingValue_t, iUsbMountState),
                                   offsetof(stAllSettingValue_t, iUsbCableState), offsetof(stAllSettingValue_t, iUvcModeState),
                                   offsetof(stAllSettingValue_t, iMassStorageState)}) {
            words.push_back(word(device, offset));
        }
        for (const auto& row : peripherals()) {
            if (row.usbMode != usbMode) {
                continue;
            }
            SCOPED_TRACE(std::string("standby: ") + row.name);
            const int before = device.countInLog("kelvane", row.dropped);
            row.bring(device);
            EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", row.dropped) > before; }, 10s)) << device.log("kelvane");
        }
        ASSERT_TRUE(keysHandledInStandby(device));
        EXPECT_TRUE(camlinkFrames(device.rtos(), since, kChangeMode, 0x100).empty()) << device.log("kelvane");
        EXPECT_EQ(device.countInLog("kelvane", "]: ClState"), entries) << device.log("kelvane");
        EXPECT_EQ(sandbox.commandLog(), std::vector<std::string>{});
        EXPECT_EQ(device.countInLog("panelward", "screen name :"), scenes) << device.log("panelward");
        EXPECT_EQ(device.countInLog("panelward", "strOpenDevice"), opened) << device.log("panelward");
        EXPECT_TRUE(screenStays(closing));
        std::vector<int32_t> now;
        for (std::size_t offset : {offsetof(stAllSettingValue_t, iSdMountState), offsetof(stAllSettingValue_t, iUsbMountState),
                                   offsetof(stAllSettingValue_t, iUsbCableState), offsetof(stAllSettingValue_t, iUvcModeState),
                                   offsetof(stAllSettingValue_t, iMassStorageState)}) {
            now.push_back(word(device, offset));
        }
        EXPECT_EQ(now, words);
    }
}

// The card lent to a USB host, then taken out and put back while the host stays: the device is live again,
// and a hub started again starts live, with the card as it is.
TEST_F(StandbyJourney, ACardTakenOutAndPutBackWhileLentLeavesAHubStartedAgainLive)
{
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(cardLent());
    const int cameraEntries = device.countInLog("kelvane", "]: ClStateCamera\n");
    device.rtos().sendEvent(0x10100, 0x200, 3);
    ASSERT_TRUE(device.waitForLiveCamera(cameraEntries + 1, 30s, false)) << device.log("kelvane");
    device.rtos().sendEvent(0x10100, 0x200, 0);
    ASSERT_TRUE(waitUntil([&] { return device.block(offsetof(stAllSettingValue_t, iSdMountState)) == 1; }, 10s))
        << device.log("kelvane");

    ASSERT_TRUE(hubKilledAndStarted("]: ClStateCamera\n", cameraEntries + 2));
    EXPECT_EQ(device.countInLog("kelvane", "the card is lent to the USB host"), 0) << device.log("kelvane");
    EXPECT_EQ(device.countInLog("kelvane", "]: ClStateMassStorage\n"), 1);
    EXPECT_EQ(device.block(offsetof(stAllSettingValue_t, iMassStorageState)), 0);
    EXPECT_EQ(device.serialAsk("@STG;MNT"), SerialLine::frame("@STG;MNT;1"));
}

// The card lent to a USB host, then the whole device stopped and started again (the start clears the
// kept state, as a boot does): live with the card its own though the gadget's file still says
// CONFIGURED; the host's next uevent lends the card again.
TEST_F(StandbyJourney, AWholeRestartWhileTheCardIsLentStartsLiveAndTheHostTakesItAgain)
{
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(cardLent());
    device.stop();
    am::testkit::Device::Options options;
    options.region = "";
    ASSERT_TRUE(device.start(options));
    EXPECT_EQ(device.countInLog("kelvane", "the card is lent to the USB host"), 0) << device.log("kelvane");
    EXPECT_EQ(device.block(offsetof(stAllSettingValue_t, iMassStorageState)), 0);
    EXPECT_EQ(device.serialAsk("@STG;MNT"), SerialLine::frame("@STG;MNT;1"));
    const int lent = device.countInLog("panelward", "Mass Storage Start");
    device.uevent({{"action", "change"}, {"devpath", kGadget}});
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("panelward", "Mass Storage Start") > lent; }, 10s))
        << device.log("kelvane");
}

// A stream running at the power-off: the host stopping it and leaving in standby wakes nothing; the camera
// stays in mode 15 and the screen on its closing scene.
TEST_F(StandbyJourney, AStreamRunningAtThePowerOffStoppedInStandbyLeavesTheCameraInStandby)
{
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(device.uvchost().waitForGadget()) << device.log("feedward");
    ASSERT_TRUE(device.rtos().waitForReceiver(6)) << device.log("feedward");
    const auto& start = peripherals().at(0);
    const auto& stop = peripherals().at(1);
    start.bring(device);
    ASSERT_TRUE(waitUntil([&] { return start.reached(device); }, 30s)) << device.log("kelvane");
    const uint64_t since = device.rtos().logNext();
    ASSERT_EQ(device.serialAsk("@BTN;PWR;OFF", 20s), SerialLine::frame("@BTN;PWR;OK")) << device.log("kelvane");
    ASSERT_TRUE(reachedStandby(device, since));
    ASSERT_TRUE(device.waitForLog("panelward", sceneLine("QML_SCENE_END"), 10s)) << device.log("panelward");
    const QImage closing = am::testkit::settledScreenshot(device.display());
    const uint64_t inStandby = device.rtos().logNext();
    const int entries = device.countInLog("kelvane", "]: ClState");

    const int before = device.countInLog("kelvane", stop.dropped);
    stop.bring(device);
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", stop.dropped) >= before + 2; }, 10s)) << device.log("kelvane");
    ASSERT_TRUE(keysHandledInStandby(device));
    EXPECT_TRUE(camlinkFrames(device.rtos(), inStandby, kChangeMode, 0x100).empty()) << device.log("kelvane");
    EXPECT_EQ(device.countInLog("kelvane", "]: ClState"), entries) << device.log("kelvane");
    EXPECT_TRUE(screenStays(closing));
}


// The whole standby the line and the LAN meet: the closing scene, port 5136 closed, gets answered (the
// source 0), sets "ERR1" and the power-off "OK" (done already).
// scenes: the closing scenes the screen had shown before the standby; mount: the media's word of "@STG;MNT".
::testing::AssertionResult wholeStandby(am::testkit::Device& device, int contrast, int scenes, int mount = 1)
{
    if (!waitUntil([&] { return device.countInLog("panelward", sceneLine("QML_SCENE_END")) > scenes; }, 30s)) {
        return ::testing::AssertionFailure() << "no closing scene\n" << device.log("panelward");
    }
    if (!waitUntil([&] { return !device.lanText(R"({"contrast": "get"})", 2s); }, 20s)) {
        return ::testing::AssertionFailure() << "5136 open in standby\n" << device.log("lanward");
    }
    const struct {
        const char* ask;
        std::string answer;
    } kAsks[] = {
        {"@MNG;CTR", "@MNG;CTR;" + std::to_string(contrast)},
        {"@STG;MNT", "@STG;MNT;" + std::to_string(mount)},
        // The source the next start shows, whatever standby came from.
        {"@STG;SIN", "@STG;SIN;0"},
        {"@MNS;CTR;2", "@MNS;CTR;ERR1"},
        {"@BTN;PWR;OFF", "@BTN;PWR;OK"},
    };
    for (const auto& a : kAsks) {
        const std::string got = device.serialAsk(a.ask, 20s);
        if (got != SerialLine::frame(a.answer)) {
            return ::testing::AssertionFailure() << a.ask << " answered " << got << "\n" << device.log("kelvane");
        }
    }
    return ::testing::AssertionSuccess();
}

// Standby entered by Power held from the live picture (the control), mass storage, the card's still
// playback and USB video: the same standby on the line and the LAN ("@STG;SIN" too); from mass storage
// the card is the device's again (the host's session ended by the power-off), also for a hub started again.
TEST_F(StandbyJourney, StandbyIsOneStateWhateverStateItWasEnteredFrom)
{
    using S = stAllSettingValue_t;
    const struct {
        const char* from;
        std::function<::testing::AssertionResult()> enter;
    } kFrom[] = {
        {"the live picture", [] { return ::testing::AssertionSuccess(); }},
        {"mass storage", [this] { return cardLent(); }},
        {"the still playback",
         [this] {
             auto& d = device;
             const bool shown = pressUntilLogged(d, KEY_M, "panelward", sceneLine("QML_SCENE_INPUT_SELECTMEDIA")) &&
                                pressUntilLogged(d, KEY_D, "panelward", sceneLine("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE")) &&
                                pressUntilLogged(d, KEY_D, "panelward", sceneLine("QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER")) &&
                                waitUntil([&] { return d.countInLog("kelvane", "]: ClStateStillPlaybackSd\n") >= 1; }, 10s);
             return shown ? ::testing::AssertionSuccess()
                          : ::testing::AssertionFailure() << "no playback\n" << d.log("kelvane") << d.log("panelward");
         }},
        {"USB video",
         [this] {
             auto& d = device;
             if (!d.uvchost().waitForGadget() || !d.rtos().waitForReceiver(6)) {
                 return ::testing::AssertionFailure() << "no gadget\n" << d.log("feedward");
             }
             peripherals().at(0).bring(d);
             if (!waitUntil([&] { return peripherals().at(0).reached(d); }, 30s)) {
                 return ::testing::AssertionFailure() << "no stream\n" << d.log("kelvane");
             }
             return ::testing::AssertionSuccess();
         }},
    };
    for (const auto& from : kFrom) {
        SCOPED_TRACE(std::string("from ") + from.from);
        device.stop();
        am::testkit::Device::Options options;
        options.region = "ja";
        ASSERT_TRUE(device.start(options));
        const int stored = contrast();
        const int scenes = device.countInLog("panelward", sceneLine("QML_SCENE_END"));
        const int takenBack = device.countInLog("kelvane", "the power-off takes the card back from the USB host");
        ASSERT_TRUE(from.enter());
        ASSERT_TRUE(powerOff());
        EXPECT_TRUE(wholeStandby(device, stored, scenes));
        EXPECT_EQ(device.block(offsetof(S, iMassStorageState)), 0);
        EXPECT_EQ(device.countInLog("kelvane", "the power-off takes the card back from the USB host") - takenBack,
                  std::string(from.from) == "mass storage" ? 1 : 0);
        const int lent = device.countInLog("kelvane", "the card is lent to the USB host");
        ASSERT_TRUE(hubKilledAndStarted(kStandbyStart, device.countInLog("kelvane", kStandbyStart) + 1));
        EXPECT_TRUE(wholeStandby(device, stored, scenes));
        EXPECT_EQ(device.countInLog("kelvane", "the card is lent to the USB host"), lent);
    }
}

// A hub whose kept state says standby, started alone among services that are not in standby (the live
// screen, 5136 open): with the camera silent it starts in a whole standby and sends the camera nothing
// while it stays silent, and the power-off's modes once it answers awake; with the camera awake (the
// control, as after a hub ended inside its power-off) it sends them at once.
TEST_F(StandbyJourney, AHubWhoseKeptStateSaysStandbyStartsInAWholeStandby)
{
    const std::vector<std::vector<uint32_t>> kStandbyModes = {{2, 0, 0, 0}, {1, 0, 0, 0}, {15, 0, 0, 0}};
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "the camera silent" : "the camera awake");
        device.stop();
        am::testkit::Device::Options options;
        options.later = {"kelvane"};
        ASSERT_TRUE(device.start(options));
        const int stored = contrast();
        const int scenes = device.countInLog("panelward", sceneLine("QML_SCENE_END"));
        const int entries = device.liveCameraEntries();
        ASSERT_TRUE(device.sandbox().writeFile("/run/kelvane_state.json", "{\"card lent\": false, \"standby\": true}\n"));
        device.rtos().clearRules();
        if (silent) {
            device.rtos().addRule({{"main", kModeQuery}, {"sub", 0x100}, {"action", "send_fail"}, {"count", 0}});
        }
        const uint64_t since = device.rtos().logNext();
        ASSERT_TRUE(device.startProgram("kelvane"));
        // No hub mounted the card in this start of the device.
        EXPECT_TRUE(wholeStandby(device, stored, scenes, 0));
        if (silent) {
            ASSERT_TRUE(waitUntil([&] { return camlinkFrames(device.rtos(), since, kModeQueryMain, 0x100).size() >= 4; }, 30s))
                << device.log("kelvane");
            EXPECT_TRUE(camlinkFrames(device.rtos(), since, kChangeMode, 0x100).empty());
            device.rtos().clearRules();
        }
        EXPECT_TRUE(waitUntil([&] { return camlinkFrames(device.rtos(), since, kChangeMode, 0x100) == kStandbyModes; }, 30s))
            << device.log("kelvane");
        EXPECT_TRUE(wholeStandby(device, stored, scenes, 0));
        EXPECT_EQ(device.liveCameraEntries(), entries);
        device.rtos().clearRules();
    }
}

// A hub killed 0.2, 0.5 and 0.9 s into a power-off (Power held), and one not killed (the control): the
// camera ends in standby and the device in a whole standby, not live behind the closing scene.
TEST_F(StandbyJourney, AHubKilledInsideAPowerOffFinishesItAtItsStart)
{
    for (const auto killedAfter : {-1ms, 200ms, 500ms, 900ms}) {
        SCOPED_TRACE(killedAfter.count() < 0 ? "not killed" : "killed " + std::to_string(killedAfter.count()) + " ms in");
        device.stop();
        am::testkit::Device::Options options;
        options.region = "ja";
        ASSERT_TRUE(device.start(options));
        const int stored = contrast();
        const int scenes = device.countInLog("panelward", sceneLine("QML_SCENE_END"));
        const int entries = device.liveCameraEntries();
        const uint64_t since = device.rtos().logNext();
        const int kept = device.countInLog("kelvane", "device state: ");
        std::thread power([&] { device.key(KEY_B, am::testkit::kKeyHeld); });
        // The power-off's first step keeps standby.
        const bool begun = waitUntil([&] { return device.countInLog("kelvane", "device state: ") > kept; }, 30s);
        if (begun && killedAfter.count() >= 0) {
            std::this_thread::sleep_for(killedAfter);
            device.kill("kelvane");
        }
        power.join();
        ASSERT_TRUE(begun) << device.log("kelvane");
        if (killedAfter.count() >= 0) {
            ASSERT_TRUE(device.waitForExit("kelvane", 5s));
            ASSERT_TRUE(device.startProgram("kelvane"));
        }
        EXPECT_TRUE(reachedStandby(device, since)) << device.log("kelvane");
        EXPECT_TRUE(wholeStandby(device, stored, scenes));
        EXPECT_TRUE(keysHandledInStandby(device));
        EXPECT_EQ(device.liveCameraEntries(), entries) << device.log("kelvane");
    }
}

// The camera's mode queries failing as rule says (a failed send or a lost answer, for a time or a
// count), or the camera answering its mode and the modes late, while the hub killed 0.5 s into a
// power-off (before its first mode) is started again.
struct stFAILED_QUERIES_t {
    const char* title;
    const char* action;  // "send_fail", "drop" or "delay"
    std::chrono::milliseconds failFor;  // 0: one query (delay: every answer)
    std::chrono::milliseconds delay = std::chrono::milliseconds(0);
    // The most bytes of lines at the device's level (info) the hub may write in the failing time
    // from 15 s in to its last second; 0: not measured.
    std::size_t logBytes = 0;
};


class KeptStandbyJourney : public StandbyJourney {
protected:
    // The standby start asks until the camera answers, then sends the power-off's modes: the camera ends
    // in 15, the tick's alive notify kept its pace meanwhile, and what a user does next works: Power held
    // finds the power-off done, and the next start of the device (Power on the device) is live.
    void failedQueriesThenStandby(const stFAILED_QUERIES_t& c)
    {
        SCOPED_TRACE(c.title);
        device.stop();
        am::testkit::Device::Options options;
        options.region = "ja";
        ASSERT_TRUE(device.start(options));
        auto& rtos = device.rtos();
        const int stored = contrast();
        const int scenes = device.countInLog("panelward", sceneLine("QML_SCENE_END"));
        const int entries = device.liveCameraEntries();
        const uint64_t beforePower = rtos.logNext();
        const int kept = device.countInLog("kelvane", "device state: ");
        std::thread power([&] { device.key(KEY_B, am::testkit::kKeyHeld); });
        const bool begun = waitUntil([&] { return device.countInLog("kelvane", "device state: ") > kept; }, 30s);
        if (begun) {
            std::this_thread::sleep_for(500ms);
            device.kill("kelvane");
        }
        power.join();
        ASSERT_TRUE(begun) << device.log("kelvane");
        ASSERT_TRUE(device.waitForExit("kelvane", 5s));
        ASSERT_TRUE(camlinkFrames(rtos, beforePower, kChangeMode, 0x100).empty()) << "the camera was awake";

        rtos.clearRules();
        json rule = {{"main", kModeQuery}, {"sub", 0x100}, {"action", c.action}};
        if (c.delay.count() > 0) {
            // A slow camera: its mode and the modes answered late, every time.
            rule["delay_ms"] = c.delay.count();
            rule["count"] = 0;
            json modes = rule;
            modes["main"] = kChangeMode;
            rtos.addRule(modes);
        } else if (c.failFor.count() > 0) {
            rule["for_ms"] = c.failFor.count();
        } else {
            rule["count"] = 1;
        }
        rtos.addRule(rule);
        const auto failing = std::chrono::steady_clock::now();
        const uint64_t since = rtos.logNext();
        const int failedLines = device.countInLog("kelvane", "]: getChangeMode");
        ASSERT_TRUE(device.startProgram("kelvane"));
        // While the camera does not tell: the whole standby at once, the line's power-off and Power held
        // answered as under way.
        EXPECT_TRUE(wholeStandby(device, stored, scenes));
        EXPECT_TRUE(keysHandledInStandby(device));
        if (c.logBytes > 0) {
            std::this_thread::sleep_until(failing + 15s);
            const std::size_t from = device.log("kelvane").size();
            std::this_thread::sleep_until(failing + c.failFor - 1s);
            const std::string grown = device.log("kelvane").substr(from);
            EXPECT_LE(infoBytes(grown), c.logBytes) << grown;
            std::cout << "[ figure ] the hub's lines above debug in " << (c.failFor - 16s).count() / 1000
                      << " s of lost answers: " << infoBytes(grown) << " bytes\n";
        }
        const std::vector<std::vector<uint32_t>> kStandbyModes = {{2, 0, 0, 0}, {1, 0, 0, 0}, {15, 0, 0, 0}};
        EXPECT_TRUE(waitUntil([&] { return camlinkFrames(rtos, since, kChangeMode, 0x100) == kStandbyModes; },
                              c.failFor + 4 * c.delay + 30s))
            << device.log("kelvane");
        {
            // By the camera's clock: from the new hub's first question to its standby mode.
            int64_t asked = -1;
            int64_t standby = -1;
            for (const auto& entry : rtos.log(since, 1)) {
                const uint32_t main = entry.value("main", 0u);
                if (main == kModeQueryMain && asked < 0) {
                    asked = entry.value("time_ms", int64_t{0});
                } else if (main == kChangeMode && entry.value("params", std::vector<uint32_t>{0}).at(0) == 15u) {
                    standby = entry.value("time_ms", int64_t{0});
                }
            }
            std::cout << "[ figure ] " << c.title << ": mode 15 sent " << (standby < 0 ? -1 : standby - asked)
                      << " ms after the first question\n";
        }
        EXPECT_GE(std::chrono::steady_clock::now() - failing, c.failFor);
        // However many queries failed: the query's failure line once, and once its count.
        EXPECT_LE(device.countInLog("kelvane", "]: getChangeMode") - failedLines, 2) << device.log("kelvane");
        rtos.clearRules();
        // No lost answer held the main loop's tick long: its alive notifies came every ~3 s throughout.
        int64_t last = -1;
        int64_t longest = 0;
        for (const auto& entry : rtos.log(since, 1)) {
            if (entry.value("main", 0u) == kSystem && entry.value("sub", 0u) == 0x200u) {
                const int64_t at = entry.value("time_ms", int64_t{0});
                longest = last < 0 ? longest : std::max(longest, at - last);
                last = at;
            }
        }
        EXPECT_LE(longest, 6000) << device.log("kelvane");

        // What a user does next: Power held finds the power-off done and sends the camera nothing more.
        EXPECT_TRUE(keysHandledInStandby(device));
        EXPECT_TRUE(wholeStandby(device, stored, scenes));
        EXPECT_EQ(camlinkFrames(rtos, since, kChangeMode, 0x100), kStandbyModes);
        EXPECT_EQ(device.liveCameraEntries(), entries);
        // Power on the device starts it again: live, its sets carried out.
        device.stop();
        am::testkit::Device::Options again;
        again.region = "";
        ASSERT_TRUE(device.start(again));
        EXPECT_EQ(device.serialAsk("@MNS;CTR;2", 20s), SerialLine::frame("@MNS;CTR;OK")) << device.log("kelvane");
        EXPECT_EQ(device.serialAsk("@STG;SIN"), SerialLine::frame("@STG;SIN;0"));
    }
};

// A hub killed 0.5 s into a power-off and started again while the camera fails its mode queries for 6 s,
// and (the control) once: the camera ends in standby.
TEST_F(KeptStandbyJourney, AKeptStandbyWhoseCameraFailsItsModeQueriesEndsWithTheCameraInStandby)
{
    for (const stFAILED_QUERIES_t& c : {stFAILED_QUERIES_t{"one failed query", "send_fail", 0ms},
                                        stFAILED_QUERIES_t{"queries failed for 6 s", "send_fail", 6s}}) {
        ASSERT_NO_FATAL_FAILURE(failedQueriesThenStandby(c));
    }
}

// The hub's stop while the camera's answers to its mode or to the modes are lost ends the questions and
// the modes at once: no mode after it, and the device's next start is live. Control: a camera that
// answers, in standby before the stop.
TEST_F(KeptStandbyJourney, TheHubsStopWhileTheCamerasAnswersAreLostEndsAtOnceAndSendsNothingAfter)
{
    const struct {
        const char* title;
        const char* lost;  // the command whose answers are lost, nullptr none
        std::vector<std::vector<uint32_t>> modes;  // the modes sent, then none after the stop
    } kStops[] = {
        {"nothing lost", nullptr, {{2, 0, 0, 0}, {1, 0, 0, 0}, {15, 0, 0, 0}}},
        {"the queries' answers lost", kModeQuery, {}},
        {"the modes' answers lost", "0x20100", {{2, 0, 0, 0}}},
    };
    std::chrono::steady_clock::duration controlStop{};
    for (const auto& c : kStops) {
        SCOPED_TRACE(c.title);
        device.stop();
        am::testkit::Device::Options options;
        options.later = {"kelvane"};
        ASSERT_TRUE(device.start(options));
        ASSERT_TRUE(device.sandbox().writeFile("/run/kelvane_state.json", "{\"card lent\": false, \"standby\": true}\n"));
        device.rtos().clearRules();
        if (c.lost != nullptr) {
            device.rtos().addRule({{"main", c.lost}, {"sub", 0x100}, {"action", "drop"}, {"count", 0}});
        }
        const uint64_t since = device.rtos().logNext();
        ASSERT_TRUE(device.startProgram("kelvane"));
        // Stopped inside the wait for the last command's answer (or, the control, in standby).
        ASSERT_TRUE(waitUntil([&] { return camlinkFrames(device.rtos(), since, kChangeMode, 0x100) == c.modes &&
                                           !camlinkFrames(device.rtos(), since, kModeQueryMain, 0x100).empty(); },
                              30s))
            << device.log("kelvane");
        std::this_thread::sleep_for(500ms);
        const auto stopped = std::chrono::steady_clock::now();
        ASSERT_TRUE(device.signal("kelvane", SIGTERM));
        ASSERT_TRUE(device.waitForExit("kelvane", 10s));
        const auto took = std::chrono::steady_clock::now() - stopped;
        std::cout << "[ figure ] " << c.title << ": the hub ended "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms after its SIGTERM\n";
        if (c.lost == nullptr) {
            controlStop = took;
        } else {
            // Within about a second of the control's stop (was 9.4-10.8 s with the modes' answers lost).
            EXPECT_LT(took, controlStop + 1500ms) << device.log("kelvane");
        }
        EXPECT_LT(took, am::testkit::kStopLimit);
        device.rtos().clearRules();
        EXPECT_EQ(camlinkFrames(device.rtos(), since, kChangeMode, 0x100), c.modes) << device.log("kelvane");
    }
    device.stop();
    am::testkit::Device::Options again;
    again.region = "";
    ASSERT_TRUE(device.start(again));
}

// A camera that answers its mode and the modes late (0.5 s, the control, and 1.5 s: past a query's
// hold of the link, in the wait after it): the camera ends in standby.
TEST_F(KeptStandbyJourney, AKeptStandbyWhoseCameraAnswersLateEndsWithTheCameraInStandby)
{
    for (const stFAILED_QUERIES_t& c : {stFAILED_QUERIES_t{"answered 0.5 s late", "delay", 0ms, 500ms},
                                        stFAILED_QUERIES_t{"answered 1.5 s late", "delay", 0ms, 1500ms}}) {
        ASSERT_NO_FATAL_FAILURE(failedQueriesThenStandby(c));
    }
}

// The same answered 5 s late, within the link's own wait.
TEST_F(KeptStandbyJourney, AKeptStandbyWhoseCameraAnswersFiveSecondsLateEndsWithTheCameraInStandby)
{
    failedQueriesThenStandby({"answered 5 s late", "delay", 0ms, 5000ms});
}

// A camera that answers awake and refuses the idle mode for 12 s: asked again after 1, 2, 4, 8 s, not
// every second, its refusal and its mode's answer written once; once it takes the modes it is in standby.
TEST_F(KeptStandbyJourney, AKeptStandbyWhoseCameraRefusesTheStandbyIsAskedAgainAtASlowingPace)
{
    device.stop();
    am::testkit::Device::Options options;
    options.later = {"kelvane"};
    ASSERT_TRUE(device.start(options));
    const int stored = contrast();
    const int scenes = device.countInLog("panelward", sceneLine("QML_SCENE_END"));
    ASSERT_TRUE(device.sandbox().writeFile("/run/kelvane_state.json", "{\"card lent\": false, \"standby\": true}\n"));
    auto& rtos = device.rtos();
    rtos.clearRules();
    rtos.addRule({{"main", kChangeMode}, {"sub", 0x100}, {"param0", 1}, {"action", "refuse"}, {"for_ms", 12000}});
    const uint64_t since = rtos.logNext();
    const auto refusing = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.startProgram("kelvane"));
    // No hub mounted the card in this start of the device.
    EXPECT_TRUE(wholeStandby(device, stored, scenes, 0));
    ASSERT_TRUE(reachedStandby(device, since)) << device.log("kelvane");
    const auto idleModes = [&] {
        int count = 0;
        for (const auto& mode : camlinkFrames(rtos, since, kChangeMode, 0x100)) {
            count += mode.at(0) == 1u ? 1 : 0;
        }
        return count;
    };
    const auto took = std::chrono::steady_clock::now() - refusing;
    EXPECT_GE(took, 12s);
    const std::string modeAnswer = "]: get param1:2,param2:0,param3:0,param4:0";
    std::cout << "[ figure ] the idle mode sent " << idleModes() << " times, standby after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, the mode's answer in "
              << device.countInLog("kelvane", modeAnswer) << " lines\n";
    // Refused at 0, 1, 3 and 7 s, taken at 15 s (every second: 12 refusals).
    EXPECT_GE(idleModes(), 2);
    EXPECT_LE(idleModes(), 6) << device.log("kelvane");
    EXPECT_LE(device.countInLog("kelvane", "]: faield idle mode"), 2) << device.log("kelvane");
    EXPECT_LE(device.countInLog("kelvane", "]: the camera did not go into standby"), 2);
    // The mode query's answer each time: its first line, and the count of the others (was one a query).
    EXPECT_LE(device.countInLog("kelvane", modeAnswer), 2) << device.log("kelvane");
    // What a user does next: Power held finds the power-off done.
    EXPECT_TRUE(keysHandledInStandby(device));
    EXPECT_EQ(camlinkFrames(rtos, since, kChangeMode, 0x100).back(), (std::vector<uint32_t>{15, 0, 0, 0}));
}

// The same with the camera's answers lost for two minutes: the hub's log, past the start's lines and the
// first lost answer's, gains a few lines (was ~230 B/s).
TEST_F(KeptStandbyJourney, SlowAKeptStandbyWhoseCameraLosesItsModeAnswersTwoMinutesEndsInStandbyAndLogsAFewLines)
{
    failedQueriesThenStandby({"answers lost for 120 s", "drop", 120s, 0ms, 2048});
}

}  // namespace
