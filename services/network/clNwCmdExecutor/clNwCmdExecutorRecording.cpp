// Answers to the LAN's "get" requests for the recording, audio, output and power settings and the clock.
#include "clNwCmdExecutor.h"

#include "clNwCmdExecutorInternal.h"

#include "am_log.h"

#include <ctime>

using am::json::Json;
using namespace nw_executor;

namespace {

// Stored codes for recording, audio, output and power are read from a copy of the settings block
// and answered as LAN words, mostly through codeAnswer with one field and one table. The two
// volumes are answered as plain numbers, and the rotation angle is turned into degrees by a small
// table of its own. The clock answer does not use the block at all: it formats the system's local
// time. Failures raised while an answer is formed are caught by the common answer pattern and
// become the error answer under the same word.
constexpr stField kVideoMode{"iVideoModeState", &stAllSettingValue_t::iVideoModeState};
constexpr stField kTimelapse{"iTimelapseState", &stAllSettingValue_t::iTimelapseState};
constexpr stField kRecQuality{"iVideoRecQualityState", &stAllSettingValue_t::iVideoRecQualityState};
constexpr stField kCompression{"iVideoCompressionTypeState", &stAllSettingValue_t::iVideoCompressionTypeState};
constexpr stField kSoundSwitch{"iSoundSwitchState", &stAllSettingValue_t::iSoundSwitchState};
// Two volumes with easily swapped names: iSoundVolumeState answers "audio volume", and
// iTouchVolumeState answers "sound volume".
constexpr stField kSoundVolume{"iSoundVolumeState", &stAllSettingValue_t::iSoundVolumeState};
constexpr stField kTouchVolume{"iTouchVolumeState", &stAllSettingValue_t::iTouchVolumeState};
constexpr stField kResolution{"iResolutionState", &stAllSettingValue_t::iResolutionState};
constexpr stField kAspectRatio{"iAspectRatioState", &stAllSettingValue_t::iAspectRatioState};
constexpr stField kFlicker{"iFlickerState", &stAllSettingValue_t::iFlickerState};
constexpr stField kUsbMode{"iUsbModeState", &stAllSettingValue_t::iUsbModeState};
constexpr stField kNdFilter{"iNdFilter", &stAllSettingValue_t::iNdFilter};
constexpr stField kLowPower{"iLowPowerMode", &stAllSettingValue_t::iLowPowerMode};
constexpr stField kRotationAngle{"iRotationAngleState", &stAllSettingValue_t::iRotationAngleState};

// The words the LAN's set commands take, which differ in places from the settings file's.
const std::vector<stCodeWord> kVideoModeWords = {
    {RECORDING_MODE_SETTING_NORMAL, "normal"},
    {RECORDING_MODE_SETTING_TIMELAPSE, "time lapse"},
};
const std::vector<stCodeWord> kTimelapseWords = {
    {TIMELAPSE_SETTING_1MIN, "1min"},   {TIMELAPSE_SETTING_10MIN, "10min"}, {TIMELAPSE_SETTING_30MIN, "30min"},
    {TIMELAPSE_SETTING_1HOUR, "1hour"}, {TIMELAPSE_SETTING_3HOUR, "3hour"}, {TIMELAPSE_SETTING_6HOUR, "6hour"},
};
// The last two words are shifted against the constants: BASIC is "economy" and ECONOMY is "fast
// economy". Matching them up by name would report the wrong quality.
const std::vector<stCodeWord> kRecQualityWords = {
    {RECORDING_QUALITY_SETTING_SUPER_FINE, "super fine"},
    {RECORDING_QUALITY_SETTING_FINE, "fine"},
    {RECORDING_QUALITY_SETTING_STANDARD, "standard"},
    {RECORDING_QUALITY_SETTING_BASIC, "economy"},
    {RECORDING_QUALITY_SETTING_ECONOMY, "fast economy"},
};
const std::vector<stCodeWord> kCompressionWords = {
    {COMPRESSION_SETTING_HEVC, "hevc"},
    {COMPRESSION_SETTING_H264, "h264"},
};
// Internal (0) and line input (4) have no LAN word.
const std::vector<stCodeWord> kSoundSwitchWords = {
    {AUDIO_SWITCHING_SETTING_EXTERNAL, "outside"},
    {AUDIO_SWITCHING_SETTING_HDMI, "hdmi"},
    {AUDIO_SWITCHING_SETTING_OFF, "off"},
};
// Each row carries its own code, so rows need not follow numeric order. Codes 6 and 7 are written
// as plain numbers and answer "quxga" and "vga".
const std::vector<stCodeWord> kResolutionWords = {
    {RESOLUTION_SETTING_AUTO, "auto"}, {RESOLUTION_SETTING_HD, "hd"},   {RESOLUTION_SETTING_UHD, "uhd"},
    {RESOLUTION_SETTING_UXGA, "uxga"}, {RESOLUTION_SETTING_FHD, "fhd"}, {RESOLUTION_SETTING_XGA, "xga"},
    {6, "quxga"},                      {7, "vga"},
};
const std::vector<stCodeWord> kAspectRatioWords = {{0, "normal"}, {1, "full"}};
const std::vector<stCodeWord> kFlickerWords = {
    {FLICKER_SETTING_50HZ, "50hz"},
    {FLICKER_SETTING_60HZ, "60hz"},
    {FLICKER_SETTING_OFF, "off"},
};
const std::vector<stCodeWord> kUsbModeWords = {
    {USB_MODE_SETTING_UVC, "uvc"},
    {USB_MODE_SETTING_MASS_STORAGE, "mass storage"},
};
const std::vector<stCodeWord> kNdFilterWords = {
    {ND_FILTER_SETTING_INSERTED, "insert"},
    {ND_FILTER_SETTING_EJECTED, "eject"},
};
// Used for "auto power off", where "off" means that the timed power-off is disabled, not that the
// device is off.
const std::vector<stCodeWord> kLowPowerWords = {
    {POWER_SAVING_SETTING_OFF, "off"},     {POWER_SAVING_SETTING_30MIN, "30min"}, {POWER_SAVING_SETTING_1HOUR, "1hour"},
    {POWER_SAVING_SETTING_2HOUR, "2hour"}, {POWER_SAVING_SETTING_3HOUR, "3hour"},
};

// The rotation angle setting in degrees.
struct stRotationAngle {
    // The stored code is an index-like value and not an angle: 0 stands for 90 degrees, not for an
    // unrotated picture.
    int32_t code;
    int degrees;
};
constexpr stRotationAngle kRotationAngles[] = {{0, 90}, {1, 180}};

}  // namespace

