// Camera actions: zoom and focus tables, autofocus areas, freeze checks, rotation steps, requests.
#include "function_fixture.h"

#include <fstream>

namespace {

using namespace fetest;
using namespace request_words;

// Drives the zoom, focus, freeze, rotation, playback and request calls of the function library and
// checks what each one leaves behind. An action can surface as frames in the simulator's log, as
// events or toggles in the recording links, as bits in the state machine's two request words, or
// as values in the settings block, so the return code is rarely the whole check. SetUp clears the
// request words and marks the frame log before each test. From then on frames() accumulates until
// markFrames() is called, so exact frame lists also prove that refused calls sent nothing.
class ActionsTest : public FunctionTest {};

// Checks both sides of each upper limit: 22 passes and 23 fails on the USB video scale, 32128
// passes and 32129 fails for a direct position.
TEST_F(ActionsTest, ZoomWordsAndTheUsbVideoScale)
{
    // An unknown word answers 0, not -1, so the empty frame list further down is what shows that
    // it had no effect.
    EXPECT_EQ(fe().actZoom(5, "sideways"), 0);
    EXPECT_EQ(fe().actZoom(32129, "direct"), -1);
    EXPECT_EQ(fe().actZoom(23, "zoom direct uvc"), -1);
    EXPECT_EQ(fe().actZoom(-1, "zoom direct uvc"), -1);
    EXPECT_EQ(fe().actZoom(-3, "tele"), -1);
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(fe().actZoom(22, "zoom direct uvc"), 0);
    EXPECT_EQ(s().iUvcZoomPos, 22);
    EXPECT_EQ(fe().actZoom(32128, "direct"), 0);
    EXPECT_EQ(fe().actZoom(3, "tele"), 0);
    EXPECT_EQ(fe().actZoom(0, "stop"), 0);
    // Step 22 of the USB video scale goes out as 31744, whereas a direct position is sent
    // unchanged and tele carries its 3 as the parameter.
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kZoom, 0x400, 31744), F(kZoom, 0x400, 32128), F(kZoom, 0x200, 3),
                                                 F(kZoom, 0x100)}));
}

// Position 2 is translated to 8192 before sending, while a nudge passes its 4 straight through.
TEST_F(ActionsTest, FocusPositionsAndTheNudgeStopOnTheMainLoop)
{
    EXPECT_EQ(fe().actFocus(2, "direct"), 0);
    EXPECT_EQ(s().iUvcFocusPos, 0);
    EXPECT_EQ(fe().actFocus(20, "direct"), -1);
    EXPECT_EQ(fe().actFocus(0, "step"), -1);
    EXPECT_EQ(fe().actFocus(0, "unknown"), -1);
    EXPECT_EQ(fe().actFocus(4, "far"), 0);
    // Exactly two frames at this point: the stop that ends the nudge has not been sent, because
    // the main loop has not run yet.
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kFocus, 0x400, 8192), F(kFocus, 0x200, 4)}));
    // 300 ms leaves a margin over the 100 ms delay of the stop.
    runLoopFor(std::chrono::milliseconds(300));
    EXPECT_EQ(frames().back(), F(kFocus, 0x100)) << "the stop 100 ms after the nudge";
}

TEST_F(ActionsTest, AutofocusAreaByRotationOnlyWhileIdle)
{
    // The rotation decides which camera area a screen area means: at 90, screen area 3 becomes
    // camera area 9.
    s().iRotationState = 90;
    EXPECT_EQ(fe().actFocus(3, "af area"), 0);
    EXPECT_EQ(frames(), std::vector<stFRAME_t>{F(kFocus, 0x500, 9)});
    EXPECT_EQ(links.events, std::vector<int>{2});
    EXPECT_TRUE(logged("AF area num : 9, screen num : 3"));
    markFrames();
    // Event 2 made the links report STATE-AF as 2, so the same request now answers 0 without
    // sending a frame.
    EXPECT_EQ(fe().actFocus(3, "af area"), 0);
    EXPECT_EQ(fe().actFocus(5, "af area adjustment"), -1);
    EXPECT_EQ(fe().actFocus(0, "action"), 0);
    EXPECT_TRUE(frames().empty());

    // Idle has to be restored by hand, since no event 1 has arrived to do it. Otherwise the calls
    // below would meet the busy state instead of the range check and the refused command.
    links.afState = 1;
    EXPECT_EQ(fe().actFocus(14, "af area"), -1) << "screen areas are 0..13";
    refuse(kFocus, 0x500);
    EXPECT_EQ(fe().actFocus(1, "af area"), -1);
    EXPECT_EQ(links.events.back(), 1) << "back to idle after the failure";
}

