// A still to the SD card end to end: the real kelvane, rtossim and noticeward, fake network, serial, screen and
// stream services; the LAN's still capture action reaches the live camera and the still capture state.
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
constexpr const char* kPicture = "/run/sd/DCIM/100_ZUVO/IMAG0001.JPG";

// The hub's still capture answers (id 16 or 20) to a fake service, oldest first.
std::vector<std::string> captureAnswers(ScriptedServicePeer& peer, int id)
{
    std::vector<std::string> out;
    for (const auto& entry : peer.receivedWithId(id)) {
        out.push_back(recordText(entry.record));
    }
    return out;
}

class KelvaneStillTest : public kelvane_world::KelvaneWorldTest {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        if (!kelvane_world::handles(clNetworkConnecter::s_msgMap, clNetworkConnecter::kMsgMapSize, 303) ||
            !kelvane_world::handles(clEventConnecter::s_msgMap, clEventConnecter::kMsgMapSize, 404)) {
            GTEST_SKIP() << "the hub does not handle the LAN's capture action (303) and the still result (404) yet";
        }
        prepare();
        startHub();
        // The live camera answers "switch input" on entry.
        ASSERT_TRUE(waitUntil([&] { return !network().receivedWithId(18).empty(); }, 20s)) << hub->log();
    }
};

TEST_F(KelvaneStillTest, TheLansCaptureActionSavesTheNextDcfPictureAndIsAnsweredOkAfterTheWait)
{
    ASSERT_FALSE(sandbox.exists(kPicture));
    const auto asked = std::chrono::steady_clock::now();
    network().queue(makeServiceRecord(
        303, json{{"dest", "system"}, {"src", "network"}, {"addr", "192.0.2.10"}, {"id", 1}, {"still capture", "action"}}
                 .dump()));
    EXPECT_TRUE(waitUntil([&] { return sandbox.exists(kPicture); }, 10s)) << hub->log();
    EXPECT_EQ(rtos->readText(kPathBuffer), "DCIM\\100_ZUVO\\IMAG0001.JPG");

    const std::string ok = R"({"dest": "network", "src": "system", "still capture": {"status": "ok"}})";
    ASSERT_TRUE(waitUntil([&] { return !captureAnswers(network(), 16).empty(); }, 15s)) << hub->log() << noticeward->log();
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(captureAnswers(network(), 16), std::vector<std::string>{ok});
    // The 50 ticks of the save wait, whenever the camera's report came.
    EXPECT_GE(waited, 4500ms);
    EXPECT_LE(waited, 5s + am::testkit::TIMER_LATENESS);
    ASSERT_TRUE(waitUntil([&] { return !captureAnswers(serial(), 20).empty(); }, 5s));
    EXPECT_EQ(captureAnswers(serial(), 20),
              std::vector<std::string>{R"({"dest": "serial", "src": "system", "still capture": {"status": "ok"}})"});
    // Back in the live camera, which answers "switch input" on entry again.
    EXPECT_TRUE(waitUntil([&] { return network().receivedWithId(18).size() >= 2; }, 5s)) << hub->log();
    EXPECT_TRUE(hub->child().running());
}

}  // namespace
