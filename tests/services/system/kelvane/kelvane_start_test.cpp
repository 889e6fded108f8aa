// The hub's start end to end: a second hub or a stop signal while the first one starts with no
// service up, and services that are not up costing the live camera and the others nothing.
#include "kelvane_fixture.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

using namespace kelvanetest;
using Clock = std::chrono::steady_clock;

constexpr auto kTwinCheck = 2s;  // the single-instance check's wait
constexpr const char* kLiveCamera = "]: ClStateCamera\n";

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// When text first showed in the hub's log (looked for every 5 ms).
std::optional<Clock::time_point> seenAt(ServiceProcess& hub, const std::string& text, std::chrono::milliseconds timeout = 20s)
{
    if (!waitUntil([&] { return hub.log().find(text) != std::string::npos; }, timeout, 5ms)) {
        return std::nullopt;
    }
    return Clock::now();
}

class KelvaneStartTest : public KelvaneTest {
protected:
    // The hub started now: the time from here to its live camera.
    std::optional<Clock::duration> startToLiveCamera()
    {
        const auto started = Clock::now();
        ServiceProcess& hub = startHub();
        const auto live = seenAt(hub, kLiveCamera);
        if (!live) {
            ADD_FAILURE() << hub.log();
            return std::nullopt;
        }
        return *live - started;
    }

    void stopHubs()
    {
        for (auto& hub : hubs) {
            if (hub->child().running()) {
                EXPECT_TRUE(hub->child().stop(SIGTERM, 10s));
            }
        }
    }
};

// --- A second hub while the first one starts, no service up ---

class KelvaneSecondHubTest : public KelvaneTest, public ::testing::WithParamInterface<int> {};

TEST_P(KelvaneSecondHubTest, ASecondHubStartedWhileTheFirstStartsWithNoServiceUpLeavesExactlyOneHub)
{
    installCameraJson();
    ServiceProcess& first = startHub();
    // The case's own moment of the second start, not a wait for a condition.
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
    const auto secondStarted = Clock::now();
    ServiceProcess& second = startHub();

    // The one that finds the other's pid file signals it (on a loaded machine the first may come to
    // its check after the second): that one ends, the other runs on.
    ASSERT_TRUE(waitUntil([&] { return !first.child().running() || !second.child().running(); }, 10s))
        << first.log() << second.log();
    const auto oneGone = Clock::now() - secondStarted;
    const bool firstWent = !first.child().running();
    ServiceProcess& gone = firstWent ? first : second;
    ServiceProcess& stays = firstWent ? second : first;
    EXPECT_EQ(gone.child().exitStatus(), 1);
    EXPECT_TRUE(gone.waitForLog("sigstop 2")) << gone.log();
    EXPECT_LT(oneGone, kTwinCheck) << "a hub ended after the other one's check\n" << gone.log();

    // The other hub takes over and runs on: it reaches the live camera and holds the pid file.
    EXPECT_TRUE(stays.waitForLog(kLiveCamera)) << stays.log();
    EXPECT_TRUE(waitUntil([&] { return stays.countInLog("Called runEventLoop") > 0; })) << stays.log();
    EXPECT_TRUE(stays.child().running()) << stays.log();
    EXPECT_EQ(stays.countInLog("This process is already exist"), 0) << stays.log();
    EXPECT_EQ(sandbox.readFile("/run/kelvane.pid"), std::to_string(stays.child().pid()) + "\n");
    std::printf("second hub %d ms after the first: the %s ended %.0f ms after the second's start\n", GetParam(),
                firstWent ? "first" : "second", ms(oneGone));
}

INSTANTIATE_TEST_SUITE_P(Delays, KelvaneSecondHubTest, ::testing::Values(300, 800, 1500),
                         [](const auto& info) { return "after_" + std::to_string(info.param) + "ms"; });

// --- A stop signal during the start ---

