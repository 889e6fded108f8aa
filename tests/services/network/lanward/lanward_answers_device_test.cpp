// LAN answers on the whole device: a set is either carried out and answered ok or answered with a
// failure and not carried out, behind a burst of remote keys and across a long stall of lanward; a
// restarted lanward takes no answer meant for its earlier instance; two clients of one host each
// get their own answers; pipelined requests are each answered in order; a host holding every
// connection leaves room for other hosts.
#include "device.h"
#include "lan_client.h"
#include "lanward_test_support.h"
#include "private_network.h"
#include "unix_server.h"

#include "stAllSettingValue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::LanClient;
using am::testkit::waitUntil;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

const std::string kFreezeOk = R"({"freeze": {"status": "ok"}})";
const std::string kFreezeFailed = R"({"freeze": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})";

// One camera-link command of the hub: main and sub command.
struct stCOMMAND_t {
    uint32_t main = 0;
    uint32_t sub = 0;
};

class LanwardAnswers : public am::testkit::DeviceTest {
protected:
    void TearDown() override
    {
        unsetenv("AM_LANWARD_WAITS_MS");
        unsetenv("AM_LINK_HEARTBEAT_MS");
        if (m_daemon >= 0) {
            ::close(m_daemon);
        }
        if (m_daemonListener >= 0) {
            ::close(m_daemonListener);
        }
    }

    // rtossim, lanward and the hub, in the live camera, LAN requests served; with the LAN link eth0
    // when lanLink.
    ::testing::AssertionResult startDevice(bool lanLink = false)
    {
        am::testkit::Device::Options options;
        options.only = {"rtossim", "lanward", "kelvane"};
        options.lanLink = lanLink;
        if (auto started = device.start(options); !started) {
            return started;
        }
        if (!waitUntil([&] { return served(); })) {
            return ::testing::AssertionFailure() << "lanward does not answer\n" << device.log("lanward");
        }
        return ::testing::AssertionSuccess();
    }

    // A LAN status request answered from the block (a number, not "busy").
    bool served()
    {
        const json answer = device.lan(R"({"freeze": "status"})", 1s, 5).value_or(json());
        return answer.is_object() && answer.contains("freeze") && answer["freeze"].is_number();
    }

    // A LAN set answered ok, and the last camera-link command the hub sent for it.
    std::optional<stCOMMAND_t> commandOf(const std::string& request, const std::string& ok)
    {
        const uint64_t since = device.rtos().logNext();
        if (device.lanText(request) != ok) {
            return std::nullopt;
        }
        const auto frames = device.rtos().log(since, 1);
        if (frames.empty()) {
            return std::nullopt;
        }
        return stCOMMAND_t{frames.back().value("main", 0u), frames.back().value("sub", 0u)};
    }

    // The camera-link commands of that kind from since on.
    int sent(const stCOMMAND_t& command, uint64_t since)
    {
        int n = 0;
        for (const auto& frame : device.rtos().log(since, 1)) {
            n += frame.value("main", 0u) == command.main && frame.value("sub", 0u) == command.sub ? 1 : 0;
        }
        return n;
    }

    // The freeze command learned, the picture live again: the mark from which a freeze counts.
    ::testing::AssertionResult learnFreeze()
    {
        const auto freeze = commandOf(R"({"freeze": "on"})", kFreezeOk);
        if (!freeze || device.lanText(R"({"freeze": "off"})") != R"({"freeze": {"status": "ok"}})") {
            return ::testing::AssertionFailure() << "no freeze command\n" << device.log("lanward");
        }
        m_freeze = *freeze;
        return ::testing::AssertionSuccess();
    }

    // The set's one answer (nothing more within a second after it); then, once nothing can carry
    // it out any more, either it was carried out once and answered ok, or answered with the
    // failure and never carried out.
    void expectAnsweredAsCarriedOut(LanClient& client, uint64_t since, std::chrono::milliseconds within,
                                    const std::function<bool()>& settled)
    {
        const auto answer = client.receive(within);
        ASSERT_TRUE(answer) << device.log("lanward");
        EXPECT_FALSE(client.receive(1s)) << "answered twice";
        ASSERT_TRUE(waitUntil(settled, 60s)) << device.log("lanward");
        const int applied = sent(m_freeze, since);
        const auto frozen = device.block(offsetof(stAllSettingValue_t, iFreezeState));
        std::printf("answer %s, carried out %d times\n", answer->c_str(), applied);
        if (*answer == kFreezeOk) {
            EXPECT_EQ(applied, 1);
            EXPECT_EQ(frozen, 1);
        } else {
            EXPECT_EQ(*answer, kFreezeFailed);
            EXPECT_EQ(applied, 0) << "answered with a failure and carried out\n" << device.log("lanward");
            EXPECT_EQ(frozen, 0);
        }
    }

