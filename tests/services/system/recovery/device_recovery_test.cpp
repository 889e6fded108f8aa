// The device finds itself again: the real hub and services, started late, killed, stopped and started
// again as the start-up scripts do, against the simulated RTOS, a pty serial line and the USB host.
#include "device.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "stAllSettingValue.h"

#include <linux/input.h>

#include <cstddef>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::LanClient;
using am::testkit::SerialLine;
using am::testkit::waitUntil;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsbMemory =
    "/devices/platform/1b070000.usb/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda";

class DeviceRecovery : public am::testkit::DeviceTest {
protected:
    // The device with only these programs (rtossim always), those of `later` left for startProgram.
    ::testing::AssertionResult startWith(std::vector<std::string> only, std::vector<std::string> later = {},
                                         bool waitForLive = true)
    {
        am::testkit::Device::Options options;
        only.push_back("rtossim");
        options.only = only;
        options.later = later;
        options.waitForLive = waitForLive;
        return device.start(options);
    }

    // kill -9, the end seen, then started again.
    ::testing::AssertionResult killAndRestart(const std::string& name)
    {
        if (!device.kill(name) || !device.waitForExit(name)) {
            return ::testing::AssertionFailure() << name << " did not end on SIGKILL";
        }
        return device.startProgram(name);
    }

    // A LAN status request answered from the block (a number, not "busy").
    bool lanStatusServed()
    {
        LanClient client(2);
        const auto answer = client.ask(R"({"freeze": "status"})", 1s);
        if (!answer) {
            return false;
        }
        const json body = json::parse(*answer, nullptr, false);
        return body.is_object() && body.contains("freeze") && body["freeze"].is_number();
    }

    // A LAN set and its answer.
    std::string lanSet(const std::string& request, std::chrono::milliseconds timeout = 5s)
    {
        return device.lanText(request, timeout, 3).value_or("");
    }

