// Run-time camera settings and the recording configuration: (inputs, stored settings) to (frames sent,
// settings words and camera.json values, result).
#include "function_fixture.h"

#include <functional>

namespace {

using namespace fetest;


// Runs the camera setters of fe() and follows a value through them: the frames sent to the camera,
// the word stored in s(), and the text or number written to the camera.json document. A large
// table covers the single setters, reloading the factory settings for every row. The later tests
// take up what a row cannot express: failing commands, region-dependent values, and the recording
// update that several setters share.
class SettingsTest : public FunctionTest {};

// One row of the table: before prepares the settings words, run makes the call, and the remaining
// fields are what it must return, send, write and store.
struct stCASE_t {
    const char* name;
    // Receives the settings words alone, so a row's preparation does not touch the camera.json
    // document that is compared afterwards.
    std::function<void(stAllSettingValue_t&)> before;
    std::function<int(ClZuvoFunctionExecution&)> run;
    int result;
    // Compared as a whole, so both the order and the absence of further frames count.
    std::vector<stFRAME_t> sent;
    const char* key;  // null: camera.json unchanged
    // Looked at only when key is set; rows with a null key leave it empty.
    Json value;
    // A pointer to member lets each row name the word it affects; the loop reads it as
    // s().*(c.word).
    int32_t stAllSettingValue_t::*word;
    int32_t stored;
};

// For rows that start from the factory settings just as they were loaded.
void nothing(stAllSettingValue_t&) {}

// Out-of-range input meets one of two policies, and the rows pin which setter uses which. A
// forcing setter replaces the value and returns 0: setLanguage(5) stores 1 and writes "japanese".
// A refusing setter returns -1 and changes neither word nor document: setImageMode(5) leaves 0.
// Frames can still appear on a refusal, as with aspect 2, which enters and leaves the change mode.
TEST_F(SettingsTest, EachOperationSendsStoresAndWritesWhatItsTableSays)
{
    using S = stAllSettingValue_t;
    // Some rows sit on limits. A mask at x 100 with width 29 ends at 129, beyond 128, and is
    // refused. Brightness takes -1 as one step up and -2 as one step down: 9 becomes 10, while 18
    // cannot rise and 0 cannot fall. Volume 12 on the line input is forced to 5. Playback volume
    // behaves differently at its end: "up" at 10 returns 0, sends nothing and still writes 10.
    const stCASE_t cases[] = {
        {"language 5 forced", nothing, [](auto& f) { return f.setLanguage(5); }, 0, {}, "language settings", "japanese", &S::iLanguageState, 1},
        {"language -1 forced", nothing, [](auto& f) { return f.setLanguage(-1); }, 0, {}, "language settings", "japanese", &S::iLanguageState, 1},
        {"backlight 1min", nothing, [](auto& f) { return f.setBacklightOffSetting(2); }, 0, {}, "backlight off time", "1min", &S::iBacklightOffState, 2},
        {"backlight 7 forced", nothing, [](auto& f) { return f.setBacklightOffSetting(7); }, 0, {}, "backlight off time", "off", &S::iBacklightOffState, 0},
        {"shutter 0 forced", nothing, [](auto& f) { return f.setShutterLimit(0); }, 0, {}, "shutter limit", "off", &S::iShutterLimit, 3},
        {"shutter on", nothing, [](auto& f) { return f.setShutterLimit(2); }, 0, {}, "shutter limit", "on", &S::iShutterLimit, 2},
        {"white balance 9", nothing, [](auto& f) { return f.setWhiteBalanceMode(9); }, 0, {F(kEv, 0x200, 0)}, "white balance", "auto", &S::iWhitebalanceState, 0},
        {"white balance outdoor", nothing, [](auto& f) { return f.setWhiteBalanceMode(3); }, 0, {F(kEv, 0x200, 4)}, "white balance", "outdoor", &S::iWhitebalanceState, 3},
        {"image mode 5 refused", nothing, [](auto& f) { return f.setImageMode(5); }, -1, {}, nullptr, {}, &S::iImageModeState, 0},
        {"nd eject", nothing, [](auto& f) { unsigned int r[4] = {}; return f.setNdFilter("eject", r); }, 0, {F(kNd, 0x200, 3)}, "nd filter", "eject", &S::iNdFilter, 3},
        {"nd empty word", nothing, [](auto& f) { unsigned int r[4] = {}; return f.setNdFilter("", r); }, 0, {F(kNd, 0x200, 3)}, "nd filter", "", &S::iNdFilter, 3},
        {"nd insert", nothing, [](auto& f) { unsigned int r[4] = {}; return f.setNdFilter("insert", r); }, 0, {F(kNd, 0x200, 2)}, "nd filter", "insert", &S::iNdFilter, 2},
        {"flicker 0", nothing, [](auto& f) { return f.setFlickerMode(0); }, 0, {F(kEv, 0xA00, 1)}, "flicker mode", "auto", &S::iFlickerState, 0},
        {"flicker off", nothing, [](auto& f) { return f.setFlickerMode(3); }, 0, {F(kEv, 0xA00, 0)}, "flicker mode", "off", &S::iFlickerState, 3},
        {"flicker 5 in JP: the code set, and its word", nothing, [](auto& f) { return f.setFlickerMode(5); }, 0, {F(kEv, 0xA00, 2)}, "flicker mode", "60hz", &S::iFlickerState, 2},
        {"volume 4 with source off", [](S& s) { s.iSoundSwitchState = 3; }, [](auto& f) { return f.setAudioVolume(4); }, 0, {}, nullptr, {}, &S::iSoundSwitchState, 3},
        {"volume 0 with source off", [](S& s) { s.iSoundSwitchState = 3; }, [](auto& f) { return f.setAudioVolume(0); }, 0, {F(kAudio, 0x700, 0)}, nullptr, {}, &S::iSoundSwitchState, 3},
        {"volume 7 built-in", [](S& s) { s.iSoundSwitchState = 0; }, [](auto& f) { return f.setAudioVolume(7); }, 0, {F(kAudio, 0x700, 0), F(kAudio, 0x800, 7)}, "audio_built_in volume", 7, &S::iSoundBuiltInVolumeState, 7},
        {"volume 12 line forced", [](S& s) { s.iSoundSwitchState = 4; }, [](auto& f) { return f.setAudioVolume(12); }, 0, {F(kAudio, 0x700, 0), F(kAudio, 0x800, 5)}, "audio_line_in volume", 5, &S::iSoundLineInVolumeState, 5},
        {"operation sound 0 from 3", [](S& s) { s.iTouchVolumeState = 3; }, [](auto& f) { return f.setOpeVolume(0, false); }, 0, {F(kSpeaker, 0x300, 1), F(kSpeaker, 0x200, 0)}, "sound volume", 0, &S::iTouchVolumeState, 0},
        {"operation sound 0 from 0", [](S& s) { s.iTouchVolumeState = 0; }, [](auto& f) { return f.setOpeVolume(0, false); }, 0, {F(kSpeaker, 0x200, 0)}, "sound volume", 0, &S::iTouchVolumeState, 0},
        {"operation sound 2 with beep", [](S& s) { s.iTouchVolumeState = 0; }, [](auto& f) { return f.setOpeVolume(2, true); }, 0, {F(kSpeaker, 0x300, 0), F(kSpeaker, 0x200, 2), F(kSpeaker, 0x100, 1)}, "sound volume", 2, &S::iTouchVolumeState, 2},
        {"brightness up at 18", [](S& s) { s.iBrightnessState = 18; }, [](auto& f) { return f.setBrightness(-1); }, -1, {}, nullptr, {}, &S::iBrightnessState, 18},
        {"brightness up at 9", [](S& s) { s.iBrightnessState = 9; }, [](auto& f) { return f.setBrightness(-1); }, 0, {F(kEv, 0x100, 10)}, "brightness", 10, &S::iBrightnessState, 10},
        {"brightness down at 0", [](S& s) { s.iBrightnessState = 0; }, [](auto& f) { return f.setBrightness(-2); }, -1, {}, nullptr, {}, &S::iBrightnessState, 0},
        {"brightness 19", nothing, [](auto& f) { return f.setBrightness(19); }, -1, {}, nullptr, {}, &S::iBrightnessState, 9},
        {"mask beyond 128", nothing, [](auto& f) { return f.setImageMask(100, 0, 29, 10, ""); }, -1, {}, nullptr, {}, &S::iMaskState, 0},
        {"mask negative x", nothing, [](auto& f) { return f.setImageMask(-5, 0, 10, 10, "on"); }, -1, {}, nullptr, {}, &S::iMaskState, 0},
        {"mask unknown word", nothing, [](auto& f) { return f.setImageMask(1, 1, 10, 10, "maybe"); }, -1, {}, nullptr, {}, &S::iMaskState, 0},
        {"mask off by -1s", [](S& s) { s.iMaskState = 1; }, [](auto& f) { return f.setImageMask(-1, -1, -1, -1, ""); }, 0, {F(kPicture, 0x200, 0)}, nullptr, {}, &S::iMaskState, 0},
        {"mask rectangle", nothing, [](auto& f) { return f.setImageMask(10, 20, 30, 40, ""); }, 0, {F(kPicture, 0x300, 10, 20, 30, 40), F(kPicture, 0x200, 1)}, "image mask height", 40, &S::iMaskStateStartY, 20},
        {"playback up at 10", [](S& s) { s.iPlaybackVolume = 10; }, [](auto& f) { return f.setVideoPlaybackVolumeSetting("up"); }, 0, {}, "playback volume", 10, &S::iPlaybackVolume, 10},
        {"playback down from 1", [](S& s) { s.iPlaybackVolume = 1; }, [](auto& f) { return f.setVideoPlaybackVolumeSetting("down"); }, 0, {F(kAudio, 0x700, 0)}, "playback volume", 0, &S::iPlaybackVolume, 0},
        {"playback up from 4", [](S& s) { s.iPlaybackVolume = 4; }, [](auto& f) { return f.setVideoPlaybackVolumeSetting("up"); }, 0, {F(kAudio, 0x800, 5), F(kAudio, 0x700, 3)}, "playback volume", 5, &S::iPlaybackVolume, 5},
        {"playback word", nothing, [](auto& f) { return f.setVideoPlaybackVolumeSetting("louder"); }, -1, {}, nullptr, {}, &S::iPlaybackVolume, 5},
        {"audio switching ext", nothing, [](auto& f) { return f.setAudioSwitching(1); }, 0, {F(kAudio, 0x600, 2), F(kAudio, 0x700, 0), F(kAudio, 0x800, 5)}, "audio switching", "ext", &S::iSoundSwitchState, 1},
        {"audio switching 2 refused", nothing, [](auto& f) { return f.setAudioSwitching(2); }, -1, {}, nullptr, {}, &S::iSoundSwitchState, 0},
        {"digital zoom off", nothing, [](auto& f) { return f.setDigitalZoomMode(0); }, 0, {F(kZoom, 0x500, 3)}, "digital zoom", false, &S::iDigitalzoomModeState, 0},
        {"contour 11 forced", nothing, [](auto& f) { return f.setContourCorrect(11); }, 0, {F(kEv, 0x500, 7, 5)}, "contour correction", 5, &S::iContourCorrectState, 5},
        {"contrast 3", nothing, [](auto& f) { return f.setContrast(3); }, 0, {F(kEv, 0xE00, 3)}, "contrast", 3, &S::iContrastState, 3},
        {"noise reduction off", nothing, [](auto& f) { return f.setNoiseReductionMode(false); }, 0, {F(kNoise, 0x100, 0)}, "noise reduction", false, &S::iNoiseReduction, 0},
        {"hdcp on", nothing, [](auto& f) { return f.setHDCP(1); }, 0, {F(0xE0500, 0x100, 1)}, "hdcp", true, &S::iHdcpSupport, 1},
        {"hdcp 4 forced", nothing, [](auto& f) { return f.setHDCP(4); }, 0, {F(0xE0500, 0x100, 0)}, "hdcp", false, &S::iHdcpSupport, 0},
        {"auto power on", nothing, [](auto& f) { return f.setAutoPowerOn(1); }, 0, {}, "auto power on", true, &S::iAutoPowerOn, 1},
        {"autofocus always", nothing, [](auto& f) { return f.setAutoFocusMode(2); }, 0, {F(kFocus, 0x600, 2)}, "autofocus mode", "always", &S::iAfModeState, 2},
        {"rotation angle 9 forced", nothing, [](auto& f) { return f.setRotationAngle(9); }, 0, {}, "rotation angle", "180", &S::iRotationAngleState, 1},
        {"save destination usb", nothing, [](auto& f) { return f.setSaveDestination(1); }, 0, {}, "save destination", "usb", &S::iSaveDestination, 1},
        {"repeat on", nothing, [](auto& f) { return f.setVideoPlaybackRepeatSetting(1); }, 0, {}, "repeat mode", "on", &S::iRepeatMode, 1},
        {"aspect 2", nothing, [](auto& f) { return f.setAspectRatio(2); }, -1, {F(kMode, 0x100, 1), F(kMode, 0x100, 2)}, nullptr, {}, &S::iAspectRatioState, 0},
        {"quality 5 forced", nothing, [](auto& f) { return f.setRecordingQuality(5); }, 0, {}, "recording quality", "standard", &S::iVideoRecQualityState, 2},
        {"record mode 3", nothing, [](auto& f) { return f.setRecordMode(3); }, -1, {}, nullptr, {}, &S::iVideoModeState, 0},
        {"time lapse 6", nothing, [](auto& f) { return f.setTimeLapse(6); }, -1, {}, nullptr, {}, &S::iTimelapseState, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading for every row keeps one row's stored value from becoming the next row's
        // starting point.
        ASSERT_TRUE(load(hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json")));
        // A save still pending from earlier would let the m_bSavePending check below pass without
        // the setter doing anything, so it is flushed first.
        machine().flushCameraSetting();
        const Json before = machine().cameraDocument();
        c.before(s());
        // Placed after the load and the preparation, so that only frames caused by the setter are
        // compared.
        markFrames();
        EXPECT_EQ(c.run(fe()), c.result);
        auto sent = frames();
        // rfind with position 0 is a prefix test; it matches the one row "quality 5 forced", whose
        // setter also sends the long recording update.
        if (std::string(c.name).rfind("quality", 0) == 0) {
            sent.clear();  // the recording update, checked on its own below
        }
        EXPECT_EQ(sent, c.sent);
        // Checked for refused rows too, where stored is the value the word had before the call.
        EXPECT_EQ(s().*(c.word), c.stored);
        if (c.key != nullptr) {
            EXPECT_EQ(setting(c.key), c.value);
            EXPECT_TRUE(machine().m_bSavePending);
            // A restart reads back what the setter wrote as the code it stored.
            const int32_t stored = s().*(c.word);
            // The round trip proves that the setter's text and the loader's reading of it agree:
            // "1min" has to come back as code 2. A text changed on one side alone would pass the
            // checks above and fail here.
            ASSERT_TRUE(load(am::json::dump(machine().cameraDocument()) + "\n"));
            EXPECT_EQ(s().*(c.word), stored) << "after a reload of camera.json";
        } else {
            // Comparing the whole document catches a write under any key. Success does not imply a
            // write: volume 0 with the source off returns 0 and sends a frame, yet the document
            // stays as it was.
            EXPECT_EQ(machine().cameraDocument(), before);
        }
    }
}

TEST_F(SettingsTest, AForcedValueIsLoggedWithItsText)
{
    EXPECT_EQ(fe().setLanguage(5), 0);
    EXPECT_TRUE(logged("value forcibly changed (japanese)"));
    EXPECT_EQ(fe().setWhiteBalanceMode(9), 0);
    // The single match is the language line from above; the white balance call added none.
    EXPECT_EQ(countStarting("value forcibly"), 1u) << "white balance forces without a log";
}

TEST_F(SettingsTest, AFailingCommandStoresAndWritesNothing)
{
    // Rejects the contrast command, so that the old 5 surviving below shows that storing and
    // writing depend on the camera's answer.
    refuse(kEv, 0xE00);
    const Json before = machine().cameraDocument();
    EXPECT_EQ(fe().setContrast(3), -1);
    EXPECT_TRUE(logged("Failed setContrast"));
    EXPECT_EQ(s().iContrastState, 5);
    EXPECT_EQ(machine().cameraDocument(), before);
}

TEST_F(SettingsTest, FlickerFromTheRegionAndAnUnreadableProfile)
{
    // Mode 5 is resolved through the profile's destination. "EU" gives code 1 here, whereas the
    // table's row for JP gives 2.
    ASSERT_TRUE(root().writeFile("/usr/share/setting/profile.json", "{\"destination\": \"EU\"}\n"));
    EXPECT_EQ(fe().setFlickerMode(5), 0);
    EXPECT_EQ(frames(), std::vector<stFRAME_t>{F(kEv, 0xA00, 1)});
    EXPECT_EQ(s().iFlickerState, 1);
    // A destination that is a number parses as JSON but names no region; the call still returns 0
    // and leaves a log line.
    ASSERT_TRUE(root().writeFile("/usr/share/setting/profile.json", "{\"destination\": 3}\n"));
    EXPECT_EQ(fe().setFlickerMode(7), 0);
    EXPECT_TRUE(logged("flicker value is out of spec"));
    markFrames();
    // Without the profile the call fails before any command is sent, in contrast to the unusable
    // destination above.
    root().remove("/usr/share/setting/profile.json");
    EXPECT_EQ(fe().setFlickerMode(4), -1);
    EXPECT_TRUE(frames().empty());
}

TEST_F(SettingsTest, TheAspectRatioIsChangedInTheCamerasChangeMode)
{
    s().iResolutionState = 2;
    s().iFreezeState = 1;
    EXPECT_EQ(fe().setAspectRatio(1), 0);
    const auto sent = frames();
    // Five frames belong to the aspect change itself, and eleven to the recording update that
    // follows it.
    ASSERT_EQ(sent.size(), 5u + 11u);
    EXPECT_EQ(std::vector<stFRAME_t>(sent.begin(), sent.begin() + 5),
              (std::vector<stFRAME_t>{F(kMode, 0x100, 1), F(kHdmi, 0x300, 0), F(kPreview, 0x300, 3),
                                      F(kStill, 0x300, 3), F(kMode, 0x100, 2)}));
    // Skips the five aspect frames and the six 0x100 frames of the update, which puts the capture
    // size frame at index 11.
    EXPECT_EQ(sent[5 + 6], F(kVideo, 0x200, 1, 0)) << "uhd capture size";
    EXPECT_EQ(links.events, std::vector<int>{4});
    EXPECT_EQ(s().iAspectRatioState, 1);
    EXPECT_EQ(setting("aspect ratio"), "full");

    markFrames();
    // A failure inside the change mode must still end with kMode 2, or the camera would stay in
    // that mode; the stored ratio keeps its earlier value 1.
    refuse(kPreview, 0x300);
    EXPECT_EQ(fe().setAspectRatio(0), -1);
    EXPECT_EQ(frames().back(), F(kMode, 0x100, 2));
    EXPECT_EQ(s().iAspectRatioState, 1);
}

TEST_F(SettingsTest, TheRecordingUpdateFollowsCodecResolutionAndQuality)
{
    // Neighbouring rows isolate one input. The first two differ in codec alone, 12000000 against
    // 8000000; the next two in output resolution alone, 50000 against 20000000, which shows that
    // resolution 0 takes the output into account.
    struct {
        int codec, resolution, output, quality, input;
        uint32_t size, bitrate;
        bool frameRate;
    } cases[] = {
        {1, 4, 4, 0, 0, 2, 12000000, true}, {0, 4, 4, 0, 0, 2, 8000000, true}, {0, 0, 7, 4, 0, 2, 50000, true},
        {0, 0, 9, 4, 0, 2, 20000000, true}, {1, 1, 4, 7, 0, 4, 4000000, true}, {1, 6, 4, 1, 5, 0, 19000000, false},
        {0, 5, 4, 3, 0, 5, 500000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codec << "/" << c.resolution << "/" << c.output << "/" << c.quality);
        s().iVideoCompressionTypeState = c.codec;
        s().iResolutionState = c.resolution;
        s().iOutputResolution = c.output;
        s().iVideoRecQualityState = c.quality;
        s().iSwitchInputState = c.input;
        markFrames();
        unsigned int r[4] = {};
        EXPECT_EQ(fe().updateVideoRecordingSetting(r), 0);
        // The order is part of the check: 0x100 is first sent with 0 for channels 0 to 3, then the
        // chosen codec's channel gets 1. For codec 1 that means channel 0 gets 0 and channel 1
        // gets 1, and the size, rate and bitrate frames come after.
        std::vector<stFRAME_t> expected = {F(kVideo, 0x100, 0, 0), F(kVideo, 0x100, 1, 0), F(kVideo, 0x100, 2, 0),
                                           F(kVideo, 0x100, 3, 0), F(kVideo, 0x100, 0, c.codec == 0),
                                           F(kVideo, 0x100, 1, c.codec == 1), F(kVideo, 0x200, c.codec, c.size)};
        // The row with input 5 sends no 0x300 frame, so its list has ten frames instead of eleven
        // and the bitrate moves up one place.
        if (c.frameRate) {
            expected.push_back(F(kVideo, 0x300, c.codec, 1));
        }
        expected.push_back(F(kVideo, 0x400, c.codec, c.bitrate, c.bitrate, 0));
        expected.push_back(F(kVideo, 0x600, 0, 0));
        expected.push_back(F(kVideo, 0x600, 1, 0));
        EXPECT_EQ(frames(), expected);
    }
    // The HDMI variant takes the HDMI-input use case (0 until recorded: size 6).
    s().iSwitchInputState = 1;
    markFrames();
    EXPECT_EQ(fe().setRecordingQuality(1), 0);
    // The size frame follows six 0x100 frames, hence index 6. Codec 0 is still in force from the
    // last row of the table.
    EXPECT_EQ(frames()[6], F(kVideo, 0x200, 0, 6));
}

TEST_F(SettingsTest, TheTimeLapseIsStoredOnceTheCameraTookIt)
{
    EXPECT_EQ(fe().setTimeLapse(2), 0);
    EXPECT_EQ(frames().front(), F(kLapse, 0x100, 8));
    // One time-lapse frame plus the eleven of the recording update.
    EXPECT_EQ(frames().size(), 12u);
    EXPECT_EQ(setting("timelapse time"), "30min");
    EXPECT_EQ(s().iTimelapseState, 2);

    refuse(kLapse, 0x100);
    // The rejected command comes before any storing, so both the document and the word keep the
    // earlier "30min" and 2.
    EXPECT_EQ(fe().setTimeLapse(5), -1);
    EXPECT_EQ(setting("timelapse time"), "30min");
    EXPECT_EQ(s().iTimelapseState, 2);
    EXPECT_TRUE(loggedStart("ret code:param1:0x1"));

    EXPECT_EQ(fe().setRecordMode(1), 0);
    EXPECT_EQ(setting("recording mode"), "lapse");
    // An unknown method is forced rather than refused: 7 becomes code 1, written as "h264".
    EXPECT_EQ(fe().setVideoCompressionMethod(7), 0);
    EXPECT_EQ(setting("compression method"), "h264");
    EXPECT_EQ(s().iVideoCompressionTypeState, 1);
}

TEST_F(SettingsTest, RemovingTheSavedSettingsForAdjustment)
{
    // Saving first makes sure there is a file to remove; the second removal below then finds none
    // and returns -1.
    machine().saveCameraSettingToFile();
    EXPECT_EQ(fe().setFactorySettingForAdjustment(nullptr), 0);
    EXPECT_FALSE(root().exists("/usr/share/setting/camera.json"));
    EXPECT_TRUE(logged("remove /usr/share/setting/camera.json"));
    EXPECT_EQ(fe().setFactorySettingForAdjustment(nullptr), -1);
    EXPECT_TRUE(logged("not exist file:/usr/share/setting/camera.json"));
}

}  // namespace
