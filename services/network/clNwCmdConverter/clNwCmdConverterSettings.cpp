// LAN setting commands: output and display, audio and recording, device settings.
#include "clNwCmdConverter.h"

#include "clNwCmdConversion.h"
#include "networkMessageIds.h"

#include <QDate>
#include <QDateTime>
#include <QString>

using Json = am::json::Json;

namespace {

// Both sides are the same, so this table serves as the list of accepted words; the ones below
// translate words into codes where the right side is a number.
const WordTable kResolutionWords = {{"auto", "auto"}, {"hd", "hd"},       {"uhd", "uhd"},     {"uxga", "uxga"},
                                    {"fhd", "fhd"},   {"xga", "xga"},     {"quxga", "quxga"}, {"vga", "vga"}};
const WordTable kAspectRatioWords = {{"normal", 0}, {"full", 1}};
// These codes start at 1 and "off" is 3, so 0 is not a code for "off" here as it is in
// kOffOnCodes.
const WordTable kFlickerWords = {{"50hz", 1}, {"60hz", 2}, {"off", 3}};
const WordTable kUsbModeWords = {{"uvc", 0}, {"mass storage", 1}};
const WordTable kOffOnCodes = {{"off", 0}, {"on", 1}};
// Same words as kOffOnCodes, but they stay text. Which of the two a command uses decides the type
// in its message, so they cannot be swapped.
const WordTable kOffOnWords = {{"off", "off"}, {"on", "on"}};
const WordTable kNdFilterWords = {{"eject", "eject"}, {"insert", "insert"}};

// "off" comes last with code 3, as in the flicker table.
const WordTable kAudioSourceWords = {{"outside", 1}, {"hdmi", 2}, {"off", 3}};
// The code grows as the quality falls, from 0 for "super fine" to 4 for "fast economy".
const WordTable kRecordingQualityWords = {
    {"super fine", 0}, {"fine", 1}, {"standard", 2}, {"economy", 3}, {"fast economy", 4}};
const WordTable kCompressionWords = {{"hevc", 0}, {"h264", 1}};
const WordTable kRecordingModeWords = {{"normal", 0}, {"time lapse", 1}};
// The codes are positions in this list, not minutes: "30min" is 2 here but 1 in kPowerSavingWords,
// so the two time tables must be kept separate.
const WordTable kTimelapseWords = {{"1min", 0},  {"10min", 1}, {"30min", 2},
                                   {"1hour", 3}, {"3hour", 4}, {"6hour", 5}};

const WordTable kPowerSavingWords = {{"off", 0}, {"30min", 1}, {"1hour", 2}, {"2hour", 3}, {"3hour", 4}};

// A table of its own because the client sends a number, while WordTable is looked up by word.
const struct {
    int angle;
    int code;
} kRotationAngles[] = {{90, 0}, {180, 1}};

// Audio and sound volume have different scales: 5 is the default of the first and the upper limit
// of the second.
constexpr int kLoudestAudio = 10;
constexpr int kDefaultAudio = 5;
constexpr int kLoudestSound = 5;
constexpr int kDefaultSound = 3;

// Both years are inclusive limits for the "datetime" command.
constexpr int kFirstClockYear = 2001;
constexpr int kLastClockYear = 2029;

}  // namespace

int ClNetworkCommandConverter::convertIpcResolutionCmd(const Json& request, Json& out)
{
    AM_CONVERSION("resolution");
    return convertWord(conversion, "resolution", kResolutionWords, IPC_NETWORK_RESOLUTION_SET);
}

int ClNetworkCommandConverter::convertIpcAspectRatioCmd(const Json& request, Json& out)
{
    AM_CONVERSION("aspect ratio");
    return convertWord(conversion, "aspect ratio", kAspectRatioWords, IPC_NETWORK_ASPECTRATIO_SET);
}

int ClNetworkCommandConverter::convertIpcFlickerModeCmd(const Json& request, Json& out)
{
    AM_CONVERSION("flicker mode");
    return convertWord(conversion, "flicker mode", kFlickerWords, IPC_NETWORK_FLICKERMODE_SET);
}

// Passes eBody::request, unlike the other word commands in these settings.
int ClNetworkCommandConverter::convertIpcNdFilterCmd(const Json& request, Json& out)
{
    AM_CONVERSION("nd filter");
    return convertWord(conversion, "nd filter", kNdFilterWords, IPC_NETWORK_NDFILTER_SET, eBody::request);
}

int ClNetworkCommandConverter::convertIpcUSBModeCmd(const Json& request, Json& out)
{
    AM_CONVERSION("usb mode");
    return convertWord(conversion, "usb mode", kUsbModeWords, IPC_NETWORK_USBMODE_SET);
}

// Takes 90 and 180 alone and sends their codes 0 and 1. The angles 0 and 270, which the "rotation"
// command accepts, are refused here.
int ClNetworkCommandConverter::convertIpcImageRotationAngleCmd(const Json& request, Json& out)
{
    AM_CONVERSION("rotation angle");
    return conversion.run([&] {
        const Json& value = conversion.value();
        if (value.is_number()) {
            const int angle = am::json::intValue(value);
            for (const auto& rotation : kRotationAngles) {
                if (angle == rotation.angle) {
                    out = Json::object({{"rotation angle", rotation.code}});
                    return IPC_NETWORK_ROTATIONANGLE_SET;
                }
            }
        }
        // Both a value that is not a number and an unlisted angle end here. No return follows, so
        // the lambda depends on refuse leaving it.
        conversion.refuse(value);
    });
}