    // A serial GET the service answers from the block.
    bool serialGetServed() { return device.serialAsk("@MNG;RES", 500ms).rfind("\x02@MNG;RES;", 0) == 0; }

    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    // An SD card notice queued by noticeward while the hub is held, then noticeward stopped for the
    // stall: when it goes on, the hub applies the notice once.
    void expectANoticeQueuedBeforeAStallAppliedOnce(std::chrono::seconds stall)
    {
        ASSERT_TRUE(startWith({"noticeward", "kelvane"}));
        // The hub's announcement has reached noticeward: the link is up.
        ASSERT_TRUE(waitUntil([&] { return device.countInLog("noticeward", "ON_IPC_SYSTEM_SHARED_MEMORY") > 0; }))
            << device.log("noticeward");
        const int removed = device.countInLog("kelvane", "IPC_VALUE_REMOVED");
        const int inserted = device.countInLog("kelvane", "IPC_VALUE_INSERTED");

        // The hub held, so noticeward keeps the notice until it has been stopped and goes on.
        const int decoded = device.countInLog("noticeward", "notify1: 00000003");
        ASSERT_TRUE(device.stallWithARecordQueued(
            "noticeward",
            [&] {
                device.rtos().call({{"op", "event"}, {"cmd_set", 0x10100}, {"cmd", 0x200}, {"notify", {3, 0, 0, 0}},
                                    {"version", 1}});
                return true;
            },
            [&] { return device.countInLog("noticeward", "notify1: 00000003") > decoded; }, stall));

        EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "IPC_VALUE_REMOVED") > removed; }, 40s))
            << "the notice was lost\n" << device.log("kelvane") << device.log("noticeward");
        // A later insertion notice comes through behind it: nothing of the stall is left to arrive.
        device.rtos().call({{"op", "event"}, {"cmd_set", 0x10100}, {"cmd", 0x200}, {"notify", {0, 0, 0, 0}},
                            {"version", 1}});
        EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "IPC_VALUE_INSERTED") > inserted; }, 10s))
            << device.log("kelvane");
        EXPECT_EQ(device.countInLog("kelvane", "IPC_VALUE_REMOVED"), removed + 1) << device.log("kelvane");
        EXPECT_EQ(device.countInLog("kelvane", "IPC_VALUE_INSERTED"), inserted + 1) << device.log("kelvane");
    }
};

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The hub first, lanward and portward 10 s later: the announcement waited for them (its own ctest
// entry, labelled slow).
TEST_F(DeviceRecovery, SlowServicesStartedTenSecondsAfterTheHubGetTheAnnouncement)
{
    const auto hubStarted = Clock::now();
    ASSERT_TRUE(startWith({"kelvane", "lanward", "portward"}, {"lanward", "portward"}));
    std::this_thread::sleep_until(hubStarted + 10s);
    ASSERT_TRUE(device.startProgram("lanward"));
    ASSERT_TRUE(device.startProgram("portward"));
    EXPECT_TRUE(waitUntil([&] { return lanStatusServed(); })) << device.log("lanward");
    EXPECT_TRUE(waitUntil([&] { return device.serial().openedBy(device.process("portward")->pid()); }))
        << device.log("portward");
    EXPECT_TRUE(waitUntil([&] { return serialGetServed(); }, 5s)) << device.log("portward");
    const std::string log = device.log("kelvane");
    for (const char* endpoint : {"tcp://127.0.0.1:2005", "tcp://127.0.0.1:2002"}) {
        EXPECT_EQ(count(log, std::string("Service ") + endpoint + " is missing"), 1u) << log;
        EXPECT_EQ(count(log, std::string("Service ") + endpoint + " is back"), 1u) << log;
    }
}

// Each service killed and started again serves its clients within 2 s of its loop's start; the
// stream service opens its gadget for the USB host again.
TEST_F(DeviceRecovery, EachServiceKilledAndStartedAgainServesItsClientsAgain)
{
    ASSERT_TRUE(startWith({"uvchost", "feedward", "portward", "lanward", "panelward", "kelvane"}));
    ASSERT_TRUE(waitUntil([&] { return lanStatusServed(); }));
    ASSERT_TRUE(waitUntil([&] { return serialGetServed(); }));
    ASSERT_TRUE(device.uvchost().waitForGadget()) << device.log("feedward");

    ASSERT_TRUE(killAndRestart("lanward"));
    ASSERT_TRUE(device.waitForLog("lanward", "Network service begin"));
    auto begun = Clock::now();
    EXPECT_TRUE(waitUntil([&] { return lanStatusServed(); }, 2s)) << device.log("lanward");
    EXPECT_EQ(lanSet(R"({"freeze": "on"})"), R"({"freeze": {"status": "ok"}})");
    EXPECT_EQ(lanSet(R"({"freeze": "off"})"), R"({"freeze": {"status": "ok"}})");
    EXPECT_LT(seconds(Clock::now() - begun), 2.5) << "LAN status and set after the restart";

    const int serialBegins = device.countInLog("portward", "Serial service begin");
    ASSERT_TRUE(killAndRestart("portward"));
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("portward", "Serial service begin") > serialBegins; }));
    begun = Clock::now();
    EXPECT_TRUE(waitUntil([&] { return serialGetServed(); }, 2s)) << device.log("portward");
    EXPECT_EQ(device.serialAsk("@MNS;CTR;5"), SerialLine::frame("@MNS;CTR;OK"));

    const int uvcOpens = device.countInLog("feedward", "ON_IPC_SYSTEM_UVC_OPEN");
    ASSERT_TRUE(killAndRestart("feedward"));
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("feedward", "ON_IPC_SYSTEM_UVC_OPEN") > uvcOpens; }, 5s))
        << device.log("feedward");
    EXPECT_TRUE(device.uvchost().waitForGadget()) << device.log("feedward");

    const std::string log = device.log("kelvane");
    for (const char* endpoint : {"tcp://127.0.0.1:2005", "tcp://127.0.0.1:2002", "tcp://127.0.0.1:2006"}) {
        EXPECT_EQ(count(log, std::string("Service ") + endpoint + " is back:"), 1u) << endpoint << "\n" << log;
    }
    EXPECT_EQ(count(log, "Service tcp://127.0.0.1:2006 is back: 2 start messages sent again"), 1u) << log;
}

