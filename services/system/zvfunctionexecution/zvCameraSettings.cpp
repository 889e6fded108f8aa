// Camera settings at run time: check, send, store in the block, write to camera.json, save.
#include "zvInternal.h"

#include "factorySettings.h"

#include "am_command.h"
#include "am_path.h"

#include <sys/stat.h>

using namespace zvfe;

namespace {

// One setting of the common course: accepted codes first..first+count-1 with the value each
// writes, what an out-of-range code does, the command that puts it into effect.
struct stSETTING_t {
    // The name under which writeSetting stores the value.
    const char* key;
    // A pointer to a member of the block, so one function can store into whichever field the row
    // names.
    int32_t stAllSettingValue_t::*word;
    // Lets the codes start above 0: the shutter limit's run from 2.
    int first;
    // What is written, by code minus first: texts, numbers or JSON booleans. Its length sets how
    // many codes are accepted.
    std::vector<Json> values;
    int forced;             // the code an out-of-range value becomes; -1: refused
    const char* forcedLog;  // logged when forced; null: no log
    bool locked;            // holds the library mutex
    // Null when the setting needs no camera command. It receives a code already checked or forced,
    // so it may index a table with it.
    int (*send)(int code, unsigned int* r);
    // Logged when send fails, so it must be set wherever send is.
    const char* failure;
};

// Checks or forces the code, sends it, then stores and writes it. For the shutter limit, whose
// codes start at 2, code 3 is written as values[3 - 2], "off"; code 7 is out of range, becomes the
// forced 3 and is written as "off" too. Returns -1 when the code is refused or the camera fails.
int applySetting(std::mutex& library, const stSETTING_t& row, int value)
{
    // Created unlocked so that the row can decide. When taken, it is held until the return and so
    // covers sending, storing and writing together.
    std::unique_lock<std::mutex> lock(library, std::defer_lock);
    if (row.locked) {
        lock.lock();
    }
    const int count = static_cast<int>(row.values.size());
    // Compared before the offset is taken: value - first must not overflow.
    if (value < row.first || value - row.first >= count) {
        if (row.forced < 0) {
            return -1;
        }
        if (row.forcedLog != nullptr) {
            LOG_ERROR_RUN("%s", row.forcedLog);
        }
        // The forced code is not checked again, so a row must name one inside its own range;
        // otherwise the index into values below would be wrong.
        value = row.forced;
    }
    unsigned int r[4] = {0, 0, 0, 0};
    // Sent before anything is stored: after a failure both the block and the settings still hold
    // the old value.
    if (row.send != nullptr && row.send(value, r) < 0) {
        LOG_ERROR_RUN("%s", row.failure);
        return -1;
    }
    block().*(row.word) = value;
    writeSetting(row.key, row.values[static_cast<size_t>(value - row.first)]);
    return 0;
}

using S = stAllSettingValue_t;

// No command goes to the camera; the setting takes effect through the stored code. An unknown code
// switches to "off".
const stSETTING_t kBacklight = {"backlight off time", &S::iBacklightOffState, 0,
                                {"off", "30sec", "1min", "5min", "10min"}, 0, "value forcibly changed (off)", true,
                                nullptr, nullptr};
// The order of the words fixes the stored codes, so a new language belongs at the end. An unknown
// code becomes 1, "japanese".
const stSETTING_t kLanguage = {"language settings", &S::iLanguageState, 0,
                               {"english", "japanese", "german", "french", "chinese"}, 1,
                               "value forcibly changed (japanese)", true, nullptr, nullptr};
// The stored code is the mode that the rotation course reads: 0 for quarter turns, 1 for half
// turns. An unknown code becomes 1.
const stSETTING_t kRotationAngle = {"rotation angle", &S::iRotationAngleState, 0, {"90", "180"}, 1,
                                    "value forcibly changed (180\xC2\xB0)", true, nullptr, nullptr};
// The code goes to the camera unchanged. An unknown one becomes 1, "zoom sync", so a wrong code is
// not reported to the caller.
const stSETTING_t kAutoFocus = {"autofocus mode", &S::iAfModeState, 0, {"once", "zoom sync", "always"}, 1,
                                "value forcibly changed (zoom sync)", false,
                                [](int v, unsigned int* r) { return camera().setZuvoFocusAfMode(static_cast<unsigned int>(v), r); },
                                "Failed setZuvoFocusAfMode"};
// An unknown code becomes "auto" without a log line, as the log text is null.
const stSETTING_t kWhiteBalance = {"white balance", &S::iWhitebalanceState, 0,
                                   {"auto", "once", "f-lamp", "outdoor", "indoor"}, 0, nullptr, false,
                                   [](int v, unsigned int* r) {
                                       // Camera value by setting code: "once", code 1, is sent as
                                       // 12 and "indoor", code 4, as 6. It needs one entry for
                                       // each word above.
                                       static const unsigned int kCamera[] = {0, 12, 5, 4, 6};
                                       return camera().setWhiteBalance(kCamera[v], 0, 0, r);
                                   },
                                   "Failed setWhiteBalance"};
// Here an unknown code is refused with -1 and nothing is sent or stored.
const stSETTING_t kImageMode = {"image mode", &S::iImageModeState, 0,
                                {"standard", "view", "color", "whiteblack", "projector"}, -1, nullptr, false,
                                [](int v, unsigned int* r) { return camera().setPictureMode(static_cast<unsigned int>(v), r); },
                                "Failed setPictureMode"};
// An unknown code becomes 0, "sd". The choice is stored and written; the camera is not told.
const stSETTING_t kSaveDestination = {"save destination", &S::iSaveDestination, 0, {"sd", "usb"}, 0,
                                      "value forcibly changed (incompatible)", true, nullptr, nullptr};
// The codes are 2 for "on" and 3 for "off", not 0 and 1. The first value must stay 2 for the index
// into the two words to be right.
const stSETTING_t kShutterLimit = {"shutter limit", &S::iShutterLimit, 2, {"on", "off"}, 3,
                                   "value forcibly changed (incompatible)", true, nullptr, nullptr};
// Written as the texts "off" and "on", unlike the digital zoom or HDCP switches, which are written
// as JSON booleans.
const stSETTING_t kRepeat = {"repeat mode", &S::iRepeatMode, 0, {"off", "on"}, -1, nullptr, false, nullptr, nullptr};
// Called through setPowerSavingMode, which also dispatches a mini event after a success.
const stSETTING_t kPowerSaving = {"power saving mode", &S::iLowPowerMode, 0,
                                  {"off", "30min", "1hour", "2hour", "3hour"}, -1, nullptr, false, nullptr, nullptr};
// The camera takes 2 for on and 3 for off, so the stored 0 and 1 are translated: 0 is sent as 3.
const stSETTING_t kDigitalZoom = {"digital zoom", &S::iDigitalzoomModeState, 0, {false, true}, -1, nullptr, false,
                                  [](int v, unsigned int* r) { return camera().setZuvoZoomDigitalZoom(v == 0 ? 3 : 2, r); },
                                  "Failed setZuvoZoomDigitalZoom"};
// The levels 0..10 are their own index, are written as numbers and go to the camera unchanged. A
// level outside them becomes the middle one, 5.
const stSETTING_t kContour = {"contour correction", &S::iContourCorrectState, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5,
                              "value forcibly changed (sharpness(edge) 5)", false,
                              [](int v, unsigned int* r) { return camera().setSharpnessAndEdge(7, static_cast<unsigned int>(v), r); },
                              "Failed setSharpnessAndEdge"};
// Works as the contour levels do: 0..10, with 5 in place of anything else.
const stSETTING_t kContrast = {"contrast", &S::iContrastState, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5,
                               "value forcibly changed (contrast 5)", false,
                               [](int v, unsigned int* r) { return camera().setContrast(static_cast<unsigned int>(v), r); },
                               "Failed setContrast"};
// The stored 0 or 1 goes to the camera as it is, while the settings receive false or true. An
// unknown code becomes 0, off.
const stSETTING_t kHdcp = {"hdcp", &S::iHdcpSupport, 0, {false, true}, 0, "value forcibly changed (incompatible)", false,
                           [](int v, unsigned int* r) { return camera().setZuvoHdcpSwitching(static_cast<unsigned int>(v), r); },
                           "Failed setZuvoHdcpSwitching"};
// Stored and written without a camera command; an unknown code becomes off.
const stSETTING_t kAutoPowerOn = {"auto power on", &S::iAutoPowerOn, 0, {false, true}, 0,
                                  "value forcibly changed (incompatible)", true, nullptr, nullptr};

// The callers use channel 3 for the sound of a playback and channel 0 for the camera's sources and
// for silence at volume 0. Nothing is stored, so the callers keep the block in step.
int outputChannel(unsigned int channel)
{
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setAudioOutputChannel(channel, r) < 0) {
        LOG_ERROR_RUN("Failed setAudioOutputChannel");
        return -1;
    }
    return 0;
}

