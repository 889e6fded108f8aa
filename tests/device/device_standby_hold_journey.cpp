// Journey 14, standby held where the hub's gate cannot see: a tablet plugged in before the power-off and
// used in standby leaves the closing scene and the overlay as they are, and lanward or feedward started
// again alone in standby keep 5136 closed and the USB output unopened; each against the same awake.
#include "usb_journey.h"

#include "picture_compare.h"

#include <QImage>

#include <linux/input-event-codes.h>

#include <functional>
#include <string>
#include <thread>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::LanClient;
using am::testkit::UdpPeer;
using am::testkit::waitUntil;

constexpr const char* kKeptOff = "in standby: the tablet's input is kept off the closing scene";
constexpr const char* kTabletEnable = "tablet enable\n";
constexpr const char* kMac = "0A1B2C3D4E5F";
// The hub's line when a service's new instance has its start messages.
std::string startMessagesSent(const char* endpoint, int count)
{
    return std::string("Service ") + endpoint + " is back: " + std::to_string(count) + " start messages sent again";
}

class StandbyHoldJourney : public DeviceTest {
protected:
    std::string frame() { return overlayFrame(device); }
    // The pen cursor above the pen at (100, 100), the icon menu at the right edge.
    bool cursorShown() { return anyFramePixel(frame(), 100, 40, 140, 100); }
    bool menuShown() { return tabletMenuShown(device); }

    // The pen hovering near (100, 100) for count rounds of 50 ms, or until settled() holds.
    ::testing::AssertionResult hover(int rounds, const std::function<bool()>& settled = [] { return false; })
    {
        for (int round = 0; round < rounds && !settled(); ++round) {
            for (const int x : {2020, 2000}) {
                if (!pen(false, x, 2084)) {
                    return ::testing::AssertionFailure() << "no tablet input";
                }
                std::this_thread::sleep_for(25ms);
            }
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult powerOff() { return powerHeldIntoStandby(device); }

    // The device stopped and started again with camera.json as the hub left it: the next start.
    ::testing::AssertionResult nextStart(const am::testkit::Device::Options& base = {})
    {
        device.stop();
        am::testkit::Device::Options again = base;
        again.region = "";
        return device.start(again);
    }

    // The host connects, commits and starts a stream: the hub streams, a frame of the camera reaches the
    // host; stream off and disconnect lead back to the live camera.
    void streams()
    {
        auto& host = device.uvchost();
        ASSERT_TRUE(streamTheCamera(device));
        ASSERT_TRUE(waitUntil([&] { return device.block(offsetof(stAllSettingValue_t, iUvcModeState)) == 1; }, 20s))
            << device.log("kelvane");
        ASSERT_TRUE(frameReachesTheHost(device, '\x5a'));
        const int entries = device.countInLog("kelvane", "]: ClStateCamera\n");
        host.event("streamoff");
        host.event("disconnect");
        ASSERT_TRUE(device.waitForLiveCamera(entries + 1)) << device.log("kelvane");
    }
};

// The tablet used awake enables its icon menu and draws; plugged in before the power-off and used in
// standby, its reports, its activation and its idle change nothing: the closing scene pixel-equal, the
// framebuffer byte-equal, no scene and no tablet enable, and Power finds the power-off done.
TEST_F(StandbyHoldJourney, ATabletUsedInStandbyLeavesTheClosingSceneAndTheOverlayAsTheyAre)
{
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(plugTablet(device));

    // Awake: the first report enables the tablet and its icon menu; once settled the pen cursor shows
    // and the pen draws; at the idle the menu is erased.
    const int enables = device.countInLog("panelward", kTabletEnable);
    ASSERT_TRUE(hover(400, [&] { return cursorShown(); }));
    EXPECT_GT(device.countInLog("panelward", kTabletEnable), enables) << device.log("panelward");
    EXPECT_TRUE(menuShown()) << "no icon menu";
    ASSERT_TRUE(cursorShown()) << "no pen cursor";
    ASSERT_TRUE(penStroke());
    EXPECT_TRUE(waitUntil([&] { return framePixel(frame(), 150, 100) == kFrameRed; }, 10s)) << "no red line";
    ASSERT_TRUE(waitUntil([&] { return !menuShown(); }, 15s)) << "the menu stays after the idle";

    ASSERT_TRUE(powerOff());
    const QImage closing = am::testkit::settledScreenshot(device.display());
    const std::string overlay = frame();
    const int scenes = device.countInLog("panelward", "screen name :");
    const int enablesAwake = device.countInLog("panelward", kTabletEnable);

    // The same in standby: the first report's activation, the settling, the stroke and, 2 s after the
    // last report, the idle: each dropped (the run's first line, its summary and the idle's line).
    const int kept = device.countInLog("panelward", kKeptOff);
    ASSERT_TRUE(hover(80));
    ASSERT_TRUE(penStroke());
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("panelward", kKeptOff) >= kept + 3; }, 30s))
        << device.log("panelward");
    EXPECT_EQ(frame(), overlay) << "drawn into the framebuffer in standby";
    EXPECT_EQ(device.countInLog("panelward", "screen name :"), scenes) << device.log("panelward");
    EXPECT_EQ(device.countInLog("panelward", kTabletEnable), enablesAwake) << device.log("panelward");
    EXPECT_TRUE(am::testkit::picturesAlike(am::testkit::settledScreenshot(device.display()), closing, {0, 0.0}));
    ASSERT_TRUE(keysHandledInStandby(device));
    EXPECT_EQ(frame(), overlay);
}

