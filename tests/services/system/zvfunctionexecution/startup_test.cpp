// The start-up sequence: the stored settings reach the camera in the fixed order, repairs are written
// back, and the first failing step ends the sequence.
#include "function_fixture.h"

namespace {

using namespace fetest;

// The initialiser runs before main, so the environment is registered before the tests run.
// GoogleTest takes ownership of the object; nothing here may delete it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new hubtest::HubEnvironment);

class StartupTest : public FunctionTest {};

// The recording configuration for h264 at fhd, quality standard, camera picture.
std::vector<stFRAME_t> recordingFrames(uint32_t size, uint32_t bitrate)
{
    // Eleven frames, a number the failing capture-size test counts on. Only the size and the
    // bitrate vary; the bitrate goes out twice in the same frame.
    return {F(kVideo, 0x100, 0, 0), F(kVideo, 0x100, 1, 0), F(kVideo, 0x100, 2, 0), F(kVideo, 0x100, 3, 0),
            F(kVideo, 0x100, 0, 0), F(kVideo, 0x100, 1, 1), F(kVideo, 0x200, 1, size), F(kVideo, 0x300, 1, 1),
            F(kVideo, 0x400, 1, bitrate, bitrate, 0), F(kVideo, 0x600, 0, 0), F(kVideo, 0x600, 1, 0)};
}

TEST_F(StartupTest, TheFactorySettingsReachTheCameraInTheSequencesOrder)
{
    // Both states start at 1 so that the zeros expected at the end show that the sequence cleared
    // them.
    s().iLightingState = 1;
    s().iAntireflectionState = 1;
    ASSERT_EQ(fe().initStartup(), 0) << LogCapture::instance().text();

    // Resolution auto: the use case answer 1 gives fhd (4).
    std::vector<stFRAME_t> expected = {F(kQuery | kPreview, 0x300)};
    for (const auto& f : recordingFrames(2, 10000000)) {
        expected.push_back(f);
    }
    // The sixteen frames after the recording configuration. The calendar frame packs 1 January
    // 2019 as year, month and day, followed by zero hours, minutes and seconds with 2 in the low
    // byte.
    for (const auto& f : std::vector<stFRAME_t>{
             F(kStill, 0x300, 1), F(kEv, 0x100, 9), F(kEv, 0xA00, 2), F(kAudio, 0x500, 1), F(kAudio, 0x600, 4),
             F(kAudio, 0x700, 0), F(kAudio, 0x700, 0), F(kAudio, 0x800, 5), F(kLapse, 0x100, 9), F(kEv, 0x200, 0),
             F(kPicture, 0x700, 0), F(kEv, 0x500, 7, 5), F(kEv, 0xE00, 5), F(kNoise, 0x100, 1),
             F(kCalendar, 0x100, (2019u << 16) | (1u << 8) | 1u, 2), F(kFocus, 0x600, 1)}) {
        expected.push_back(f);
    }
    // Whole lists are compared, so an extra, absent or reordered frame fails here. A step added to
    // the sequence needs its frame at the same place in this list.
    EXPECT_EQ(frames(), expected);
    EXPECT_EQ(s().iOutputResolution, 4);
    EXPECT_EQ(s().iHdmiMonitorState, 4);
    EXPECT_EQ(s().iRgbMonitorState, 4);
    EXPECT_EQ(s().iLightingState, 0);
    EXPECT_EQ(s().iAntireflectionState, 0);
    EXPECT_EQ(links.events, std::vector<int>{32});
    EXPECT_TRUE(logged("built-in mic"));
    EXPECT_TRUE(logged("finish date setting"));
    const auto calls = root().commandLog();
    // The argument reads month, day, hour, minute, year, then seconds: 01 01 00 00 2019 .00.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "date 010100002019.00"), calls.end());
    EXPECT_FALSE(machine().m_bSavePending) << "nothing was repaired";
}

TEST_F(StartupTest, OutOfRangeValuesAreRepairedWrittenAndSent)
{
    ASSERT_TRUE(root().writeFile("/usr/share/setting/profile.json", "{\"destination\": \"EU\"}\n"));
    // From here each value lies outside its setting's range. One setting has up to three forms
    // afterwards: time-lapse 7 becomes 3 in the block, "1hour" in the document and 9 in the frame.
    s().iBrightnessState = 25;
    s().iTimelapseState = 7;
    s().iFlickerState = 7;
    s().iSoundSwitchState = 2;
    s().iWhitebalanceState = -1;
    s().iAfModeState = 3;
    s().iVideoCompressionTypeState = 4;
    ASSERT_EQ(fe().initStartup(), 0);

    // Only presence is checked, since the order has its own test. Brightness 25 is sent as 7, not
    // as the 9 of the factory sequence, so a repair does not simply repeat the factory frame.
    const auto sent = frames();
    for (const auto& f : {F(kEv, 0x100, 7), F(kLapse, 0x100, 9), F(kEv, 0xA00, 1), F(kAudio, 0x600, 4),
                          F(kEv, 0x200, 0), F(kFocus, 0x600, 1), F(kVideo, 0x100, 1, 1)}) {
        EXPECT_NE(std::find(sent.begin(), sent.end(), f), sent.end()) << f;
    }
    EXPECT_EQ(setting("brightness"), 7);
    EXPECT_EQ(setting("timelapse time"), "1hour");
    EXPECT_EQ(setting("flicker mode"), "50hz");
    EXPECT_EQ(setting("audio switching"), "int");
    EXPECT_EQ(setting("white balance"), "auto");
    EXPECT_EQ(setting("autofocus mode"), "zoom sync");
    EXPECT_EQ(setting("compression method"), "h264");
    EXPECT_EQ(s().iBrightnessState, 7);
    EXPECT_EQ(s().iTimelapseState, 3);
    EXPECT_EQ(s().iFlickerState, 1);
    EXPECT_EQ(s().iSoundSwitchState, 0);
    EXPECT_EQ(s().iAfModeState, 1);
    EXPECT_EQ(s().iVideoCompressionTypeState, 1);
    EXPECT_TRUE(logged("other"));
    // The repairs are in the document but the file is still to be written; the pending flag is
    // what leads to that.
    EXPECT_TRUE(machine().m_bSavePending);
}

TEST_F(StartupTest, FlickerAutoIsSentAsItsSetterSendsItAndKept)
{
    ASSERT_TRUE(root().writeFile("/usr/share/setting/profile.json", "{\"destination\": \"US\"}\n"));
    s().iFlickerState = 0;
    // Frames sent before this mark are left out of frames(), so the list below holds this step's
    // frame alone.
    markFrames();
    ASSERT_EQ(fe().initStartUpFlickerMode(), 0);
    EXPECT_EQ(frames(), std::vector<stFRAME_t>{F(kEv, 0xA00, 1)});
    // The stored 0 is valid and stays, although the frame carries 1. Writing the sent value back
    // would turn the user's automatic choice into a fixed one.
    EXPECT_EQ(s().iFlickerState, 0);
    EXPECT_FALSE(machine().m_bSavePending) << "nothing was repaired";
}

TEST_F(StartupTest, AFailingCaptureSizeEndsTheSequenceAfterTheRecordingConfiguration)
{
    refuse(kStill, 0x300);
    EXPECT_EQ(fe().initStartup(), -1);
    const auto sent = frames();
    ASSERT_FALSE(sent.empty());
    // A refused frame still counts as sent, so the refused step is the last one in the list.
    EXPECT_EQ(sent.back(), F(kStill, 0x300, 1));
    EXPECT_EQ(sent.size(), 13u) << "query, 11 recording commands, capture size";
    EXPECT_TRUE(logged("Failed setCaptureSize"));
}

TEST_F(StartupTest, ARecordingFailureIsLoggedAndTheSequenceGoesOn)
{
    // Unlike the capture size, a refused recording command does not change the result: the
    // sequence returns 0 and still ends with its usual last frame, the focus one.
    refuse(kVideo, 0x400);
    EXPECT_EQ(fe().initStartup(), 0);
    EXPECT_TRUE(logged("Failed setVideoConfBitRate"));
    EXPECT_EQ(frames().back(), F(kFocus, 0x600, 1));
}

TEST_F(StartupTest, AFailedClockSettingEndsTheSequence)
{
    ASSERT_TRUE(root().writeFile("/tmp/fail/date", "1"));
    EXPECT_EQ(fe().initStartup(), -1);
    // Taken away before the checks, so that the date program works again whatever they find.
    root().remove("/tmp/fail/date");
    EXPECT_TRUE(logged("failed date setting"));
    // The noise frame is the last because the date program runs before the calendar frame: when
    // the program fails, neither the calendar nor the focus frame is sent.
    EXPECT_EQ(frames().back(), F(kNoise, 0x100, 1));
}

TEST_F(StartupTest, TheOutputResolutionFollowsThePreviewUseCase)
{
    // Columns are the stored resolution, the camera's answer, then the expected output, HDMI and
    // RGB states and the number of queries. Resolutions 0 and 9 ask the camera once; 4 asks
    // nothing and the output stays at the 2 set beforehand. HDMI and RGB can differ: an answer of
    // 0 gives 2 and 4.
    struct {
        int resolution;
        uint32_t answer;
        int output, hdmi, rgb;
        size_t queries;
    } cases[] = {{9, 9, 7, 7, 7, 1}, {0, 0, 2, 2, 4, 1}, {9, 8, 5, 5, 5, 1}, {0, 6, 4, 4, 4, 1}, {4, 0, 2, 2, 4, 0}};
    for (const auto& c : cases) {
        // The reset has to come before the new answer is set, or it would take that answer away as
        // well.
        sim().reset();
        markFrames();
        answer(kQuery | kPreview, 0x300, {c.answer, 0, 0, 0});
        s().iResolutionState = c.resolution;
        s().iOutputResolution = 2;
        EXPECT_EQ(fe().initStartUpOutputResolution(), 0);
        EXPECT_EQ(s().iOutputResolution, c.output) << c.resolution << "/" << c.answer;
        EXPECT_EQ(s().iHdmiMonitorState, c.hdmi);
        EXPECT_EQ(s().iRgbMonitorState, c.rgb);
        EXPECT_EQ(frames().size(), c.queries);
    }
    sim().reset();
    // A dropped query never gets its answer, so the step can end only by giving up its wait, which
    // the next line limits to 50 sleeps.
    sim().addRule({{"main", kQuery | kPreview}, {"sub", 0x300}, {"action", "drop"}});
    ClZuvoZodo::setAnswerWaitSleeps(50);
    s().iResolutionState = 0;
    EXPECT_EQ(fe().initStartUpOutputResolution(), -1);
}

TEST_F(StartupTest, TheStepsOutsideTheSequence)
{
    // Aspect 1 with resolution 6: still capture size 0, preview use case 3.
    s().iAspectRatioState = 1;
    s().iResolutionState = 6;
    EXPECT_EQ(fe().initStartUpStillCaptureSize(), 0);
    EXPECT_EQ(fe().initStartUpAspectRatio(), 0);
    // One list covers both calls in order, so the still capture size appears twice: first with 0,
    // and at the end with 3.
    EXPECT_EQ(frames(), (std::vector<stFRAME_t>{F(kStill, 0x300, 0), F(kHdmi, 0x300, 0), F(kPreview, 0x300, 3),
                                                 F(kStill, 0x300, 3)}));
    // Rotation 270 in half turns is repaired to 0 and sent as 2.
    markFrames();
    s().iRotationState = 270;
    s().iRotationAngleState = 1;
    EXPECT_EQ(fe().initStartUpRotation(), 0);
    EXPECT_EQ(frames(), std::vector<stFRAME_t>{F(kPicture, 0x100, 2)});
    EXPECT_EQ(setting("rotation"), "0");
    EXPECT_EQ(s().iRotationState, 0);
    // Digital zoom 5 becomes on, sent as 2.
    markFrames();
    s().iDigitalzoomModeState = 5;
    EXPECT_EQ(fe().initStartUpDigitalZoomMode(), 0);
    EXPECT_EQ(frames(), std::vector<stFRAME_t>{F(kZoom, 0x500, 2)});
    EXPECT_EQ(setting("digital zoom"), true);
    // 9 and 10 lie on the two sides of the point where the leading zero stops.
    EXPECT_EQ(ClZuvoFunctionExecution::formatTwoDigits(9), "09");
    EXPECT_EQ(ClZuvoFunctionExecution::formatTwoDigits(10), "10");
}

}  // namespace