// Callers must pass a level that is not negative, as the cast would turn it into a very large one.
int outputLevel(int level)
{
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setAudioOutputLevel(static_cast<unsigned int>(level), r) < 0) {
        LOG_ERROR_RUN("Failed setAudioOutputLevel");
        return -1;
    }
    return 0;
}

}  // namespace

int ClZuvoFunctionExecution::setBacklightOffSetting(int value) { return applySetting(s_mtxLibrary, kBacklight, value); }
int ClZuvoFunctionExecution::setLanguage(int value) { return applySetting(s_mtxLibrary, kLanguage, value); }
int ClZuvoFunctionExecution::setRotationAngle(int value) { return applySetting(s_mtxLibrary, kRotationAngle, value); }
int ClZuvoFunctionExecution::setAutoFocusMode(int value) { return applySetting(s_mtxLibrary, kAutoFocus, value); }
int ClZuvoFunctionExecution::setWhiteBalanceMode(int value) { return applySetting(s_mtxLibrary, kWhiteBalance, value); }
int ClZuvoFunctionExecution::setImageMode(int value) { return applySetting(s_mtxLibrary, kImageMode, value); }
int ClZuvoFunctionExecution::setSaveDestination(int value) { return applySetting(s_mtxLibrary, kSaveDestination, value); }
int ClZuvoFunctionExecution::setShutterLimit(int value) { return applySetting(s_mtxLibrary, kShutterLimit, value); }
int ClZuvoFunctionExecution::setVideoPlaybackRepeatSetting(int value) { return applySetting(s_mtxLibrary, kRepeat, value); }
int ClZuvoFunctionExecution::setDigitalZoomMode(int value) { return applySetting(s_mtxLibrary, kDigitalZoom, value); }
int ClZuvoFunctionExecution::setContourCorrect(int value) { return applySetting(s_mtxLibrary, kContour, value); }
int ClZuvoFunctionExecution::setContrast(int value) { return applySetting(s_mtxLibrary, kContrast, value); }
int ClZuvoFunctionExecution::setHDCP(int value) { return applySetting(s_mtxLibrary, kHdcp, value); }
int ClZuvoFunctionExecution::setAutoPowerOn(int value) { return applySetting(s_mtxLibrary, kAutoPowerOn, value); }