// The same freeze value succeeds or fails depending on the state id the links report: 5 refuses
// it, 4 accepts it, and a missing state fails with its own log line.
TEST_F(ActionsTest, FreezeIsRefusedWhereAFunctionExcludesIt)
{
    links.stateId = 5;
    EXPECT_EQ(fe().actFreeze(1), -1);
    EXPECT_TRUE(logged("Function can not be executed"));
    links.stateId = 4;
    EXPECT_EQ(fe().actFreeze(2), -1);
    EXPECT_EQ(fe().actFreeze(1), 0);
    EXPECT_EQ(fe().actFreeze(0), 0);
    EXPECT_EQ(fe().actFreeze(-1), 0);
    // On and off are sent as events 8 and 4, and -1 becomes a toggle by name. The refused calls
    // left no entry in either list.
    EXPECT_EQ(links.events, (std::vector<int>{8, 4}));
    EXPECT_EQ(links.toggles, std::vector<std::string>{"STATE-FREEZE"});
    links.stateId = AbstFunctionLinks::kNoState;
    EXPECT_EQ(fe().actFreeze(1), -1);
    EXPECT_TRUE(logged("AbstState NULL!!!"));
    s().iSwitchInputState = 5;
    EXPECT_EQ(fe().actFreezeByStateController(), -1);
    EXPECT_EQ(fe().actFreezeOff(), 0);
    // No markFrames() came before, so this covers the whole test: one frame for all the calls
    // above.
    EXPECT_EQ(frames(), std::vector<stFRAME_t>{F(kEv, 0xF00, 0, 0)});
}

TEST_F(ActionsTest, RotationStepsAndHalfTurns)
{
    s().iRotationAngleState = 0;
    s().iRotationState = 0;
    // -1 advances by a quarter turn and wraps after 270. The setting is stored as text, and the
    // picture words for 90, 180, 270 and 0 are 3, 0, 1 and 2.
    const char* written[] = {"90", "180", "270", "0"};
    for (const char* w : written) {
        EXPECT_EQ(fe().setRotation(-1), 0);
        EXPECT_EQ(setting("rotation"), w);
    }
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kPicture, 0x100, 3), F(kPicture, 0x100, 0), F(kPicture, 0x100, 1),
                                                 F(kPicture, 0x100, 2)}));
    markFrames();
    // With the angle state at 1 a plain 90 is refused, while the call below takes the picture from
    // 180 to 0, a half turn, although it is passed 90.
    s().iRotationAngleState = 1;
    EXPECT_EQ(fe().setRotation(90), -1);
    EXPECT_TRUE(frames().empty());
    s().iRotationState = 180;
    EXPECT_EQ(fe().setRotationNonStateUpdate(90), 0);
    EXPECT_EQ(s().iRotationState, 0);
    EXPECT_EQ(frames(), std::vector<stFRAME_t>{F(kPicture, 0x100, 2)});

    markFrames();
    s().iRotationAngleState = 0;
    // Taken after the steps above have written their rotation, so the comparison at the end
    // isolates the still's rotation, which must stay out of the stored document.
    const Json before = machine().cameraDocument();
    EXPECT_EQ(fe().setRotationStill(90), 0);
    // The picture frame sits between two playback frames whose first word goes from 0 to 1, so the
    // order matters as much as the content.
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kPlayback, 0x100, 0, 0, 3), F(kPicture, 0x100, 1),
                                                 F(kPlayback, 0x100, 1, 0, 3)}));
    EXPECT_EQ(s().iPlaybackRotation, 90);
    EXPECT_EQ(machine().cameraDocument(), before);
}

