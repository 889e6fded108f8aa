// lanward end to end with the infrared remote: a fake remote daemon on the sandbox's "/run/lirc/lircd".
#include "lanward_test_support.h"
#include "service_process.h"
#include "unix_recorder.h"

#include "am_testkit.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::isQueuedMessage;
using am::testkit::recordText;
using am::testkit::SandboxRoot;
using am::testkit::ServiceProcess;
using lanward_test::daemonLine;
using lanward_test::settingsBlock;
using Clock = std::chrono::steady_clock;

constexpr const char* kEndpoint = "tcp://127.0.0.1:2005";
constexpr int kPoll = 0x10010;
const std::string kFreeze = R"({"dest": "system", "freeze": "on", "src": "remote"})";
const std::string kFocus = R"({"dest": "system", "focus": {"near": 1}, "src": "remote"})";
const std::string kZoom = R"({"dest": "system", "src": "remote", "zoom": {"tele": "auto"}})";
const std::string kZoomStop = R"({"dest": "system", "src": "remote", "zoom": "stop"})";
// The stop timer is 150 ms; Qt's coarse timers may end it up to 5 % early.
constexpr long kStopEarliestMs = 142;

struct stSEEN_t {
    Clock::time_point at;
    int id;
    std::string text;
};

class LanwardRemoteTest : public ::testing::Test {
protected:
    void SetUp() override { AM_REQUIRE_PRIVATE_NETWORK(); }

