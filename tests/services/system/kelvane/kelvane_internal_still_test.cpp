// A still into the internal memory end to end: the real kelvane, rtossim and noticeward, fake network, serial,
// screen and stream services; the screen's capture action reaches the live camera and the capture state.
#include "am_testkit.h"
#include "clEventConnecter.h"
#include "clScreenConnecter.h"
#include "rtossim_testkit.h"
#include "stAllSettingValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::makeServiceRecord;
using am::testkit::recordText;
using am::testkit::ScriptedServicePeer;
using am::testkit::ServiceProcess;
using am::testkit::waitUntil;

constexpr const char* kPicture = "/usr/share/setting/TEST0000.JPG";
constexpr const char* kComplete = R"({"dest": "screen", "src": "system", "still capture": "complete"})";

bool handles(const stMSGHANDLER_t* map, size_t size, int id)
{
    for (size_t i = 0; i < size; ++i) {
        if (map[i].id == id && map[i].handler != nullptr) {
            return true;
        }
    }
    return false;
}

class KelvaneInternalStillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        // The screen's capture action and the event service's process result are the connecters' part.
        if (!handles(clScreenConnecter::s_msgMap, clScreenConnecter::kMsgMapSize, 130) ||
            !handles(clEventConnecter::s_msgMap, clEventConnecter::kMsgMapSize, 404)) {
            GTEST_SKIP() << "the hub does not handle the screen's capture action (130) and the still result (404) yet";
        }
        rtos = std::make_unique<am::testkit::RtosSim>();
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json",
                                      sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json")));
    }

    // The hub in the live camera: its first "switch input" answer has reached the network peer.
    void startHub()
    {
        for (const char* endpoint : {"tcp://127.0.0.1:2002", "tcp://127.0.0.1:2003", "tcp://127.0.0.1:2005",
                                     "tcp://127.0.0.1:2006"}) {
            peers.push_back(std::make_unique<ScriptedServicePeer>(endpoint));
        }
        noticeward = std::make_unique<ServiceProcess>(sandbox, NOTICEWARD, "noticeward");
        ASSERT_TRUE(noticeward->start()) << noticeward->child().error();
        hub = std::make_unique<ServiceProcess>(sandbox, KELVANE, "kelvane");
        ASSERT_TRUE(hub->start()) << hub->child().error();
        ASSERT_TRUE(waitUntil([&] { return !network().receivedWithId(18).empty(); }, 20s)) << hub->log();
    }

    void TearDown() override
    {
        for (ServiceProcess* process : {hub.get(), noticeward.get()}) {
            if (process != nullptr && process->child().running()) {
                process->child().stop(SIGKILL);
            }
        }
    }

    ScriptedServicePeer& screen() { return *peers[1]; }
    ScriptedServicePeer& network() { return *peers[2]; }

    // The screen's "still capture" 1 on its next poll answer, then the completion notice back.
    void captureToInternalMemory()
    {
        screen().queue(makeServiceRecord(130, R"({"dest": "system", "src": "screen", "still capture": 1})"));
        ASSERT_TRUE(waitUntil([&] { return !screen().receivedWithId(7).empty(); }, 20s))
            << hub->log() << noticeward->log();
        const auto notices = screen().receivedWithId(7);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(recordText(notices[0].record), kComplete);
    }

    int32_t internalStillWord()
    {
        const std::string block = sandbox.readFile("/run/shm/camera.conf");
        int32_t word = -1;
        const size_t offset = offsetof(stAllSettingValue_t, iInternalStillState);
        if (block.size() >= offset + sizeof word) {
            std::memcpy(&word, block.data() + offset, sizeof word);
        }
        return word;
    }

    am::testkit::SandboxRoot sandbox;
    std::unique_ptr<am::testkit::RtosSim> rtos;
    std::vector<std::unique_ptr<ScriptedServicePeer>> peers;
    std::unique_ptr<ServiceProcess> noticeward;
    std::unique_ptr<ServiceProcess> hub;
};

TEST_F(KelvaneInternalStillTest, TheScreensCaptureKeepsTheCamerasPictureAndMarksIt)
{
    ASSERT_FALSE(sandbox.exists(kPicture));
    startHub();
    ASSERT_EQ(internalStillWord(), 0);

    captureToInternalMemory();
    EXPECT_TRUE(sandbox.exists(kPicture));
    EXPECT_TRUE(waitUntil([&] { return internalStillWord() == 1; }, 5s));
    EXPECT_TRUE(hub->child().running());
}

TEST_F(KelvaneInternalStillTest, AFailedCaptureDoesNotTakeAnOldPictureAsNew)
{
    startHub();
    ASSERT_EQ(internalStillWord(), 0);
    // A picture the hub has not marked (an earlier capture's), and the camera reports a failure.
    ASSERT_TRUE(sandbox.writeFile(kPicture, "old picture"));
    rtos->call({{"op", "fault"}, {"name", "still_failure"}});
    captureToInternalMemory();
    EXPECT_EQ(sandbox.readFile(kPicture), "old picture");
    EXPECT_EQ(internalStillWord(), 0);
    EXPECT_TRUE(hub->child().running());
}

}  // namespace