// The event is dispatched after the new mode is stored, so a handler that reads the block finds
// the new value. A refused code dispatches nothing.
int ClZuvoFunctionExecution::setPowerSavingMode(int value)
{
    if (applySetting(s_mtxLibrary, kPowerSaving, value) != 0) {
        return -1;
    }
    links().dispatchMiniEvent(mini_event::DEVICE_IN_USE, 0);
    return 0;
}

// Selects the microphone, sets the output channel and restores the volume kept for that source, in
// this order. The block and the settings change once all of these have worked.
int ClZuvoFunctionExecution::setAudioSwitching(int value)
{
    static const struct {
        int source;
        unsigned int microphone;
        const char* name;
        const char* word;
    } kSources[] = {{0, 4, "built-in mic", "int"}, {1, 2, "ext mic", "ext"}, {3, 3, "off", "off"},
                    {4, 5, "line in", "line"}};
    // The source codes have a gap: 2 has no row and ends in the -1 below. The camera's microphone
    // numbers differ from the source codes; the built-in microphone is source 0 and number 4.
    for (const auto& row : kSources) {
        if (row.source != value) {
            continue;
        }
        LOG_DEBUG("%s", row.name);
        unsigned int r[4] = {0, 0, 0, 0};
        if (camera().setMicSelection(row.microphone, r) < 0) {
            LOG_ERROR_RUN("Failed setMicSelection");
            return -1;
        }
        if (outputChannel(0) != 0) {
            return -1;
        }
        const stAllSettingValue_t& s = block();
        // Each source has its own stored volume. For "off", source 3, the value picked here is not
        // used, because the next check skips the level.
        const int level = value == 0 ? s.iSoundBuiltInVolumeState : value == 1 ? s.iSoundVolumeState
                                                                              : s.iSoundLineInVolumeState;
        if (value != 3 && outputLevel(level) != 0) {
            return -1;
        }
        // From here on setAudioVolume takes its volume as meant for this source.
        block().iSoundSwitchState = value;
        writeSetting("audio switching", row.word);
        return 0;
    }
    return -1;
}