Json ClNetworkCommandExecutor::getRecordingMode(Json request)
{
    return codeAnswer("recording mode", request, kVideoMode, kVideoModeWords);
}

Json ClNetworkCommandExecutor::getTimeLapseTime(Json request)
{
    return codeAnswer("timelapse time", request, kTimelapse, kTimelapseWords);
}

Json ClNetworkCommandExecutor::getRecordingQuality(Json request)
{
    return codeAnswer("recording quality", request, kRecQuality, kRecQualityWords);
}

Json ClNetworkCommandExecutor::getCompressionMethod(Json request)
{
    return codeAnswer("compression method", request, kCompression, kCompressionWords);
}

// While the block holds internal (0) or line input (4), this request gets an error answer, for
// example "Unknown iSoundSwitchState: 0" with -3, since the table has no row for them.
Json ClNetworkCommandExecutor::getAudioSwitching(Json request)
{
    return codeAnswer("audio switching", request, kSoundSwitch, kSoundSwitchWords);
}

Json ClNetworkCommandExecutor::getAudioVolume(Json request)
{
    return numberAnswer("audio volume", request, kGet, kSoundVolume);
}

// Reads the touch volume field; the one called iSoundVolumeState belongs to getAudioVolume.
Json ClNetworkCommandExecutor::getSoundVolume(Json request)
{
    return numberAnswer("sound volume", request, kGet, kTouchVolume);
}

Json ClNetworkCommandExecutor::getResolution(Json request)
{
    return codeAnswer("resolution", request, kResolution, kResolutionWords);
}

Json ClNetworkCommandExecutor::getAspectRatio(Json request)
{
    return codeAnswer("aspect ratio", request, kAspectRatio, kAspectRatioWords);
}

Json ClNetworkCommandExecutor::getFlickerMode(Json request)
{
    return codeAnswer("flicker mode", request, kFlicker, kFlickerWords);
}

Json ClNetworkCommandExecutor::getUSBMode(Json request)
{
    return codeAnswer("usb mode", request, kUsbMode, kUsbModeWords);
}

Json ClNetworkCommandExecutor::getNdFilter(Json request)
{
    return codeAnswer("nd filter", request, kNdFilter, kNdFilterWords);
}

Json ClNetworkCommandExecutor::getAutoPowerOff(Json request)
{
    return codeAnswer("auto power off", request, kLowPower, kLowPowerWords);
}

// Does not use codeAnswer because the result is a number and not a word: code 1 is answered as
// 180. A code without a row, say 2, is refused as a mechanical abnormality.
Json ClNetworkCommandExecutor::getRotationAngle(Json request)
{
    return answer("rotation angle", request, kGet, [this](const std::string& value) {
        // The temporary copy lives until the end of this statement, which is enough because
        // readField returns the number by value.
        const int32_t code = readField(settings(), kRotationAngle);
        for (const auto& angle : kRotationAngles) {
            if (angle.code == code) {
                return Json(angle.degrees);
            }
        }
        // Here value is the request's own text, "get"; the offending code is in the line that
        // readField has already logged.
        LOG_ERROR_RUN("%s: %s", kMechanicalAbnormality, value.c_str());
        // Throws, so the lambda needs no return after the loop.
        NW_ANSWER_FAIL(am::lan::LAN_ERROR_MECHANICAL_ABNORMALITY);
    });
}

Json ClNetworkCommandExecutor::getTimeSetting(Json request)
{
    return answer("datetime", request, kGet, [](const std::string&) {
        const std::time_t now = std::time(nullptr);
        // localtime_r fills this caller-owned struct, so requests on several threads do not share
        // the static buffer that localtime would use.
        std::tm local{};
        // The format yields 19 characters for a four-digit year, 20 with the NUL, so 32 leaves
        // room. The text carries no zone or offset, so a client has to know that it is the
        // device's local time.
        char text[32] = "";
        // The order matters: strftime runs only once the conversion has filled local.
        if (localtime_r(&now, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0) {
            // After a strftime that returns 0 the buffer's contents are unspecified, so it is
            // emptied again. The client then receives "" as the date and not an error.
            text[0] = '\0';
        }
        LOG_DEBUG("strDatetime: %s", text);
        return Json(text);
    });
}
