// The hub end to end: kelvane announces the settings block to its five services and polls them, chooses
// the region on the first start, and stops on signals, with fake service peers and the simulated RTOS.
#include "kelvane_fixture.h"
#include "networkMessageIds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <mutex>
#include <regex>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kelvanetest;
using am::testkit::makeServiceRecord;
using am::testkit::recordText;
using Clock = std::chrono::steady_clock;

TEST_F(KelvaneTest, AnnouncesTheBlockToEachServiceInOrderThenPollsThemAndKeepsTheWatchdogAlive)
{
    installCameraJson();
    startPeers();
    ServiceProcess& hub = startHub();

    long lastSequence = -1;
    for (const auto& service : kServices) {
        ScriptedServicePeer& p = peer(service.word);
        ASSERT_TRUE(waitUntil([&] { return !p.receivedWithId(IPC_SYSTEM_SHARED_MEMORY).empty(); }, 10s))
            << service.word << "\n" << hub.log();
        const auto announcements = p.receivedWithId(IPC_SYSTEM_SHARED_MEMORY);
        ASSERT_EQ(announcements.size(), 1u) << service.word;
        const std::string expected = std::string(R"({"dest": ")") + service.word +
                                     R"(", "shared memory": "already", "src": "system"})";
        EXPECT_EQ(recordText(announcements[0].record), expected);
        EXPECT_EQ(announcements[0].record.length, static_cast<int>(expected.size()));
        EXPECT_EQ(announcements[0].record.result, 0);
        EXPECT_GT(announcements[0].sequence, lastSequence) << service.word << " announced out of order";
        lastSequence = announcements[0].sequence;
    }

    // About ten polls a second to each service.
    std::this_thread::sleep_for(500ms);
    std::map<std::string, size_t> before;
    for (const auto& service : kServices) {
        before[service.word] = peer(service.word).receivedWithId(service.pollId).size();
    }
    std::this_thread::sleep_for(2s);
    for (const auto& service : kServices) {
        const size_t polls = peer(service.word).receivedWithId(service.pollId).size() - before[service.word];
        EXPECT_GE(polls, 14u) << service.word;
        EXPECT_LE(polls, 22u) << service.word;
    }
    EXPECT_TRUE(testPeer->received().empty()) << "the test service is never polled";

    // One alive notice at start, then one every 31 ticks (3.1 s).
    ASSERT_TRUE(waitUntil([&] { return aliveNotices().size() >= 2; }, 8s)) << hub.log();
    const size_t seen = aliveNotices().size();
    const auto from = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return aliveNotices().size() > seen; }, 8s, 20ms)) << hub.log();
    const auto gap = Clock::now() - from;
    EXPECT_GT(gap, 2s);
    EXPECT_LT(gap, 3100ms + am::testkit::TIMER_LATENESS);
    EXPECT_TRUE(hub.child().running());
}

// The region words of the first start: the factory file copied, the profile's code and the notice.
struct stREGION_CASE_t {
    const char* word;
    const char* file;
    const char* code;
};

class KelvaneRegionTest : public KelvaneTest, public ::testing::WithParamInterface<stREGION_CASE_t> {};