TEST_F(ActionsTest, RequestsAndTheirStoredValues)
{
    struct {
        std::function<int(ClZuvoFunctionExecution&)> run;
        uint32_t bit;
        // Index of the request word that must hold the bit; 1 - word is the other one, which must
        // stay 0.
        int word;
    } cases[] = {
        {[](auto& f) { return f.actCapture(0); }, REQ_STILL_CAPTURE, 0},
        {[](auto& f) { return f.actCapture(1); }, REQ_STILL_TO_MEMORY, 0},
        {[](auto& f) { return f.actRecording("start"); }, REQ_RECORD_ACTION_START, 1},
        {[](auto& f) { return f.actRecording("stop"); }, REQ_RECORD_STOP, 1},
        {[](auto& f) { return f.actRecording("action"); }, REQ_RECORD_START, 0},
        {[](auto& f) { return f.setSwitchInput(0); }, REQ_SWITCH_CAMERA, 0},
        {[](auto& f) { return f.setSwitchInput(5); }, REQ_EXT_INPUT, 1},
        {[](auto& f) { return f.setSwitchInput(6); }, REQ_PLAY_SELECTION, 1},
        {[](auto& f) { return f.setSwitchInput(7); }, REQ_USB_STILL_PLAYBACK, 0},
        {[](auto& f) { return f.setSwitchInput(8); }, REQ_SD_STILL_PLAYBACK, 0},
        {[](auto& f) { return f.setSwitchInput(9); }, REQ_SD_VIDEO_PLAYBACK, 0},
        {[](auto& f) { return f.setSwitchInput(11); }, REQ_WHITEBOARD, 1},
        {[](auto& f) { return f.actPlay(); }, REQ_PLAYBACK_PLAY, 0},
        {[](auto& f) { return f.actPause(); }, REQ_PLAYBACK_PAUSE, 0},
        {[](auto& f) { return f.actStop(); }, REQ_PLAYBACK_STOP, 1},
        {[](auto& f) { return f.setThumbnailDevice(); }, REQ_THUMBNAIL_DEVICE, 1},
        {[](auto& f) { return f.setUpdatePlaybackTime(42); }, REQ_PLAY_POINT, 0},
        {[](auto& f) { return f.requestResolutionChange(); }, REQ_RESOLUTION_CHANGE, 0},
    };
    for (const auto& c : cases) {
        // Bits from the previous case would break the exact comparison, which also proves that a
        // call sets no second bit.
        machine().m_uiRequest[0] = 0;
        machine().m_uiRequest[1] = 0;
        EXPECT_EQ(c.run(fe()), 0);
        EXPECT_EQ(machine().m_uiRequest[c.word].load(), c.bit);
        EXPECT_EQ(machine().m_uiRequest[1 - c.word].load(), 0u);
    }
    // Left by the setUpdatePlaybackTime(42) case; the request alone does not carry the time.
    EXPECT_EQ(machine().m_iPlaybackTime.load(), 42);
    machine().m_uiRequest[0] = 0;
    machine().m_uiRequest[1] = 0;
    // 10 is a gap between the accepted inputs 9 and 11.
    EXPECT_EQ(fe().setSwitchInput(10), -1);
    EXPECT_TRUE(logged("failed Switch input"));
    EXPECT_EQ(fe().actRecording("pause"), -1);
    EXPECT_TRUE(logged("invalid parameter: pause"));
    EXPECT_EQ(fe().actCapture(2), -1);
    EXPECT_EQ(machine().m_uiRequest[0].load() | machine().m_uiRequest[1].load(), 0u);
    EXPECT_TRUE(frames().empty());
}

// The flag must be recomputed per request: "uhd" maps to 2 and matches the stored state, then
// "fhd" maps to 4 and must clear it.
TEST_F(ActionsTest, TheResolutionUnchangedFlagSaysWhetherThisRequestEqualsTheSetting)
{
    s().iResolutionState = 2;
    s().iAspectRatioState = 1;
    // A nonzero start value, so that the 0 expected below shows the request reset it.
    machine().m_iResolutionSwitch = 7;
    EXPECT_EQ(fe().setResolution("uhd"), 0);
    EXPECT_TRUE(machine().m_bResolutionUnchanged);
    EXPECT_EQ(machine().m_iResolutionRequest.load(), 2);
    EXPECT_EQ(machine().m_iRequestAspectRatio.load(), 1);
    EXPECT_EQ(machine().m_iResolutionSwitch.load(), 0);
    EXPECT_TRUE(ClStateMachine::isRequestSet(REQ_RESOLUTION_CHANGE, 0));
    EXPECT_EQ(fe().setResolution("fhd"), 0);
    EXPECT_FALSE(machine().m_bResolutionUnchanged);
    EXPECT_EQ(machine().m_iResolutionRequest.load(), 4);
    // A refused word must leave the earlier request, 4, in place.
    EXPECT_EQ(fe().setResolution("8k"), -1);
    EXPECT_EQ(machine().m_iResolutionRequest.load(), 4);
}