int ClZuvoFunctionExecution::setNdFilter(std::string word, unsigned int* uiParam)
{
    // The camera value is also the code kept in the block: 2 for "insert", 3 otherwise.
    const int code = word == "insert" ? 2 : 3;
    if (camera().setZuvoNdFilter(static_cast<unsigned int>(code), uiParam) < 0) {
        LOG_ERROR_RUN("Failed setZuvoNdFilter");
        return -1;
    }
    block().iNdFilter = code;
    writeSetting("nd filter", word);
    return 0;
}

// Codes 0..3 choose a word directly; any other code takes the flicker of the region. Code 9 in a
// region that yields 2 sends 2, stores 2 and writes "60hz".
int ClZuvoFunctionExecution::setFlickerMode(int value)
{
    static const char* const kWords[] = {"auto", "50hz", "60hz", "off"};
    // Camera value by setting code: "auto" and "50hz" both send 1, "60hz" 2 and "off" 0. The
    // camera value thus does not tell all codes apart, which is why the requested code is stored
    // and not the value sent.
    static const int kCameraValue[] = {1, 1, 2, 0};
    int cameraValue = 0;
    const char* word = "auto";
    if (value >= 0 && value <= 3) {
        cameraValue = kCameraValue[value];
        word = kWords[value];
    } else if (flickerFromRegion(&cameraValue) != 0) {
        return -1;  // the profile cannot be opened: nothing can be chosen
    } else {
        word = kWords[cameraValue];  // the region's "50hz" or "60hz": the word of the code stored below
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setFlicker(static_cast<eCAMLINK_FLICKER>(cameraValue), r) < 0) {
        LOG_ERROR_RUN("Failed setFlicker");
        return -1;
    }
    // The code that was set: an out-of-range request set the region's flicker, stored (and written) as 1 or 2.
    block().iFlickerState = (value >= 0 && value <= 3) ? value : cameraValue;
    writeSetting("flicker mode", word);
    return 0;
}