TEST_P(KelvaneRegionTest, TheChosenRegionsFactorySettingsBecomeCameraJson)
{
    const stREGION_CASE_t& region = GetParam();
    ASSERT_FALSE(sandbox.exists("/usr/share/setting/camera.json"));
    startPeers();
    ServiceProcess& hub = startHub();
    ScriptedServicePeer& screen = peer("screen");
    ASSERT_TRUE(waitUntil([&] { return !screen.receivedWithId(IPC_SYSTEM_SHARED_MEMORY).empty(); }, 10s))
        << hub.log();
    // Before the choice the default put in place for this start is gone again.
    EXPECT_TRUE(waitUntil([&] { return !sandbox.exists("/usr/share/setting/camera.json"); }));

    screen.queue(makeServiceRecord(172, json{{"dest", "system"}, {"destination", region.word}, {"src", "screen"}}.dump()));
    ASSERT_TRUE(waitUntil([&] { return !screen.receivedWithId(32).empty(); }, 10s)) << hub.log();
    const auto notice = screen.receivedWithId(32)[0].record;
    const std::string expected =
        std::string(R"({"camera json exist notify": ")") + region.word + R"(", "dest": "screen", "src": "system"})";
    EXPECT_EQ(recordText(notice), expected);
    EXPECT_EQ(notice.length, static_cast<int>(expected.size()));

    EXPECT_EQ(sandbox.readFile("/usr/share/setting/camera.json"),
              sandbox.readFile(std::string("/usr/share/factorysettings/") + region.file));
    EXPECT_TRUE(hub.waitForLog(std::string("copy ") + region.file)) << hub.log();
    const json profile = json::parse(sandbox.readFile("/usr/share/setting/profile.json"));
    EXPECT_EQ(profile.value("destination", ""), region.code);
    EXPECT_TRUE(hub.child().running());
}

INSTANTIATE_TEST_SUITE_P(Regions, KelvaneRegionTest,
                         ::testing::Values(stREGION_CASE_t{"JP", "factorysetting_ja.json", "JP"},
                                           stREGION_CASE_t{"US", "factorysetting_us.json", "US"},
                                           stREGION_CASE_t{"EU", "factorysetting_eu.json", "EU"},
                                           stREGION_CASE_t{"AS", "factorysetting_as.json", "AS"},
                                           stREGION_CASE_t{"CH", "factorysetting_ch.json", "CH"},
                                           stREGION_CASE_t{"jp", "factorysetting_ja.json", "JP"}),
                         [](const auto& info) { return std::string("word_") + info.param.word; });

// Only the region choice makes camera.json: not the start's preparation (a screen made then must
// still ask), not a serial SET during the choice (refused at once), and a start that ends before the
// choice asks again. A link planted at camera.json during the choice is replaced by the file, and what it
// leads to (an empty file of its owner's alone) keeps its text and mode.
TEST_F(KelvaneTest, OnlyTheRegionChoiceMakesCameraJson)
{
    ASSERT_FALSE(sandbox.exists("/usr/share/setting/camera.json"));
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, sandbox.hostPath("/usr/share/setting").c_str(), IN_CREATE | IN_MOVED_TO), 0);
    // Names made in the setting folder since the last call.
    auto made = [&] {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(watch, buffer, sizeof(buffer))) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0) {
                    names.emplace_back(event->name);
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    };
    startPeers();
    ServiceProcess& first = startHub();
    ASSERT_TRUE(first.waitForLog("]: ClStateDestination\n", 10s)) << first.log();
    ASSERT_TRUE(waitUntil([&] { return !peer("screen").receivedWithId(IPC_SYSTEM_SHARED_MEMORY).empty(); }, 10s));

    // A serial SET in the choice: refused busy (the line's "ERR1"), nothing set or written.
    ScriptedServicePeer& serial = peer("serial");
    serial.queue(makeServiceRecord(
        238, R"({"contrast": 3, "dest": "system", "id": 1, "port": "ttyUSI1", "src": "serial"})"));
    ASSERT_TRUE(waitUntil([&] { return !serial.receivedWithId(238).empty(); }, 10s)) << first.log();
    const std::string refusal = recordText(serial.receivedWithId(238)[0].record);
    EXPECT_NE(refusal.find(R"("contrast": "error")"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(R"("value": -1)"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("busy : "), std::string::npos) << refusal;
    std::vector<std::string> names = made();
    EXPECT_EQ(std::count(names.begin(), names.end(), "camera.json"), 0) << first.log();

    // A hub that ends before the choice starts with the choice again.
    ASSERT_TRUE(first.child().stop(SIGTERM, 10s));
    ServiceProcess& second = startHub();
    ASSERT_TRUE(second.waitForLog("]: ClStateDestination\n", 10s)) << second.log();
    EXPECT_FALSE(sandbox.exists("/usr/share/setting/camera.json"));

    const std::string outside = sandbox.hostPath("/tmp/outside");
    ASSERT_TRUE(sandbox.writeFile("/tmp/outside", "", 0600));
    ASSERT_EQ(chmod(outside.c_str(), 0600), 0);
    ASSERT_EQ(symlink(outside.c_str(), sandbox.hostPath("/usr/share/setting/camera.json").c_str()), 0);
    made();

    // The choice: the region's factory settings.
    const size_t notices = peer("screen").receivedWithId(32).size();
    peer("screen").queue(makeServiceRecord(172, R"({"dest": "system", "destination": "US", "src": "screen"})"));
    ASSERT_TRUE(waitUntil([&] { return peer("screen").receivedWithId(32).size() > notices; }, 10s)) << second.log();
    names = made();
    EXPECT_EQ(std::count(names.begin(), names.end(), "camera.json"), 1);
    EXPECT_EQ(sandbox.readFile("/usr/share/setting/camera.json"),
              sandbox.readFile("/usr/share/factorysettings/factorysetting_us.json"));
    struct stat named {};
    ASSERT_EQ(lstat(sandbox.hostPath("/usr/share/setting/camera.json").c_str(), &named), 0);
    EXPECT_TRUE(S_ISREG(named.st_mode));
    EXPECT_EQ(named.st_mode & 07777, 0644u);
    EXPECT_EQ(sandbox.readFile("/tmp/outside"), "");
    ASSERT_EQ(stat(outside.c_str(), &named), 0);
    EXPECT_EQ(named.st_mode & 07777, 0600u);
    close(watch);
}

// A region word too long for the notice: Japan's settings, and the notice names the region applied.
TEST_F(KelvaneTest, ARegionWordTooLongForTheNoticeEndsTheChoiceWithJapan)
{
    startPeers();
    ServiceProcess& hub = startHub();
    ScriptedServicePeer& screen = peer("screen");
    ASSERT_TRUE(hub.waitForLog("]: ClStateDestination\n", 10s)) << hub.log();
    screen.queue(makeServiceRecord(172, json{{"dest", "system"}, {"destination", std::string(1480, 'X')}, {"src", "screen"}}.dump()));
    ASSERT_TRUE(waitUntil([&] { return !screen.receivedWithId(32).empty(); }, 10s)) << hub.log();
    EXPECT_EQ(recordText(screen.receivedWithId(32)[0].record),
              R"({"camera json exist notify": "JP", "dest": "screen", "src": "system"})");
    EXPECT_EQ(sandbox.readFile("/usr/share/setting/camera.json"),
              sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json"));
}

TEST_F(KelvaneTest, SigtermStopsTheHubWithExitCode1AndRemovesTheReadyMarker)
{
    installCameraJson();
    startPeers();
    ASSERT_TRUE(sandbox.writeFile("/run/camera_ready", ""));
    ServiceProcess& hub = startHub();
    ASSERT_TRUE(waitUntil([&] { return !peer("stream").receivedWithId(0x10020).empty(); }, 10s)) << hub.log();

    const auto asked = Clock::now();
    ASSERT_TRUE(hub.child().stop(SIGTERM, 10s));
    EXPECT_LT(Clock::now() - asked, 5s);
    EXPECT_TRUE(hub.child().exitedNormally());
    EXPECT_EQ(hub.child().exitStatus(), 1);
    EXPECT_TRUE(hub.waitForLog("sigstop 15")) << hub.log();
    EXPECT_EQ(hub.countInLog("a twin (pid"), 0) << hub.log();
    EXPECT_FALSE(sandbox.exists("/run/camera_ready"));
}

TEST_F(KelvaneTest, ASecondHubMakesTheFirstOneGo)
{
    installCameraJson();
    startPeers();
    ServiceProcess& first = startHub();
    ASSERT_TRUE(waitUntil([&] { return !peer("screen").receivedWithId(0x10004).empty(); }, 10s)) << first.log();

    ServiceProcess& second = startHub();
    ASSERT_TRUE(first.child().waitForExit(10s)) << first.log();
    EXPECT_EQ(first.child().exitStatus(), 1);
    EXPECT_TRUE(first.waitForLog("sigstop 2")) << first.log();
    // Its twin's SIGINT, told apart from the device's stop by the sender.
    EXPECT_TRUE(first.waitForLog("sigstop 2: a twin (pid " + std::to_string(second.child().pid()) + ") takes over"))
        << first.log();
    EXPECT_TRUE(second.waitForLog("Create StateMachine", 10s)) << second.log();
    EXPECT_TRUE(second.child().running());
}

TEST_F(KelvaneTest, ADeadOrHungServiceDoesNotStopThePollsOfTheOthersNorTheStop)
{
    installCameraJson();
    startPeers({{"serial", "dead"}, {"event", "hung"}});
    ServiceProcess& hub = startHub();
    ASSERT_TRUE(waitUntil([&] { return peer("stream").receivedWithId(0x10020).size() >= 3; }, 10s)) << hub.log();

    for (const char* word : {"screen", "network", "stream"}) {
        const auto& service = *std::find_if(std::begin(kServices), std::end(kServices),
                                            [&](const stSERVICE_t& s) { return std::string(s.word) == word; });
        const size_t before = peer(word).receivedWithId(service.pollId).size();
        std::this_thread::sleep_for(1s);
        EXPECT_GE(peer(word).receivedWithId(service.pollId).size() - before, 6u) << word;
    }
    EXPECT_EQ(peer("event").received().size(), 1u) << "the hung service holds its one exchange";

    const auto asked = Clock::now();
    ASSERT_TRUE(hub.child().stop(SIGTERM, 10s));
    EXPECT_LT(Clock::now() - asked, 5s);
    EXPECT_EQ(hub.child().exitStatus(), 1);
}

// TCP connections of this network namespace (the test's own) that involve the port, listeners aside.
size_t connectionsOnPort(int port)
{
    size_t found = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const auto portOf = [](const std::string& address) {
                return std::stoi(address.substr(address.find(':') + 1), nullptr, 16);
            };
            if (state != "0A" && (portOf(local) == port || portOf(remote) == port)) {
                ++found;
            }
        }
    }
    return found;
}