// lanward started again alone awake is served as before; started again alone in standby it has the
// power-off's stop with its start messages: 5136 stays closed, Wake-on-LAN reaches the hub (the
// closing screen again, the power-off found done), and the next start of the device opens 5136.
TEST_F(StandbyHoldJourney, LanwardStartedAgainAloneInStandbyKeeps5136ClosedAndHearsWakeOnLan)
{
    ASSERT_TRUE(device.sandbox().writeFile("/usr/share/setting/profile.json",
                                           R"({"create day": "20240131", "destination": "JP", "mac address": ")" +
                                               std::string(kMac) +
                                               R"(", "massstorage": "", "pid": "0104", "serial number": "SN 0001", "vid": "1d6b"})"));
    am::testkit::Device::Options options;
    options.lanLink = true;
    ASSERT_TRUE(device.start(options));
    const char* endpoint = "tcp://127.0.0.1:2005";

    // Awake: the announcement alone, then gets and sets served.
    ASSERT_TRUE(device.restart("lanward"));
    ASSERT_TRUE(device.waitForLog("kelvane", startMessagesSent(endpoint, 1), 30s)) << device.log("kelvane");
    EXPECT_TRUE(waitUntil([&] { return device.lanText(R"({"contrast": 2})", 2s) == lanOk("contrast"); }, 30s))
        << device.log("lanward");
    EXPECT_TRUE(device.lan(R"({"contrast": "get"})")) << device.log("lanward");

    ASSERT_TRUE(powerOff());
    ASSERT_FALSE(LanClient(3).connected()) << "5136 open in standby";

    // In standby: the announcement and the TCP server's stop; the new lanward listens for Wake-on-LAN.
    const int binds = device.countInLog("lanward", "slotBindWol");
    ASSERT_TRUE(device.restart("lanward"));
    ASSERT_TRUE(device.waitForLog("kelvane", startMessagesSent(endpoint, 2), 30s)) << device.log("kelvane");
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("lanward", "slotBindWol") > binds; }, 10s)) << device.log("lanward");
    EXPECT_FALSE(LanClient(3).connected()) << "5136 open in standby\n" << device.log("lanward");
    EXPECT_FALSE(device.lanText(R"({"contrast": "get"})", 2s));
    // Discovery stays.
    UdpPeer computer(am::testkit::kDeviceLanAddress);
    EXPECT_EQ(discoveryAnswer(computer), std::string(R"({"search": ")") + kMac + R"("})") << device.log("lanward");

    const int wakes = device.countInLog("kelvane", "Called ON_IPC_NETWORK_WOL_NOTIFY");
    const int found = device.countInLog("kelvane", "already waiting power off");
    const int closings = device.countInLog("panelward", "ON_IPC_SYSTEM_SCREEN_REQ");
    ASSERT_TRUE(computer.sendTo("255.255.255.255", 9, am::testkit::magicPacket(kMac)));
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "Called ON_IPC_NETWORK_WOL_NOTIFY") > wakes; }, 10s))
        << device.log("lanward");
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "already waiting power off") > found; }, 10s))
        << device.log("kelvane");
    // The closing screen asked for again.
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("panelward", "ON_IPC_SYSTEM_SCREEN_REQ") > closings; }, 10s))
        << device.log("panelward");
    EXPECT_FALSE(LanClient(3).connected()) << "5136 open in standby";

    // The next start: 5136 served again.
    ASSERT_TRUE(nextStart(options));
    EXPECT_EQ(device.lanText(R"({"contrast": 3})"), lanOk("contrast")) << device.log("lanward");
}

