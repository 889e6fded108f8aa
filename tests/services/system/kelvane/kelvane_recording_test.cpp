// A movie recording end to end: the real kelvane, rtossim and noticeward, fake network, serial, screen and
// stream services; the LAN's record start and stop reach the live camera and the recording state.
#include "clEventConnecter.h"
#include "clNetworkConnecter.h"
#include "kelvane_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::makeServiceRecord;
using am::testkit::recordText;
using am::testkit::ScriptedServicePeer;
using am::testkit::waitUntil;
using nlohmann::json;

constexpr uint64_t kPathBuffer = 0x4FE90050u;

// The hub's state answers (ids 15 to 22) to a fake service, as "id text", oldest first.
std::vector<std::string> answers(ScriptedServicePeer& peer)
{
    std::vector<std::string> out;
    for (const auto& entry : peer.receivedMessages()) {
        if (entry.record.id >= 15 && entry.record.id <= 22) {
            out.push_back(std::to_string(entry.record.id) + " " + recordText(entry.record));
        }
    }
    return out;
}

std::string lanRecord(const char* action, int id)
{
    return json{{"dest", "system"}, {"src", "network"}, {"addr", "192.0.2.10"}, {"id", id}, {"record", action}}.dump();
}

class KelvaneRecordingTest : public kelvane_world::KelvaneWorldTest {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        // The LAN's record action and the event service's process result are the connecters' part.
        if (!kelvane_world::handles(clNetworkConnecter::s_msgMap, clNetworkConnecter::kMsgMapSize, 302) ||
            !kelvane_world::handles(clEventConnecter::s_msgMap, clEventConnecter::kMsgMapSize, 404)) {
            GTEST_SKIP() << "the hub does not handle the LAN's record action (302) and the recording result (404) yet";
        }
        prepare();
        startHub();
    }
};

TEST_F(KelvaneRecordingTest, TheLansRecordStartAndStopGiveAMovieAndTheAnswersOfBothServices)
{
    const std::string switchOk = R"(18 {"dest": "network", "src": "system", "switch input": {"status": "ok"}})";
    const std::string recordOk = R"(17 {"dest": "network", "record": {"status": "ok"}, "src": "system"})";
    const std::string serialSwitchOk = R"(22 {"dest": "serial", "src": "system", "switch input": {"status": "ok"}})";
    const std::string serialRecordOk = R"(21 {"dest": "serial", "record": {"status": "ok"}, "src": "system"})";

    // The start-up hands over to the live camera, which answers "switch input" on entry.
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= 1; }, 20s)) << hub->log();
    EXPECT_EQ(answers(network()), std::vector<std::string>{switchOk});

    network().queue(makeServiceRecord(302, lanRecord("start", 1)));
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= 2; }, 20s)) << hub->log();
    EXPECT_EQ(answers(network())[1], recordOk);
    EXPECT_TRUE(waitUntil([&] { return sandbox.exists("/run/sd/DCIM/100_ZUVO/MOV_0001.MP4"); }));
    EXPECT_EQ(rtos->readText(kPathBuffer), "DCIM\\100_ZUVO\\MOV_0001.MP4");

    network().queue(makeServiceRecord(302, lanRecord("stop", 2)));
    // The stop, the camera's finished report through the event service, the 2 s leave delay.
    ASSERT_TRUE(waitUntil([&] { return answers(network()).size() >= 4; }, 30s)) << hub->log() << noticeward->log();
    EXPECT_EQ(answers(network()), (std::vector<std::string>{switchOk, recordOk, recordOk, switchOk}));
    ASSERT_TRUE(waitUntil([&] { return answers(serial()).size() >= 4; }, 10s)) << hub->log();
    EXPECT_EQ(answers(serial()), (std::vector<std::string>{serialSwitchOk, serialRecordOk, serialRecordOk, serialSwitchOk}));
    EXPECT_FALSE(rtos->call({{"op", "state"}})["recording"].get<bool>());
    EXPECT_TRUE(hub->child().running());
}

}  // namespace