TEST_F(KelvaneTest, AFormatResultOfTheEventServiceReachesTheScreenAndMountsTheCardWhileTheTestServiceIsLeftAlone)
{
    installCameraJson();
    startPeers();
    ServiceProcess& hub = startHub();
    ASSERT_TRUE(waitUntil([&] { return !peer("event").receivedWithId(0x10008).empty(); }, 10s)) << hub.log();
    sandbox.clearCommandLog();

    peer("event").queue(makeServiceRecord(404, R"({"dest": "system", "format": {"status": "ok"}, "src": "event"})"));
    ASSERT_TRUE(waitUntil([&] { return !peer("screen").receivedWithId(6).empty(); }, 10s)) << hub.log();
    const auto notice = peer("screen").receivedWithId(6)[0].record;
    const std::string expected = R"({"dest": "screen", "sd format": {"status": "ok"}, "src": "system"})";
    EXPECT_EQ(recordText(notice), expected);
    EXPECT_EQ(notice.length, 66);
    EXPECT_EQ(notice.result, 0);
    const std::string mount = "mount -t zodofs mnt /run/sd -ofs=8 -o nosuid,nodev";
    EXPECT_TRUE(waitUntil([&] {
        const auto calls = sandbox.commandLog();
        return std::find(calls.begin(), calls.end(), mount) != calls.end();
    })) << hub.log();
    EXPECT_TRUE(hub.waitForLog("Format Success")) << hub.log();

    // The hub has a test connecter but never makes it: no connection to 2007, no poll 0x10040.
    EXPECT_EQ(connectionsOnPort(2007), 0u);
    EXPECT_GT(connectionsOnPort(2004), 0u) << "the check sees the hub's connections";
    EXPECT_TRUE(testPeer->received().empty());
    for (const auto& service : kServices) {
        EXPECT_TRUE(peer(service.word).receivedWithId(0x10040).empty()) << service.word;
    }
    EXPECT_TRUE(hub.child().running());
}