    // A set held by lanward as it is stopped for the stall: when it goes on, the set is carried out
    // and answered ok, or answered with the failure and never carried out.
    void expectASetHeldAcrossAStallOfLanward(std::chrono::seconds stall)
    {
        ASSERT_TRUE(startDevice());
        ASSERT_TRUE(learnFreeze());
        const uint64_t since = device.rtos().logNext();

        // The hub held a moment, so lanward has the set and no request to answer with it.
        const int taken = device.countInLog("lanward", "send command: ");
        LanClient client(4);
        ASSERT_TRUE(device.stallWithARecordQueued(
            "lanward", [&] { return client.send(R"({"freeze": "on"})"); },
            [&] { return device.countInLog("lanward", "send command: ") > taken; }, stall));

        expectAnsweredAsCarriedOut(client, since, 40s, [&] {
            // The hub serves lanward again.
            return served();
        });
        // Nothing carries it out later.
        const int applied = sent(m_freeze, since);
        EXPECT_FALSE(waitUntil([&] { return sent(m_freeze, since) != applied; }, 3s));
    }

    // The remote daemon's socket, listened on before lanward starts.
    bool listenAsRemoteDaemon()
    {
        device.sandbox().makeDirectory("/run/lirc");
        m_daemonListener = am::testkit::listenUnix(device.sandbox().hostPath("/run/lirc/lircd"), SOCK_STREAM);
        return m_daemonListener >= 0;
    }

    bool acceptLanward()
    {
        pollfd entry{m_daemonListener, POLLIN, 0};
        if (::poll(&entry, 1, 20000) != 1) {
            return false;
        }
        m_daemon = ::accept4(m_daemonListener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_daemon >= 0;
    }

    bool writeToLanward(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_daemon, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    stCOMMAND_t m_freeze;
    int m_daemonListener = -1;
    int m_daemon = -1;
};

// 300 remote keys the hub refuses take about 30 s to reach it, one a poll; a LAN freeze sent behind
// them with an answer time-out of 10 s is answered once, and its answer tells whether it took effect.
TEST_F(LanwardAnswers, ASetBehindThreeHundredRefusedRemoteKeys)
{
    setenv("AM_LANWARD_WAITS_MS", "10000,10000", 1);
    ASSERT_TRUE(listenAsRemoteDaemon());
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(learnFreeze());
    ASSERT_TRUE(acceptLanward()) << "lanward did not connect to the daemon";

    constexpr int kKeys = 300;
    const std::string key = R"({"dest": "system", "focus": "sideways", "src": "remote"})";
    std::string burst;
    for (int i = 0; i < kKeys; ++i) {
        burst += am::testkit::daemonLine(key, 0);
    }
    const int keysBefore = device.countInLog("lanward", "sigReceiveCommand[remote]");
    // The refusals are one run: its count stands for the lines not written.
    const auto refusals = [&] { return lanward_test::linesLogged(device.log("lanward"), "RequestID not matched: -1"); };
    const int refusalsBefore = refusals();
    ASSERT_TRUE(writeToLanward(burst));
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("lanward", "sigReceiveCommand[remote]") >= keysBefore + kKeys; }))
        << device.log("lanward");

    const uint64_t since = device.rtos().logNext();
    LanClient client(4);
    const auto sentAt = Clock::now();
    ASSERT_TRUE(client.send(R"({"freeze": "on"})"));
    expectAnsweredAsCarriedOut(client, since, 45s, [&] {
        // Every refusal has come back: the hub has taken all that lanward queued.
        return refusals() >= refusalsBefore + kKeys;
    });
    std::printf("keys drained %.1f s after the set\n", std::chrono::duration<double>(Clock::now() - sentAt).count());
}

// A set held by lanward as it is stopped for 60 s, past the hub's 30 s heartbeat: when it goes on,
// the set is carried out and answered ok, or answered with the failure and never carried out (the
// real timers, waited out once: labelled slow).
TEST_F(LanwardAnswers, ASetQueuedBeforeAMinuteLongStallOfLanward)
{
    expectASetHeldAcrossAStallOfLanward(60s);
}

// The same with the hub's heartbeat shortened to 2 s and lanward's answer timer to 3 s: the stall of
// 6 s outlasts both.
TEST_F(LanwardAnswers, ASetQueuedBeforeAStallOfLanwardPastTheHeartbeat)
{
    setenv("AM_LINK_HEARTBEAT_MS", "2000", 1);
    setenv("AM_LANWARD_WAITS_MS", "3000,3000", 1);
    expectASetHeldAcrossAStallOfLanward(6s);
}