// The hub killed and started again: the screen reports its picture hidden to the new hub, which
// then takes keys in operation mode, a USB memory plugged in and starts the USB output; lanward
// fails the command the old hub took at once and sends the next to the new one.
TEST_F(DeviceRecovery, AHubKilledAndStartedAgainFinishesItsStartAndLanwardMovesOn)
{
    ASSERT_TRUE(startWith({"uvchost", "feedward", "lanward", "panelward", "kelvane"}));
    ASSERT_TRUE(waitUntil([&] { return lanStatusServed(); }));

    // The freeze command the hub sends the RTOS for a LAN freeze set.
    const uint64_t since = device.rtos().logNext();
    ASSERT_EQ(lanSet(R"({"freeze": "on"})"), R"({"freeze": {"status": "ok"}})");
    const auto commands = device.rtos().log(since, 1);
    ASSERT_FALSE(commands.empty());
    const json freeze = commands.back();
    ASSERT_EQ(lanSet(R"({"freeze": "off"})"), R"({"freeze": {"status": "ok"}})");

    // The hub takes a LAN set and waits for the RTOS, a second set queued behind; then it is killed.
    device.rtos().addRule({{"main", freeze.value("main", 0u)}, {"sub", freeze.value("sub", 0u)}, {"action", "delay"},
                           {"delay_ms", 8000}});
    LanClient a(4);
    LanClient b(5);
    const uint64_t taken = device.rtos().logNext();
    ASSERT_TRUE(a.send(R"({"freeze": "on"})"));
    ASSERT_TRUE(waitUntil([&] { return !device.rtos().log(taken, 1).empty(); }, 5s)) << "the hub took the set";
    ASSERT_TRUE(b.send(R"({"freeze": "off"})"));
    std::this_thread::sleep_for(300ms);
    const auto killed = Clock::now();
    ASSERT_TRUE(device.kill("kelvane"));
    ASSERT_TRUE(device.waitForExit("kelvane"));
    device.rtos().clearRules();
    EXPECT_EQ(a.receive(5s), R"({"freeze": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})");
    EXPECT_LT(seconds(Clock::now() - killed), 3.0) << "the failure at once, not after 30 s";

    const int splashReports = device.countInLog("panelward", "\"splash\": 0");
    const int lives = device.countInLog("kelvane", "]: ClStateCamera\n");
    ASSERT_TRUE(device.startProgram("kelvane"));
    // The second set goes out to the new hub, which answers it (busy while it is starting).
    const auto next = b.receive(10s);
    ASSERT_TRUE(next);
    EXPECT_TRUE(json::parse(*next, nullptr, false).contains("freeze")) << *next;
    ASSERT_TRUE(device.waitForLiveCamera(lives + 1));
    ASSERT_TRUE(waitUntil([&] { return count(device.log("kelvane"), "]: Init start UVC") >= 2; }))
        << device.log("kelvane");
    EXPECT_GT(device.countInLog("panelward", "\"splash\": 0"), splashReports) << device.log("panelward");
    EXPECT_EQ(lanSet(R"({"freeze": "off"})"), R"({"freeze": {"status": "ok"}})");

    // Keys in operation mode: F opens the main menu on the screen.
    const int menus = device.countInLog("panelward", "ON_IPC_SYSTEM_SCREEN_REQ");
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(device.key(KEY_F, 60ms));
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("panelward", "ON_IPC_SYSTEM_SCREEN_REQ") > menus; }, 5s))
        << device.log("kelvane");

    // A USB memory plugged in.
    const int usbHosts = device.countInLog("kelvane", "connect usbhost");
    device.uevent({{"action", "add"}, {"devpath", kUsbMemory}});
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "connect usbhost") > usbHosts; }, 5s))
        << device.log("kelvane");

    // The USB output: the stream service was started again.
    EXPECT_TRUE(waitUntil([&] { return device.countInLog("feedward", "ON_IPC_SYSTEM_UVC_OPEN") >= 2; }, 5s))
        << device.log("feedward");
}

// lanward stopped for 5 s while LAN sets arrive: every one is applied and answered once.
TEST_F(DeviceRecovery, AStalledLanwardLosesNoSet)
{
    ASSERT_TRUE(startWith({"lanward", "kelvane"}));
    ASSERT_TRUE(waitUntil([&] { return lanStatusServed(); }));

    std::vector<std::unique_ptr<LanClient>> clients;
    const char* words[] = {"on", "off", "on", "off", "on", "off", "on"};
    ASSERT_TRUE(device.pause("lanward"));
    for (size_t i = 0; i < sizeof(words) / sizeof(words[0]); ++i) {
        clients.push_back(std::make_unique<LanClient>(10 + static_cast<int>(i)));
        ASSERT_TRUE(clients.back()->send(std::string(R"({"freeze": ")") + words[i] + "\"}"));
        std::this_thread::sleep_for(700ms);
    }
    ASSERT_TRUE(device.resume("lanward"));
    for (size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(clients[i]->receive(10s), R"({"freeze": {"status": "ok"}})") << i << "\n" << device.log("lanward");
        EXPECT_FALSE(clients[i]->receive(200ms)) << "answered twice: " << i;
    }
    EXPECT_EQ(device.lanText(R"({"freeze": "status"})"), R"({"freeze": 1})");
    EXPECT_EQ(device.block(offsetof(stAllSettingValue_t, iFreezeState)), 1);
    EXPECT_EQ(count(device.log("kelvane"), "Dropped message"), 0u) << device.log("kelvane");
}

