// A still into the internal memory end to end: the real kelvane, rtossim and noticeward, fake network, serial,
// screen and stream services; the screen's capture action reaches the live camera and the capture state.
#include "clEventConnecter.h"
#include "clScreenConnecter.h"
#include "kelvane_world.h"
#include "stAllSettingValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

using namespace std::chrono_literals;
using am::testkit::makeServiceRecord;
using am::testkit::recordText;
using am::testkit::waitUntil;

constexpr const char* kPicture = "/usr/share/setting/TEST0000.JPG";
constexpr const char* kComplete = R"({"dest": "screen", "src": "system", "still capture": "complete"})";

class KelvaneInternalStillTest : public kelvane_world::KelvaneWorldTest {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        // The screen's capture action and the event service's process result are the connecters' part.
        if (!kelvane_world::handles(clScreenConnecter::s_msgMap, clScreenConnecter::kMsgMapSize, 130) ||
            !kelvane_world::handles(clEventConnecter::s_msgMap, clEventConnecter::kMsgMapSize, 404)) {
            GTEST_SKIP() << "the hub does not handle the screen's capture action (130) and the still result (404) yet";
        }
        prepare();
    }

    // The hub in the live camera: its first "switch input" answer has reached the network peer.
    void startHubInCamera()
    {
        startHub();
        ASSERT_TRUE(waitUntil([&] { return !network().receivedWithId(18).empty(); }, 20s)) << hub->log();
    }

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
};

TEST_F(KelvaneInternalStillTest, TheScreensCaptureKeepsTheCamerasPictureAndMarksIt)
{
    ASSERT_FALSE(sandbox.exists(kPicture));
    startHubInCamera();
    ASSERT_EQ(internalStillWord(), 0);

    captureToInternalMemory();
    EXPECT_TRUE(sandbox.exists(kPicture));
    EXPECT_TRUE(waitUntil([&] { return internalStillWord() == 1; }, 5s));
    EXPECT_TRUE(hub->child().running());
}

TEST_F(KelvaneInternalStillTest, AFailedCaptureDoesNotTakeAnOldPictureAsNew)
{
    startHubInCamera();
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
