// Camera settings loader: camera.json, the profile and the version file into the shared settings block.
#include "AbstState.h"

#include "ClStateMachine.h"
#include "am_command.h"
#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"
#include "factorySettings.h"
#include "panelVersionSource.h"
#include "settingsFileText.h"
#include "startupSteps.h"
#include "zuvocamlink.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include <sys/stat.h>

namespace {

using am::json::Json;

// --- The settings of camera.json, in the order the loader handles them ---

enum class eKEY_TYPE { String, Bool, Number };

// Pairs a word as it stands in the JSON file with the code kept in the settings block.
struct stSETTING_WORD_t {
    const char* word;
    int32_t code;
};

// What follows a key in the loader's order (start values of run-time fields).
using AfterKey = void (*)(stAllSettingValue_t& settings);

// The file the settings come from: camera.json, or before the region choice (when camera.json is
// not on disk) the factory file of the profile's region, Japan's without one.
std::string cameraSettingsSource()
{
    // Without a state machine there is no region choice to ask about, so camera.json is taken as
    // if the region had been chosen.
    const ClStateMachine* machine = ClStateMachine::s_pInstance;
    if (machine == nullptr || machine->regionChosen()) {
        return factory_settings::kCameraJson;
    }
    bool opened = false;
    const Json destination = settings_file::readProfileDestination(factory_settings::kProfileJson, &opened);
    // A destination that is missing or not a string becomes an empty word, and cameraFileOfRegion
    // still has to name a file for it.
    const std::string word = destination.is_string() ? destination.get_ref<const std::string&>() : std::string();
    return std::string(factory_settings::kFactoryFolder) + factory_settings::cameraFileOfRegion(word);
}

}  // namespace

// One row describes one key completely: how its value is checked, which code or default is stored,
// and where. The member pointer lets loadSettingKey write any field without a branch per key, so a
// new setting needs a row here and no new code there.
struct AbstState::stSETTING_KEY_t {
    const char* key;
    eKEY_TYPE type;
    std::vector<stSETTING_WORD_t> words;  // String and Bool keys
    bool ranged;                          // Number keys: false accepts any whole number
    int32_t min;
    int32_t max;
    int32_t defaultMissing;  // missing key or another type
    int32_t defaultRefused;  // a word or number that is not accepted
    int32_t stAllSettingValue_t::*field;
    const char* logLabel;  // the text before ":Unintended value."
    AfterKey after;
};

namespace {

// Has to stand before s_settingKeys: objects set up at run time within one source file are built
// in the order of their definitions, and the BOOL rows copy this vector.
const std::vector<stSETTING_WORD_t> kOffOn = {{"false", 0}, {"true", 1}};

// Keeps the machine's requested resolution equal to the one just loaded. The check is there
// because settings can be loaded before the machine exists.
void afterResolution(stAllSettingValue_t& s)
{
    if (ClStateMachine::s_pInstance != nullptr) {
        ClStateMachine::s_pInstance->m_iResolutionRequest = s.iResolutionState;
    }
}
// These start values belong to no key of their own. They are set right after the key they are tied
// to, whether its value was accepted or replaced by a default.
void afterRotationAngle(stAllSettingValue_t& s) { s.iFreezeImageState = 1; }
void afterImageMode(stAllSettingValue_t& s) { s.iMaskState = 0; }
void afterSaveDestination(stAllSettingValue_t& s) { s.iSwitchInputState = 0; }

// Not owned. While it is null, loadVersions stores an empty RGB output version and takes 0 for the
// touch sensor.
AbstPanelVersionSource* g_panelVersions = nullptr;

// A text into a 16-byte field: at most 15 characters and a NUL.
void storeText(char (&field)[SETTING_VERSION_TEXT_SIZE], const std::string& text)
{
    // strncpy writes no NUL when the text fills its limit. Clearing all 16 bytes first and copying
    // at most 15 keeps the last one 0.
    std::memset(field, 0, sizeof(field));
    std::strncpy(field, text.c_str(), sizeof(field) - 1);
}

}  // namespace

// def is used twice, so a missing key and an unknown word get the same code; a key that needs two
// different defaults is written out in full. The word lists are passed in parentheses because the
// preprocessor would otherwise split them at their commas.
#define STR(key, words, def, field, label) \
    {key, eKEY_TYPE::String, words, false, 0, 0, def, def, &stAllSettingValue_t::field, label, nullptr}
