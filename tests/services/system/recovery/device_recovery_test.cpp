// The device finds itself again: the real hub and services, started late, killed, stopped and started
// again as the start-up scripts do, against the simulated RTOS, a pty serial line and the USB host.
#include "am_testkit.h"
#include "lanward_test_support.h"
#include "rtossim_testkit.h"
#include "uvchost_testkit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <linux/input.h>
#include <sys/stat.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::SerialLine;
using am::testkit::ServiceProcess;
using am::testkit::waitUntil;
using lanward_test::LanClient;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsbMemory =
    "/devices/platform/1b070000.usb/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda";

struct stPROGRAM_t {
    const char* name;
    const char* path;
    const char* beginLine;  // the first line of its service loop
};

// As scripts/device.sh lists them (the simulator and the USB host are the kit's own).
const stPROGRAM_t kPrograms[] = {
    {"noticeward", NOTICEWARD, "Event service begin"},
    {"feedward", FEEDWARD, "Event service begin"},
    {"portward", PORTWARD, "Serial service begin"},
    {"lanward", LANWARD, "Network service begin"},
    {"panelward", PANELWARD, "Screen service begin"},
    {"kelvane", KELVANE, nullptr},
};

const stPROGRAM_t& program(const std::string& name)
{
    for (const auto& p : kPrograms) {
        if (name == p.name) {
            return p;
        }
    }
    throw std::runtime_error("no program " + name);
}

// The program's path; AM_RECOVERY_PROGRAMS_BUILD names another build tree to take the programs
// from (the drain figures of an earlier build).
std::string programPath(const std::string& name)
{
    const std::string path = program(name).path;
    const char* other = std::getenv("AM_RECOVERY_PROGRAMS_BUILD");
    const char* own = std::getenv("AM_BUILD_DIR");
    if (other == nullptr || own == nullptr || path.rfind(own, 0) != 0) {
        return path;
    }
    return std::string(other) + path.substr(std::strlen(own));
}

class DeviceRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        umask(022);
        rtos = std::make_unique<am::testkit::RtosSim>();
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json",
                                      sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json")));
        ASSERT_TRUE(sandbox.writeFile("/dev/uinput", ""));
    }

    void TearDown() override
    {
        for (auto& entry : running) {
            if (entry.second->child().running()) {
                entry.second->child().signal(SIGCONT);
                entry.second->child().stop(SIGKILL);
            }
        }
    }

    // Starts one program in the sandbox, as the start-up scripts do; a program that ran before
    // keeps its log in `ended`.
    ServiceProcess& start(const std::string& name)
    {
        std::vector<std::pair<std::string, std::string>> env = {{"QT_QPA_PLATFORM", "offscreen"}};
        if (name == "panelward") {
            env.emplace_back("QT_QUICK_BACKEND", "software");
        }
        if (name == "portward") {
            // The pty pair ends with the process that held its service end (a device's UART
            // stays): each start gets a new pair.
            line.reset();
            line = std::make_unique<SerialLine>(sandbox);
            EXPECT_TRUE(line->ok()) << line->error();
        }
        if (name == "feedward" && !host) {
            host = std::make_unique<am::testkit::UvcHost>();
        }
        auto& slot = running[name];
        if (slot) {
            ended.push_back(std::move(slot));
        }
        slot = std::make_unique<ServiceProcess>(sandbox, programPath(name), name, env);
        EXPECT_TRUE(slot->start()) << slot->child().error();
        return *slot;
    }

    ServiceProcess& at(const std::string& name) { return *running.at(name); }

    // kill -9, then started again; the time of the new start.
    Clock::time_point killAndRestart(const std::string& name)
    {
        EXPECT_TRUE(at(name).child().stop(SIGKILL));
        const auto restarted = Clock::now();
        start(name);
        return restarted;
    }

    // The hub's start is done once the screen service has reported its start-up picture hidden.
    ::testing::AssertionResult hubReady(ServiceProcess& hub)
    {
        if (!hub.waitForLog("Init start UVC", 60s)) {
            return ::testing::AssertionFailure() << hub.log();
        }
        return ::testing::AssertionSuccess();
    }

    // A LAN status request answered from the block (a number, not "busy").
    static bool lanStatusServed()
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
    static std::string lanSet(const std::string& request, std::chrono::milliseconds timeout = 5s)
    {
        LanClient client(3);
        return client.ask(request, timeout).value_or("");
    }

    // A serial GET the service answers from the block.
    bool serialGetServed()
    {
        line->drain();
        if (!line->writeFrame("@MNG;RES")) {
            return false;
        }
        return line->readFrame(500ms).rfind("\x02@MNG;RES;", 0) == 0;
    }

    // A serial SET the hub answers.
    std::string serialSet(const std::string& payload, std::chrono::milliseconds timeout = 5s)
    {
        line->drain();
        EXPECT_TRUE(line->writeFrame(payload));
        return line->readFrame(timeout);
    }

    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    am::testkit::SandboxRoot sandbox;
    std::unique_ptr<am::testkit::RtosSim> rtos;
    std::unique_ptr<SerialLine> line;
    std::unique_ptr<am::testkit::UvcHost> host;
    std::map<std::string, std::unique_ptr<ServiceProcess>> running;
    std::vector<std::unique_ptr<ServiceProcess>> ended;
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
    ServiceProcess& hub = start("kelvane");
    ASSERT_TRUE(hub.waitForLog("Create thread of feedward")) << hub.log();
    std::this_thread::sleep_for(10s);
    start("lanward");
    ServiceProcess& portward = start("portward");
    EXPECT_TRUE(waitUntil(lanStatusServed)) << at("lanward").log();
    EXPECT_TRUE(waitUntil([&] { return line->openedBy(portward.child().pid()); })) << portward.log();
    EXPECT_TRUE(waitUntil([&] { return serialGetServed(); }, 5s)) << portward.log();
    const std::string log = hub.log();
    for (const char* endpoint : {"tcp://127.0.0.1:2005", "tcp://127.0.0.1:2002"}) {
        EXPECT_EQ(count(log, std::string("Service ") + endpoint + " is missing"), 1u) << log;
        EXPECT_EQ(count(log, std::string("Service ") + endpoint + " is back"), 1u) << log;
    }
}

