// The in-process hub rig itself: a scripted service's record reaches the real connecter's handler, the
// hub's messages reach the fake services byte for byte, and the test state and the links are the hub's.
#include "hub_rig.h"

#include "clEventConnecter.h"
#include "clScreenConnecter.h"
#include "connecterMessage.h"
#include "requestWords.h"

namespace {

using namespace request_words;
using am::testkit::recordText;
using hubrig::Json;

// The one environment of the whole test program (every table of it runs in this rig).
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new hubrig::HubRigEnvironment);

class HubRigSelfTest : public hubrig::HubRigTest {};

TEST_F(HubRigSelfTest, AScriptedRecordIsTheAnswerToTheConnectersPollAndRunsItsHandler)
{
    EXPECT_EQ(deliver<clEventConnecter>(405, R"({"dest": "system", "hdmi": "detect", "src": "event"})"), 0);
    EXPECT_EQ(requestWord(0), REQ_EXTERNAL_HDMI_EVENT);
    const auto polls = service("event").receivedWithId(IPC_SYSTEM_TO_EVENT_SOMETHING);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].record.length, 0);
    EXPECT_EQ(service("event").pending(), 0u);
    // Without a script the service has nothing to send.
    EXPECT_EQ(exchange<clEventConnecter>(), 0);
    EXPECT_EQ(service("event").receivedWithId(IPC_SYSTEM_TO_EVENT_SOMETHING).size(), 2u);
    EXPECT_EQ(requestWord(0), REQ_EXTERNAL_HDMI_EVENT);
}

TEST_F(HubRigSelfTest, MessagesQueuedForTheScreenReachTheFakeScreenByteForByte)
{
    ASSERT_EQ(sendToService("screen", 6, Json{{"dest", "screen"}, {"src", "system"}, {"x", 1}}), 0);
    ASSERT_EQ(sendToService("screen", 5, Json{{"dest", "screen"}, {"src", "system"}, {"y", "z"}}), 0);
    const auto messages = screenMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].id, 6);
    EXPECT_EQ(recordText(messages[0]), R"({"dest": "screen", "src": "system", "x": 1})");
    EXPECT_EQ(messages[0].length, 43);
    EXPECT_EQ(messages[1].id, 5);
    EXPECT_EQ(screenMessages().size(), 2u) << "taken once";
    EXPECT_TRUE(service("screen").receivedWithId(IPC_SYSTEM_TO_SCREEN_SOMETHING).empty());
}

// The rig stopped the polling threads, whose stop ends the wait of an exchange; the test's own
// exchanges still wait for a service that answers late, and a flush takes every queued message.
TEST_F(HubRigSelfTest, AnAnswerLaterThanTheFirstWaitIsTakenAfterThePollingThreadsStopped)
{
    service("screen").delayAnswers(std::chrono::milliseconds(150));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(sendToService("screen", 6, Json{{"dest", "screen"}, {"src", "system"}, {"n", i}}), 0);
    }
    const auto messages = screenMessages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(recordText(messages[2]), R"({"dest": "screen", "n": 2, "src": "system"})");
    service("event").delayAnswers(std::chrono::milliseconds(150));
    service("event").queue(am::testkit::makeServiceRecord(405, R"({"dest": "system", "hdmi": "detect", "src": "event"})"));
    EXPECT_EQ(exchange<clEventConnecter>(), 0);
    EXPECT_EQ(requestWord(0), REQ_EXTERNAL_HDMI_EVENT);
    const std::string log = hubrig::LogCapture::instance().text();
    EXPECT_EQ(log.find("was ended"), std::string::npos) << log;
}

TEST_F(HubRigSelfTest, TheTestStateAndTheBlockAreWhatTheHubSees)
{
    EXPECT_EQ(AbstState::currentStateId(), STATE_NONE);
    setState(STATE_UVC);
    EXPECT_EQ(AbstState::currentStateId(), STATE_UVC);
    EXPECT_EQ(hubLinks().currentStateId(), STATE_UVC);
    setState(STATE_CAMERA);
    EXPECT_EQ(AbstState::currentStateId(), STATE_CAMERA);

    setWord(offsetof(stAllSettingValue_t, iHdmiMonitorState), 7);
    EXPECT_EQ(s().iHdmiMonitorState, 7);
    EXPECT_EQ(word(offsetof(stAllSettingValue_t, iHdmiMonitorState)), 7) << "the shared file holds the block";
}

TEST_F(HubRigSelfTest, MiniEventsOfTheLibraryAreRecordedAndHandedToTheHub)
{
    ASSERT_EQ(fe().setPowerSavingMode(1), 0);
    const auto events = miniEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(32, 0));
    hubLinks().fixMiniState("STATE-AF", 2);
    EXPECT_EQ(hubLinks().getMiniStateByName("STATE-AF"), 2);
}

}  // namespace
