// Camera settings loader: camera.json, the profile and the version file as another process sees them in the
// shared block "/run/shm/camera.conf", the repair from the factory files and the documents the hub keeps.
#include "hub_settings_fixture.h"

#include <chrono>
#include <cstddef>
#include <sys/stat.h>

namespace {

using hubtest::HubSettingsTest;
using hubtest::Json;
using hubtest::LogCapture;

// Runs the camera settings loader on prepared files and checks what it leaves behind. A test
// writes camera.json, and where needed the profile, factory or version file, under a sandbox root,
// calls load(), then compares the shared block, the documents held by the state machine and the
// captured log. Parameter tables cover the single settings, region words and repair choices, while
// the plain tests cover whole-block equality, fallbacks and version texts. A load() without text
// reuses the camera.json already on disk, so the order of writes, removals and loads within a test
// matters. The environment object is registered before main runs and belongs to googletest from
// then on.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new hubtest::HubEnvironment);

// One camera.json member, the word it leaves at its offset and the message it logs ("" for none).
struct stLOADER_CASE_t {
    // Pasted unquoted into the object, so a row also picks the JSON type: "\"rotation\": \"270\""
    // is a string, while "\"rotation\": 90" is a number and is refused although 90 is a valid
    // angle.
    const char* member;  // JSON text of one member of "camera"
    // The offset lets one test body serve every row, and it pins the value to its place in the
    // layout that another process reads.
    size_t offset;
    int32_t code;
    // Where a value is refused its text follows the dot, as in "rotation:Unintended value.45". A
    // value of the wrong JSON type shows as nothing for word settings and as 0 for switches and
    // numbers.
    const char* message;
};

class LoaderCaseTest : public HubSettingsTest, public ::testing::WithParamInterface<stLOADER_CASE_t> {};

// Each row loads a camera object with a single member, so the other keys fall back to their
// defaults and log their own messages. The log check therefore looks for the row's message, or,
// for an accepted value, counts the messages of the other keys.
TEST_P(LoaderCaseTest, OneSettingIsStoredAtItsOffsetOrDefaultedWithItsMessage)
{
    const stLOADER_CASE_t& c = GetParam();
    // The row's member becomes the whole content of "camera", for example {"camera": {"hdcp":
    // true}}.
    ASSERT_TRUE(load(std::string("{\"camera\": {") + c.member + "}}\n"));
    EXPECT_EQ(word(c.offset), c.code) << c.member;
    if (c.message[0] != '\0') {
        EXPECT_TRUE(logged(c.message)) << c.member << "\n" << LogCapture::instance().text();
    } else {
        // The key itself logs nothing; every other key of the table is missing.
        EXPECT_EQ(countLogged("Unintended value."), 44u) << c.member;
    }
}

// Numbers are cut to integers before the range check: 7.9 gives 7 and 10.5 passes as 10, while
// 1e10 is held at 2147483647 and refused. A refused value can have two fallbacks: for "flicker
// mode" the unknown word "Auto" gives 3, but the number 50 gives 2, the same as a missing key.
// Words are case-sensitive. The name in a message is not always the key: "playback volume" reports
// as "playback mode" and "audio_built_in volume" as "iSoundBuiltInVolumeState volume", so the
// texts must be kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Keys, LoaderCaseTest,
    ::testing::Values(
        stLOADER_CASE_t{"\"rotation\": \"270\"", offsetof(stAllSettingValue_t, iRotationState), 270, ""},
        stLOADER_CASE_t{"\"rotation\": 90", offsetof(stAllSettingValue_t, iRotationState), 0,
                        "rotation:Unintended value."},
        stLOADER_CASE_t{"\"rotation\": \"45\"", offsetof(stAllSettingValue_t, iRotationState), 0,
                        "rotation:Unintended value.45"},
        stLOADER_CASE_t{"\"light switch\": true", offsetof(stAllSettingValue_t, iLightingState), 1, ""},
        stLOADER_CASE_t{"\"light switch\": \"on\"", offsetof(stAllSettingValue_t, iLightingState), 0,
                        "light switch:Unintended value.0"},
        stLOADER_CASE_t{"\"digital zoom\": false", offsetof(stAllSettingValue_t, iDigitalzoomModeState), 0, ""},
        stLOADER_CASE_t{"\"digital zoom\": 0", offsetof(stAllSettingValue_t, iDigitalzoomModeState), 1,
                        "digital zoom:Unintended value.0"},
        stLOADER_CASE_t{"\"brightness\": 25", offsetof(stAllSettingValue_t, iBrightnessState), 25, ""},
        stLOADER_CASE_t{"\"brightness\": \"9\"", offsetof(stAllSettingValue_t, iBrightnessState), 9,
                        "brightness:Unintended value.0"},
        stLOADER_CASE_t{"\"resolution\": \"auto2\"", offsetof(stAllSettingValue_t, iResolutionState), 9, ""},
        stLOADER_CASE_t{"\"resolution\": \"UHD\"", offsetof(stAllSettingValue_t, iResolutionState), 0,
                        "resolution:Unintended value.UHD"},
        stLOADER_CASE_t{"\"flicker mode\": \"50hz\"", offsetof(stAllSettingValue_t, iFlickerState), 1, ""},
        // The word the flicker setter writes for its code 0.
        stLOADER_CASE_t{"\"flicker mode\": \"auto\"", offsetof(stAllSettingValue_t, iFlickerState), 0, ""},
        stLOADER_CASE_t{"\"flicker mode\": \"Auto\"", offsetof(stAllSettingValue_t, iFlickerState), 3,
                        "flicker mode:Unintended value.Auto"},
        stLOADER_CASE_t{"\"backlight off time\": \"5min\"", offsetof(stAllSettingValue_t, iBacklightOffState), 3,
                        ""},
        stLOADER_CASE_t{"\"backlight off time\": \"2min\"", offsetof(stAllSettingValue_t, iBacklightOffState), 0,
                        "backlight off time:Unintended value.2min"},
        stLOADER_CASE_t{"\"hdcp\": true", offsetof(stAllSettingValue_t, iHdcpSupport), 1, ""},
        stLOADER_CASE_t{"\"hdcp\": 1", offsetof(stAllSettingValue_t, iHdcpSupport), 0, "hdcp:Unintended value.0"},
        stLOADER_CASE_t{"\"flicker mode\": 50", offsetof(stAllSettingValue_t, iFlickerState), 2,
                        "flicker mode:Unintended value."},
        stLOADER_CASE_t{"\"usb mode\": \"mass storage\"", offsetof(stAllSettingValue_t, iUsbModeState), 1, ""},
        stLOADER_CASE_t{"\"audio switching\": \"line\"", offsetof(stAllSettingValue_t, iSoundSwitchState), 4, ""},
        stLOADER_CASE_t{"\"audio switching\": \"hdmi\"", offsetof(stAllSettingValue_t, iSoundSwitchState), 0,
                        "audio switching:Unintended value.hdmi"},
        stLOADER_CASE_t{"\"audio volume\": 11", offsetof(stAllSettingValue_t, iSoundVolumeState), 5,
                        "audio volume:Unintended value.11"},
        stLOADER_CASE_t{"\"audio volume\": 7.9", offsetof(stAllSettingValue_t, iSoundVolumeState), 7, ""},
        stLOADER_CASE_t{"\"audio volume\": 10.5", offsetof(stAllSettingValue_t, iSoundVolumeState), 10, ""},
        stLOADER_CASE_t{"\"audio_built_in volume\": -1", offsetof(stAllSettingValue_t, iSoundBuiltInVolumeState), 5,
                        "iSoundBuiltInVolumeState volume:Unintended value.-1"},
        stLOADER_CASE_t{"\"audio_line_in volume\": 0", offsetof(stAllSettingValue_t, iSoundLineInVolumeState), 0,
                        ""},
        stLOADER_CASE_t{"\"audio_line_in volume\": true", offsetof(stAllSettingValue_t, iSoundLineInVolumeState), 5,
                        "iSoundLineInVolumeState volume:Unintended value.0"},
        stLOADER_CASE_t{"\"sound volume\": 99", offsetof(stAllSettingValue_t, iTouchVolumeState), 3,
                        "sound volume:Unintended value.99"},
        stLOADER_CASE_t{"\"recording quality\": \"economy\"", offsetof(stAllSettingValue_t, iVideoRecQualityState),
                        4, ""},
        stLOADER_CASE_t{"\"compression method\": \"hevc\"",
                        offsetof(stAllSettingValue_t, iVideoCompressionTypeState), 0, ""},
        stLOADER_CASE_t{"\"recording mode\": \"lapse\"", offsetof(stAllSettingValue_t, iVideoModeState), 1, ""},
        stLOADER_CASE_t{"\"timelapse time\": \"2hour\"", offsetof(stAllSettingValue_t, iTimelapseState), 3,
                        "timelapse time:Unintended value.2hour"},
        stLOADER_CASE_t{"\"power saving mode\": \"3hour\"", offsetof(stAllSettingValue_t, iLowPowerMode), 4, ""},
        stLOADER_CASE_t{"\"language settings\": \"chinese\"", offsetof(stAllSettingValue_t, iLanguageState), 4, ""},
        stLOADER_CASE_t{"\"language settings\": \"English\"", offsetof(stAllSettingValue_t, iLanguageState), 1,
                        "language:Unintended value.English"},
        stLOADER_CASE_t{"\"rotation angle\": \"90\"", offsetof(stAllSettingValue_t, iRotationAngleState), 0, ""},
        stLOADER_CASE_t{"\"autofocus mode\": \"always\"", offsetof(stAllSettingValue_t, iAfModeState), 2, ""},
        stLOADER_CASE_t{"\"noise reduction\": false", offsetof(stAllSettingValue_t, iNoiseReduction), 0, ""},
        stLOADER_CASE_t{"\"white balance\": \"indoor\"", offsetof(stAllSettingValue_t, iWhitebalanceState), 4, ""},
        stLOADER_CASE_t{"\"image mode\": \"view\"", offsetof(stAllSettingValue_t, iImageModeState), 1, ""},
        stLOADER_CASE_t{"\"image mode\": \"emphasis\"", offsetof(stAllSettingValue_t, iImageModeState), 0,
                        "image mode:Unintended value.emphasis"},
        stLOADER_CASE_t{"\"image mask x\": 127", offsetof(stAllSettingValue_t, iMaskStateStartX), 127, ""},
        stLOADER_CASE_t{"\"image mask y\": 128", offsetof(stAllSettingValue_t, iMaskStateStartY), 32,
                        "image mask y:Unintended value.128"},
        stLOADER_CASE_t{"\"image mask width\": -5", offsetof(stAllSettingValue_t, iMaskStateWidth), 64,
                        "image mask width:Unintended value.-5"},
        stLOADER_CASE_t{"\"image mask height\": 0", offsetof(stAllSettingValue_t, iMaskStateHeight), 0, ""},
        stLOADER_CASE_t{"\"contour correction\": 11", offsetof(stAllSettingValue_t, iContourCorrectState), 5,
                        "contour correction:Unintended value.11"},
        stLOADER_CASE_t{"\"contrast\": 1e10", offsetof(stAllSettingValue_t, iContrastState), 5,
                        "contrast:Unintended value.2147483647"},
        stLOADER_CASE_t{"\"nd filter\": \"insert\"", offsetof(stAllSettingValue_t, iNdFilter), 2, ""},
        stLOADER_CASE_t{"\"shutter limit\": \"on\"", offsetof(stAllSettingValue_t, iShutterLimit), 2, ""},
        stLOADER_CASE_t{"\"shutter limit\": \"auto\"", offsetof(stAllSettingValue_t, iShutterLimit), 3,
                        "shutter limit:Unintended value.auto"},
        stLOADER_CASE_t{"\"auto power on\": true", offsetof(stAllSettingValue_t, iAutoPowerOn), 1, ""},
        stLOADER_CASE_t{"\"save destination\": \"usb\"", offsetof(stAllSettingValue_t, iSaveDestination), 1, ""},
        stLOADER_CASE_t{"\"repeat mode\": \"on\"", offsetof(stAllSettingValue_t, iRepeatMode), 1, ""},
        stLOADER_CASE_t{"\"playback volume\": 11", offsetof(stAllSettingValue_t, iPlaybackVolume), 5,
                        "playback mode:Unintended value.11"},
        stLOADER_CASE_t{"\"selected pen\": \"pen2\"", offsetof(stAllSettingValue_t, iSelectedPen), 1, ""},
        stLOADER_CASE_t{"\"pen1 color\": \"black\"", offsetof(stAllSettingValue_t, iPen1Color), 2, ""},
        stLOADER_CASE_t{"\"pen2 color\": \"green\"", offsetof(stAllSettingValue_t, iPen2Color), 0,
                        "pen2 color:Unintended value.green"},
        stLOADER_CASE_t{"\"pen1 thickness\": \"thick\"", offsetof(stAllSettingValue_t, iPen1Thickness), 2, ""},
        stLOADER_CASE_t{"\"pen2 thickness\": \"thin\"", offsetof(stAllSettingValue_t, iPen2Thickness), 0, ""},
        stLOADER_CASE_t{"\"size of eraser\": \"huge\"", offsetof(stAllSettingValue_t, iEraserSize), 1,
                        "size of eraser:Unintended value.huge"}));

