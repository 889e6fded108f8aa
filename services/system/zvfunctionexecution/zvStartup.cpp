// The start-up sequence: the stored settings handed to the camera once after each boot, with repairs.
#include "zvInternal.h"

#include "am_command.h"

using namespace zvfe;

namespace {

// Ranges compared unsigned: a negative stored value is out of range.
bool above(int32_t value, uint32_t highest) { return static_cast<uint32_t>(value) > highest; }

// A step of initStartup and whether its failure ends the sequence.
struct stSTARTUP_STEP_t {
    // Null marks the one entry that is no function, handled directly in the loop of initStartup.
    int (ClZuvoFunctionExecution::*step)();
    const char* failureLog;  // logged and passed over instead of ending the sequence
};

}  // namespace

int ClZuvoFunctionExecution::initStartup()
{
    // The order matters. The output resolution comes first because the recording sizes and
    // bitrates read it when the setting is automatic. The microphone step comes before the volume
    // step because it may repair iSoundSwitchState, by which the volume step chooses its level.
    static const stSTARTUP_STEP_t kSteps[] = {
        {&ClZuvoFunctionExecution::initStartUpOutputResolution, nullptr},
        {&ClZuvoFunctionExecution::initVideoRecordingSetting, "Failed initVideoRecordingSetting"},
        {&ClZuvoFunctionExecution::initStartUpStillCaptureSize, nullptr},
        {&ClZuvoFunctionExecution::initStartUpBrightness, nullptr},
        {nullptr, nullptr},  // light and anti-reflection off
        {&ClZuvoFunctionExecution::initStartUpFlickerMode, nullptr},
        {&ClZuvoFunctionExecution::initStartUpMicSelection, nullptr},
        {&ClZuvoFunctionExecution::initStartUpAudioVolume, nullptr},
        {&ClZuvoFunctionExecution::initStartUpTimeLapse, nullptr},
        {&ClZuvoFunctionExecution::initStartUpBacklightOffTime, nullptr},
        {&ClZuvoFunctionExecution::initStartUpPowerSavingMode, nullptr},
        {&ClZuvoFunctionExecution::initStartUpLanguage, nullptr},
        {&ClZuvoFunctionExecution::initStartUpWhiteBalance, nullptr},
        {&ClZuvoFunctionExecution::initStartUpImageMode, nullptr},
        {&ClZuvoFunctionExecution::initStartUpContourCorrect, nullptr},
        {&ClZuvoFunctionExecution::initStartUpContrast, nullptr},
        {&ClZuvoFunctionExecution::initStartUpNoiseReductionMode, nullptr},
        {&ClZuvoFunctionExecution::initStartUpTimeSetting, nullptr},
        {&ClZuvoFunctionExecution::initStartUpAfMode, nullptr},
    };
    for (const auto& entry : kSteps) {
        // Must be tested before the call, since calling through a null member pointer is
        // undefined. The two states are only set in the block; no camera command is sent here.
        if (entry.step == nullptr) {
            block().iLightingState = 0;
            block().iAntireflectionState = 0;
            continue;
        }
        if ((this->*entry.step)() != 0) {
            // An entry without a log text is essential: its failure ends the sequence, and the
            // steps after it do not run. If the brightness step fails, for instance, flicker mode
            // up to autofocus mode are not sent. Steps already done are not undone.
            if (entry.failureLog == nullptr) {
                return -1;
            }
            LOG_ERROR("%s", entry.failureLog);
        }
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpOutputResolution()
{
    stAllSettingValue_t& s = block();
    // Only the automatic settings ask the camera. With a fixed resolution iOutputResolution keeps
    // its earlier value, and the monitor states below are derived from that.
    if (s.iResolutionState == 0 || s.iResolutionState == 9) {
        unsigned int r[4] = {0, 0, 0, 0};
        if (camera().getPreviewConfUsecase(r) < 0) {
            return -1;
        }
        static const struct {
            unsigned int usecase;
            int resolution;
        } kResolutionOfUsecase[] = {{0, 2}, {3, 2}, {1, 4}, {4, 4}, {2, 1}, {5, 1}, {8, 5}, {9, 7}};
        // The result for a use case missing from the table, such as 6.
        int resolution = 4;
        for (const auto& row : kResolutionOfUsecase) {
            // The camera returns the use case in the first result word. Use cases appear once each
            // in the table, so running on after a match changes nothing: 3 gives resolution 2, and
            // 9 gives 7.
            if (row.usecase == r[0]) {
                resolution = row.resolution;
            }
        }
        s.iOutputResolution = resolution;
    }
    s.iHdmiMonitorState = s.iOutputResolution;
    // The RGB monitor takes 4 where the output is 2; other values are the same for both monitors.
    // Use case 0 thus leaves HDMI at 2 and RGB at 4.
    s.iRgbMonitorState = s.iOutputResolution == 2 ? 4 : s.iOutputResolution;
    return 0;
}

int ClZuvoFunctionExecution::initStartUpStillCaptureSize()
{
    unsigned int r[4] = {0, 0, 0, 0};
    const int aspect = block().iAspectRatioState;
    // An aspect other than 0 and 1 is not repaired here, it just selects size 0. The repair is
    // done in initStartUpAspectRatio.
    const int size = (aspect == 0 || aspect == 1) ? stillCaptureSize() : 0;
    if (camera().setCaptureSize(static_cast<eCAMLINK_CAPTURE_SIZE>(size), r) < 0) {
        LOG_ERROR("Failed setCaptureSize");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpBrightness()
{
    unsigned int r[4] = {0, 0, 0, 0};
    // The pattern of most steps below: check the range, repair, then send. The repair changes the
    // block word itself, so the call that follows sends the default 7, and the saved setting is
    // corrected too. A stored -1 is caught because it compares as 4294967295.
    if (above(block().iBrightnessState, 18)) {
        repair("brightness", 7, block().iBrightnessState, 7);
    }
    if (camera().setEvCompensation(static_cast<unsigned int>(block().iBrightnessState), r) < 0) {
        LOG_ERROR("Failed setEvCompensation");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpFlickerMode()
{
    unsigned int r[4] = {0, 0, 0, 0};
    int value = 0;
    // Maps the stored code to the camera's value: 0 and 1 are both sent as 1, 2 stays 2, and 3
    // becomes 0.
    switch (block().iFlickerState) {
    case 0: value = 1; break;  // "auto", sent as its setter sends it
    case 1: value = 1; break;
    case 2: value = 2; break;
    case 3: value = 0; break;
    default:
        // An unknown code is replaced by the region's frequency. When the region gives none,
        // nothing is stored or sent, and the step still counts as successful so that start-up goes
        // on.
        if (flickerFromRegion(&value) != 0) {
            return 0;
        }
        // The one number serves as both block code and camera value, because 1 and 2 are equal in
        // the two numberings.
        repair("flicker mode", value == 1 ? "50hz" : "60hz", block().iFlickerState, value);
        break;
    }
    if (camera().setFlicker(static_cast<eCAMLINK_FLICKER>(value), r) < 0) {
        LOG_ERROR("Failed setFlicker");
        logResultWords(r);
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpMicSelection()
{
    unsigned int r[4] = {0, 0, 0, 0};
    // Pairs the stored source with the camera's microphone number. Source 2 is not listed, so it
    // is treated as unknown and becomes 0.
    static const struct {
        int source;
        unsigned int microphone;
        const char* name;
    } kSources[] = {{0, 4, "built-in mic"}, {1, 2, "ext mic"}, {3, 3, "off"}, {4, 5, "line in"}};
    unsigned int microphone = 0;
    bool known = false;
    for (const auto& row : kSources) {
        if (row.source == block().iSoundSwitchState) {
            LOG_DEBUG("%s", row.name);
            microphone = row.microphone;
            known = true;
        }
    }
    if (!known) {
        LOG_DEBUG("other");
        repair("audio switching", "int", block().iSoundSwitchState, 0);
        // The number the table gives for source 0, to match the code just stored.
        microphone = 4;
    }
    // Audio is enabled for each source, including "off", which is then expressed by microphone 3.
    // The three commands run in order and the first failure ends the step.
    if (camera().setAudioEnable(1, r) < 0) {
        LOG_ERROR("Failed setAudioEnable");
        return -1;
    }
    if (camera().setMicSelection(microphone, r) < 0) {
        LOG_ERROR("Failed setMicSelection");
        return -1;
    }
    if (camera().setAudioOutputChannel(0, r) < 0) {
        LOG_ERROR("Failed setAudioOutputChannel");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpAudioVolume()
{
    stAllSettingValue_t& s = block();
    // All three levels are checked, not just the one the current source uses.
    if (above(s.iSoundVolumeState, 10)) {
        repair("audio volume", 5, s.iSoundVolumeState, 5);
    }
    if (above(s.iSoundBuiltInVolumeState, 10)) {
        repair("audio_built_in volume", 5, s.iSoundBuiltInVolumeState, 5);
    }
    if (above(s.iSoundLineInVolumeState, 10)) {
        repair("audio_line_in volume", 5, s.iSoundLineInVolumeState, 5);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    // Two decisions for the end of the function: whether to send the output channel and which
    // level to send. Source 0 with level 5 sends channel 0 and then level 5. Source 3 sends the
    // channel alone, because level 0 sends no level command.
    bool channel = true;
    int level = 0;
    switch (s.iSoundSwitchState) {
    case 0: level = s.iSoundBuiltInVolumeState; break;
    case 1: level = s.iSoundVolumeState; break;
    case 4: level = s.iSoundLineInVolumeState; break;
    case 3: level = 0; break;
    default:
        // The HDMI source: the built-in level alone, or the channel alone when it is 0.
        level = s.iSoundBuiltInVolumeState;
        channel = level == 0;
        break;
    }
    if (channel && camera().setAudioOutputChannel(0, r) < 0) {
        LOG_ERROR("Failed setAudioOutputChannel");
        return -1;
    }
    if (level != 0 && camera().setAudioOutputLevel(static_cast<unsigned int>(level), r) < 0) {
        LOG_ERROR("Failed setAudioOutputLevel");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpTimeLapse()
{
    unsigned int r[4] = {0, 0, 0, 0};
    // The repair must come before the offset is added. A stored 9 becomes 3, "1hour", and is sent
    // as 9; the valid codes 0 to 5 are sent as 6 to 11.
    if (above(block().iTimelapseState, 5)) {
        repair("timelapse time", "1hour", block().iTimelapseState, 3);
    }
    if (camera().setTimeLapseVideoConfigurationInterval(static_cast<unsigned int>(block().iTimelapseState + 6), r) <
        0) {
        LOG_ERROR("Failed setTimeLapseVideoConfigurationInterval");
        logResultWords(r);
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpBacklightOffTime()
{
    // Only the stored value is corrected; no camera command belongs to this setting, so the step
    // cannot fail.
    if (above(block().iBacklightOffState, 4)) {
        repair("backlight off time", "off", block().iBacklightOffState, 0);
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpPowerSavingMode()
{
    if (above(block().iLowPowerMode, 4)) {
        repair("power saving mode", "off", block().iLowPowerMode, 0);
    }
    // Sent on every call, repaired or not, once the mode is known to lie within 0 to 4.
    links().dispatchMiniEvent(mini_event::DEVICE_IN_USE, 0);
    return 0;
}

int ClZuvoFunctionExecution::initStartUpLanguage()
{
    // The default is not code 0 here: "japanese" is 1.
    if (above(block().iLanguageState, 4)) {
        repair("language settings", "japanese", block().iLanguageState, 1);
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpWhiteBalance()
{
    static const unsigned int kCameraValue[] = {0, 12, 5, 4, 6};
    // The check also protects the array, which has five entries and is indexed by the stored
    // state. State 2 sends camera value 5.
    if (above(block().iWhitebalanceState, 4)) {
        repair("white balance", "auto", block().iWhitebalanceState, 0);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setWhiteBalance(kCameraValue[block().iWhitebalanceState], 0, 0, r) < 0) {
        LOG_ERROR("Failed setWhiteBalance");
        logResultWords(r);
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpImageMode()
{
    if (above(block().iImageModeState, 4)) {
        repair("image mode", "standard", block().iImageModeState, 0);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setPictureMode(static_cast<unsigned int>(block().iImageModeState), r) < 0) {
        LOG_ERROR("Failed setPictureMode");
        logResultWords(r);
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpContourCorrect()
{
    if (above(block().iContourCorrectState, 10)) {
        repair("contour correction", 5, block().iContourCorrectState, 5);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setSharpnessAndEdge(7, static_cast<unsigned int>(block().iContourCorrectState), r) < 0) {
        LOG_ERROR("Failed setSharpnessAndEdge");
        logResultWords(r);
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpContrast()
{
    if (above(block().iContrastState, 10)) {
        repair("contrast", 5, block().iContrastState, 5);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setContrast(static_cast<unsigned int>(block().iContrastState), r) < 0) {
        LOG_ERROR("Failed setContrast");
        logResultWords(r);
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpNoiseReductionMode()
{
    // The setting is saved as a boolean while the block holds 0 or 1, so the default appears as
    // true in one and as 1 in the other.
    if (above(block().iNoiseReduction, 1)) {
        repair("noise reduction", true, block().iNoiseReduction, 1);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setZuvoNoiseReduction(static_cast<unsigned int>(block().iNoiseReduction), r) < 0) {
        LOG_ERROR("Failed setZuvoNoiseReduction");
        logResultWords(r);
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpTimeSetting()
{
    // Tuesday 1 January 2019, 00:00:00, as MMDDhhmmYYYY.ss.
    const std::string when = formatTwoDigits(1) + formatTwoDigits(1) + formatTwoDigits(0) + formatTwoDigits(0) +
                             "2019." + formatTwoDigits(0);
    // The assembled text is 010100002019.00. A failing system clock ends the step with -1, whereas
    // the camera's clock below is only logged.
    if (am::runCommand({"/bin/date", when}) != 0) {
        LOG_ERROR("failed date setting");
        return -1;
    }
    LOG_INFO("finish date setting");
    unsigned int r[4] = {0, 0, 0, 0};
    // The date is packed into one word, with the year in the upper 16 bits and a byte each for
    // month and day: 2019 is 0x7E3, so the word is 0x07E30101. Here any result other than 0 counts
    // as a failure, not just a negative one.
    if (camera().setCalender((2019u << 16) | (1u << 8) | 1u, 2u, r) != 0) {
        LOG_ERROR("Acquisition failure from CM0");
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpAfMode()
{
    // Modes 0 to 2 are accepted; anything else becomes 1, "zoom sync".
    if (above(block().iAfModeState, 2)) {
        repair("autofocus mode", "zoom sync", block().iAfModeState, 1);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setZuvoFocusAfMode(static_cast<unsigned int>(block().iAfModeState), r) < 0) {
        LOG_ERROR("Failed setZuvoFocusAfMode");
        logResultWords(r);
        return -1;
    }
    return 0;
}

// Not a step of initStartup; stopMicroscopeMode calls it to bring back the stored angle.
int ClZuvoFunctionExecution::initStartUpRotation()
{
    stAllSettingValue_t& s = block();
    int code = -1;
    // The quarter turns 90 and 270 are accepted only while iRotationAngleState is 0.
    const bool quarter = s.iRotationAngleState == 0;
    // The camera counts quarter turns from a point two steps away: code = (angle / 90 + 2) % 4. So
    // 0 gives 2, 90 gives 3, 180 gives 0 and 270 gives 1.
    switch (s.iRotationState) {
    case 0: code = 2; break;
    case 90: code = quarter ? 3 : -1; break;
    case 180: code = 0; break;
    case 270: code = quarter ? 1 : -1; break;
    default: break;
    }
    // Reached by an unknown angle and by a quarter turn that is not accepted. A stored 90 with
    // iRotationAngleState 1 is reset to 0 and sent as 2, so block and camera agree.
    if (code < 0) {
        repair("rotation", "0", s.iRotationState, 0);
        code = 2;
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setRotate(static_cast<eCAMLINK_ROTATE>(code), r) < 0) {
        LOG_ERROR("Failed setRotate");
        logResultWords(r);
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpResolution()
{
    stAllSettingValue_t& s = block();
    static const int kDisplaySize[] = {0, 3, 1, 4, 2, 5};  // by resolution 0..5; 9 as 0
    int size = 0;
    // The bounds protect the table index. Resolution 4 gives display size 2.
    if (s.iResolutionState >= 0 && s.iResolutionState <= 5) {
        size = kDisplaySize[s.iResolutionState];
    } else if (s.iResolutionState != 9) {
        repair("resolution", "auto", s.iResolutionState, 0);
    }
    // Evaluated after the repair, so a resolution just reset to 0 counts as automatic.
    const bool automatic = s.iResolutionState == 0 || s.iResolutionState == 9;
    unsigned int r[4] = {0, 0, 0, 0};
    // This line and the next always carry opposite values: 1 and 0 for an automatic resolution, 0
    // and 1 for a fixed one. They have to change together. A failure of either is logged and the
    // display size is still sent.
    if (camera().setZuvoIOExpander(1, 6, automatic ? 1 : 0, r) < 0) {
        LOG_ERROR("Failed setZuvoIOExpander Ch1");
    }
    if (camera().setZuvoIOExpander(1, 7, automatic ? 0 : 1, r) < 0) {
        LOG_ERROR("Failed setZuvoIOExpander Ch2");
    }
    if (camera().setDisplaySize(static_cast<eCAMLINK_DISPLAY_SIZE>(size), r) < 0) {
        LOG_ERROR("Failed setDisplaySize");
        logResultWords(r);
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpAspectRatio()
{
    // Done before previewUsecase, which chooses by resolution and aspect.
    if (block().iAspectRatioState != 0 && block().iAspectRatioState != 1) {
        repair("aspect ratio", "normal", block().iAspectRatioState, 0);
    }
    const int usecase = previewUsecase();
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setZuvoHdmiComnandUsecase480p(0, r) < 0) {
        LOG_ERROR("Failed setZuvoHdmiComnandUsecase480p");
    }
    // With setting 0 the preview use case is not sent, and the && keeps the call from being made.
    // Setting 9, the other automatic one, does send it. The capture size below is sent in both
    // cases.
    if (block().iResolutionState != 0 &&
        camera().setPreviewConfUsecase(static_cast<eCAMLINK_SET_PREVIEW_CONF_USECASE>(usecase), r) < 0) {
        LOG_ERROR("Failed setPreviewConfUsecase");
        return -1;
    }
    if (camera().setCaptureSize(static_cast<eCAMLINK_CAPTURE_SIZE>(usecase), r) < 0) {
        LOG_ERROR("Failed setCaptureSize");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpUsbMode()
{
    // Both valid modes are sent unchanged; anything else becomes 0, "uvc".
    if (block().iUsbModeState != 0 && block().iUsbModeState != 1) {
        repair("usb mode", "uvc", block().iUsbModeState, 0);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setVideoUsbMode(static_cast<unsigned int>(block().iUsbModeState), r) < 0) {
        LOG_ERROR("Failed setVideoUsbMode");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpDigitalZoomMode()
{
    if (block().iDigitalzoomModeState != 0 && block().iDigitalzoomModeState != 1) {
        repair("digital zoom", true, block().iDigitalzoomModeState, 1);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    // The camera's numbers differ from the stored ones: off, 0, is sent as 3 and on, 1, as 2. The
    // repair above leaves no other value.
    if (camera().setZuvoZoomDigitalZoom(block().iDigitalzoomModeState == 0 ? 3 : 2, r) < 0) {
        LOG_ERROR("Failed setZuvoZoomDigitalZoom");
        logResultWords(r);
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::initStartUpSupportHdcp()
{
    // The default is off, saved as the boolean false and held as 0 in the block.
    if (above(block().iHdcpSupport, 1)) {
        repair("hdcp", false, block().iHdcpSupport, 0);
    }
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setZuvoHdcpSwitching(static_cast<unsigned int>(block().iHdcpSupport), r) < 0) {
        LOG_ERROR("Failed setZuvoHdcpSwitching");
        return -1;
    }
    return 0;
}