#define STR_AFTER(key, words, def, field, label, after) \
    {key, eKEY_TYPE::String, words, false, 0, 0, def, def, &stAllSettingValue_t::field, label, after}
#define BOOL(key, def, field, label) \
    {key, eKEY_TYPE::Bool, kOffOn, false, 0, 0, def, def, &stAllSettingValue_t::field, label, nullptr}
// Both bounds are accepted values. A number outside them is not moved to the nearest bound but
// replaced by def.
#define RANGE(key, lo, hi, def, field, label) \
    {key, eKEY_TYPE::Number, {}, true, lo, hi, def, def, &stAllSettingValue_t::field, label, nullptr}

// The loader handles the rows from top to bottom. Three stand without a macro: brightness, which
// accepts any number; flicker mode, where a missing key gives 2 ("60hz") but an unknown word gives
// 3 ("off"); and playback volume, a ranged number with a following step. The codes must match what
// the rest of the program stores in the same fields, as with recording quality, which the movie
// recording passes on to the camera.
const AbstState::stSETTING_KEY_t AbstState::s_settingKeys[] = {
    STR("rotation", (std::vector<stSETTING_WORD_t>{{"0", 0}, {"90", 90}, {"180", 180}, {"270", 270}}), 0,
        iRotationState, "rotation"),
    BOOL("light switch", 0, iLightingState, "light switch"),
    BOOL("antireflection", 0, iAntireflectionState, "antireflection"),
    {"brightness", eKEY_TYPE::Number, {}, false, 0, 0, 9, 9, &stAllSettingValue_t::iBrightnessState, "brightness",
     nullptr},
    STR_AFTER("resolution",
              (std::vector<stSETTING_WORD_t>{
                  {"auto", 0}, {"hd", 1}, {"uhd", 2}, {"uxga", 3}, {"fhd", 4}, {"xga", 5}, {"auto2", 9}}),
              0, iResolutionState, "resolution", afterResolution),
    STR("aspect ratio", (std::vector<stSETTING_WORD_t>{{"normal", 0}, {"full", 1}}), 0, iAspectRatioState,
        "aspect ratio"),
    // "auto" is what the flicker setter writes for its code 0.
    {"flicker mode", eKEY_TYPE::String, {{"auto", 0}, {"50hz", 1}, {"60hz", 2}, {"off", 3}}, false, 0, 0, 2, 3,
     &stAllSettingValue_t::iFlickerState, "flicker mode", nullptr},
    STR("usb mode", (std::vector<stSETTING_WORD_t>{{"uvc", 0}, {"mass storage", 1}}), 0, iUsbModeState,
        "usb mode"),
    STR("audio switching", (std::vector<stSETTING_WORD_t>{{"int", 0}, {"ext", 1}, {"off", 3}, {"line", 4}}), 0,
        iSoundSwitchState, "audio switching"),
    RANGE("audio volume", 0, 10, 5, iSoundVolumeState, "audio volume"),
    RANGE("audio_built_in volume", 0, 10, 5, iSoundBuiltInVolumeState, "iSoundBuiltInVolumeState volume"),
    RANGE("audio_line_in volume", 0, 10, 5, iSoundLineInVolumeState, "iSoundLineInVolumeState volume"),
    RANGE("sound volume", 0, 10, 3, iTouchVolumeState, "sound volume"),
    STR("recording quality",
        (std::vector<stSETTING_WORD_t>{
            {"super fine", 0}, {"fine", 1}, {"standard", 2}, {"basic", 3}, {"economy", 4}}),
        2, iVideoRecQualityState, "recording quality"),
    STR("compression method", (std::vector<stSETTING_WORD_t>{{"hevc", 0}, {"h264", 1}}), 1,
        iVideoCompressionTypeState, "compression method"),
    STR("recording mode", (std::vector<stSETTING_WORD_t>{{"normal", 0}, {"lapse", 1}}), 0, iVideoModeState,
        "recording mode"),
    STR("timelapse time",
        (std::vector<stSETTING_WORD_t>{
            {"1min", 0}, {"10min", 1}, {"30min", 2}, {"1hour", 3}, {"3hour", 4}, {"6hour", 5}}),
        3, iTimelapseState, "timelapse time"),
    STR("power saving mode",
        (std::vector<stSETTING_WORD_t>{{"off", 0}, {"30min", 1}, {"1hour", 2}, {"2hour", 3}, {"3hour", 4}}), 0,
        iLowPowerMode, "power saving mode"),
    STR("language settings",
        (std::vector<stSETTING_WORD_t>{
            {"english", 0}, {"japanese", 1}, {"german", 2}, {"french", 3}, {"chinese", 4}}),
        1, iLanguageState, "language"),
    STR_AFTER("rotation angle", (std::vector<stSETTING_WORD_t>{{"90", 0}, {"180", 1}}), 1, iRotationAngleState,
              "rotation angle", afterRotationAngle),
    STR("autofocus mode", (std::vector<stSETTING_WORD_t>{{"once", 0}, {"zoom sync", 1}, {"always", 2}}), 1,
        iAfModeState, "autofocus mode"),
    BOOL("digital zoom", 1, iDigitalzoomModeState, "digital zoom"),
    BOOL("noise reduction", 1, iNoiseReduction, "noise reduction"),
    STR("white balance",
        (std::vector<stSETTING_WORD_t>{
            {"auto", 0}, {"once", 1}, {"f-lamp", 2}, {"outdoor", 3}, {"indoor", 4}}),
        0, iWhitebalanceState, "white balance"),
    STR_AFTER("image mode",
              (std::vector<stSETTING_WORD_t>{
                  {"standard", 0}, {"view", 1}, {"color", 2}, {"whiteblack", 3}, {"projector", 4}}),
              0, iImageModeState, "image mode", afterImageMode),
    RANGE("image mask x", 0, 127, 32, iMaskStateStartX, "image mask x"),
    RANGE("image mask y", 0, 127, 32, iMaskStateStartY, "image mask y"),
    RANGE("image mask width", 0, 127, 64, iMaskStateWidth, "image mask width"),
    RANGE("image mask height", 0, 127, 64, iMaskStateHeight, "image mask height"),
    RANGE("contour correction", 0, 10, 5, iContourCorrectState, "contour correction"),
    RANGE("contrast", 0, 10, 5, iContrastState, "contrast"),
    STR("nd filter", (std::vector<stSETTING_WORD_t>{{"insert", 2}, {"eject", 3}}), 3, iNdFilter, "nd filter"),
    STR("shutter limit", (std::vector<stSETTING_WORD_t>{{"on", 2}, {"off", 3}}), 3, iShutterLimit,
        "shutter limit"),
    BOOL("auto power on", 0, iAutoPowerOn, "auto power on"),
    // Written by their setters too: without these rows a restart would forget them.
    STR("backlight off time",
        (std::vector<stSETTING_WORD_t>{{"off", 0}, {"30sec", 1}, {"1min", 2}, {"5min", 3}, {"10min", 4}}), 0,
        iBacklightOffState, "backlight off time"),
    BOOL("hdcp", 0, iHdcpSupport, "hdcp"),
    STR_AFTER("save destination", (std::vector<stSETTING_WORD_t>{{"sd", 0}, {"usb", 1}}), 0, iSaveDestination,
              "save destination", afterSaveDestination),
    STR("repeat mode", (std::vector<stSETTING_WORD_t>{{"off", 0}, {"on", 1}}), 0, iRepeatMode, "repeat mode"),
    {"playback volume", eKEY_TYPE::Number, {}, true, 0, 10, 5, 5, &stAllSettingValue_t::iPlaybackVolume,
     "playback mode", afterPlaybackVolume},
    STR("selected pen", (std::vector<stSETTING_WORD_t>{{"pen1", 0}, {"pen2", 1}}), 0, iSelectedPen,
        "selected pen"),
    STR("pen1 color", (std::vector<stSETTING_WORD_t>{{"red", 0}, {"blue", 1}, {"black", 2}}), 0, iPen1Color,
        "pen1 color"),
    STR("pen2 color", (std::vector<stSETTING_WORD_t>{{"red", 0}, {"blue", 1}, {"black", 2}}), 0, iPen2Color,
        "pen2 color"),
    STR("pen1 thickness", (std::vector<stSETTING_WORD_t>{{"thin", 0}, {"standard", 1}, {"thick", 2}}), 1,
        iPen1Thickness, "pen1 thickness"),
    STR("pen2 thickness", (std::vector<stSETTING_WORD_t>{{"thin", 0}, {"standard", 1}, {"thick", 2}}), 1,
        iPen2Thickness, "pen2 thickness"),
    STR("size of eraser", (std::vector<stSETTING_WORD_t>{{"small", 0}, {"standard", 1}, {"large", 2}}), 1,
        iEraserSize, "size of eraser"),
};