// LAN requests through the hub: the network service's answer to a poll runs the handler, which answers
// on the request's id at the next exchange. The requests wait until the hub is in the live camera
// (its entry answers "switch input" to the network service), where zoom and freeze are served; the clock
// and the resolution follow.
TEST_F(KelvaneTest, LanRequestsAreAnsweredOnTheirIdByteForByte)
{
    installCameraJson();
    startPeers();
    ServiceProcess& hub = startHub();
    ScriptedServicePeer& network = peer("network");
    ASSERT_TRUE(waitUntil([&] { return !network.receivedWithId(IPC_SYSTEM_NETWORK_SWITCH_INPUT_NOTIFY).empty(); },
                          20s))
        << hub.log();
    const auto answerTo = [&](int id, const std::string& request) {
        network.queue(makeServiceRecord(id, request));
        EXPECT_TRUE(waitUntil([&] { return !network.receivedWithId(id).empty(); }, 10s)) << hub.log();
        const auto answers = network.receivedWithId(id);
        return answers.empty() ? stIPCHEADER_t{} : answers[0].record;
    };
    const auto expectExact = [](const stIPCHEADER_t& answer, const std::string& text) {
        EXPECT_EQ(recordText(answer), text);
        EXPECT_EQ(answer.length, static_cast<int>(text.size()));
        EXPECT_EQ(answer.result, 0);
        EXPECT_EQ(am::testkit::recordBytes(answer).substr(4 + text.size(), IPC_DATA_SIZE - text.size()),
                  std::string(IPC_DATA_SIZE - text.size(), '\0'));
    };
    const uint64_t since = rtos->logNext();

    const stIPCHEADER_t locked = answerTo(
        357, R"({"dest": "system", "src": "network", "addr": "192.0.2.20:50000", "id": 2, "auto lock state": "lock"})");
    expectExact(locked, R"({"addr": "192.0.2.20:50000", "auto lock state": "success", "dest": "network", "id": 2, "src": "system"})");

    const stIPCHEADER_t zoomed =
        answerTo(306, R"({"dest": "system", "src": "network", "addr": "a", "id": 3, "zoom": {"tele": 3}})");
    expectExact(zoomed, R"({"addr": "a", "dest": "network", "id": 3, "src": "system", "zoom": "success"})");
    bool zoomSent = false;
    for (const auto& entry : rtos->log(since, 1)) {
        const auto params = entry.value("params", std::vector<uint32_t>{0, 0, 0, 0});
        zoomSent = zoomSent || (entry.value("main", 0u) == 0xE0100u && entry.value("sub", 0u) == 0x200u &&
                                !params.empty() && params[0] == 3);
    }
    EXPECT_TRUE(zoomSent) << "zoom tele at speed 3 reached the camera";

    const stIPCHEADER_t frozen =
        answerTo(304, R"({"dest": "system", "src": "network", "addr": "b", "id": 4, "freeze": 5})");
    expectExact(frozen, R"({"addr": "b", "dest": "network", "freeze": "error", "id": 4, "info": {"detail": "Failed actFreeze : ", "value": -1}, "src": "system"})");

    // The clock: only the digits reach the device's date, as one argument.
    sandbox.clearCommandLog();
    const stIPCHEADER_t timed = answerTo(
        341, R"({"dest": "system", "src": "network", "addr": "c", "id": 5, "datetime": "2024-05-06T10:20:30+09:00"})");
    expectExact(timed, R"({"addr": "c", "datetime": "success", "dest": "network", "id": 5, "src": "system"})");
    const auto commands = sandbox.commandLog();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "date 050610202024.30"), commands.end()) << hub.log();

    // Last, as the state machine then switches the output: the request is accepted at once.
    const stIPCHEADER_t resolved = answerTo(
        326, R"({"addr": "x", "dest": "system", "id": 5, "resolution": "uhd", "src": "network"})");
    expectExact(resolved, R"({"addr": "x", "dest": "network", "id": 5, "resolution": "success", "src": "system"})");
    EXPECT_EQ(resolved.length, 83);
}

}  // namespace