// lanward stopped once the hub has taken a set (the RTOS holds it 500 ms) until past lanward's
// answer timer, with the hub's heartbeat at its own or shorter: the hub's answer, which came
// meanwhile, is the client's, not the timer's failure.
TEST_F(LanwardAnswers, AStallOfLanwardBetweenTheHandOverAndTheHubsAnswer)
{
    setenv("AM_LANWARD_WAITS_MS", "2000,2000", 1);
    for (const char* heartbeat : {"30000", "1000"}) {
        SCOPED_TRACE(heartbeat);
        setenv("AM_LINK_HEARTBEAT_MS", heartbeat, 1);
        ASSERT_TRUE(startDevice());
        ASSERT_TRUE(learnFreeze());
        device.rtos().addRule({{"main", m_freeze.main}, {"sub", m_freeze.sub}, {"action", "delay"}, {"delay_ms", 500}});
        const uint64_t since = device.rtos().logNext();
        LanClient client(4);
        ASSERT_TRUE(client.send(R"({"freeze": "on"})"));
        ASSERT_TRUE(waitUntil([&] { return sent(m_freeze, since) == 1; }, 5s, 1ms)) << "the hub took the set";
        ASSERT_TRUE(device.pause("lanward"));
        std::this_thread::sleep_for(3s);
        ASSERT_TRUE(device.resume("lanward"));
        EXPECT_EQ(client.receive(5s), kFreezeOk) << device.log("lanward");
        EXPECT_FALSE(client.receive(1s)) << "answered twice";
        EXPECT_EQ(sent(m_freeze, since), 1);
        EXPECT_EQ(device.block(offsetof(stAllSettingValue_t, iFreezeState)), 1);
        device.stop();
    }
}

// lanward killed while the hub carries out a command of its client; the hub's answer to it, queued
// for lanward, reaches the restarted lanward, which takes it for none of its own commands: the same
// client's next set gets its own answer.
TEST_F(LanwardAnswers, ARestartedLanwardTakesOnlyItsOwnAnswer)
{
    ASSERT_TRUE(startDevice());
    ASSERT_TRUE(learnFreeze());
    const auto contrast = commandOf(R"({"contrast": 6})", R"({"contrast": {"status": "ok"}})");
    ASSERT_TRUE(contrast) << device.log("lanward");
    // A fresh instance, so the stalled command is its first: the one a restart would number alike.
    auto restart = [&] {
        const int begins = device.countInLog("lanward", "Network service begin");
        return device.kill("lanward") && device.waitForExit("lanward") && device.startProgram("lanward") &&
               waitUntil([&] { return device.countInLog("lanward", "Network service begin") > begins; });
    };
    ASSERT_TRUE(restart());
    ASSERT_TRUE(waitUntil([&] { return served(); }));

    // The RTOS refuses the contrast after 3 s: the hub's answer is an error.
    device.rtos().addRule({{"main", contrast->main}, {"sub", contrast->sub}, {"action", "refuse"}, {"delay_ms", 3000}});
    const uint64_t taken = device.rtos().logNext();
    LanClient first(4);
    ASSERT_TRUE(first.send(R"({"contrast": 3})"));
    ASSERT_TRUE(waitUntil([&] { return sent(*contrast, taken) == 1; }, 5s)) << "the hub took the set";
    const std::string sentLine = device.log("lanward").substr(device.log("lanward").rfind("send command: "));
    const json stale = json::parse(sentLine.substr(14, sentLine.find('\n') - 14), nullptr, false);
    ASSERT_TRUE(stale.is_object() && stale.contains("contrast")) << sentLine;
    const int announcements = device.countInLog("lanward", "ON_IPC_SYSTEM_SHARED_MEMORY");
    ASSERT_TRUE(restart());

    // The same client's set as soon as the hub has announced itself to the new lanward, in the one
    // poll before the hub's stale answer follows.
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("lanward", "ON_IPC_SYSTEM_SHARED_MEMORY") > announcements; },
                          20s, 1ms));
    const uint64_t since = device.rtos().logNext();
    LanClient second(4);
    std::optional<std::string> answer;
    ASSERT_TRUE(waitUntil([&] {
        answer = second.ask(R"({"freeze": "on"})", 3s);
        return answer && *answer != R"({"freeze": {"error": -1, "result": "busy", "status": "ng"}})";
    }, 10s, 1ms)) << device.log("lanward");
    EXPECT_EQ(answer, kFreezeOk) << device.log("lanward");
    EXPECT_FALSE(second.receive(1s)) << "answered twice";
    EXPECT_TRUE(device.waitForLog("lanward", "RequestID not matched: " + std::to_string(stale.value("id", -1)), 5s))
        << "the stale answer reached the new lanward\n" << device.log("lanward");
    EXPECT_EQ(sent(m_freeze, since), 1);
}