#undef STR
#undef STR_AFTER
#undef BOOL
#undef RANGE

// One key: its code into the block, or its default with the key's message.
void AbstState::loadSettingKey(const stSETTING_KEY_t& row, const Json& camera, stAllSettingValue_t& settings)
{
    // The lookup stays valid for a key that is not there: the type checks below then fail, and the
    // row's defaultMissing is stored.
    const Json& value = am::json::member(camera, row.key);
    int32_t& field = settings.*(row.field);
    // typed tells that the JSON type fits, accepted that the value was stored. Both are needed to
    // choose between the two defaults at the end.
    bool typed = false;
    bool accepted = false;
    switch (row.type) {
    case eKEY_TYPE::String:
        typed = value.is_string();
        if (typed) {
            for (const auto& word : row.words) {
                // The whole word must match, capitals included: for "rotation", "90" stores 90,
                // while "45" matches no row word and is refused.
                if (value.get_ref<const std::string&>() == word.word) {
                    field = word.code;
                    accepted = true;
                    break;
                }
            }
        }
        break;
    case eKEY_TYPE::Bool:
        typed = value.is_boolean();
        if (typed) {
            field = value.get<bool>() ? 1 : 0;
            accepted = true;
        }
        break;
    case eKEY_TYPE::Number:
        typed = value.is_number();
        if (typed) {
            const int number = am::json::intValue(value);
            // For "audio volume" with its range 0 to 10, 10 is stored, while 11 is refused and
            // ends as the default 5.
            accepted = !row.ranged || (number >= row.min && number <= row.max);
            if (accepted) {
                field = number;
            }
        }
        break;
    }
    if (accepted) {
        return;
    }
    // For "flicker mode", the string "70hz" has the right type but no code and gives 3, while the
    // number 60 has the wrong type and gives 2. Either way the start goes on with a usable value,
    // and the log line below names the key.
    field = typed ? row.defaultRefused : row.defaultMissing;
    if (row.type == eKEY_TYPE::String) {
        LOG_ERROR("%s:Unintended value.%s", row.logLabel, am::json::stringValue(value).c_str());
    } else if (row.type == eKEY_TYPE::Bool) {
        LOG_ERROR("%s:Unintended value.%d", row.logLabel, value.is_boolean() && value.get<bool>() ? 1 : 0);
    } else {
        LOG_ERROR("%s:Unintended value.%d", row.logLabel, am::json::intValue(value));
    }
}