// Each service killed and started again serves its clients within 2 s of its loop's start; the
// stream service opens its gadget for the USB host again.
TEST_F(DeviceRecovery, EachServiceKilledAndStartedAgainServesItsClientsAgain)
{
    start("feedward");
    start("portward");
    start("lanward");
    start("panelward");
    ServiceProcess& hub = start("kelvane");
    ASSERT_TRUE(hubReady(hub));
    ASSERT_TRUE(waitUntil(lanStatusServed));
    ASSERT_TRUE(waitUntil([&] { return serialGetServed(); }));
    ASSERT_TRUE(host->waitForGadget()) << at("feedward").log();

    killAndRestart("lanward");
    ASSERT_TRUE(at("lanward").waitForLog("Network service begin"));
    auto begun = Clock::now();
    EXPECT_TRUE(waitUntil(lanStatusServed, 2s)) << at("lanward").log();
    EXPECT_EQ(lanSet(R"({"freeze": "on"})"), R"({"freeze": {"status": "ok"}})");
    EXPECT_EQ(lanSet(R"({"freeze": "off"})"), R"({"freeze": {"status": "ok"}})");
    EXPECT_LT(seconds(Clock::now() - begun), 2.0 + 0.5) << "LAN status and set after the restart";

    killAndRestart("portward");
    ASSERT_TRUE(at("portward").waitForLog("Serial service begin"));
    begun = Clock::now();
    EXPECT_TRUE(waitUntil([&] { return serialGetServed(); }, 2s)) << at("portward").log();
    EXPECT_EQ(serialSet("@MNS;CTR;5"), SerialLine::frame("@MNS;CTR;OK"));

    killAndRestart("feedward");
    ASSERT_TRUE(at("feedward").waitForLog("Event service begin"));
    EXPECT_TRUE(at("feedward").waitForLog("ON_IPC_SYSTEM_UVC_OPEN", 2s)) << at("feedward").log();
    EXPECT_TRUE(host->waitForGadget()) << at("feedward").log();

    const std::string log = hub.log();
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
    start("feedward");
    start("lanward");
    ServiceProcess& panelward = start("panelward");
    ServiceProcess& first = start("kelvane");
    ASSERT_TRUE(hubReady(first));
    ASSERT_TRUE(waitUntil(lanStatusServed));

    // The freeze command the hub sends the RTOS for a LAN freeze set.
    const uint64_t since = rtos->logNext();
    ASSERT_EQ(lanSet(R"({"freeze": "on"})"), R"({"freeze": {"status": "ok"}})");
    const auto commands = rtos->log(since, 1);
    ASSERT_FALSE(commands.empty());
    const json freeze = commands.back();
    ASSERT_EQ(lanSet(R"({"freeze": "off"})"), R"({"freeze": {"status": "ok"}})");

    // The hub takes a LAN set and waits for the RTOS, a second set queued behind; then it is killed.
    rtos->addRule({{"main", freeze.value("main", 0u)}, {"sub", freeze.value("sub", 0u)}, {"action", "delay"},
                   {"delay_ms", 8000}});
    LanClient a(4);
    LanClient b(5);
    const uint64_t taken = rtos->logNext();
    ASSERT_TRUE(a.send(R"({"freeze": "on"})"));
    ASSERT_TRUE(waitUntil([&] { return !rtos->log(taken, 1).empty(); }, 5s)) << "the hub took the set";
    ASSERT_TRUE(b.send(R"({"freeze": "off"})"));
    std::this_thread::sleep_for(300ms);
    const auto killed = Clock::now();
    ASSERT_TRUE(first.child().stop(SIGKILL));
    rtos->clearRules();
    const auto failed = a.receive(5s);
    EXPECT_EQ(failed, R"({"freeze": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})");
    EXPECT_LT(seconds(Clock::now() - killed), 3.0) << "the failure at once, not after 30 s";

    const int splashReports = panelward.countInLog("\"splash\": 0");
    ServiceProcess& hub = start("kelvane");
    // The second set goes out to the new hub, which answers it (busy while it is starting).
    const auto next = b.receive(10s);
    ASSERT_TRUE(next);
    EXPECT_TRUE(json::parse(*next, nullptr, false).contains("freeze")) << *next;
    ASSERT_TRUE(hubReady(hub));
    EXPECT_GT(panelward.countInLog("\"splash\": 0"), splashReports) << panelward.log();
    EXPECT_EQ(lanSet(R"({"freeze": "off"})"), R"({"freeze": {"status": "ok"}})");

    // Keys in operation mode: F opens the main menu on the screen.
    const int menus = panelward.countInLog("ON_IPC_SYSTEM_SCREEN_REQ");
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(am::testkit::writeKeyRecord(KEY_F, 0));
    std::this_thread::sleep_for(60ms);
    ASSERT_TRUE(am::testkit::writeKeyRecord(KEY_F, 1));
    EXPECT_TRUE(waitUntil([&] { return panelward.countInLog("ON_IPC_SYSTEM_SCREEN_REQ") > menus; }, 5s))
        << hub.log();

    // A USB memory plugged in.
    rtos->call({{"op", "uevent"}, {"action", "add"}, {"devpath", kUsbMemory}});
    EXPECT_TRUE(hub.waitForLog("connect usbhost", 5s)) << hub.log();

    // The USB output: the gadget script ran again and the stream service was started again.
    EXPECT_TRUE(waitUntil([&] { return at("feedward").countInLog("ON_IPC_SYSTEM_UVC_OPEN") >= 2; }, 5s))
        << at("feedward").log();
}