// The start-up picture hidden in UVC mode: the next tick sets the gadget up and opens the stream service
// once (message 14); a second report of the screen service prepares nothing again.
TEST_F(KelvaneTest, TheHiddenStartUpPictureOpensTheUsbVideoOutputOnce)
{
    installCameraJson();
    startPeers();
    ServiceProcess& hub = startHub();
    waitForWakeUp(hub);
    ASSERT_EQ(blockWord(offsetof(stAllSettingValue_t, iUsbModeState)), 0);
    sandbox.clearCommandLog();
    const auto splash = [this] {
        peer("screen").queue(makeServiceRecord(150, R"({"dest": "system", "src": "screen", "splash": 0})"));
    };
    splash();
    ASSERT_TRUE(hub.waitForLog("Init start UVC")) << hub.log();
    ASSERT_TRUE(waitUntil([&] { return peer("stream").receivedWithId(14).size() == 1; })) << hub.log();
    const auto open = peer("stream").receivedWithId(14)[0].record;
    EXPECT_EQ(open.length, 0);
    EXPECT_EQ(recordText(open), "");
    // The gadget's script with the default USB ids and model name.
    const auto gadgetCalls = [this] {
        std::vector<std::string> found;
        for (const auto& call : sandbox.commandLog()) {
            if (call.rfind("usb30dev_uvc_start.sh", 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    };
    const std::vector<std::string> once = {"usb30dev_uvc_start.sh 0x1d6b 0x0104 Q-47T"};
    EXPECT_EQ(gadgetCalls(), once);

    // The second report is handled (the screen is polled past it) and opens nothing again.
    splash();
    const size_t screenPolls = peer("screen").receivedWithId(0x10004).size();
    const size_t streamPolls = peer("stream").receivedWithId(0x10020).size();
    ASSERT_TRUE(waitUntil([&] {
        return peer("screen").receivedWithId(0x10004).size() >= screenPolls + 5 &&
               peer("stream").receivedWithId(0x10020).size() >= streamPolls + 5;
    })) << hub.log();
    EXPECT_EQ(peer("screen").pending(), 0u);
    EXPECT_EQ(peer("stream").receivedWithId(14).size(), 1u);
    EXPECT_EQ(hub.countInLog("Init start UVC"), 1);
    EXPECT_EQ(gadgetCalls(), once);
}