// The command word is "freeze at lcd image", but convertWord is given the key "image at freeze";
// keep the two names apart.
int ClNetworkCommandConverter::convertIpcLCDImageAtFreezeCmd(const Json& request, Json& out)
{
    AM_CONVERSION("freeze at lcd image");
    return convertWord(conversion, "image at freeze", kOffOnCodes, IPC_NETWORK_LCDFREEZE_SET);
}

int ClNetworkCommandConverter::convertIpcAudioSwitchingCmd(const Json& request, Json& out)
{
    AM_CONVERSION("audio switching");
    return convertWord(conversion, "audio switching", kAudioSourceWords, IPC_NETWORK_AUDIOSWITCHING_SET);
}

// Passes eBody::built, where the picture levels pass eBody::request to the same helper.
int ClNetworkCommandConverter::convertIpcAudioVolumeCmd(const Json& request, Json& out)
{
    AM_CONVERSION("audio volume");
    return convertLevel(conversion, kLoudestAudio, kDefaultAudio, IPC_NETWORK_AUDIOVOLUME_SET, eBody::built);
}

int ClNetworkCommandConverter::convertIpcSoundVolumeCmd(const Json& request, Json& out)
{
    AM_CONVERSION("sound volume");
    return convertLevel(conversion, kLoudestSound, kDefaultSound, IPC_NETWORK_OPERATIONVOLUME_SET, eBody::built);
}

int ClNetworkCommandConverter::convertIpcRecordingQualityCmd(const Json& request, Json& out)
{
    AM_CONVERSION("recording quality");
    return convertWord(conversion, "recording quality", kRecordingQualityWords, IPC_NETWORK_MOVIEQUALITY_SET);
}

int ClNetworkCommandConverter::convertIpcComprressionMethodCmd(const Json& request, Json& out)
{
    AM_CONVERSION("compression method");
    return convertWord(conversion, "compression method", kCompressionWords, IPC_NETWORK_VIDEOCOMPRESSION_SET);
}

int ClNetworkCommandConverter::convertIpcRecordingModeCmd(const Json& request, Json& out)
{
    AM_CONVERSION("recording mode");
    return convertWord(conversion, "recording mode", kRecordingModeWords, IPC_NETWORK_RECORDINGMODE_SET);
}

int ClNetworkCommandConverter::convertIpcTimeLapseTimeCmd(const Json& request, Json& out)
{
    AM_CONVERSION("timelapse time");
    return convertWord(conversion, "timelapse time", kTimelapseWords, IPC_NETWORK_TIMELAPSETIME_SET);
}

// Another command whose two names differ: "auto power off" for the client, "power saving mode" as
// the key given to convertWord.
int ClNetworkCommandConverter::convertIpcAutoPowerOffCmd(const Json& request, Json& out)
{
    AM_CONVERSION("auto power off");
    return convertWord(conversion, "power saving mode", kPowerSavingWords, IPC_NETWORK_POWERSAVING_SET);
}

// The text travels as the client wrote it; the hub sets the clock.
int ClNetworkCommandConverter::convertIpcTimeSettingCmd(const Json& request, Json& out)
{
    AM_CONVERSION("datetime");
    return conversion.run([&] {
        const Json& value = conversion.value();
        // Checked before get_ref, which throws on a value that is not a string.
        if (!value.is_string()) {
            conversion.refuse(value);
        }
        const std::string& text = value.get_ref<const std::string&>();
        const QDateTime time =
            QDateTime::fromString(QString::fromUtf8(text.data(), static_cast<int>(text.size())), Qt::ISODate);
        // Validity is tested before the year is read. "2024-02-30T10:00:00" fails as a date that
        // does not exist, and "2030-01-01T00:00:00" fails on the year, one past the last accepted.
        if (!time.isValid() || time.date().year() < kFirstClockYear || time.date().year() > kLastClockYear) {
            conversion.refuse(value);
        }
        // The parsed time serves the check alone and is dropped; no reformatted text is sent.
        out = request;
        return IPC_NETWORK_TIMESETTING_SET;
    });
}

// Sends 0 or 1, whereas the setting menu button and wol setting commands below send "off" or "on"
// as text.
int ClNetworkCommandConverter::convertIpcAutoPowerOnCmd(const Json& request, Json& out)
{
    AM_CONVERSION("auto power on");
    return convertWord(conversion, "auto power on", kOffOnCodes, IPC_NETWORK_AUTO_POWER_ON_SET);
}

int ClNetworkCommandConverter::convertIpcSettingMenuButtonCmd(const Json& request, Json& out)
{
    AM_CONVERSION("setting menu button");
    return convertWord(conversion, "setting menu button", kOffOnWords, IPC_NETWORK_SETTING_MENU_BUTTON_SET);
}

int ClNetworkCommandConverter::convertIpcWolSettinCmd(const Json& request, Json& out)
{
    AM_CONVERSION("wol setting");
    return convertWord(conversion, "wol setting", kOffOnWords, IPC_NETWORK_WOL_SET);
}
