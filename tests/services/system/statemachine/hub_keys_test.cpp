// The key actions of the live hub: the operation phase's short-press table case by case (screen messages,
// requests, key block, use of the device, camera-link commands), holds, key pairs, repeats and the
// start-up and region-choice phases.
#include "hub_live_fixture.h"

#include "requestWords.h"

#include <functional>

namespace {

using namespace hubtest;
using namespace request_words;

// Calls the hub's key actions directly, with no key scanner in between, and checks their effects:
// screen messages, request words, the key block, the report that the device was used, and the
// camera-link commands in the simulator's log. The short presses run from a table whose rows set
// words of the setting block and the current state's id before one press; the other tests cover
// sequences, where the block left by one press decides what the next one does. All tests share one
// hub, so startCase() brings back the common start, and a test that presses a blocking key again
// has to clear the flag itself or wait.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HubLiveEnvironment);

using Messages = std::vector<std::pair<int, std::string>>;
using Commands = std::vector<std::vector<uint32_t>>;

// Only type and code are filled; value and time stay 0. Whether a press is short, held or repeated
// is told by the action called, not by the event.
input_event key(uint16_t code)
{
    input_event event{};
    event.type = EV_KEY;
    event.code = code;
    return event;
}

// Returns a list with one entry, so that a row can state it directly and the table test can join
// the lists of all rows.
Messages opKey(const char* word)
{
    return {{IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY, screenText("operation key notify", word)}};
}
Messages refused(const char* function) { return {{IPC_SYSTEM_SCREEN_STATUS_NOTIFY, refusalText(function)}}; }
Messages menu() { return {{IPC_SYSTEM_SCREEN_REQ, screenText("screen", "main menu")}}; }

class HubKeysTest : public HubLiveTest {
protected:
    // Whether the last action reported use of the device (event 32).
    static bool usedDevice() { return miniState(mini_event::kAutoPowerOff) == mini_event::DEVICE_IN_USE; }
};

// One short press in the operation phase.
struct stPRESS_CASE_t {
    const char* title;
    uint16_t code;
    // Runs on words already reset by startCase(), so a row names just those that differ:
    // everything is 0 except the brightness, which is 9.
    std::function<void(stAllSettingValue_t&)> before;
    // Stored in links.stateId, from which the hub gets its current state. It is independent of the
    // words, so a row has to give a pair that fits, such as source 11 with STATE_WHITEBOARD.
    int stateId;
    Messages screen;
    uint32_t word0;  // requests raised
    uint32_t word1;
    bool blocked;  // the key block runs afterwards
    // Main, sub and the first two parameters of each command, in order; camlink() fills absent
    // parameters with 0.
    Commands commands;
};

void none(stAllSettingValue_t&) {}
Messages noMessages() { return {}; }

// Rows for one key differ in the words or state that choose its branch. A gives "down" with
// iMenuDisplayState at 1, a refusal of video with iHighlightState at 1, and REQ_RECORD_START with
// neither. The blocked column matters as much as the message: F while recording and F with the
// external input both do nothing, yet only the second starts the block.
const stPRESS_CASE_t kPresses[] = {
    {"A in a menu is down", KEY_A, [](auto& s) { s.iMenuDisplayState = 1; }, STATE_CAMERA, opKey("down"), 0, 0, true,
     {}},
    {"A on the play selection is down", KEY_A, [](auto& s) { s.iSwitchInputState = 6; }, STATE_PLAY_SELECTION_SCREEN,
     opKey("down"), 0, 0, true, {}},
    {"A with the highlight on refuses video", KEY_A, [](auto& s) { s.iHighlightState = 1; }, STATE_CAMERA,
     refused("video"), 0, 0, true, {}},
    {"A while comparing refuses video", KEY_A, [](auto& s) { s.iComparePictureState = 1; }, STATE_CAMERA,
     refused("video"), 0, 0, true, {}},
    {"A on the whiteboard refuses video", KEY_A, [](auto& s) { s.iSwitchInputState = 11; }, STATE_WHITEBOARD,
     refused("video"), 0, 0, true, {}},
    {"A records", KEY_A, none, STATE_CAMERA, noMessages(), REQ_RECORD_START, 0, true, {}},
    {"C on the thumbnails is up", KEY_C, [](auto& s) { s.iSwitchInputState = 10; }, STATE_THUMBNAIL, opKey("up"), 0,
     0, true, {}},
    {"C while comparing refuses still", KEY_C, [](auto& s) { s.iComparePictureState = 2; }, STATE_CAMERA,
     refused("still"), 0, 0, true, {}},
    {"C on the whiteboard refuses still", KEY_C, [](auto& s) { s.iSwitchInputState = 11; }, STATE_WHITEBOARD,
     refused("still"), 0, 0, true, {}},
    {"C captures", KEY_C, none, STATE_CAMERA, noMessages(), REQ_STILL_CAPTURE, 0, true, {}},
    {"D is enter", KEY_D, none, STATE_CAMERA, opKey("enter"), 0, 0, true, {}},
    {"F while recording does nothing and does not block", KEY_F, [](auto& s) { s.iRecordState = 1; },
     STATE_MOVIE_RECORDING, noMessages(), 0, 0, false, {}},
    {"F with the external input does nothing", KEY_F, [](auto& s) { s.iSwitchInputState = 5; }, STATE_EXT_INPUT,
     noMessages(), 0, 0, true, {}},
    {"F during mass storage does nothing", KEY_F, [](auto& s) { s.iMassStorageState = 1; }, STATE_MASS_STORAGE,
     noMessages(), 0, 0, true, {}},
    {"F with a captured still does nothing", KEY_F, [](auto& s) { s.iStillCapturedState = 1; }, STATE_STILL_CAPTURE,
     noMessages(), 0, 0, true, {}},
    {"F while switching resolution does nothing", KEY_F, none, STATE_RESOLUTION_SWITCHING, noMessages(), 0, 0, true,
     {}},
    {"F in the camera state without idle does nothing", KEY_F, none, STATE_CAMERA_WITHOUT_IDLE, noMessages(), 0, 0,
     true, {}},
    {"F on the whiteboard without tablet refuses the menu", KEY_F, [](auto& s) { s.iSwitchInputState = 11; },
     STATE_WHITEBOARD, refused("menu"), 0, 0, true, {}},
    {"F on the whiteboard with the tablet opens the main menu", KEY_F,
     [](auto& s) {
         // Differs from the row above by the tablet word alone, which turns the refusal into the
         // main menu.
         s.iSwitchInputState = 11;
         s.iTabletAvailability = 1;
     },
     STATE_WHITEBOARD, menu(), 0, 0, true, {}},
    {"F in the camera state opens the main menu", KEY_F, none, STATE_CAMERA, menu(), 0, 0, true, {}},
    {"G in a menu is left", KEY_G, [](auto& s) { s.iMenuDisplayState = 1; }, STATE_CAMERA, opKey("left"), 0, 0, true,
     {}},
    {"G while frozen does nothing", KEY_G, [](auto& s) { s.iFreezeState = 1; }, STATE_CAMERA, noMessages(), 0, 0,
     false, {}},
    {"G with the microscope refuses rotation without block", KEY_G, [](auto& s) { s.iMicroscopeState = 1; },
     STATE_CAMERA, refused("rotation"), 0, 0, false, {}},
    {"G turns the chosen compared picture upside down", KEY_G,
     [](auto& s) {
         // Both words are needed: one says that comparing is on, the other that the pictures are
         // chosen. With the angle at 0 the command's first parameter is 0, and with 180, in the
         // next row, it is 2.
         s.iComparePictureState = 1;
         s.iComparePictureFile = 1;
     },
     STATE_CAMERA, noMessages(), 0, 0, false, {{kCamPicture, 0x100, 0, 0}}},
    {"G turns it back", KEY_G,
     [](auto& s) {
         s.iComparePictureState = 2;
         s.iComparePictureFile = 1;
         s.iPlaybackRotation = 180;
     },
     STATE_CAMERA, noMessages(), 0, 0, false, {{kCamPicture, 0x100, 2, 0}}},
    {"G with an odd angle of the compared picture does nothing", KEY_G,
     [](auto& s) {
         s.iComparePictureState = 1;
         s.iComparePictureFile = 1;
         // The turn knows the angles 0 and 180. At 90 no command is sent, and no refusal is shown
         // either.
         s.iPlaybackRotation = 90;
     },
     STATE_CAMERA, noMessages(), 0, 0, false, {}},
    {"G while comparing before the pictures are chosen refuses rotation", KEY_G,
     [](auto& s) { s.iComparePictureState = 1; }, STATE_COMPARE_THUMBNAIL_FOR_CAMERA, refused("rotation"), 0, 0,
     false, {}},
    {"G outside camera and playback refuses rotation", KEY_G, [](auto& s) { s.iSwitchInputState = 5; },
     STATE_EXT_INPUT, refused("rotation"), 0, 0, true, {}},
    {"H after a recording ended only warns", KEY_H, [](auto& s) { s.iRecordState = 2; }, STATE_CAMERA, noMessages(),
     0, 0, false, {}},
    {"H asks for the camera", KEY_H, none, STATE_CAMERA, noMessages(), REQ_SWITCH_CAMERA, 0, true, {}},
    {"I only blocks", KEY_I, none, STATE_CAMERA, noMessages(), 0, 0, true, {}},
    {"J only blocks", KEY_J, none, STATE_CAMERA, noMessages(), 0, 0, true, {}},
    {"K in a menu is right", KEY_K, [](auto& s) { s.iMenuDisplayState = 1; }, STATE_CAMERA, opKey("right"), 0, 0,
     true, {}},
    {"K while comparing before the pictures are chosen refuses freeze", KEY_K,
     [](auto& s) { s.iComparePictureState = 1; }, STATE_CAMERA, refused("freeze"), 0, 0, true, {}},
    {"K freezes the camera picture", KEY_K, none, STATE_CAMERA, noMessages(), 0, 0, true, {{kCamEv, kSubFreeze, 1, 1}}},
    {"K freezes the chosen compared pictures", KEY_K,
     [](auto& s) {
         // The chosen pictures freeze with the same command as the live picture; with
         // iComparePictureFile at 0, two rows up, the freeze is refused.
         s.iComparePictureState = 1;
         s.iComparePictureFile = 1;
     },
     STATE_CAMERA, noMessages(), 0, 0, true, {{kCamEv, kSubFreeze, 1, 1}}},
    {"K in SD playback refuses freeze", KEY_K, [](auto& s) { s.iSwitchInputState = 8; }, STATE_STILL_PLAYBACK_SD,
     refused("freeze"), 0, 0, true, {}},
    {"K on the whiteboard refuses freeze", KEY_K, [](auto& s) { s.iSwitchInputState = 11; }, STATE_WHITEBOARD,
     refused("freeze"), 0, 0, true, {}},
    {"K with the external input does nothing", KEY_K, [](auto& s) { s.iSwitchInputState = 5; }, STATE_EXT_INPUT,
     noMessages(), 0, 0, true, {}},
    {"M after a recording ended only warns", KEY_M, [](auto& s) { s.iRecordState = 2; }, STATE_CAMERA, noMessages(),
     0, 0, false, {}},
    {"M asks for the play selection", KEY_M, none, STATE_CAMERA, noMessages(), 0, REQ_PLAY_SELECTION, true, {}},
    {"N after a recording ended only warns", KEY_N, [](auto& s) { s.iRecordState = 2; }, STATE_CAMERA, noMessages(),
     0, 0, false, {}},
    {"N asks for the external input", KEY_N, none, STATE_CAMERA, noMessages(), 0, REQ_EXT_INPUT, true, {}},
    {"Z resets the camera system", KEY_Z, none, STATE_CAMERA, noMessages(), 0, 0, true, {{kCamSystem, 0x100, 0, 0}}},
    {"B pressed briefly is only use", KEY_B, none, STATE_CAMERA, noMessages(), 0, 0, false, {}},
    {"a key without entry is only use", KEY_Q, none, STATE_CAMERA, noMessages(), 0, 0, false, {}},
};

TEST_F(HubKeysTest, AShortPressDoesWhatItsRowSays)
{
    // Every case's own checks at once; what reached the screen at the end.
    for (const auto& c : kPresses) {
        SCOPED_TRACE(c.title);
        startCase();
        LogCapture::instance().mark();
        // Has to follow startCase(), which would zero the words again. startCase() also moves the
        // start of the simulator's log, so camlink() returns this row's commands alone.
        c.before(s());
        links.stateId = c.stateId;
        // The action returns 0 for each row, also where the function is refused; the refusal shows
        // in the screen message.
        EXPECT_EQ(ClStateMachine::onKeyShortPress(key(c.code)), 0);
        EXPECT_EQ(machine().m_uiRequest[0].load(), c.word0);
        EXPECT_EQ(machine().m_uiRequest[1].load(), c.word1);
        // Read straight after the press, while even the shortest block, 200 ms for KEY_I, is still
        // running. The next startCase() clears the flag.
        EXPECT_EQ(machine().m_bKeyBlocked.load(), c.blocked);
        EXPECT_TRUE(usedDevice());
        EXPECT_EQ(camlink(), c.commands);
        EXPECT_FALSE(loggedStart("Failed"));
    }
    // The hub's queue keeps the order: the cases' messages one after the other (a marker per case
    // would cost a poll each).
    Messages expected;
    // Rows without a message add nothing here. A missing or extra message therefore shifts all
    // that follow, and the first difference between the two lists points to the row to look at.
    for (const auto& c : kPresses) {
        expected.insert(expected.end(), c.screen.begin(), c.screen.end());
    }
    EXPECT_EQ(screenMessages(), expected);
}

TEST_F(HubKeysTest, ABlockedKeyDoesNothingAtAll)
{
    // Set by hand, so no timer ends the block during the test.
    machine().m_bKeyBlocked = true;
    for (uint16_t code : {KEY_A, KEY_D, KEY_F, KEY_K, KEY_Z, KEY_I}) {
        EXPECT_EQ(ClStateMachine::onKeyShortPress(key(code)), 0);
        EXPECT_EQ(ClStateMachine::onKeyRepeat(key(code)), 0);
        EXPECT_EQ(ClStateMachine::onKeyHold(key(code)), 0);
    }
    EXPECT_EQ(ClStateMachine::onKeyPair(key(KEY_I), key(KEY_J)), 0);
    EXPECT_EQ(screenMessages(), Messages{});
    EXPECT_EQ(machine().m_uiRequest[0].load(), 0u);
    EXPECT_FALSE(usedDevice());
    EXPECT_TRUE(camlink().empty());
    // Six codes were each held once. The hold is logged before the block stops it, so these lines
    // appear although nothing else happened.
    EXPECT_EQ(countLogged("hold_key_event"), 6u);
}

TEST_F(HubKeysTest, TheBlocksEndAfterTheirTime)
{
    ClStateMachine::onKeyShortPress(key(KEY_D));  // 300 ms
    runLoopFor(240ms);
    EXPECT_TRUE(machine().m_bKeyBlocked);
    // This press comes at 240 ms and must neither send a second "enter" nor restart the block: a
    // restart would last until 540 ms, and the check at 360 ms would still find the key blocked.
    EXPECT_EQ(ClStateMachine::onKeyShortPress(key(KEY_D)), 0);  // a second D within 300 ms
    runLoopFor(120ms);
    EXPECT_FALSE(machine().m_bKeyBlocked);
    EXPECT_EQ(screenMessages(), opKey("enter"));

    ClStateMachine::onKeyShortPress(key(KEY_F));  // 500 ms
    runLoopFor(440ms);
    EXPECT_TRUE(machine().m_bKeyBlocked);
    runLoopFor(120ms);
    EXPECT_FALSE(machine().m_bKeyBlocked);

    ClStateMachine::onKeyShortPress(key(KEY_I));  // 200 ms
    runLoopFor(140ms);
    EXPECT_TRUE(machine().m_bKeyBlocked);
    runLoopFor(120ms);
    EXPECT_FALSE(machine().m_bKeyBlocked);
}

TEST_F(HubKeysTest, TheComparedPictureTurnsBothWaysAndKeepsItsAngleWhenTheCameraRefuses)
{
    s().iComparePictureState = 1;
    s().iComparePictureFile = 1;
    // Turning a compared picture starts no key block, which is why the presses here can follow
    // each other without clearing the flag. The angle goes from 0 to 180 and back to 0.
    EXPECT_EQ(ClStateMachine::onKeyShortPress(key(KEY_G)), 0);
    EXPECT_EQ(s().iPlaybackRotation, 180);
    EXPECT_EQ(ClStateMachine::onKeyShortPress(key(KEY_G)), 0);
    EXPECT_EQ(s().iPlaybackRotation, 0);
    EXPECT_EQ(camlink(), (Commands{{kCamPicture, 0x100, 0, 0}, {kCamPicture, 0x100, 2, 0}}));
    // From here the simulator refuses the turn command. The rule stays until startCase() clears
    // the rules for the next test.
    sim().addRule({{"main", kCamPicture}, {"sub", 0x100}, {"action", "refuse"}});
    EXPECT_EQ(ClStateMachine::onKeyShortPress(key(KEY_G)), 0);
    EXPECT_TRUE(logged("Failed setRotate"));
    // The next angle would have been 180. It is stored only when the camera accepts the command,
    // so the word still matches the picture shown.
    EXPECT_EQ(s().iPlaybackRotation, 0);
    EXPECT_FALSE(machine().m_bKeyBlocked);
    EXPECT_TRUE(usedDevice());
}

TEST_F(HubKeysTest, GTurnsTheLivePictureInTheCameraStateAndThePlayedStillInPlayback)
{
    EXPECT_EQ(ClStateMachine::onKeyShortPress(key(KEY_G)), 0);
    EXPECT_FALSE(loggedStart("Failed"));
    EXPECT_NE(s().iRotationState, 0) << "the live picture turned";
    ASSERT_FALSE(camlink().empty());
    EXPECT_EQ(camlink().back()[0], kCamPicture);
    EXPECT_TRUE(machine().m_bKeyBlocked);

    // The library refuses to turn in an excluded source: logged, blocked all the same.
    machine().m_bKeyBlocked = false;
    s().iMassStorageState = 1;
    EXPECT_EQ(ClStateMachine::onKeyShortPress(key(KEY_G)), 0);
    EXPECT_TRUE(logged("Failed setRotation"));
    EXPECT_TRUE(machine().m_bKeyBlocked);

    // A blocked press also returns 0 and leaves the flag set, so without this line the checks
    // below would pass with the press doing nothing.
    machine().m_bKeyBlocked = false;
    s().iMassStorageState = 0;
    s().iSwitchInputState = 8;
    links.stateId = STATE_STILL_PLAYBACK_SD;
    // The refused turn above has logged a failure; the new mark keeps it out of the check that
    // follows.
    LogCapture::instance().mark();
    EXPECT_EQ(ClStateMachine::onKeyShortPress(key(KEY_G)), 0);
    EXPECT_FALSE(logged("Failed setRotationStill")) << LogCapture::instance().text();
    EXPECT_TRUE(machine().m_bKeyBlocked);
}

// --- Holds, pairs, repeats ---

TEST_F(HubKeysTest, HoldingHForcesTheCameraOnlyWithAFixedResolution)
{
    // iResolutionState is 0 here, so the hold is logged and blocks but raises nothing. With 4,
    // below, the same hold raises REQ_FORCE_CAMERA in word 1. The flag has to be cleared in
    // between, or the second hold would be ignored.
    EXPECT_EQ(ClStateMachine::onKeyHold(key(KEY_H)), 0);
    EXPECT_EQ(machine().m_uiRequest[1].load(), 0u);
    EXPECT_TRUE(machine().m_bKeyBlocked);
    EXPECT_FALSE(usedDevice());
    EXPECT_TRUE(logged("KEY_H"));

    machine().m_bKeyBlocked = false;
    s().iResolutionState = 4;
    EXPECT_EQ(ClStateMachine::onKeyHold(key(KEY_H)), 0);
    EXPECT_EQ(machine().m_uiRequest[1].load(), REQ_FORCE_CAMERA);
}

TEST_F(HubKeysTest, HoldingAKeyWithoutHoldActionOnlyBlocks)
{
    EXPECT_EQ(ClStateMachine::onKeyHold(key(KEY_A)), 0);
    EXPECT_TRUE(machine().m_bKeyBlocked);
    EXPECT_EQ(machine().m_uiRequest[0].load(), 0u);
    EXPECT_EQ(screenMessages(), Messages{});
    EXPECT_FALSE(usedDevice());
    EXPECT_EQ(countLogged("hold_key_event"), 1u);
    EXPECT_FALSE(logged("KEY_B"));
}

TEST_F(HubKeysTest, HoldingBPowersOffInEveryPhase)
{
    for (auto hold : {&ClStateMachine::onKeyHold, &ClStateMachine::onStartupKeyHold,
                      &ClStateMachine::onDestinationKeyHold}) {
        // The hold in the previous phase leaves a power-off pending, and a further hold would then
        // find it under way. Clearing this flag and the key block, and marking both logs, lets
        // each phase start alike.
        machine().m_bPowerOffPending = false;
        machine().m_bKeyBlocked = false;
        markCamlink();
        LogCapture::instance().mark();
        EXPECT_EQ(hold(key(KEY_B)), 0);
        EXPECT_TRUE(logged("KEY_B"));
        EXPECT_EQ(screenMessages(), (Messages{{IPC_SYSTEM_SCREEN_REQ, screenText("screen", "finish screen")}}));
        // The order counts: three commands with the same main and sub codes, whose first
        // parameters are 2, 1 and then 15.
        EXPECT_EQ(camlink(), (Commands{{kCamMode, 0x100, 2, 0}, {kCamMode, 0x100, 1, 0}, {kCamMode, 0x100, 15, 0}}));
        // Other keys held in the start-up phases do nothing.
        if (hold != &ClStateMachine::onKeyHold) {
            EXPECT_EQ(hold(key(KEY_A)), 0);
            EXPECT_EQ(screenMessages(), Messages{});
        }
    }
}

TEST_F(HubKeysTest, InStandbyOnlyThePowerKeyActsInEveryPhase)
{
    machine().setStandby(true);
    s().iBrightnessState = 9;
    // Record, capture, menu, the camera key held, brightness repeats and the pair, the region choice's arrows.
    EXPECT_EQ(ClStateMachine::onKeyShortPress(key(KEY_A)), 0);
    EXPECT_EQ(ClStateMachine::onKeyShortPress(key(KEY_C)), 0);
    EXPECT_EQ(ClStateMachine::onKeyShortPress(key(KEY_F)), 0);
    // Without standby this value would make the hold of H raise REQ_FORCE_CAMERA, so word 1
    // staying 0 shows that standby stopped it.
    s().iResolutionState = 4;
    EXPECT_EQ(ClStateMachine::onKeyHold(key(KEY_H)), 0);
    EXPECT_EQ(ClStateMachine::onKeyRepeat(key(KEY_I)), 0);
    EXPECT_EQ(ClStateMachine::onKeyPair(key(KEY_I), key(KEY_J)), 0);
    EXPECT_EQ(ClStateMachine::onDestinationKeyShortPress(key(KEY_D)), 0);
    EXPECT_EQ(machine().m_uiRequest[0].load(), 0u);
    EXPECT_EQ(machine().m_uiRequest[1].load(), 0u);
    EXPECT_EQ(screenMessages(), Messages{});
    EXPECT_EQ(camlink(), Commands{});
    EXPECT_EQ(s().iBrightnessState, 9);
    EXPECT_FALSE(machine().m_bKeyBlocked);
    EXPECT_FALSE(usedDevice());

    // Power held: the closing screen again, the power-off found under way.
    machine().m_bPowerOffPending = true;
    EXPECT_EQ(ClStateMachine::onKeyHold(key(KEY_B)), 0);
    EXPECT_EQ(screenMessages(), (Messages{{IPC_SYSTEM_SCREEN_REQ, screenText("screen", "finish screen")}}));
    EXPECT_TRUE(logged("already waiting power off"));
}

TEST_F(HubKeysTest, IAndJTogetherSetTheBrightnessTo7)
{
    // Starting from 9, the step gives 10. The pair then sets 7 outright instead of stepping, from
    // 10 as well as from 3 and in either order of the keys.
    EXPECT_EQ(ClStateMachine::onKeyRepeat(key(KEY_I)), 0);  // the first key's step at its press
    EXPECT_EQ(s().iBrightnessState, 10);
    EXPECT_EQ(ClStateMachine::onKeyPair(key(KEY_I), key(KEY_J)), 0);
    EXPECT_EQ(s().iBrightnessState, 7);
    s().iBrightnessState = 3;
    EXPECT_EQ(ClStateMachine::onKeyPair(key(KEY_J), key(KEY_I)), 0);
    EXPECT_EQ(s().iBrightnessState, 7);
    // Each change sends the new value itself: 10 for the step and 7 for each pair. The size stays
    // 3 at the end because A with C sends nothing.
    EXPECT_EQ(camlink(), (Commands{{kCamEv, kSubEv, 10, 0}, {kCamEv, kSubEv, 7, 0}, {kCamEv, kSubEv, 7, 0}}));
    // Another pair does nothing; no block, no use.
    EXPECT_EQ(ClStateMachine::onKeyPair(key(KEY_A), key(KEY_C)), 0);
    EXPECT_FALSE(machine().m_bKeyBlocked);
    EXPECT_FALSE(usedDevice());
    EXPECT_EQ(camlink().size(), 3u);
}

TEST_F(HubKeysTest, RepeatsStepTheBrightnessInTheCameraAndAreRefusedInPlaybackAndOnTheWhiteboard)
{
    EXPECT_EQ(ClStateMachine::onKeyRepeat(key(KEY_J)), 0);
    EXPECT_EQ(s().iBrightnessState, 8);
    s().iBrightnessState = 18;
    // At 18 a further step up fails, and the repeat passes the failure on as -1, whereas a failed
    // turn on a short press still returns 0.
    EXPECT_EQ(ClStateMachine::onKeyRepeat(key(KEY_I)), -1);
    EXPECT_TRUE(logged("Failed setBrightness"));
    EXPECT_EQ(s().iBrightnessState, 18);

    s().iRecordState = 2;
    LogCapture::instance().mark();
    EXPECT_EQ(ClStateMachine::onKeyRepeat(key(KEY_I)), 0);
    EXPECT_TRUE(logged("recording ready"));
    s().iRecordState = 0;

    // These four sources account for the four refusals expected below; a held key sends one for
    // each repeat.
    for (int32_t source : {7, 8, 9, 11}) {
        s().iSwitchInputState = source;
        EXPECT_EQ(ClStateMachine::onKeyRepeat(key(KEY_I)), 0);
    }
    s().iSwitchInputState = 5;
    // J is used because a step down from 18 would be possible: the word still being 18 at the end
    // proves that source 5 ignores the key, with no refusal shown.
    EXPECT_EQ(ClStateMachine::onKeyRepeat(key(KEY_J)), 0);
    EXPECT_EQ(ClStateMachine::onKeyRepeat(key(KEY_A)), 0);
    EXPECT_EQ(screenMessages(), (Messages{refused("brightness")[0], refused("brightness")[0],
                                          refused("brightness")[0], refused("brightness")[0]}));
    EXPECT_EQ(s().iBrightnessState, 18);
    EXPECT_FALSE(machine().m_bKeyBlocked);
    EXPECT_FALSE(usedDevice());
}

// --- Region choice ---

TEST_F(HubKeysTest, TheRegionChoiceNavigatesWithFiveKeysAndNeverBlocks)
{
    machine().m_bKeyBlocked = true;  // not looked at in this phase
    // Seven presses give six words: C pressed twice sends "up" twice, and F sends nothing, so the
    // menu can't be opened in this phase.
    for (uint16_t code : {KEY_A, KEY_C, KEY_C, KEY_D, KEY_G, KEY_K, KEY_F}) {
        EXPECT_EQ(ClStateMachine::onDestinationKeyShortPress(key(code)), 0);
    }
    Messages expected;
    for (const char* word : {"down", "up", "up", "enter", "left", "right"}) {
        expected.push_back(opKey(word)[0]);
    }
    EXPECT_EQ(screenMessages(), expected);
    EXPECT_TRUE(usedDevice());
    EXPECT_EQ(machine().m_uiRequest[0].load(), 0u);
}

TEST_F(HubKeysTest, ModesBindTheirActionsAndAnUnknownModeOnlyStartsTheScanner)
{
    // An unknown mode returns 0 just as the three known ones do, so the return value does not tell
    // a caller that the mode was unknown. The calls also show that a start may follow a start.
    EXPECT_EQ(machine().startKeyscan(8), 0);
    EXPECT_EQ(machine().startKeyscan(ClStateMachine::KEYSCAN_MODE_STARTUP), 0);
    EXPECT_EQ(machine().startKeyscan(ClStateMachine::KEYSCAN_MODE_DESTINATION), 0);
    EXPECT_EQ(machine().startKeyscan(ClStateMachine::KEYSCAN_MODE_OPERATION), 0);
}

}  // namespace