// A still picture kept in the internal memory: TEST0000.JPG of one byte or more.
void AbstState::checkInternalStill(stAllSettingValue_t& settings)
{
    struct stat st;
    // A path that cannot be examined and one that is a folder or a device are treated alike: there
    // is no still picture.
    if (stat(am::devicePath("/usr/share/setting/TEST0000.JPG").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        LOG_WARN("internal memory still file is not existed.");
        settings.iInternalStillState = 0;
        return;
    }
    const long long size = static_cast<long long>(st.st_size);
    // Limits the size for the %d of the log lines alone: 3221225472 bytes are shown as 2147483647.
    // The test below uses the full size.
    const int shown = size > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(size);
    if (size < 1) {
        LOG_ERROR("internal memory still file size is %d(B)", shown);
        settings.iInternalStillState = 0;
    } else {
        LOG_DEBUG("internal memory still file size is %d(B)", shown);
        settings.iInternalStillState = 1;
    }
}

// Sets the run-time fields that are not stored in camera.json. It runs in the middle of the table,
// right after "playback volume" and before the pen and eraser keys, so a field with a row further
// down would be overwritten again if it were added here.
void AbstState::afterPlaybackVolume(stAllSettingValue_t& s)
{
    s.iSettingMenuButton = 1;
    s.iAutoLock = 0;
    s.iWolSettingState = 0;
    checkInternalStill(s);
    s.iAutoLockState = 0;
    s.iMassStorageState = 0;
    s.iUvcModeState = 0;
    s.iScreenOutputState = 0;
    s.iStillCapturedState = 0;
    s.iMenuDisplayState = 0;
    s.iTabletAvailability = 0;
    s.iHighlightState = 0;
    s.iScrollState = 0;
    s.iMicroscopeState = 0;
    s.iKitchenTimerState = 0;
    s.iComparePictureState = 0;
    s.iComparePictureFile = 0;
    s.iUvcFocusPos = 0;
    s.iUvcZoomPos = 0;
}

// Fills the version texts from three sources: the first line of the version file, the camera and
// the panel source. Without a usable first line the other two are not asked at all.
void AbstState::loadVersions(stAllSettingValue_t& settings)
{
    // Used in both cases where the version file gives nothing, so all six fields show the same
    // placeholder instead of a mixture.
    const auto allUnknown = [&settings] {
        for (auto* field : {&settings.cVerKernel, &settings.cVerLens, &settings.cVerMain, &settings.cVerHdBaseT,
                            &settings.cVerPanel, &settings.cVerRgbOutFpga}) {
            storeText(*field, "00.00.00");
        }
    };
    std::string content;
    if (!am::readRegularFile(am::devicePath(factory_settings::kVersionFile), &content)) {
        allUnknown();
        return;
    }
    std::istringstream file(content);
    std::string line;
    std::getline(file, line);
    // Only the first 255 characters of the first line count; further lines are not read.
    line = line.substr(0, 255);
    if (line.empty()) {
        LOG_ERROR("Version file is no nothing");
        allUnknown();
        return;
    }
    // Cuts the line at the first bracket: "1.02(abc)" gives "1.02". With no bracket, find returns
    // npos and the whole line is kept.
    const std::string software = line.substr(0, line.find('('));
    LOG_DEBUG("%s", software.c_str());

    // A camera that does not answer does not hold up the loading: the step is noted as owed, and
    // the remaining versions are still filled in.
    if (!loadCameraHeadVersion(settings)) {
        startup_steps::oweCameraStep(startup_steps::eCAMERA_STEP::Versions);
    }

    const std::string rgbOut = g_panelVersions != nullptr ? g_panelVersions->getRgbEnFpgaVersion() : std::string();
    LOG_INFO("RGB OUT FPGA Version:%s", rgbOut.c_str());

    // The text from the version file goes into the kernel field, while the main and HDBaseT fields
    // are left empty.
    storeText(settings.cVerKernel, software);
    storeText(settings.cVerMain, "");
    storeText(settings.cVerHdBaseT, "");
    storeText(settings.cVerRgbOutFpga, rgbOut);

    const int panel = g_panelVersions != nullptr ? g_panelVersions->getTouchSensorVersion() : 0;
    char text[16];
    // One digit gets a leading zero: 7 becomes "07", 12 stays "12". A negative number is printed
    // without one, as "-1".
    std::snprintf(text, sizeof(text), panel >= 0 && panel <= 9 ? "0%d" : "%d", panel);
    storeText(settings.cVerPanel, text);
}

// Fills the lens version alone and returns whether the camera answered, so a caller can tell that
// the field still has to be fetched.
bool AbstState::loadCameraHeadVersion(stAllSettingValue_t& settings)
{
    unsigned int words[4] = {0, 0, 0, 0};
    const bool answered = ClZuvoZodo::getInstance()->getCmosBridgeFpgaVersion(words) == 0;
    if (!answered) {
        LOG_ERROR("failed getCmosBridgeFpgaVersion");
    }
    // Written even after a failure. If the words are still 0, they format to NUL characters, where
    // storeText's copy ends, and the field is empty.
    storeText(settings.cVerLens, AbstState::formatFpgaVersion(words[0], words[1]));
    return answered;
}

// The region code of the profile's "destination" into iDestination (0 when there is none).
void AbstState::loadRegion(stAllSettingValue_t& settings)
{
    bool opened = false;
    const std::string text = settings_file::readText(factory_settings::kProfileJson, &opened);
    if (!opened) {
        // Neither this nor a failed parse ends the method; the check of "destination" further down
        // decides whether there is a region to store.
        LOG_ERROR("failed fstm.is_open()");
    }
    std::string error;
    bool parsed = false;
    const Json profile = settings_file::parseText(text, &error, &parsed);
    if (!parsed) {
        LOG_ERROR("error profile.json:%s", error.c_str());
        LOG_ERROR("ifstream profile.json: %s", text.c_str());
    }
    const Json& destination = am::json::member(profile, "destination");
    if (!destination.is_string()) {
        // iDestination is not written on this way out. It is 0 because initCameraSettingValue
        // clears the whole block beforehand.
        return;
    }
    // "EU" gives 2, for example. A word that is not listed ends at 0 like "JP", but with an error
    // in the log.
    static const stSETTING_WORD_t kRegions[] = {{"JP", 0}, {"US", 1}, {"EU", 2}, {"AS", 3}};
    const std::string& word = destination.get_ref<const std::string&>();
    for (const auto& region : kRegions) {
        if (word == region.word) {
            settings.iDestination = region.code;
            return;
        }
    }
    settings.iDestination = 0;
    LOG_ERROR("destination:Unintended value.%s", word.c_str());
}

// The profile document: profile.json, or the factory profile when it cannot be opened.
Json AbstState::loadProfileDocument()
{
    // The factory profile stands in only for a file that cannot be opened. One that opens but does
    // not parse is logged and not replaced, and what parseText gave for it is returned.
    bool opened = false;
    std::string text = settings_file::readText(factory_settings::kProfileJson, &opened);
    if (!opened) {
        LOG_ERROR("failed to open: %s", factory_settings::kProfileJson);
        LOG_WARN("try to open default profile: %s", factory_settings::kDefaultProfile);
        text = settings_file::readText(factory_settings::kDefaultProfile);
    }
    std::string error;
    bool parsed = false;
    Json profile = settings_file::parseText(text, &error, &parsed);
    if (!parsed) {
        LOG_ERROR("error profile.json:%s", error.c_str());
        LOG_ERROR("ifstream profile.json: %s", text.c_str());
        LOG_WARN("empty json set for profile");
    }
    return profile;
}

// Repair of a camera.json that does not parse; gives the file to read afterwards.
std::string AbstState::repairCameraSettings()
{
    // Returns kCameraJson only when both the copy and the change of mode succeeded. Every failure
    // returns the Japanese factory file instead, so the caller reads its settings straight from
    // there.
    std::vector<std::string> command;
    // A missing profile and a damaged one are handled differently: without a profile the Japanese
    // factory settings are copied over camera.json, while a profile that is there but gives no
    // region leaves camera.json as it is.
    if (access(am::devicePath(factory_settings::kProfileJson).c_str(), F_OK) == 0) {
        bool opened = false;
        const std::string text = settings_file::readText(factory_settings::kProfileJson, &opened);
        if (!opened) {
            LOG_ERROR("profile not opened");
            return factory_settings::kJapaneseFactoryFile;
        }
        std::string error;
        bool parsed = false;
        const Json profile = settings_file::parseText(text, &error, &parsed);
        if (!parsed) {
            LOG_ERROR("error profile.json:%s", error.c_str());
            return factory_settings::kJapaneseFactoryFile;
        }
        const Json& destination = am::json::member(profile, "destination");
        if (!destination.is_string()) {
            LOG_ERROR("incorrect profile.json:%s", am::json::dump(profile).c_str());
            return factory_settings::kJapaneseFactoryFile;
        }
        const char* factory = factory_settings::cameraFileOfRegion(destination.get_ref<const std::string&>());
        LOG_INFO("copy %s", factory);
        command = {"/bin/cp", "-r", std::string(factory_settings::kCommandFactoryFolder) + factory,
                   factory_settings::kCommandCameraJson};
    } else {
        LOG_INFO("copy %s", "factorysetting_ja.json");
        command = {"/bin/cp", std::string(factory_settings::kCommandFactoryFolder) + "factorysetting_ja.json",
                   factory_settings::kCommandCameraJson};
    }
    // Serves the log lines only; the copy itself works from the list of arguments.
    const std::string commandText = am::commandText(command);
    const int status = factory_settings::copyStatus(command, factory_settings::kCameraJsonMode);
    // Three outcomes are told apart: below 0 the result is unknown, above 0 the command failed,
    // and 0 is success. The change of mode below is read the same way.
    if (status < 0) {
        LOG_ERROR("unknown status");
        return factory_settings::kJapaneseFactoryFile;
    }
    if (status != 0) {
        LOG_ERROR("failed to copy %s", commandText.c_str());
        return factory_settings::kJapaneseFactoryFile;
    }
    LOG_WARN("copy %s", commandText.c_str());
    const int chmodStatus = factory_settings::modeStatus(factory_settings::kCameraJson, factory_settings::kCameraJsonMode);
    if (chmodStatus < 0) {
        LOG_ERROR("unknown status");
        return factory_settings::kJapaneseFactoryFile;
    }
    // The copy is already in place here, yet without its mode it is not used for this load: the
    // factory file is read instead.
    if (chmodStatus != 0) {
        LOG_ERROR("failed to chmod 644 camera.json");
        return factory_settings::kJapaneseFactoryFile;
    }
    LOG_WARN("chmod 644 camera.json successed");
    return factory_settings::kCameraJson;
}

// Keeps the pointer without taking ownership, so the source must stay alive for as long as it is
// set. Null is allowed and takes the source away again.
void AbstState::setPanelVersionSource(AbstPanelVersionSource* source)
{
    g_panelVersions = source;
}

// Reads each word as four characters, highest byte first: 0x30312e30 and 0x322e3033 give
// "01.02.03". The result has eight characters whatever the bytes are; zero bytes stay in it as NUL
// characters.
std::string AbstState::formatFpgaVersion(uint32_t word0, uint32_t word1)
{
    std::string text;
    for (const uint32_t word : {word0, word1}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            text += static_cast<char>((word >> shift) & 0xffu);
        }
    }
    return text;
}