// lanward stopped for 5 s while LAN sets arrive: every one is applied and answered once.
TEST_F(DeviceRecovery, AStalledLanwardLosesNoSet)
{
    start("lanward");
    ServiceProcess& hub = start("kelvane");
    ASSERT_TRUE(hub.waitForLog("Create thread of feedward")) << hub.log();
    ASSERT_TRUE(waitUntil(lanStatusServed));

    std::vector<std::unique_ptr<LanClient>> clients;
    const char* words[] = {"on", "off", "on", "off", "on", "off", "on"};
    ASSERT_TRUE(at("lanward").child().signal(SIGSTOP));
    for (size_t i = 0; i < sizeof(words) / sizeof(words[0]); ++i) {
        clients.push_back(std::make_unique<LanClient>(10 + static_cast<int>(i)));
        ASSERT_TRUE(clients.back()->send(std::string(R"({"freeze": ")") + words[i] + "\"}"));
        std::this_thread::sleep_for(700ms);
    }
    ASSERT_TRUE(at("lanward").child().signal(SIGCONT));
    for (size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(clients[i]->receive(10s), R"({"freeze": {"status": "ok"}})") << i << "\n" << at("lanward").log();
        EXPECT_FALSE(clients[i]->receive(200ms)) << "answered twice: " << i;
    }
    LanClient status(30);
    EXPECT_EQ(status.ask(R"({"freeze": "status"})"), R"({"freeze": 1})");
    EXPECT_EQ(count(hub.log(), "Dropped message"), 0u) << hub.log();
}

