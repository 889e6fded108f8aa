// Journey 13, the device starts in the state it is in whatever comes up first: a camera up late at a
// first start, a hub started again live while the camera loses or refuses its answers, and a USB memory
// and a tablet plugged in during the region choice, found once the hub listens.
#include "journey.h"

#include "serial_line.h"

#include <linux/input-event-codes.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;

constexpr uint32_t kContrast = 0x10100u;         // sub 0xE00
constexpr const char* kModeQuery = "0x80020100";  // the camera's mode asked, sub 0x100
constexpr const char* kStandbyWords = "starts in standby";
constexpr const char* kUsbMemory = "/devices/platform/1b070000.usb/usb1/1-1";
constexpr const char* kTabletPath = "/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1D6B:0F01.0001/input/input5";
constexpr const char* kTabletDevices = "I: Bus=0003 Vendor=1d6b Product=0f01 Version=0110\n"
                                       "N: Name=\"ZUVO Co.,Ltd. TQA-2 Pen\"\n"
                                       "S: Sysfs=/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1D6B:0F01.0001/input/input5\n"
                                       "U: Uniq=\nH: Handlers=event2\n";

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

    // rtossim started late after the hub at a first start of the device; the hub's stored settings reach
    // the camera once it answers.
    void cameraLate(std::chrono::milliseconds late)
    {
        am::testkit::Device::Options options;
        options.later = {"rtossim"};
        options.waitForLive = false;
        ASSERT_TRUE(device.start(options));
        std::this_thread::sleep_for(late);
        ASSERT_TRUE(device.startProgram("rtossim"));
        ASSERT_TRUE(device.waitForLiveCamera()) << device.log("kelvane");
        // The camera set up once it answers: the stored contrast sent, the card mounted.
        EXPECT_TRUE(waitUntil([&] { return !camlinkFrames(device.rtos(), 0, kContrast, 0xE00).empty(); }, 20s))
            << device.log("kelvane");
        EXPECT_TRUE(waitUntil([&] { return device.serialAsk("@STG;MNT") == SerialLine::frame("@STG;MNT;1"); }, 20s))
            << device.log("kelvane");
        expectLiveAndServed();
    }
};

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

}  // namespace