int ClZuvoFunctionExecution::setAudioVolume(int value)
{
    // The cast makes a negative value large, so -1 is treated like 11: both become 5.
    if (static_cast<unsigned int>(value) > 10) {
        LOG_ERROR_RUN("value is out of spec.value forcibly changed 5");
        value = 5;
    }
    const int source = block().iSoundSwitchState;
    const bool routed = source == 0 || source == 1 || source == 4;
    // Volume 0 sets the channel even when the source is off, source 3. Other volumes do so for a
    // source that has a sound of its own.
    if (value == 0 || routed) {
        if (outputChannel(0) != 0) {
            return -1;
        }
    }
    // With no source to carry it, the volume is neither sent nor stored, and the request still
    // counts as done.
    if (!routed) {
        return 0;
    }
    if (outputLevel(value) != 0) {
        return -1;
    }
    // Stored under the present source, so setAudioSwitching can bring back each source's own
    // volume later.
    if (source == 0) {
        block().iSoundBuiltInVolumeState = value;
        writeSetting("audio_built_in volume", value);
    } else if (source == 1) {
        block().iSoundVolumeState = value;
        writeSetting("audio volume", value);
    } else {
        block().iSoundLineInVolumeState = value;
        writeSetting("audio_line_in volume", value);
    }
    return 0;
}

// Sets the volume of the operation sounds, 0..5, with 3 in place of anything else. "sound" also
// asks the camera for the button sound, after the new volume has been sent.
int ClZuvoFunctionExecution::setOpeVolume(int value, bool sound)
{
    if (static_cast<unsigned int>(value) > 5) {
        LOG_ERROR_RUN("value is out of spec.value forcibly changed 3");
        value = 3;
    }
    unsigned int r[4] = {0, 0, 0, 0};
    const int stored = block().iTouchVolumeState;
    // The mute is sent only when the volume crosses zero. From 3 to 0 mutes, from 0 to 2 unmutes,
    // from 3 to 4 sends the volume alone. The stored volume must therefore match the speaker's
    // mute state.
    if ((value == 0 && stored != 0) || (value != 0 && stored == 0)) {
        if (camera().setZuvoSpeakerMute(value == 0 ? 1 : 0, r) < 0) {
            LOG_ERROR_RUN("failed setZuvoSpeakerMute");
            return -1;
        }
    }
    if (camera().setZuvoSpeakerVolume(static_cast<unsigned int>(value), r) < 0) {
        LOG_ERROR_RUN("Failed setAudioOutputLevel");
        return -1;
    }
    if (sound && camera().setZuvoSpeakerButtonOpeSound(1, r) < 0) {
        LOG_ERROR_RUN("Failed setZuvoSpeakerButtonOpeSound");
        return -1;
    }
    block().iTouchVolumeState = value;
    writeSetting("sound volume", value);
    return 0;
}

// The block keeps 0 or 1, while the settings receive a JSON boolean.
int ClZuvoFunctionExecution::setNoiseReductionMode(bool value)
{
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setZuvoNoiseReduction(value ? 1 : 0, r) < 0) {
        LOG_ERROR_RUN("Failed setZuvoNoiseReduction");
        return -1;
    }
    block().iNoiseReduction = value ? 1 : 0;
    writeSetting("noise reduction", value);
    return 0;
}

// 0..18 is a target; -1 means one step up and -2 one step down from the stored value.
int ClZuvoFunctionExecution::setBrightness(int value)
{
    // A step is taken from the stored value, which need not be in range itself.
    long long wanted = value;
    // Widened before the addition, so a stored value at the limit of int cannot overflow.
    if (value == -1) {
        wanted = static_cast<long long>(block().iBrightnessState) + 1;
    } else if (value == -2) {
        wanted = static_cast<long long>(block().iBrightnessState) - 1;
    }
    // Steps do not stop at the ends: -1 at a stored 18 wants 19 and is refused, leaving 18 in
    // place.
    if (wanted < 0 || wanted > 18) {
        return -1;
    }
    value = static_cast<int>(wanted);
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setEvCompensation(static_cast<unsigned int>(value), r) < 0) {
        LOG_ERROR_RUN("Failed setEvCompensation");
        return -1;
    }
    block().iBrightnessState = value;
    writeSetting("brightness", value);
    return 0;
}