// noticeward stopped for 5 s while the RTOS reports the SD card going and coming: every report is
// applied once.
TEST_F(DeviceRecovery, AStalledNoticewardLosesNoEvent)
{
    ASSERT_TRUE(startWith({"noticeward", "kelvane"}));
    std::this_thread::sleep_for(500ms);
    const int inserted = device.countInLog("kelvane", "IPC_VALUE_INSERTED");
    const int removed = device.countInLog("kelvane", "IPC_VALUE_REMOVED");

    ASSERT_TRUE(device.pause("noticeward"));
    for (int i = 0; i < 8; ++i) {
        device.rtos().call({{"op", "event"}, {"cmd_set", 0x10100}, {"cmd", 0x200},
                            {"notify", {i % 2 == 0 ? 3 : 0, 0, 0, 0}}, {"version", 1}});
        std::this_thread::sleep_for(600ms);
    }
    ASSERT_TRUE(device.resume("noticeward"));
    EXPECT_TRUE(waitUntil([&] {
        return device.countInLog("kelvane", "IPC_VALUE_INSERTED") >= inserted + 4 &&
               device.countInLog("kelvane", "IPC_VALUE_REMOVED") >= removed + 4;
    }, 10s)) << device.log("kelvane");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(device.countInLog("kelvane", "IPC_VALUE_INSERTED"), inserted + 4);
    EXPECT_EQ(device.countInLog("kelvane", "IPC_VALUE_REMOVED"), removed + 4);
    EXPECT_EQ(count(device.log("kelvane"), "Dropped message"), 0u) << device.log("kelvane");
}

// A notice queued just before noticeward is stopped for 6 s, past the hub's heartbeat shortened to
// 2 s: the hub renews its socket meanwhile, and still applies the notice once.
TEST_F(DeviceRecovery, ANoticeQueuedBeforeAStallOfNoticewardPastTheHeartbeatIsAppliedOnce)
{
    setenv("AM_LINK_HEARTBEAT_MS", "2000", 1);
    expectANoticeQueuedBeforeAStallAppliedOnce(6s);
    unsetenv("AM_LINK_HEARTBEAT_MS");
}

// The same across a 60 s stall with the real 30 s heartbeat (waited out once: labelled slow).
TEST_F(DeviceRecovery, ANoticeQueuedBeforeAMinuteLongStallOfNoticewardIsAppliedOnce)
{
    expectANoticeQueuedBeforeAStallAppliedOnce(60s);
}

// The drain of the link: how fast the hub takes a burst of records from one service, and a serial
// SET's round trip through portward and the hub. Printed for the record; bounded loosely.
TEST_F(DeviceRecovery, DrainFigures)
{
    ASSERT_TRUE(startWith({"noticeward", "portward", "kelvane"}));
    ASSERT_TRUE(waitUntil([&] { return serialGetServed(); }));
    std::this_thread::sleep_for(500ms);

    // 30 external-HDMI reports at once: noticeward queues 30 records for the hub.
    constexpr int kRecords = 30;
    const int before = device.countInLog("kelvane", "HDMI detect Success");
    const auto sent = Clock::now();
    for (int i = 0; i < kRecords; ++i) {
        device.rtos().call({{"op", "event"}, {"cmd_set", 0xE0300}, {"cmd", 0x100}, {"notify", {0, 0, 0, 0}},
                            {"version", 1}});
    }
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("kelvane", "HDMI detect Success") >= before + kRecords; },
                          30s, 2ms))
        << device.log("kelvane");
    const double recordsPerSecond = kRecords / seconds(Clock::now() - sent);

    // Serial SETs one after another: the median round trip.
    std::vector<double> trips;
    for (int i = 0; i < 9; ++i) {
        const auto asked = Clock::now();
        EXPECT_EQ(device.serialAsk(i % 2 == 0 ? "@MNS;CTR;4" : "@MNS;CTR;5"), SerialLine::frame("@MNS;CTR;OK"));
        trips.push_back(seconds(Clock::now() - asked) * 1000.0);
    }
    std::sort(trips.begin(), trips.end());
    std::printf("drain: %.1f records/s from one service, serial SET round trip %.0f ms (median of %zu)\n",
                recordsPerSecond, trips[trips.size() / 2], trips.size());
    RecordProperty("records_per_second", std::to_string(recordsPerSecond));
    RecordProperty("serial_set_ms", std::to_string(trips[trips.size() / 2]));
    EXPECT_GT(recordsPerSecond, 7.5);           // one record a poll tick: about 10; 5 while the loop slept
    EXPECT_LT(trips[trips.size() / 2], 300.0);  // about two ticks; four while the loop slept
}

}  // namespace
