// The hub end to end with hot-plug: a table of kernel uevents sent through the sandbox's uevent socket,
// one after the other to one hub, and what each leaves in the block, the stand-ins' argument log, the
// mount table and the messages to the screen peer.
#include "kelvane_fixture.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace {

using namespace kelvanetest;

constexpr const char* kUsbMemory =
    "/devices/platform/1b070000.usb/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda";
constexpr const char* kGadget = "/devices/virtual/android_usb/android0";
constexpr const char* kGadgetState = "/sys/devices/virtual/android_usb/android0/state";
constexpr const char* kTabletPort = "/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0";
constexpr const char* kTabletEvent =
    "/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1D6B:0F01.0001/input/input4/event4";
constexpr const char* kOtherTabletEvent =
    "/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1D6B:0F02.0002/input/input5/event5";
constexpr const char* kOtherHostPort = "/devices/platform/1b080000.usb/usb2/2-2/2-2:1.0/input/input6/event6";

const std::string kConnected = R"({"dest": "screen", "src": "system", "tablet": "connected"})";
const std::string kDisconnected = R"({"dest": "screen", "src": "system", "tablet": "disconnected"})";

// One uevent and what the hub has done once it is handled.
struct stHOTPLUG_STEP_t {
    const char* title;
    const char* action;
    const char* devpath;
    const char* gadgetState;           // written to the gadget's state file first; null: left
    std::vector<std::string> commands;  // lines the stand-ins add to their log
    int32_t usbMount;                  // iUsbMountState afterwards
    int32_t usbCable;                  // iUsbCableState afterwards
    std::vector<std::string> tablet;   // tablet notices added
    const char* logLine;               // a line of the hub's log that shows it was handled, or null
};

const stHOTPLUG_STEP_t kSteps[] = {
    {"a change of the stick before it is known does nothing", "change", kUsbMemory, nullptr, {}, 0, 0, {}, nullptr},
    {"the stick comes", "add", kUsbMemory, nullptr, {}, 1, 0, {}, "connect usbhost"},
    {"its further add events change nothing", "add", kUsbMemory, nullptr, {}, 1, 0, {}, nullptr},
    {"formatted, it is mounted again with the wake-up's options and nosuid, nodev", "change", kUsbMemory, nullptr,
     {"umount /run/usb", "mount -o relatime,users,noexec,nosuid,nodev /dev/sda1 /run/usb"}, 1, 0, {}, "USB formated"},
    {"the stick goes", "remove", kUsbMemory, nullptr, {}, 0, 0, {}, "disconnect usbhost"},
    {"its further remove events change nothing", "remove", kUsbMemory, nullptr, {}, 0, 0, {}, nullptr},
    {"a host configures the gadget with the card mounted", "change", kGadget, "CONFIGURED\n",
     {"insert_mtp.sh"}, 0, 1, {}, "connect uvc"},
    {"configured again changes nothing", "change", kGadget, "CONFIGURED\n", {}, 0, 1, {}, nullptr},
    {"the host goes: the eject script runs in video class mode too", "change", kGadget, "DISCONNECTED\n",
     {"eject_usb.sh"}, 0, 0, {}, "disconnect uvc"},
    {"the tablet's event device comes", "add", kTabletEvent, nullptr, {}, 0, 0, {kConnected},
     "connect TQA-1/TQA-2/TQB-2"},
    {"another tablet's device on the port is not the tablet", "add", kOtherTabletEvent, nullptr, {}, 0, 0, {}, nullptr},
    {"the port's interface itself is no event device", "add", kTabletPort, nullptr, {}, 0, 0, {}, nullptr},
    {"a device on another port of that controller does nothing", "add", kOtherHostPort, nullptr, {}, 0, 0, {},
     nullptr},
    {"every remove under the port is one notice", "remove", kTabletEvent, nullptr, {}, 0, 0, {kDisconnected},
     "disconnect TQA-1/TQA-2/TQB-2"},
    {"the interface's remove too", "remove", kTabletPort, nullptr, {}, 0, 0, {kDisconnected}, nullptr},
};

TEST_F(KelvaneTest, HotPlugEventsFollowTheStickTheGadgetsHostAndThePenTablet)
{
    installCameraJson();
    startPeers();
    ServiceProcess& hub = startHub();
    hideSplash(hub);
    ASSERT_EQ(blockWord(offsetof(stAllSettingValue_t, iSdMountState)), 1) << "the card was mounted at start";
    ASSERT_EQ(blockWord(offsetof(stAllSettingValue_t, iUsbModeState)), 0);
    sandbox.remove("/tmp/commands.log");

    // Every step ends with a marker event the hub logs, so that a step that must do nothing
    // is known to be handled too.
    size_t tabletSeen = 0;
    int markers = 0;
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.title);
        if (step.gadgetState != nullptr) {
            ASSERT_TRUE(sandbox.writeFile(kGadgetState, step.gadgetState));
        }
        const size_t commandsBefore = commandLog().size();
        const int logBefore = step.logLine != nullptr ? hub.countInLog(step.logLine) : 0;
        rtos->call({{"op", "uevent"}, {"action", step.action}, {"devpath", step.devpath}});
        const std::string marker = "/devices/virtual/misc/marker" + std::to_string(++markers);
        rtos->call({{"op", "uevent"}, {"action", "add"}, {"devpath", marker}});
        ASSERT_TRUE(hub.waitForLog("uevent add@" + marker)) << hub.log();
        if (step.logLine != nullptr) {
            EXPECT_EQ(hub.countInLog(step.logLine), logBefore + 1);
        }
        const auto commands = commandLog();
        EXPECT_EQ(std::vector<std::string>(commands.begin() + static_cast<long>(commandsBefore), commands.end()),
                  step.commands);
        EXPECT_EQ(blockWord(offsetof(stAllSettingValue_t, iUsbMountState)), step.usbMount);
        EXPECT_EQ(blockWord(offsetof(stAllSettingValue_t, iUsbCableState)), step.usbCable);
        // The notices reach the screen with the next polls.
        const size_t expected = tabletSeen + step.tablet.size();
        EXPECT_TRUE(waitUntil([&] { return peer("screen").textsWithId(13).size() >= expected; }, 3s));
        const auto tablet = peer("screen").textsWithId(13);
        EXPECT_EQ(std::vector<std::string>(tablet.begin() + static_cast<long>(std::min(tabletSeen, tablet.size())),
                                           tablet.end()),
                  step.tablet);
        tabletSeen = tablet.size();
    }
    // The remount is in the mount table with the safe options.
    EXPECT_NE(sandbox.readFile("/proc/mounts").find("/dev/sda1 /run/usb auto relatime,users,noexec,nosuid,nodev"),
              std::string::npos)
        << sandbox.readFile("/proc/mounts");

    // Without the gadget's state file the event is logged and its tablet check skipped.
    sandbox.remove(kGadgetState);
    rtos->call({{"op", "uevent"}, {"action", "remove"}, {"devpath", std::string(kTabletPort) + "/android_usb"}});
    ASSERT_TRUE(hub.waitForLog("not exist:/sys/devices/virtual/android_usb/android0/state")) << hub.log();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(peer("screen").textsWithId(13).size(), tabletSeen);
    EXPECT_TRUE(hub.child().running());
}

}  // namespace