// An empty state leaves the meaning to the rectangle: all four values -1 switch the mask off and
// keep the stored rectangle, while any others set the rectangle and switch the mask on.
int ClZuvoFunctionExecution::setImageMask(int x, int y, int width, int height, std::string state)
{
    const bool allUnset = x == -1 && y == -1 && width == -1 && height == -1;
    int maskState = 0;
    bool sendRectangle = true;
    if (state.empty()) {
        if (allUnset) {
            sendRectangle = false;
        } else {
            maskState = 1;
        }
    } else if (state == "on" || state == "off") {
        // An explicit state still sends the rectangle, so "on" or "off" with the four values at -1
        // fails the range check below.
        maskState = state == "on" ? 1 : 0;
    } else {
        return -1;
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (sendRectangle) {
        // Coordinates and sizes index the camera's mask grid: 0..127, the rectangle inside it.
        // Each size against the room its start leaves, so no sum can overflow.
        if (x < 0 || y < 0 || width < 0 || height < 0 || x > 127 || y > 127 || width > 128 - x || height > 128 - y) {
            return -1;
        }
        // The rectangle goes out before the mask is switched, so the mask comes on at its new
        // place. With x = 120 a width of 8 fits, since 128 - 120 = 8, and 9 is refused before this
        // call.
        if (camera().setMaskSize(x, y, width, height, r) < 0) {
            LOG_ERROR_RUN("Failed setMaskSize");
            return -1;
        }
        block().iMaskStateStartX = x;
        block().iMaskStateStartY = y;
        block().iMaskStateWidth = width;
        block().iMaskStateHeight = height;
    }
    if (camera().setMask(static_cast<unsigned int>(maskState), r) < 0) {
        LOG_ERROR_RUN("Failed setMask");
        return -1;
    }
    block().iMaskState = maskState;
    // Writes the rectangle when one was given, so switching off with four times -1 does not
    // overwrite the saved one. The on/off state goes to the block and not to these keys.
    if (!allUnset) {
        machine().setCameraSetting("image mask x", x);
        machine().setCameraSetting("image mask y", y);
        machine().setCameraSetting("image mask width", width);
        machine().setCameraSetting("image mask height", height);
    }
    // One save after the four keys, in place of a save for each.
    machine().saveCameraSetting();
    return 0;
}

// Moves the playback volume by one within 0..10. At either end "up" or "down" sends nothing,
// stores the same volume again and returns 0.
int ClZuvoFunctionExecution::setVideoPlaybackVolumeSetting(std::string word)
{
    const int stored = block().iPlaybackVolume;
    int volume = stored;
    if (word == "up") {
        if (stored < 10) {
            volume = stored + 1;
            // The level is set before the channel. Going from 0 to 1, the channel was 0, so the
            // playback channel opens with the new level already in place.
            if (outputLevel(volume) != 0 || outputChannel(3) != 0) {
                return -1;
            }
        }
    } else if (word == "down") {
        if (stored > 0) {
            volume = stored - 1;
            // Silence is reached by switching to channel 0; no level 0 is sent.
            if (volume == 0) {
                if (outputChannel(0) != 0) {
                    return -1;
                }
            } else if (outputChannel(3) != 0 || outputLevel(volume) != 0) {
                return -1;
            }
        }
    } else {
        return -1;
    }
    block().iPlaybackVolume = volume;
    writeSetting("playback volume", volume);
    return 0;
}

// Brackets the change between change mode 1 and 2. Once mode 1 has been accepted, every way out
// sends mode 2, and a new early return must do so too. The aspect ratio is stored and written
// after mode 2 has succeeded.
int ClZuvoFunctionExecution::setAspectRatio(int value)
{
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setChangeMode(1, r) != 0) {
        return -1;
    }
    // Releases a frozen picture before the use case changes underneath it.
    if (block().iFreezeState == 1) {
        links().dispatchMiniEvent(mini_event::FREEZE_OFF, 0);
    }
    if (value != 0 && value != 1) {
        LOG_ERROR_RUN("invalid resolution");
        camera().setChangeMode(2, r);
        return -1;
    }
    // The use case of the new aspect.
    const int previous = block().iAspectRatioState;
    // previewUsecase() reads the aspect ratio from the block, so the new one is put there for the
    // call and taken back at once. If a command below fails, the block still holds the aspect
    // ratio in use.
    block().iAspectRatioState = value;
    const int usecase = previewUsecase();
    block().iAspectRatioState = previous;
    // As in setAspectRatioForSwitchInput, a failure here is logged and does not stop the change.
    if (camera().setZuvoHdmiComnandUsecase480p(0, r) < 0) {
        LOG_ERROR_RUN("Failed setZuvoHdmiComnandUsecase480p");
    }
    const char* failure = nullptr;
    // The capture size is tried only after the preview use case was accepted. Both failures share
    // the way out below, which ends the change mode.
    if (camera().setPreviewConfUsecase(static_cast<unsigned int>(usecase), r) < 0) {
        failure = "Failed setPreviewConfUsecase";
    } else if (camera().setCaptureSize(static_cast<unsigned int>(usecase), r) < 0) {
        failure = "Failed setCaptureSize";
    }
    if (failure != nullptr) {
        LOG_ERROR_RUN("%s", failure);
        if (camera().setChangeMode(2, r) < 0) {
            LOG_ERROR_RUN("Failed setChangeMode");
        }
        return -1;
    }
    if (camera().setChangeMode(2, r) != 0) {
        LOG_ERROR_RUN("Failed setChangeMode");
        return -1;
    }
    block().iAspectRatioState = value;
    // Follows the store, so the recording setting can be worked out from the new aspect ratio.
    updateVideoRecordingSetting(r);
    writeSetting("aspect ratio", value == 0 ? "normal" : "full");
    return 0;
}