// Two connections of one host: A's zoom, held 4 s by the RTOS, and B's brightness while it runs.
// Each connection gets its own answer and nothing else.
TEST_F(LanwardAnswers, TwoClientsOfOneHostEachGetTheirOwnAnswer)
{
    ASSERT_TRUE(startDevice());
    const auto zoom = commandOf(R"({"zoom": {"tele": 3}})", R"({"zoom": {"status": "ok"}})");
    ASSERT_TRUE(zoom) << device.log("lanward");
    ASSERT_EQ(device.lanText(R"({"zoom": "stop"})"), R"({"zoom": {"status": "ok"}})");
    device.rtos().addRule({{"main", zoom->main}, {"sub", zoom->sub}, {"action", "delay"}, {"delay_ms", 4000}});

    LanClient a(6);
    LanClient b(6);
    const uint64_t since = device.rtos().logNext();
    ASSERT_TRUE(a.send(R"({"zoom": {"tele": 3}})"));
    ASSERT_TRUE(waitUntil([&] { return sent(*zoom, since) == 1; }, 5s)) << "the hub took the zoom";
    ASSERT_TRUE(b.send(R"({"brightness": 10})"));
    EXPECT_EQ(b.receive(15s), R"({"brightness": {"status": "ok"}})") << device.log("lanward");
    EXPECT_EQ(a.receive(5s), R"({"zoom": {"status": "ok"}})") << device.log("lanward");
    EXPECT_FALSE(a.receive(1s));
    EXPECT_FALSE(b.receive(10ms));
}

// Three sets in one write: each is carried out in turn and answered, in the order they were sent.
TEST_F(LanwardAnswers, ThreePipelinedRequestsInOneWriteAreAnsweredInOrder)
{
    ASSERT_TRUE(startDevice());
    LanClient client(6);
    ASSERT_TRUE(client.send(R"({"freeze": "on"}{"brightness": 10}{"freeze": "off"})"));
    EXPECT_EQ(client.receiveValues(3, 20s),
              (std::vector<std::string>{kFreezeOk, R"({"brightness": {"status": "ok"}})", kFreezeOk}))
        << device.log("lanward");
    EXPECT_FALSE(client.receive(1s)) << "answered more";
    EXPECT_EQ(device.block(offsetof(stAllSettingValue_t, iFreezeState)), 0);
}

// 64 idle connections of one host hold every room lanward has; four other hosts of the LAN each get
// their status answered, a connection of the first host closed for each.
TEST_F(LanwardAnswers, SixtyFourIdleConnectionsOfOneHostLeaveRoomForOthers)
{
    ASSERT_TRUE(startDevice(true));
    // The clients of the start have gone.
    ASSERT_TRUE(waitUntil([&] {
        const std::string log = device.log("lanward");
        const auto ended = log.rfind("Client ended (0 open)");
        return ended != std::string::npos && ended > log.rfind("slotNewConnetion[");
    })) << device.log("lanward");
    const int accepted = device.countInLog("lanward", "slotNewConnetion[127.0.0.1]");
    lanward_test::ConnectionBurst idle(64, 1, 10s);
    ASSERT_EQ(idle.established(), 64);
    ASSERT_TRUE(waitUntil([&] { return device.countInLog("lanward", "slotNewConnetion[127.0.0.1]") == accepted + 64; }))
        << device.log("lanward");
    std::vector<std::unique_ptr<LanClient>> others;
    for (int host = 21; host <= 24; ++host) {
        const std::string address = "192.0.2." + std::to_string(host);
        ASSERT_TRUE(am::testkit::addTestLinkAddress("eth0", address + "/24"));
        others.push_back(std::make_unique<LanClient>(address, am::testkit::kDeviceLanAddress));
        ASSERT_TRUE(others.back()->connected()) << address;
        const auto answer = others.back()->ask(R"({"freeze": "status"})");
        ASSERT_TRUE(answer) << address << "\n" << device.log("lanward");
        const json parsed = json::parse(*answer, nullptr, false);
        EXPECT_TRUE(parsed.is_object() && parsed.contains("freeze") && parsed["freeze"].is_number()) << *answer;
    }
    EXPECT_EQ(idle.closedByPeer(), 4);
    EXPECT_EQ(device.countInLog("lanward", "Connection limit reached: closing the longest-idle connection of 127.0.0.1"),
              1);
    EXPECT_EQ(idle.askOnHeld(R"({"freeze": "status"})").value_or("").rfind("{\"freeze\": ", 0), 0u);
}

}  // namespace
