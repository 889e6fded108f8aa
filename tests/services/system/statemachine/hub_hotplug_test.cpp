// The hot-plug callback of the live hub, called as the listener calls it: a table of uevent texts with
// the block words and request bits they leave, the stand-ins they run and the failures they log; the
// pen tablet's USB id setting.
#include "hub_live_fixture.h"

#include "requestWords.h"

#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

using namespace hubtest;
using namespace request_words;

// Feeds uevent texts to the hub's hot-plug callback by direct call and checks what each one leaves
// behind: the USB words of the setting block, the two request words, the command log and the
// captured log. The environment registered here starts one hub for all the tests, and googletest
// owns it and sets it up before the first one runs. Because hub, root directory and files outlive
// a test, every table row first resets them, then arranges its own words and files, and only then
// calls the callback. Messages to the screen are collected after the table's last row.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HubLiveEnvironment);

// Holds no action: a row puts "add", "remove" or "change" in front, giving for instance
// "add@/devices/platform/...". kGadget below already carries its "change".
constexpr const char* kStick = "@/devices/platform/1b070000.usb/usb1/1-1/1-1:1.0/host0";
constexpr const char* kGadget = "change@/devices/virtual/android_usb/android0";
constexpr const char* kGadgetState = "/sys/devices/virtual/android_usb/android0/state";

struct stHOTPLUG_CASE_t {
    const char* title;
    std::function<void(stAllSettingValue_t&)> before;
    const char* gadgetState;  // the state file's text; null: no file
    const char* failing;      // a stand-in that fails; null: none
    std::string text;
    int32_t usbMount;
    int32_t usbCable;
    uint32_t requests;  // of word 0
    std::vector<std::string> commands;
    const char* logLine;  // null: nothing logged of the handling
};

void none(stAllSettingValue_t&) {}
// The line end belongs to the text the hub compares: the row that writes "CONFIGURED" without it
// leaves the cable word at 0.
const char* const kConfigured = "CONFIGURED\n";
const char* const kDisconnected = "DISCONNECTED\n";

// Read a row as start, event, result. In the failed mount, iUsbMountState starts at 1 and
// /tmp/fail/mount exists; the change event runs umount, then mount, so both commands are expected
// while the word stays 1. With umount failing instead, the list ends after its first entry.
const stHOTPLUG_CASE_t kCases[] = {
    {"a stick comes", none, nullptr, nullptr, std::string("add") + kStick, 1, 0, 0, {}, "connect usbhost"},
    {"a known stick's add changes nothing", [](auto& s) { s.iUsbMountState = 1; }, nullptr, nullptr,
     std::string("add") + kStick, 1, 0, 0, {}, nullptr},
    {"the stick goes", [](auto& s) { s.iUsbMountState = 1; }, nullptr, nullptr, std::string("remove") + kStick, 0, 0,
     REQ_USB_MEMORY_REMOVED, {}, "disconnect usbhost"},
    {"a remove of an unknown stick does nothing", none, nullptr, nullptr, std::string("remove") + kStick, 0, 0, 0, {},
     nullptr},
    {"a change of an unknown stick does nothing", none, nullptr, nullptr, std::string("change") + kStick, 0, 0, 0, {},
     nullptr},
    {"a failed unmount ends the remount", [](auto& s) { s.iUsbMountState = 1; }, nullptr, "umount",
     std::string("change") + kStick, 1, 0, 0, {"umount /run/usb"}, "Faild Umount Usb"},
    {"a failed mount is logged and the stick stays known", [](auto& s) { s.iUsbMountState = 1; }, nullptr, "mount",
     std::string("change") + kStick, 1, 0, 0,
     {"umount /run/usb", "mount -o relatime,users,noexec,nosuid,nodev /dev/sda1 /run/usb"}, "Faild Mount Usb"},
    {"configured in mass-storage mode with the card mounted asks for mass storage",
     [](auto& s) {
         // These two words decide the outcome together: card 1 and mode 1 run the script and raise
         // REQ_MASS_STORAGE, card 1 and mode 0 run the script alone, and card 0 with mode 1 does
         // neither. The cable word becomes 1 in all three.
         s.iSdMountState = 1;
         s.iUsbModeState = 1;
     },
     kConfigured, nullptr, kGadget, 0, 1, REQ_MASS_STORAGE, {"insert_mtp.sh"}, "run mass"},
    {"configured in video class mode runs the script and asks nothing", [](auto& s) { s.iSdMountState = 1; },
     kConfigured, nullptr, kGadget, 0, 1, 0, {"insert_mtp.sh"}, "connect uvc"},
    {"configured without the card runs nothing, even in mass-storage mode", [](auto& s) { s.iUsbModeState = 1; },
     kConfigured, nullptr, kGadget, 0, 1, 0, {}, "connect uvc"},
    {"a failing script changes nothing of the hub's state", [](auto& s) { s.iSdMountState = 1; }, kConfigured,
     "insert_mtp.sh", kGadget, 0, 1, 0, {"insert_mtp.sh"}, "connect uvc"},
    {"disconnected in mass-storage mode", [](auto& s) {
         s.iUsbCableState = 1;
         s.iUsbModeState = 1;
     },
     kDisconnected, nullptr, kGadget, 0, 0, REQ_USB_DISCONNECTED, {"eject_usb.sh"}, "stop mass"},
    {"disconnected while not configured does nothing", none, kDisconnected, nullptr, kGadget, 0, 0, 0, {}, nullptr},
    {"configured while configured does nothing", [](auto& s) { s.iUsbCableState = 1; }, kConfigured, nullptr, kGadget,
     0, 1, 0, {}, nullptr},
    {"a state without its line end is no state", [](auto& s) { s.iSdMountState = 1; }, "CONFIGURED", nullptr, kGadget,
     0, 0, 0, {}, nullptr},
    {"another state does nothing", none, "SUSPENDED\n", nullptr, kGadget, 0, 0, 0, {}, nullptr},
    {"without the gadget's state file the event is logged", none, nullptr, nullptr, kGadget, 0, 0, 0, {},
     "not exist:/sys/devices/virtual/android_usb/android0/state"},
};