// Ties the loader's built-in defaults to the shipped Japanese factory file: whichever of the two
// changes, the other has to follow, or the comparison of the two blocks fails.
TEST_F(HubSettingsTest, AnEmptyCameraObjectGivesEveryDefaultTheFactoryFileHolds)
{
    // No message at all means that the factory file holds every key of the table with an accepted
    // value, so the block copied next is built from the file and not from defaults.
    ASSERT_TRUE(load(hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json")));
    EXPECT_EQ(countLogged("Unintended value."), 0u) << LogCapture::instance().text();
    const stAllSettingValue_t factory = block();

    ASSERT_TRUE(load("{\"camera\": {}}\n"));
    // One message for each key of the table. A new key raises this number, the 44 in the
    // single-setting test and the 45 in the test without a usable file.
    EXPECT_EQ(countLogged("Unintended value."), 45u);
    const stAllSettingValue_t defaults = block();
    // Compares whole blocks, so run-time words, region and version texts must also come out the
    // same from both loads, not just the settings.
    EXPECT_EQ(std::memcmp(&factory, &defaults, sizeof(factory)), 0);
    EXPECT_EQ(defaults.iFlickerState, 2);
    EXPECT_EQ(defaults.iLanguageState, 1);
    EXPECT_EQ(defaults.iBrightnessState, 9);
    EXPECT_EQ(defaults.iTouchVolumeState, 3);
    EXPECT_EQ(defaults.iMaskStateWidth, 64);
    // Keys that were missing are not added to the document the hub keeps.
    EXPECT_EQ(am::json::dump(machine().cameraDocument()), "{\"camera\": {}}");
}

// Takes the Japanese file as the reference and compares the block of each region with it, so a
// setting changed in one factory file has to be changed in the others too.
TEST_F(HubSettingsTest, EachRegionalFactoryFileDiffersOnlyInItsRegionsLanguageAndFlicker)
{
    ASSERT_TRUE(load(hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json")));
    const stAllSettingValue_t japan = block();
    struct Case {
        const char* file;
        int32_t language;  // 0 English, 1 Japanese, 4 Chinese: the screen's language of the region
        int32_t flicker;   // 1 50 Hz, 2 60 Hz: the mains of the region
    };
    for (const Case& c : {Case{"ja", 1, 2}, Case{"us", 0, 2}, Case{"eu", 0, 1}, Case{"as", 0, 2}, Case{"ch", 4, 1}}) {
        const std::string path = std::string("/usr/share/factorysettings/factorysetting_") + c.file + ".json";
        ASSERT_TRUE(load(hubtest::shippedFile(path))) << path;
        EXPECT_EQ(countLogged("Unintended value."), 0u) << path << "\n" << LogCapture::instance().text();
        // A local copy that is edited below; the block the loader filled stays as it is.
        stAllSettingValue_t region = block();
        EXPECT_EQ(region.iLanguageState, c.language) << path;
        EXPECT_EQ(region.iFlickerState, c.flicker) << path;
        // Once the two regional words are checked they are overwritten with the Japanese values,
        // so the comparison covers the rest of the block. For "ch" the pair 4 and 1 becomes 1 and
        // 2, and any difference left is an unwanted one.
        region.iLanguageState = japan.iLanguageState;
        region.iFlickerState = japan.iFlickerState;
        EXPECT_EQ(std::memcmp(&region, &japan, sizeof(region)), 0) << path;
    }
}

// A block may still hold words from an earlier run, so the loader has to write the run-time words
// itself and not rely on zeroed memory.
TEST_F(HubSettingsTest, EveryRunTimeWordStartsAgainWhateverTheBlockHeld)
{
    stAllSettingValue_t* record = machine().m_pSettingBlock;
    // Every 32-bit word becomes 0x5A5A5A5A, which none of the expected values equals, so a word
    // the loader skips shows up at once.
    std::memset(record, 0x5A, sizeof(*record));
    ASSERT_TRUE(load("{\"camera\": {\"resolution\": \"fhd\"}}\n"));
    const stAllSettingValue_t b = block();
    EXPECT_EQ(b.iFreezeState, 0);
    EXPECT_EQ(b.iFreezeImageState, 1);
    EXPECT_EQ(b.iSettingMenuButton, 1);
    EXPECT_EQ(b.iMaskState, 0);
    EXPECT_EQ(b.iSwitchInputState, 0);
    EXPECT_EQ(b.iUvcModeState, 0);
    EXPECT_EQ(b.iZoomPos, 0);
    EXPECT_EQ(b.iReserved1, 0);
    EXPECT_EQ(b.iReserved2, 0);
    EXPECT_EQ(b.iHdcpSupport, 0);
    EXPECT_EQ(b.iResolutionState, 4);
    // The resolution goes to two places: "fhd" is code 4 in the block and the same 4 in the state
    // machine's request, and the two must agree after a load.
    EXPECT_EQ(machine().m_iResolutionRequest.load(), 4);
}

// A missing file is handled differently from a damaged one: load() returns false, and there is
// neither a repair nor a reset to defaults.
TEST_F(HubSettingsTest, AMissingCameraFileLeavesBlockAndDocumentsAlone)
{
    ASSERT_TRUE(load("{\"camera\": {\"brightness\": 3}}\n"));
    root().remove("/usr/share/setting/camera.json");
    // A marker in a run-time word. If the loader began to fill the block before it found the file
    // missing, 77 would be lost.
    machine().m_pSettingBlock->iRecordState = 77;
    EXPECT_FALSE(load());
    EXPECT_EQ(block().iRecordState, 77);
    EXPECT_EQ(block().iBrightnessState, 3);
    // The document is still that of the first load, so a later save would not write an empty one.
    EXPECT_EQ(am::json::dump(machine().cameraDocument()), "{\"camera\": {\"brightness\": 3}}");
}

TEST_F(HubSettingsTest, ALastLineWithoutLineFeedIsReadAndKept)
{
    // The closing braces share the last line with "rotation". A reader that dropped a line without
    // a line feed would lose both, and the text would then count as damaged.
    const std::string text = "{\"camera\": {\n\"brightness\": 12,\n\"rotation\": \"180\"}}";
    ASSERT_TRUE(load(text));
    EXPECT_EQ(block().iBrightnessState, 12);
    EXPECT_EQ(block().iRotationState, 180);
    // The absence of the copy message and the unchanged bytes together show that the repair did
    // not run.
    EXPECT_FALSE(logged("copy factorysetting_ja.json"));
    EXPECT_EQ(root().readFile("/usr/share/setting/camera.json"), text);
}

// --- Region ---

struct stREGION_CASE_t {
    // The full text of profile.json, which may be broken JSON.
    const char* profile;
    int32_t code;
    const char* message;  // "" for none
};

class RegionTest : public HubSettingsTest, public ::testing::WithParamInterface<stREGION_CASE_t> {};

// The region code comes from the profile alone, as camera.json holds an empty object here.
TEST_P(RegionTest, TheProfileDestinationGivesTheRegionCode)
{
    ASSERT_TRUE(root().writeFile("/usr/share/setting/profile.json", GetParam().profile));
    // 9 is no region code, so a result of 0 proves that the loader wrote the word and did not just
    // leave it.
    machine().m_pSettingBlock->iDestination = 9;
    ASSERT_TRUE(load("{\"camera\": {}}\n"));
    EXPECT_EQ(block().iDestination, GetParam().code) << GetParam().profile;
    if (GetParam().message[0] != '\0') {
        // Only the start is compared, because further text may follow "error profile.json:".
        EXPECT_TRUE(loggedStart(GetParam().message)) << LogCapture::instance().text();
    } else {
        EXPECT_EQ(countStarting("destination:"), 0u);
    }
}

// Anything but the four known words gives 0, the code of JP, but not each case is reported in the
// same way: an unknown word such as "eu" logs its text, while a number or a missing key gives 0
// without a "destination:" message.
INSTANTIATE_TEST_SUITE_P(
    Words, RegionTest,
    ::testing::Values(stREGION_CASE_t{"{\"destination\": \"JP\"}\n", 0, ""},
                      stREGION_CASE_t{"{\"destination\": \"US\"}\n", 1, ""},
                      stREGION_CASE_t{"{\"destination\": \"EU\"}\n", 2, ""},
                      stREGION_CASE_t{"{\"destination\": \"AS\"}\n", 3, ""},
                      // CH has a factory file but no region code of its own.
                      stREGION_CASE_t{"{\"destination\": \"CH\"}\n", 0, "destination:Unintended value.CH"},
                      stREGION_CASE_t{"{\"destination\": \"eu\"}\n", 0, "destination:Unintended value.eu"},
                      stREGION_CASE_t{"{\"destination\": 2}\n", 0, ""},
                      stREGION_CASE_t{"{\"serial number\": \"1\"}\n", 0, ""},
                      stREGION_CASE_t{"{\"destination\": \n", 0, "error profile.json:"}));

// A missing profile and a broken one part ways here: the missing one is replaced in memory by the
// factory profile, the broken one leaves a null document.
TEST_F(HubSettingsTest, TheProfileDocumentComesFromTheFactoryProfileWhenTheFileIsMissing)
{
    root().remove("/usr/share/setting/profile.json");
    ASSERT_TRUE(load("{\"camera\": {}}\n"));
    EXPECT_TRUE(logged("failed fstm.is_open()"));
    EXPECT_TRUE(logged("failed to open: /usr/share/setting/profile.json"));
    EXPECT_TRUE(logged("try to open default profile: /usr/share/factorysettings/default_profile.json"));
    // The dump has no closing line feed but the shipped file has, so one is added before the texts
    // are compared. The same is done in the other comparisons with factory files.
    EXPECT_EQ(am::json::dump(machine().profileDocument()) + "\n",
              hubtest::shippedFile("/usr/share/factorysettings/default_profile.json"));
    EXPECT_EQ(block().iDestination, 0);

    // The closing brace is missing. The file exists, so the factory profile is not taken in its
    // place, and the document from the load before must not survive either.
    ASSERT_TRUE(root().writeFile("/usr/share/setting/profile.json", "{\"destination\": \"US\""));
    ASSERT_TRUE(load("{\"camera\": {}}\n"));
    EXPECT_TRUE(logged("empty json set for profile"));
    EXPECT_TRUE(machine().profileDocument().is_null());
}

// --- Repair from the factory files ---

// Each region's factory file made distinct, so the copy shows which one was taken.
std::string regionFile(const std::string& region)
{
    // The brightness is 3 times the length plus the code of the first letter: "eu" gives 6 + 101 =
    // 107 and "ja" gives 6 + 106 = 112. The five regions start with different letters, so the
    // number alone tells them apart.
    return "{\"camera\": {\"brightness\": " + std::to_string(region.size() * 3 + region[0]) + ", \"region\": \"" +
           region + "\"}}\n";
}

struct stREPAIR_CASE_t {
    // The region word written to the profile; it may be one the loader does not know.
    const char* destination;
    // The part of the factory file name that is expected to be chosen, such as "eu" for
    // factorysetting_eu.json.
    const char* factory;
};

class RepairTest : public HubSettingsTest, public ::testing::WithParamInterface<stREPAIR_CASE_t> {
protected:
    // Lays the marked files over the shipped ones, after the base set-up, so a wrong choice of
    // region shows in the content as well as in the log.
    void SetUp() override
    {
        HubSettingsTest::SetUp();
        for (const char* region : {"ja", "us", "eu", "as", "ch"}) {
            ASSERT_TRUE(root().writeFile(std::string("/usr/share/factorysettings/factorysetting_") + region + ".json",
                                         regionFile(region)));
        }
    }
};

// Follows one repair through its results: the file on disk, its mode, the log, the block and the
// document must all come from the same factory file.
TEST_P(RepairTest, ADamagedFileIsReplacedByTheRegionsFactoryFileByteForByte)
{
    ASSERT_TRUE(root().writeFile("/usr/share/setting/profile.json",
                                 std::string("{\"destination\": \"") + GetParam().destination + "\"}\n"));
    // The comma after 4 makes the text invalid JSON. Its readable brightness of 4 must not reach
    // the block.
    ASSERT_TRUE(load("{\"camera\": {\"brightness\": 4,}}\n"));
    const std::string factory = std::string("factorysetting_") + GetParam().factory + ".json";
    EXPECT_EQ(root().readFile("/usr/share/setting/camera.json"), regionFile(GetParam().factory));
    struct stat st;
    ASSERT_EQ(stat(root().hostPath("/usr/share/setting/camera.json").c_str(), &st), 0);
    // The copy must end with mode 0644, whatever mode the damaged file had.
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    const auto all = messages();
    EXPECT_TRUE(logged("ifstream camera.json: {\"camera\": {\"brightness\": 4,}}"));
    EXPECT_TRUE(logged("copy " + factory));
    EXPECT_TRUE(logged("copy /bin/cp -r //usr/share/factorysettings/" + factory + " //usr/share/setting/camera.json"));
    EXPECT_TRUE(logged("chmod 644 camera.json successed"));
    // The same sum as in regionFile(), with 2 for the two-letter region name: for "us" it is 6 +
    // 117 = 123. It shows that the copied file was loaded in the same call, without a second
    // start.
    EXPECT_EQ(block().iBrightnessState, static_cast<int32_t>(2 * 3 + GetParam().factory[0]));
    EXPECT_EQ(am::json::dump(machine().cameraDocument()) + "\n", regionFile(GetParam().factory));
}

// CH has its own factory file here although it has no region code in the block. Unknown words such
// as "FR", and "jp" in lower case, fall back to the Japanese file.
INSTANTIATE_TEST_SUITE_P(Regions, RepairTest,
                         ::testing::Values(stREPAIR_CASE_t{"JP", "ja"}, stREPAIR_CASE_t{"US", "us"},
                                           stREPAIR_CASE_t{"EU", "eu"}, stREPAIR_CASE_t{"AS", "as"},
                                           stREPAIR_CASE_t{"CH", "ch"}, stREPAIR_CASE_t{"FR", "ja"},
                                           stREPAIR_CASE_t{"jp", "ja"}));

// With no profile the damaged file is still overwritten, unlike the case of a profile that exists
// but cannot be used. The logged command also differs from the regional one: it has no -r.
TEST_F(HubSettingsTest, WithoutAProfileTheJapaneseFileIsCopied)
{
    root().remove("/usr/share/setting/profile.json");
    ASSERT_TRUE(load("not json\n"));
    EXPECT_TRUE(logged("copy factorysetting_ja.json"));
    EXPECT_TRUE(logged("copy /bin/cp //usr/share/factorysettings/factorysetting_ja.json //usr/share/setting/camera.json"));
    EXPECT_EQ(root().readFile("/usr/share/setting/camera.json"),
              hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json"));
}

struct stUNUSABLE_PROFILE_t {
    const char* profile;
    const char* message;
};

// Covers a profile that is present but gives no region word, either because the destination is a
// number or because the JSON is broken.
class UnusableProfileTest : public HubSettingsTest, public ::testing::WithParamInterface<stUNUSABLE_PROFILE_t> {};

TEST_P(UnusableProfileTest, TheJapaneseFileIsReadInPlaceAndTheDamagedFileStays)
{
    ASSERT_TRUE(root().writeFile("/usr/share/setting/profile.json", GetParam().profile));
    ASSERT_TRUE(load("{\"camera\"\n"));
    EXPECT_TRUE(loggedStart(GetParam().message)) << LogCapture::instance().text();
    // The damaged text is still on disk, so the settings in use come from the factory file while
    // camera.json is left for a later repair or save.
    EXPECT_EQ(root().readFile("/usr/share/setting/camera.json"), "{\"camera\"\n");
    EXPECT_EQ(block().iFlickerState, 2);
    EXPECT_EQ(am::json::dump(machine().cameraDocument()) + "\n",
              hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json"));
    EXPECT_EQ(countLogged("Unintended value."), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, UnusableProfileTest,
    ::testing::Values(stUNUSABLE_PROFILE_t{"{\"destination\": 2}\n", "incorrect profile.json:{\"destination\": 2}"},
                      stUNUSABLE_PROFILE_t{"{\"destination\"\n", "error profile.json:"}));

// The region is known but its factory file is gone, so the copy fails. The fallback is the
// Japanese file even though the profile says EU, and it is only read, not copied.
TEST_F(HubSettingsTest, AFailedCopyReadsTheJapaneseFileInPlace)
{
    root().remove("/usr/share/factorysettings/factorysetting_eu.json");
    ASSERT_TRUE(root().writeFile("/usr/share/setting/profile.json", "{\"destination\": \"EU\"}\n"));
    // A file with nothing but a line feed counts as damaged, not as an empty set of settings.
    ASSERT_TRUE(load("\n"));
    EXPECT_TRUE(logged("failed to copy /bin/cp -r //usr/share/factorysettings/factorysetting_eu.json "
                       "//usr/share/setting/camera.json"));
    EXPECT_EQ(root().readFile("/usr/share/setting/camera.json"), "\n");
    EXPECT_EQ(am::json::dump(machine().cameraDocument()) + "\n",
              hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json"));
}

// What stands at camera.json that is no file holds no settings and no start: a FIFO, which no writer opens,
// is repaired as a damaged file (replaced by the region's file, never waited on); a folder is left with what
// is in it, nothing copied into it, and the Japanese file is read in its place as after a failed copy.
TEST_F(HubSettingsTest, WhatIsNoFileAtCameraJsonIsRepairedLikeADamagedFile)
{
    ASSERT_TRUE(root().writeFile("/usr/share/setting/profile.json", "{\"destination\": \"EU\"}\n"));
    const std::string camera = root().hostPath("/usr/share/setting/camera.json");
    const std::string eu = hubtest::shippedFile("/usr/share/factorysettings/factorysetting_eu.json");
    const std::string ja = hubtest::shippedFile("/usr/share/factorysettings/factorysetting_ja.json");
    // The FIFO goes first and ends as a regular file; the folder then takes its place under the
    // same name.
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a FIFO");
        // Clears what the fixture or the round before left at this path, as mkfifo and mkdir fail
        // on an existing name.
        root().remove("/usr/share/setting/camera.json");
        if (folder) {
            ASSERT_EQ(mkdir(camera.c_str(), 0755), 0);
            ASSERT_TRUE(root().writeFile("/usr/share/setting/camera.json/left", "kept"));
        } else {
            // Opening a FIFO for reading normally blocks until a writer opens it, and there is no
            // writer here, so a loader that simply opened the path would hang the test.
            ASSERT_EQ(mkfifo(camera.c_str(), 0600), 0);
        }
        ASSERT_TRUE(load());
        EXPECT_TRUE(logged("ifstream camera.json: "));
        struct stat st;
        // lstat looks at the entry itself, so a symbolic link put there would not pass for a
        // regular file or a folder.
        ASSERT_EQ(lstat(camera.c_str(), &st), 0);
        if (folder) {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(root().readFile("/usr/share/setting/camera.json/left"), "kept");
            // A plain cp with a folder as its target puts the source inside it under its own name,
            // which is the result this check rules out.
            EXPECT_FALSE(root().exists("/usr/share/setting/camera.json/factorysetting_eu.json"));
            EXPECT_TRUE(logged("failed to copy /bin/cp -r //usr/share/factorysettings/factorysetting_eu.json "
                               "//usr/share/setting/camera.json"));
            EXPECT_EQ(am::json::dump(machine().cameraDocument()) + "\n", ja);
            // Every save fails alike there: one line for as long as the folder stands, however far apart the
            // saves (each after a quiet that ends a run), then counted once a save is done again.
            struct stSTEPPED_CLOCK_t : LogRunClock {
                // Starts at the present steady time in milliseconds, so the stepped times go on
                // from there and do not jump back to zero.
                long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
                long long nowMs() const override { return ms; }
            } clock;
            setLogRunClock(&clock);
            machine().markRegionChosen();
            for (int save = 0; save < 3; ++save) {
                machine().saveCameraSettingToFile();
                // Three quiet periods pass after each save, far more than is needed to end a run
                // by silence. The repeated message must stay held back nevertheless, as the folder
                // is still there.
                clock.ms += 3 * kLogRunQuietMs;
                writeDueLogRuns();
            }
            // The clock is a local object, so it is taken out of use before its scope ends.
            setLogRunClock(nullptr);
            EXPECT_EQ(countLogged("Failed write /usr/share/setting/camera.json: Is a directory"), 1u)
                << LogCapture::instance().text();
            // With the folder gone the next save succeeds, and that success is what closes the
            // run.
            root().remove("/usr/share/setting/camera.json");
            machine().saveCameraSettingToFile();
            // Of three failed saves the first was logged at once and the other two were only
            // counted, hence "2 more times".
            EXPECT_TRUE(logged("Failed write /usr/share/setting/camera.json: Is a directory (2 more times)"))
                << LogCapture::instance().text();
            // The first line and the closing line both contain this text, so the count goes from 1
            // to 2.
            EXPECT_EQ(countLogged("Failed write /usr/share/setting/camera.json: Is a directory"), 2u);
        } else {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(root().readFile("/usr/share/setting/camera.json"), eu);
            EXPECT_EQ(am::json::dump(machine().cameraDocument()) + "\n", eu);
        }
    }
    // The last save wrote a new camera.json, which is removed so that it does not outlive the
    // test.
    root().remove("/usr/share/setting/camera.json");
}

// The end of the chain of fallbacks: with camera.json and the Japanese factory file both
// unreadable, load() still succeeds and fills the block from the built-in defaults.
TEST_F(HubSettingsTest, WithNoUsableFileAtAllEverySettingTakesItsDefault)
{
    ASSERT_TRUE(root().writeFile("/usr/share/factorysettings/factorysetting_ja.json", "{broken\n"));
    ASSERT_TRUE(load("{\n"));
    EXPECT_TRUE(machine().cameraDocument().is_null());
    EXPECT_TRUE(logged("camera json: null"));
    // A null document counts as one in which each key is missing, so it gives the same 45 messages
    // as an empty camera object.
    EXPECT_EQ(countLogged("Unintended value."), 45u);
    EXPECT_EQ(block().iFlickerState, 2);

    // Now the fallback file is missing instead of broken. This must not make the load fail either,
    // and the log names the path.
    root().remove("/usr/share/factorysettings/factorysetting_ja.json");
    ASSERT_TRUE(load("{\n"));
    EXPECT_TRUE(logged("failed to open: /usr/share/factorysettings/factorysetting_ja.json"));
}

// --- Internal-memory still ---

TEST_F(HubSettingsTest, TheInternalStillCountsFromOneByte)
{
    ASSERT_TRUE(load("{\"camera\": {}}\n"));
    EXPECT_EQ(block().iInternalStillState, 0);
    EXPECT_TRUE(logged("internal memory still file is not existed."));

    ASSERT_TRUE(root().writeFile("/usr/share/setting/TEST0000.JPG", ""));
    ASSERT_TRUE(load());
    EXPECT_EQ(block().iInternalStillState, 0);
    EXPECT_TRUE(logged("internal memory still file size is 0(B)"));

    ASSERT_TRUE(root().writeFile("/usr/share/setting/TEST0000.JPG", "J"));
    ASSERT_TRUE(load());
    EXPECT_EQ(block().iInternalStillState, 1);
    EXPECT_TRUE(logged("internal memory still file size is 1(B)"));
}

// --- Version texts ---

std::string text(const char (&field)[SETTING_VERSION_TEXT_SIZE])
{
    return am::json::fieldText(field, SETTING_VERSION_TEXT_SIZE);
}

TEST_F(HubSettingsTest, WithoutAVersionFileEveryVersionIsZerosAndTheCameraIsNotAsked)
{
    // The version file also decides whether the camera head is asked: without it the loader sends
    // no version command and fills the six texts with zeros.
    root().remove("/usr/local/version");
    ASSERT_TRUE(load("{\"camera\": {}}\n"));
    const stAllSettingValue_t b = block();
    // Pointers to the arrays, not to their first characters, keep the size that text() needs.
    for (const auto* field : {&b.cVerKernel, &b.cVerLens, &b.cVerMain, &b.cVerHdBaseT, &b.cVerPanel,
                              &b.cVerRgbOutFpga}) {
        EXPECT_EQ(text(*field), "00.00.00");
    }
    EXPECT_EQ(commandCount(0x800E0D00u, 0x100u), 0u);

    // Only the first line counts, and it is empty, so the file is treated like a missing one
    // although a second line follows.
    ASSERT_TRUE(root().writeFile("/usr/local/version", "\nsecond line\n"));
    ASSERT_TRUE(load());
    EXPECT_TRUE(logged("Version file is no nothing"));
    EXPECT_EQ(text(block().cVerLens), "00.00.00");
}

// Three sources meet in one load: the kernel text from the file, the lens text from the camera
// head, and the panel texts from the object set as their source.
TEST_F(HubSettingsTest, VersionTextsComeFromTheFileTheCameraHeadAndThePanel)
{
    hubtest::FixedPanelVersions panel;
    panel.rgb = "R1.23";
    panel.touch = 3;
    AbstState::setPanelVersionSource(&panel);
    ASSERT_TRUE(root().writeFile("/usr/local/version", "4.9.99 (builder) #1\n"));
    ASSERT_TRUE(load("{\"camera\": {}}\n"));
    const stAllSettingValue_t b = block();
    // The text ends before the opening bracket, and the space in front of it is kept.
    EXPECT_EQ(text(b.cVerKernel), "4.9.99 ");
    EXPECT_EQ(text(b.cVerLens), "V1.02.00");  // rtossim's camera-head words
    // Once a version file is there, the texts without a source are empty and not "00.00.00".
    EXPECT_EQ(text(b.cVerMain), "");
    EXPECT_EQ(text(b.cVerHdBaseT), "");
    EXPECT_EQ(text(b.cVerRgbOutFpga), "R1.23");
    // The touch version has at least two digits: 3 becomes "03" and 12 stays "12". A value of -1
    // is written as "-1" and is not replaced.
    EXPECT_EQ(text(b.cVerPanel), "03");
    EXPECT_TRUE(logged("RGB OUT FPGA Version:R1.23"));
    EXPECT_EQ(commandCount(0x800E0D00u, 0x100u), 1u);

    panel.touch = 12;
    ASSERT_TRUE(load());
    EXPECT_EQ(text(block().cVerPanel), "12");
    panel.touch = -1;
    ASSERT_TRUE(load());
    EXPECT_EQ(text(block().cVerPanel), "-1");

    // A long first line is cut to what the field holds.
    ASSERT_TRUE(root().writeFile("/usr/local/version", "0123456789abcdefghij\n"));
    ASSERT_TRUE(load());
    // Of the 20 characters 15 are kept, which leaves room in the field for the closing zero byte.
    EXPECT_EQ(text(block().cVerKernel), "0123456789abcde");
}

// No panel source is set in this test, so the RGB text stays empty and the touch version counts as
// 0, shown as "00". The kernel text comes from the version file the fixture provides.
TEST_F(HubSettingsTest, WithoutAKeyScannerThePanelVersionsAreEmptyAndZero)
{
    ASSERT_TRUE(load("{\"camera\": {}}\n"));
    EXPECT_EQ(text(block().cVerRgbOutFpga), "");
    EXPECT_EQ(text(block().cVerPanel), "00");
    EXPECT_EQ(text(block().cVerKernel), "01.00.00");
}

TEST_F(HubSettingsTest, ACameraHeadThatDoesNotAnswerLeavesItsVersionEmpty)
{
    ClZuvoZodo::setAnswerWaitSleeps(30);
    // The simulator drops one such command, so the loader gets no answer to its version question.
    // The load must still succeed, with an empty lens text instead of old or made-up characters.
    sim().addRule({{"main", 0x800E0D00u}, {"sub", 0x100}, {"action", "drop"}, {"count", 1}});
    ASSERT_TRUE(load("{\"camera\": {}}\n"));
    EXPECT_TRUE(logged("failed getCmosBridgeFpgaVersion"));
    EXPECT_EQ(text(block().cVerLens), "");
}

TEST(FpgaVersionText, EightCharactersMostSignificantByteFirstUpToAZeroByte)
{
    // Each word gives four characters from its highest byte down: 0x56, 0x31, 0x2E, 0x30 are
    // "V1.0" and the second word adds "2.00".
    EXPECT_EQ(AbstState::formatFpgaVersion(0x56312E30u, 0x322E3030u), std::string("V1.02.00"));
    // The top byte of the second word is zero, so the text ends after "ABCD" and the bytes 0x45 to
    // 0x47 do not show. Comparing through c_str() stops at that zero.
    EXPECT_EQ(AbstState::formatFpgaVersion(0x41424344u, 0x00454647u).c_str(), std::string("ABCD"));
    // The string has its full eight characters even when they are zero bytes, so callers that want
    // the text must stop at the first zero and not rely on size().
    EXPECT_EQ(AbstState::formatFpgaVersion(0, 0).size(), 8u);
}

}  // namespace