// SIGTERM as soon as the hub's log shows the point of its start; no service is up.
class KelvaneStopDuringStartTest : public KelvaneTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KelvaneStopDuringStartTest, SigtermDuringTheStartEndsTheHubWithinTheTwinCheckTime)
{
    installCameraJson();
    ServiceProcess& hub = startHub();
    ASSERT_TRUE(seenAt(hub, GetParam())) << hub.log();
    const auto asked = Clock::now();
    ASSERT_TRUE(hub.child().signal(SIGTERM));
    ASSERT_TRUE(hub.child().waitForExit(10s)) << hub.log();
    const auto took = Clock::now() - asked;
    EXPECT_LT(took, kTwinCheck) << hub.log();
    EXPECT_EQ(hub.child().exitStatus(), 1);
    EXPECT_TRUE(hub.waitForLog("sigstop 15")) << hub.log();
    EXPECT_FALSE(sandbox.exists("/run/camera_ready"));
    std::printf("SIGTERM at \"%s\": ended after %.0f ms\n", GetParam(), ms(took));
}

INSTANTIATE_TEST_SUITE_P(Points, KelvaneStopDuringStartTest,
                         ::testing::Values("Create StateMachine", "ClStateWaitStartup", "Create thread of panelward",
                                           "Create thread of feedward"),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// --- Absent services cost the others nothing ---

// The live camera (the first tick) as soon with the five services absent as with all of them up;
// the key scan starts in the same step of the wake-up.
TEST_F(KelvaneStartTest, TheLiveCameraComesAsSoonWithEveryServiceAbsentAsWithAllUp)
{
    installCameraJson();
    const auto absent = startToLiveCamera();
    ASSERT_TRUE(absent);
    ASSERT_TRUE(hubs.back()->waitForLog("Called runEventLoop"));
    EXPECT_EQ(hubs.back()->countInLog("Failed startKeyscan"), 0) << hubs.back()->log();
    stopHubs();

    startPeers();
    const auto up = startToLiveCamera();
    ASSERT_TRUE(up);
    for (const auto& service : kServices) {
        EXPECT_TRUE(waitUntil([&] { return !peer(service.word).receivedWithId(IPC_SYSTEM_SHARED_MEMORY).empty(); }))
            << service.word;
    }
    std::printf("start to live camera: all five services absent %.0f ms, all up %.0f ms\n", ms(*absent), ms(*up));
    // Waiting for each absent service in turn took 2.5 s more.
    EXPECT_LT(*absent, *up + 1s);
}

// The screen service absent: the four others get the announcement in start order at once, without
// waiting for it; when it comes, its announcement, kept for it meanwhile, is the first it gets.
TEST_F(KelvaneStartTest, AnAbsentScreenServiceHoldsUpNoneOfTheOthersAndGetsItsAnnouncementWhenItComes)
{
    installCameraJson();
    startPeers({{"screen", "dead"}});
    ServiceProcess& hub = startHub();
    const auto threads = seenAt(hub, "Create thread of panelward");
    ASSERT_TRUE(threads) << hub.log();

    long lastSequence = -1;
    for (const auto& service : kServices) {
        if (std::string(service.word) == "screen") {
            continue;
        }
        ScriptedServicePeer& p = peer(service.word);
        ASSERT_TRUE(waitUntil([&] { return !p.receivedWithId(IPC_SYSTEM_SHARED_MEMORY).empty(); })) << service.word;
        const auto announcement = p.receivedWithId(IPC_SYSTEM_SHARED_MEMORY)[0];
        EXPECT_GT(announcement.sequence, lastSequence) << service.word << " announced out of order";
        lastSequence = announcement.sequence;
        // Waiting for the absent screen service first took 500 ms.
        EXPECT_LT(announcement.at - *threads, 300ms) << service.word << "\n" << hub.log();
    }

    // The screen service comes: its announcement first, then its polls.
    auto screen = std::make_unique<ScriptedServicePeer>("tcp://127.0.0.1:2003");
    ASSERT_TRUE(waitUntil([&] { return !screen->receivedWithId(0x10004).empty(); })) << hub.log();
    EXPECT_EQ(screen->received()[0].record.id, IPC_SYSTEM_SHARED_MEMORY);
    EXPECT_EQ(screen->receivedWithId(IPC_SYSTEM_SHARED_MEMORY).size(), 1u);
    EXPECT_TRUE(hub.child().running());
}

}  // namespace