class HubHotplugTest : public HubLiveTest {
protected:
    void TearDown() override
    {
        // The root directory lives as long as the program and startCase() doesn't touch these
        // files, so a state or failure marker left here would reach the next test.
        root().remove(kGadgetState);
        for (const char* tool : {"umount", "mount", "insert_mtp.sh"}) {
            root().remove(std::string("/tmp/fail/") + tool);
        }
        HubLiveTest::TearDown();
    }
    std::vector<std::string> commandLog()
    {
        std::vector<std::string> lines;
        std::istringstream in(root().readFile("/tmp/commands.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(HubHotplugTest, AnEventLeavesTheBlockRequestsAndCommandsAsTheTableSays)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        // Must come before the row's own setup, since it zeroes the words that c.before sets. It
        // also deletes the command log, so commandLog() returns this row's commands alone.
        startCase();
        root().remove(kGadgetState);
        for (const char* tool : {"umount", "mount", "insert_mtp.sh"}) {
            root().remove(std::string("/tmp/fail/") + tool);
        }
        LogCapture::instance().mark();
        c.before(s());
        if (c.gadgetState != nullptr) {
            ASSERT_TRUE(root().writeFile(kGadgetState, c.gadgetState));
        }
        if (c.failing != nullptr) {
            ASSERT_TRUE(root().writeFile(std::string("/tmp/fail/") + c.failing, "1"));
        }
        ClStateMachine::getMessage_cb(c.text.c_str());
        EXPECT_EQ(s().iUsbMountState, c.usbMount);
        EXPECT_EQ(s().iUsbCableState, c.usbCable);
        // The whole word is compared, so an extra request bit fails the row as much as a missing
        // one.
        EXPECT_EQ(machine().m_uiRequest[0].load(), c.requests);
        EXPECT_EQ(machine().m_uiRequest[1].load(), 0u);
        EXPECT_EQ(commandLog(), c.commands);
        if (c.logLine != nullptr) {
            EXPECT_TRUE(logged(c.logLine)) << LogCapture::instance().text();
        }
    }
    EXPECT_EQ(screenMessages(), Messages{});
}

TEST_F(HubHotplugTest, ARepeatedUnplugClearsTheStickOnceAndRequestsOnce)
{
    s().iUsbMountState = 1;
    for (int i = 0; i < 3; ++i) {
        // The first remove finds the word at 1 and clears it; the next two find 0. Raising the
        // same bit again would not change the request word, so the count of log lines is what
        // proves that the event was handled once.
        ClStateMachine::getMessage_cb((std::string("remove") + kStick + "/target0:0:0").c_str());
    }
    EXPECT_EQ(s().iUsbMountState, 0);
    EXPECT_EQ(machine().m_uiRequest[0].load(), REQ_USB_MEMORY_REMOVED);
    EXPECT_EQ(countLogged("disconnect usbhost"), 1u);
}

TEST_F(HubHotplugTest, WithoutTheBlockEventsAreIgnored)
{
    stAllSettingValue_t* block = machine().m_pSettingBlock;
    machine().m_pSettingBlock = nullptr;
    ClStateMachine::getMessage_cb((std::string("add") + kStick).c_str());
    ClStateMachine::getMessage_cb(nullptr);
    // Has to be restored before the checks, because s() dereferences this pointer, as does the
    // clean-up after the test.
    machine().m_pSettingBlock = block;
    EXPECT_EQ(s().iUsbMountState, 0);
    EXPECT_FALSE(logged("connect usbhost"));
}

TEST_F(HubHotplugTest, TheTabletsUsbIdIsASettingOfItsForm)
{
    const std::string port = "/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:";
    EXPECT_EQ(ClStateMachine::tabletUsbId(), ClStateMachine::kTabletUsbIdDefault);
    setenv("AM_TABLET_USB_ID", "ABCD:12EF", 1);
    EXPECT_EQ(ClStateMachine::tabletUsbId(), "ABCD:12EF");
    // The id sits in the path as "0003:ABCD:12EF.0003". It equals the setting, so this event gives
    // the one screen message expected at the end; the next event carries 1D6B:0F01 and adds none.
    ClStateMachine::getMessage_cb(("add@" + port + "ABCD:12EF.0003/input/input7/event7").c_str());
    ClStateMachine::getMessage_cb(("add@" + port + "1D6B:0F01.0004/input/input8/event8").c_str());
    // Lower case, a missing colon, a ninth digit and the non-hex G each break the accepted form of
    // ABCD:12EF, and the default is used instead.
    for (const char* refused : {"abcd:12ef", "ABCD12EF", "ABCD:12EF0", "ABCD:12EG", ""}) {
        setenv("AM_TABLET_USB_ID", refused, 1);
        EXPECT_EQ(ClStateMachine::tabletUsbId(), ClStateMachine::kTabletUsbIdDefault) << refused;
    }
    unsetenv("AM_TABLET_USB_ID");
    EXPECT_EQ(screenMessages(), (std::vector<std::pair<int, std::string>>{
                                    {IPC_SYSTEM_SCREEN_TABLET_NOTIFY, screenText("tablet", "connected")}}));
}

}  // namespace
