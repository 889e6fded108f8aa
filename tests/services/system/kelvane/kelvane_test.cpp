// The hub end to end: kelvane announces the settings block to its five services and polls them, chooses
// the region on the first start, and stops on signals, with fake service peers and the simulated RTOS.
#include "kelvane_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/stat.h>

namespace {

using namespace kelvanetest;
using am::testkit::makeServiceRecord;
using am::testkit::recordText;
using am::testkit::ServiceProcess;
using am::testkit::waitUntil;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

TEST_F(KelvaneTest, AnnouncesTheBlockToEachServiceInOrderThenPollsThemAndKeepsTheWatchdogAlive)
{
    installCameraJson();
    startPeers();
    ServiceProcess& hub = startHub();

    long lastSequence = -1;
    for (const auto& service : kServices) {
        ServicePeer& p = peer(service.word);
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
    EXPECT_LT(gap, 4500ms);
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
    ServicePeer& screen = peer("screen");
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

}  // namespace