// Returns false only when there is nothing at the path. A damaged file is repaired or replaced by
// defaults, and the result is still true.
bool AbstState::initCameraSettingValue(stAllSettingValue_t* settings)
{
    bool opened = false;
    std::string readPath = cameraSettingsSource();
    std::string text = settings_file::readText(readPath, &opened);
    // Something that stands there but is no file to read (a folder, a FIFO) holds no settings: it is
    // repaired as a file that does not parse, and the hub starts.
    if (!opened && access(am::devicePath(readPath).c_str(), F_OK) != 0) {
        // Leaves before the block is cleared, so the caller's settings are unchanged after a
        // false.
        return false;
    }
    // Must come before the keys and the region are loaded: fields that no row or later step writes
    // rely on being 0, as iDestination does without a region.
    std::memset(settings, 0, sizeof(*settings));

    std::string error;
    bool parsed = false;
    // This first parse only tests the text and its result is dropped. The document is read again
    // below, because a repair may have changed the file or the path to read.
    settings_file::parseText(text, &error, &parsed);
    if (!parsed) {
        LOG_ERROR("error camera.json:%s", error.c_str());
        LOG_ERROR("ifstream camera.json: %s", text.c_str());
        readPath = repairCameraSettings();
    }

    Json document;
    text = settings_file::readText(readPath, &opened);
    if (!opened) {
        // The loading goes on with an empty document, in which the keys are not found and take
        // their defaults.
        LOG_ERROR("failed to open: %s", readPath.c_str());
    } else {
        document = settings_file::parseText(text, &error, &parsed);
        if (!parsed) {
            LOG_ERROR("error camera.json:%s", error.c_str());
            LOG_ERROR("ifstream camera.json: %s", text.c_str());
        }
    }
    LOG_DEBUG("camera json: %s", am::json::dump(document).c_str());
    // Refers into document and does not copy it, so document must not be moved away before the
    // loop below is done.
    const Json& camera = am::json::member(document, "camera");

    settings->iFreezeState = 0;
    for (const auto& row : s_settingKeys) {
        loadSettingKey(row, camera, *settings);
        // Runs after each key that has such a step, also when the key fell back to its default, so
        // the step sees the value finally stored.
        if (row.after != nullptr) {
            row.after(*settings);
        }
    }
    loadVersions(*settings);
    loadRegion(*settings);
    Json profile = loadProfileDocument();

    // The documents are handed over last, when nothing here reads them any more. Without a state
    // machine they are dropped, and the filled settings block is the only result.
    if (ClStateMachine::s_pInstance != nullptr) {
        ClStateMachine::s_pInstance->replaceDocuments(std::move(document), std::move(profile));
    }
    return true;
}