// feedward started again alone awake opens its USB output again and streams; started again alone in
// standby it gets the announcement alone: no gadget opened, no stream; the next start streams.
TEST_F(StandbyHoldJourney, FeedwardStartedAgainAloneInStandbyLeavesTheUsbOutputUnopened)
{
    ASSERT_TRUE(device.start());
    auto& host = device.uvchost();
    ASSERT_TRUE(host.waitForGadget()) << device.log("feedward");
    const char* endpoint = "tcp://127.0.0.1:2006";

    // Awake: the announcement and the UVC start; the gadget opens again and the host streams.
    size_t records = host.recordNext();
    ASSERT_TRUE(device.restart("feedward"));
    ASSERT_TRUE(device.waitForLog("kelvane", startMessagesSent(endpoint, 2), 30s)) << device.log("kelvane");
    EXPECT_EQ(host.waitForRecords("open", 1, records).size(), 1u) << device.log("feedward");
    streams();

    ASSERT_TRUE(powerOff());
    const QImage closing = am::testkit::settledScreenshot(device.display());

    // In standby: the announcement alone; the new feedward opens nothing.
    const int opens = device.countInLog("feedward", "ON_IPC_SYSTEM_UVC_OPEN");
    const int announced = device.countInLog("feedward", "ON_IPC_SYSTEM_SHARED_MEMORY");
    records = host.recordNext();
    const uint64_t since = device.rtos().logNext();
    ASSERT_TRUE(device.restart("feedward"));
    ASSERT_TRUE(device.waitForLog("kelvane", startMessagesSent(endpoint, 1), 30s)) << device.log("kelvane");
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("feedward", "ON_IPC_SYSTEM_SHARED_MEMORY") > announced; }, 10s))
        << device.log("feedward");
    // Power held again: the hub finds the power-off done, well past the new feedward's start.
    ASSERT_TRUE(keysHandledInStandby(device));
    EXPECT_EQ(device.countInLog("feedward", "ON_IPC_SYSTEM_UVC_OPEN"), opens) << device.log("feedward");
    EXPECT_TRUE(host.records("open", records).empty()) << device.log("feedward");
    EXPECT_TRUE(camlinkFrames(device.rtos(), since, kChangeMode, 0x100).empty()) << device.log("kelvane");
    EXPECT_TRUE(am::testkit::picturesAlike(am::testkit::settledScreenshot(device.display()), closing));

    // The next start: the USB output set up and streaming.
    ASSERT_TRUE(nextStart());
    streams();
}

}  // namespace