    void TearDown() override
    {
        if (m_daemon >= 0) {
            ::close(m_daemon);
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }

    bool listenAsDaemon()
    {
        sandbox.makeDirectory("/run/lirc");
        m_listener = am::testkit::listenUnix(sandbox.hostPath("/run/lirc/lircd"), SOCK_STREAM);
        return m_listener >= 0;
    }

    // The service's connection to the daemon, within timeout.
    bool acceptService(std::chrono::milliseconds timeout)
    {
        pollfd entry{m_listener, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        m_daemon = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_daemon >= 0;
    }

    void startService()
    {
        ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", settingsBlock({{240, 1}})));
        service = std::make_unique<ServiceProcess>(sandbox, LANWARD, "lanward");
        ASSERT_TRUE(service->start()) << service->child().error();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(hub->poll());
        ASSERT_TRUE(hub->request(4, R"({"dest": "network", "shared memory": "already", "src": "system"})"));
    }

    bool write(const std::string& bytes)
    {
        return ::send(m_daemon, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Writes the lines, each after its delay, on a thread of its own while the hub polls for span;
    // what the hub received, and when the last line went out.
    std::pair<std::vector<stSEEN_t>, Clock::time_point> play(const std::vector<std::pair<int, std::string>>& lines,
                                                            std::chrono::milliseconds span)
    {
        Clock::time_point last;
        std::thread writer([&] {
            for (const auto& [delayMs, line] : lines) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                write(line);
                last = Clock::now();
            }
        });
        std::vector<stSEEN_t> seen;
        const Clock::time_point end = Clock::now() + span;
        while (Clock::now() < end) {
            auto record = hub->nextMessage(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
            if (record) {
                seen.push_back({Clock::now(), record->id, recordText(*record)});
            }
        }
        writer.join();
        return {seen, last};
    }

    SandboxRoot sandbox;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
    int m_listener = -1;
    int m_daemon = -1;
};

long msBetween(Clock::time_point from, Clock::time_point to)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

TEST_F(LanwardRemoteTest, KeysBecomeCommandsForTheHub)
{
    ASSERT_TRUE(listenAsDaemon());
    startService();
    ASSERT_TRUE(acceptService(20s)) << service->log();
    EXPECT_TRUE(service->waitForLog("Remocon Thread Started"));
    EXPECT_TRUE(service->waitForLog("SocketState: ConnectedState"));

    // A press is one command with the decoded body; its repeats send nothing.
    auto [presses, unused] = play({{0, daemonLine(kFreeze, 0)}, {100, daemonLine(kFreeze, 1)},
                                   {100, daemonLine(kFreeze, 2)}},
                                  700ms);
    ASSERT_EQ(presses.size(), 1u) << service->log();
    EXPECT_EQ(presses[0].id, 304);
    EXPECT_EQ(presses[0].text, kFreeze);

    // Zoom held 1 s, the daemon repeating every 100 ms: the press, then the stop 150 ms after the last repeat.
    std::vector<std::pair<int, std::string>> held = {{0, daemonLine(kZoom, 0)}};
    for (int repeat = 1; repeat <= 10; ++repeat) {
        held.emplace_back(100, daemonLine(kZoom, repeat));
    }
    auto [zoom, lastRepeat] = play(held, 1700ms);
    ASSERT_EQ(zoom.size(), 2u) << service->log();
    EXPECT_EQ(zoom[0].id, 306);
    EXPECT_EQ(zoom[0].text, kZoom);
    EXPECT_EQ(zoom[1].id, 306);
    EXPECT_EQ(zoom[1].text, kZoomStop);
    const long stopAfter = msBetween(lastRepeat, zoom[1].at);
    EXPECT_GE(stopAfter, kStopEarliestMs);
    EXPECT_LE(stopAfter, 300);
    EXPECT_TRUE(service->waitForLog("V-9M Zoom Pushed"));
    EXPECT_TRUE(service->waitForLog("OldZoomTimer restart"));

    // Repeats every 200 ms: the timer ends between them, and the zoom stays stopped while held.
    const Clock::time_point pressAt = Clock::now();
    auto [slow, unusedSlow] = play({{0, daemonLine(kZoom, 0)}, {200, daemonLine(kZoom, 1)},
                                    {200, daemonLine(kZoom, 2)}, {200, daemonLine(kZoom, 3)}},
                                   1100ms);
    ASSERT_EQ(slow.size(), 2u) << service->log();
    EXPECT_EQ(slow[0].text, kZoom);
    EXPECT_EQ(slow[1].text, kZoomStop);
    EXPECT_LE(msBetween(pressAt, slow[1].at), 300 + 50);
    EXPECT_GE(msBetween(pressAt, slow[1].at), kStopEarliestMs);

    // Lines that are not a key of the accepted remote: nothing.
    const std::string freezeName = lanward_test::percentEncoded(kFreeze);
    auto [ignored, unusedIgnored] =
        play({{0, daemonLine(kFreeze, 0, "zuvo_kd_rc")},
              {0, "000000037ff07bef 00 " + freezeName + "\n"},
              {0, "000000037ff07bef 00 " + freezeName + " zuvo_v9m_rc extra\n"},
              {0, "000000037ff07bef zz " + freezeName + " zuvo_v9m_rc\n"},
              {0, daemonLine("{\"dest\": \"system\", \"freeze\"", 0)},
              {0, daemonLine(R"({"dest": "system", "src": "remote", "unknown": "on"})", 0)},
              {0, daemonLine("[\"freeze\"]", 0)}},
             700ms);
    EXPECT_TRUE(ignored.empty()) << (ignored.empty() ? "" : ignored.front().text);

    // Two lines in one write are both handled; a line split over two writes once complete.
    const std::string focusLine = daemonLine(kFocus, 0);
    auto [both, unusedBoth] = play({{0, daemonLine(kFreeze, 0) + focusLine.substr(0, 10)},
                                    {100, focusLine.substr(10)}},
                                   700ms);
    ASSERT_EQ(both.size(), 2u) << service->log();
    EXPECT_EQ(both[0].id, 304);
    EXPECT_EQ(both[1].id, 307);
    EXPECT_EQ(both[1].text, kFocus);
}

TEST_F(LanwardRemoteTest, NoDaemonAtStartMeansNoRemote)
{
    startService();
    ASSERT_TRUE(service->waitForLog("Lircd socket not exists: /run/lirc/lircd")) << service->log();
    ASSERT_TRUE(listenAsDaemon());
    EXPECT_FALSE(acceptService(1s));
    EXPECT_EQ(service->countInLog("Lircd socket not exists: "), 1);
}

}  // namespace