TEST_F(ActionsTest, PlaybackRequestsTakeOnlyDecimalNumbersAndCheckedUsbFiles)
{
    ASSERT_TRUE(root().writeFile("/run/sd/DCIM/100_ZUVO/ZV000012.JPG", "jpeg"));
    ASSERT_TRUE(root().writeFile("/run/usb/a.jpg", "jpeg"));
    EXPECT_EQ(fe().setPlaybackStill("sd", "/run/sd/DCIM/100_ZUVO/ZV000012.JPG", "12", "jpg"), 0);
    EXPECT_TRUE(ClStateMachine::isRequestSet(REQ_SD_STILL_PLAYBACK, 0));
    EXPECT_EQ(machine().m_iPlaybackFileNumber.load(), 12);
    EXPECT_EQ(machine().m_strPlaybackFilePath, "/run/sd/DCIM/100_ZUVO/ZV000012.JPG");
    EXPECT_EQ(machine().m_strPlaybackType, "jpg");

    machine().m_uiRequest[0] = 0;
    // Covers a leading letter, no digits at all, and a decimal number beyond the 2147483647 a
    // 32-bit int can hold.
    for (const auto& number : {"x12", "", "99999999999"}) {
        EXPECT_EQ(fe().setPlaybackStill("sd", "/run/sd/DCIM/100_ZUVO/ZV000012.JPG", number, "mp4"), -1) << number;
    }
    EXPECT_EQ(fe().setPlaybackStill("cd", "/run/sd/DCIM/100_ZUVO/ZV000012.JPG", "1", "jpg"), -1);
    EXPECT_EQ(machine().m_uiRequest[0].load(), 0u);
    // Still 12 from the first pick: a refused call changes neither the request word nor the stored
    // number.
    EXPECT_EQ(machine().m_iPlaybackFileNumber.load(), 12);

    // An SD pick keeps the camera's notation, also one the playback state will refuse.
    EXPECT_EQ(fe().setPlaybackStill("sd", "DCIM\\..\\none.jpg", "7", "jpeg"), 0);
    EXPECT_EQ(machine().m_strPlaybackFilePath, "DCIM\\..\\none.jpg");
    EXPECT_EQ(machine().m_iPlaybackFileNumber.load(), 7);
    EXPECT_TRUE(ClStateMachine::isRequestSet(REQ_SD_STILL_PLAYBACK, 0));

    // A USB pick accepts an empty number and type, and its relative name is resolved to the full
    // path of the file written above.
    EXPECT_EQ(fe().setPlaybackStill("usb", "a.jpg", "", ""), 0);
    EXPECT_EQ(machine().m_strPlaybackFilePath, "/run/usb/a.jpg");
    EXPECT_TRUE(ClStateMachine::isRequestSet(REQ_USB_STILL_PLAYBACK, 0));
}

// Values 1 and 0 become events and the remaining value in each group, 7 or -1, becomes a toggle by
// name, so six calls give four events and two toggles.
TEST_F(ActionsTest, LightAndAntireflectionEvents)
{
    fe().actSwitchingLED(1);
    fe().actSwitchingLED(0);
    fe().actSwitchingLED(7);
    fe().setAntiReflection(1);
    fe().setAntiReflection(0);
    fe().setAntiReflection(-1);
    EXPECT_EQ(links.events, (std::vector<int>{0x200, 0x100, 0x800, 0x400}));
    EXPECT_EQ(links.toggles, (std::vector<std::string>{"STATE-LIGHTLED", "STATE-ANTIREFLECTION"}));
}

TEST_F(ActionsTest, UseCaseOfTheCameraPicture)
{
    s().iResolutionState = 0;
    s().iOutputResolution = 2;
    s().iAspectRatioState = 1;
    unsigned int r[4] = {};
    EXPECT_EQ(fe().setAspectRatioForSwitchInput(r), 0);
    s().iAspectRatioState = 3;
    // Aspect ratio 3 is refused for a switched input, yet the recording use case below still
    // succeeds with it.
    EXPECT_EQ(fe().setAspectRatioForSwitchInput(r), -1);
    EXPECT_EQ(fe().setUsecaseForRecording(r), 0);
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kHdmi, 0x300, 0), F(kPreview, 0x300, 3), F(kStill, 0x300, 3),
                                                 F(kPreview, 0x300, 1)}));
}

}  // namespace