// noticeward stopped for 5 s while the RTOS reports the SD card going and coming: every report is
// applied once.
TEST_F(DeviceRecovery, AStalledNoticewardLosesNoEvent)
{
    start("noticeward");
    ServiceProcess& hub = start("kelvane");
    ASSERT_TRUE(hub.waitForLog("Create thread of feedward")) << hub.log();
    ASSERT_TRUE(at("noticeward").waitForLog("Event service begin"));
    std::this_thread::sleep_for(500ms);
    const int inserted = hub.countInLog("IPC_VALUE_INSERTED");
    const int removed = hub.countInLog("IPC_VALUE_REMOVED");

    ASSERT_TRUE(at("noticeward").child().signal(SIGSTOP));
    for (int i = 0; i < 8; ++i) {
        rtos->call({{"op", "event"}, {"cmd_set", 0x10100}, {"cmd", 0x200}, {"notify", {i % 2 == 0 ? 3 : 0, 0, 0, 0}},
                    {"version", 1}});
        std::this_thread::sleep_for(600ms);
    }
    ASSERT_TRUE(at("noticeward").child().signal(SIGCONT));
    EXPECT_TRUE(waitUntil([&] {
        return hub.countInLog("IPC_VALUE_INSERTED") >= inserted + 4 && hub.countInLog("IPC_VALUE_REMOVED") >= removed + 4;
    }, 10s)) << hub.log();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(hub.countInLog("IPC_VALUE_INSERTED"), inserted + 4);
    EXPECT_EQ(hub.countInLog("IPC_VALUE_REMOVED"), removed + 4);
    EXPECT_EQ(count(hub.log(), "Dropped message"), 0u) << hub.log();
}

// The drain of the link: how fast the hub takes a burst of records from one service, and a serial
// SET's round trip through portward and the hub. Printed for the record; bounded loosely.
TEST_F(DeviceRecovery, DrainFigures)
{
    start("noticeward");
    start("portward");
    ServiceProcess& hub = start("kelvane");
    ASSERT_TRUE(hub.waitForLog("Create thread of feedward")) << hub.log();
    ASSERT_TRUE(waitUntil([&] { return serialGetServed(); }));
    ASSERT_TRUE(at("noticeward").waitForLog("Event service begin"));
    std::this_thread::sleep_for(500ms);

    // 30 external-HDMI reports at once: noticeward queues 30 records for the hub.
    constexpr int kRecords = 30;
    const int before = hub.countInLog("HDMI detect Success");
    const auto sent = Clock::now();
    for (int i = 0; i < kRecords; ++i) {
        rtos->call({{"op", "event"}, {"cmd_set", 0xE0300}, {"cmd", 0x100}, {"notify", {0, 0, 0, 0}}, {"version", 1}});
    }
    ASSERT_TRUE(waitUntil([&] { return hub.countInLog("HDMI detect Success") >= before + kRecords; }, 30s, 2ms))
        << hub.log();
    const double recordsPerSecond = kRecords / seconds(Clock::now() - sent);

    // Serial SETs one after another: the median round trip.
    std::vector<double> trips;
    for (int i = 0; i < 9; ++i) {
        const auto asked = Clock::now();
        EXPECT_EQ(serialSet(i % 2 == 0 ? "@MNS;CTR;4" : "@MNS;CTR;5"),
                  SerialLine::frame(i % 2 == 0 ? "@MNS;CTR;OK" : "@MNS;CTR;OK"));
        trips.push_back(seconds(Clock::now() - asked) * 1000.0);
    }
    std::sort(trips.begin(), trips.end());
    std::printf("drain: %.1f records/s from one service, serial SET round trip %.0f ms (median of %zu)\n",
                recordsPerSecond, trips[trips.size() / 2], trips.size());
    RecordProperty("records_per_second", std::to_string(recordsPerSecond));
    RecordProperty("serial_set_ms", std::to_string(trips[trips.size() / 2]));
    EXPECT_GT(recordsPerSecond, 7.5);  // one record a poll tick: about 10; 5 while the loop slept
    EXPECT_LT(trips[trips.size() / 2], 300.0);  // about two ticks; four while the loop slept
}

}  // namespace