// Sends the stored playback volume to the camera again without changing it: volume 0 selects
// channel 0 and sends no level, others select channel 3 and then send the level.
int ClZuvoFunctionExecution::setMovieAudioOutput()
{
    const int volume = block().iPlaybackVolume;
    if (volume == 0) {
        return outputChannel(0);
    }
    return (outputChannel(3) == 0 && outputLevel(volume) == 0) ? 0 : -1;
}

// The counterpart of setMovieAudioOutput for the camera's sources: it sends the volume stored for
// the present source on channel 0. The block and the settings are left as they are.
int ClZuvoFunctionExecution::setCameraAudioOutput()
{
    const stAllSettingValue_t& s = block();
    const int source = s.iSoundSwitchState;
    // Sources other than 1 and 4 use the volume of the built-in microphone.
    const int volume = source == 1 ? s.iSoundVolumeState : source == 4 ? s.iSoundLineInVolumeState
                                                                       : s.iSoundBuiltInVolumeState;
    if (volume == 0) {
        return outputChannel(0);
    }
    if (source == 0 || source == 1 || source == 4) {
        return (outputChannel(0) == 0 && outputLevel(volume) == 0) ? 0 : -1;
    }
    return outputLevel(volume);
}

// Sends a fixed value of 1 and stores nothing.
int ClZuvoFunctionExecution::setSpecialAudioSetting()
{
    LOG_DEBUG("setSpecialAudioSetting");
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setZuvoSoundThroughoutSetting(1, r) < 0) {
        LOG_ERROR_RUN("Failed setZuvoSoundThroughoutSetting");
        return -1;
    }
    return 0;
}

// Removes the camera settings file. The values in the block stay as they are; this method neither
// reloads nor resets them. A file that does not exist counts as a failure, as does a failed
// removal.
int ClZuvoFunctionExecution::setFactorySettingForAdjustment(unsigned int* /*uiParam*/)
{
    const std::string path = factory_settings::kCameraJson;
    struct stat st;
    if (stat(am::devicePath(path).c_str(), &st) != 0) {
        LOG_WARN_RUN("not exist file:%s", path.c_str());
        return -1;
    }
    // The path is a separate element of the command, so the argument list needs no quoting; the
    // joined text is used for the log line.
    const std::vector<std::string> command = {"/bin/rm", path};
    LOG_DEBUG("remove file:%s", am::commandText(command).c_str());
    if (am::runCommand(command) != 0) {
        return -1;
    }
    LOG_INFO_RUN("remove %s", path.c_str());
    return 0;
}
