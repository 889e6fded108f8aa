// The network connecter's setting requests: output, audio and recording, power saving, maintenance, image,
// image mask and picture quality, system settings and the reboot. Each checks its member's type, hands the
// value to one operation and answers "success", or "error" with the refusal.
#include "clNetworkConnecter.h"

#include "networkHandlerSteps.h"
#include "networkMessageIds.h"
#include "networkSettingReaders.h"
#include "zuvocamlink.h"

#include <string>

using namespace network_steps;

namespace {

using IntOperation = int (ClZuvoFunctionExecution::*)(int);
using TextOperation = int (ClZuvoFunctionExecution::*)(std::string);

// A number member as json11's int; anything else is an irregular command.
int numberCommand(ClReplyEnvelope& env, int line)
{
    // The envelope owns the member, so a reference is enough here; the int is returned by value.
    const Json& command = env.command();
    if (!command.is_number()) {
        // The conversion below is meant for numbers only, so this helper relies on irregular() not
        // returning. The line number comes from the caller, which lets the log point at the
        // handler step and not at this shared helper.
        env.irregular(line);
    }
    return am::json::intValue(command);
}

std::string textCommand(ClReplyEnvelope& env, int line)
{
    const Json& command = env.command();
    if (!command.is_string()) {
        // As in numberCommand, control must not come back from here: get<std::string>() throws a
        // type error of its own on a value that is no string.
        env.irregular(line);
    }
    return command.get<std::string>();
}

// A number member to an operation with the int.
int numberSetting(int id, const connecter_reader::stLOG_SITE_t& site, void* message, int length,
                  IntOperation operation, const char* logText, const char* refusal)
{
    // The id ties the handler to its row in kTraits, so a handler added through this function
    // needs a row there as well. The lambda holds the steps between reading the member and the
    // success reply; the pointers it uses are copied into it.
    return answer(id, site, message, length, [=](ClReplyEnvelope& env) {
        const int value = numberCommand(env, __LINE__);
        // The parentheses around fe.*operation are required, since a call binds tighter than .*
        // does. The result goes to check() together with two texts, the first for the log and the
        // second for the refusal; success is only reached when check() lets the result pass.
        env.check(__LINE__, withLibrary([&](ClZuvoFunctionExecution& fe) { return (fe.*operation)(value); }),
                  logText, refusal);
        return env.succeed();
    });
}

// A string member to an operation with a copy of the text.
int textSetting(int id, const connecter_reader::stLOG_SITE_t& site, void* message, int length,
                TextOperation operation, const char* logText, const char* refusal)
{
    return answer(id, site, message, length, [=](ClReplyEnvelope& env) {
        const std::string text = textCommand(env, __LINE__);
        // TextOperation takes its string by value, so the operation works on its own copy and the
        // handler's text stays unchanged.
        env.check(__LINE__, withLibrary([&](ClZuvoFunctionExecution& fe) { return (fe.*operation)(text); }),
                  logText, refusal);
        return env.succeed();
    });
}

// A format refuses while a movie is being recorded.
void refuseWhileRecording(ClReplyEnvelope& env, int line)
{
    // Exactly 1 counts as recording; any other state lets the format go on.
    if (settings().iRecordState == 1) {
        // The log line has to come first, because refuse() ends the handler and nothing after it
        // would run.
        env.error(line, "Recording now!");
        env.refuse(line, "Recording now!");
    }
}

// The mask shown or hidden with the rectangle given.
int drawMask(ClReplyEnvelope& env, const network_setting::stMASK_t& mask)
{
    // Shared by both mask handlers, so they send the rectangle and word to the library in the same
    // order and report a failure with the same text. The mask is captured by reference, which
    // avoids copying its string for the call.
    const int result = withLibrary([&mask](ClZuvoFunctionExecution& fe) {
        return fe.setImageMask(mask.x, mask.y, mask.width, mask.height, mask.draw);
    });
    env.check(__LINE__, result, "Failed setImageMask", "Failed setImageMask");
    return env.succeed();
}

}  // namespace

// Defines one complete handler. NAME serves twice: pasted after ON_ it forms the method name,
// which the class must declare, and alone it is the message id. OPERATION must be a member taking
// a single int and returning int, or its address does not convert to IntOperation; operations with
// further parameters, such as setOpeVolume, therefore have handlers written out by hand.
#define NETWORK_NUMBER_SETTING(NAME, OPERATION, LOG_TEXT, REFUSAL)                                          \
    int clNetworkConnecter::ON_##NAME(void* message, int length, void*, int)                                \
    {                                                                                                       \
        return numberSetting(NAME, CONNECTER_SITE, message, length, &ClZuvoFunctionExecution::OPERATION,    \
                             LOG_TEXT, REFUSAL);                                                            \
    }
// The string counterpart: OPERATION must take one std::string by value and return int. The choice
// between the two macros also fixes which JSON type is accepted, so a number sent to a text
// setting, or a string to a number setting, is answered as an irregular command.
#define NETWORK_TEXT_SETTING(NAME, OPERATION, LOG_TEXT, REFUSAL)                                            \
    int clNetworkConnecter::ON_##NAME(void* message, int length, void*, int)                                \
    {                                                                                                       \
        return textSetting(NAME, CONNECTER_SITE, message, length, &ClZuvoFunctionExecution::OPERATION,      \
                           LOG_TEXT, REFUSAL);                                                              \
    }

// --- Output ---

NETWORK_TEXT_SETTING(IPC_NETWORK_RESOLUTION_SET, setResolution, "failed changeResolution()", "Failed setResolution")
NETWORK_NUMBER_SETTING(IPC_NETWORK_ASPECTRATIO_SET, setAspectRatio, "failed changeAspectRatio()",
                       "Failed setAspectRatio")
NETWORK_NUMBER_SETTING(IPC_NETWORK_FLICKERMODE_SET, setFlickerMode, "failed setFlickerMode()", "Failed setFlickerMode")
NETWORK_NUMBER_SETTING(IPC_NETWORK_USBMODE_SET, setUSBMode, "failed setUSBMode()", "Failed setUSBMode")

// --- Audio and recording ---

NETWORK_NUMBER_SETTING(IPC_NETWORK_AUDIOSWITCHING_SET, setAudioSwitching, "failed setAudioSwitching()",
                       "Failed setAudioSwitching")
NETWORK_NUMBER_SETTING(IPC_NETWORK_AUDIOVOLUME_SET, setAudioVolume, "failed setAudioVolume()",
                       "Failed setAudioVolume")
NETWORK_NUMBER_SETTING(IPC_NETWORK_MOVIEQUALITY_SET, setRecordingQuality, "Failed setRecordingQuality",
                       "Failed setRecordingQuality")
NETWORK_NUMBER_SETTING(IPC_NETWORK_VIDEOCOMPRESSION_SET, setVideoCompressionMethod, "Failed setVideoCompressionMethod",
                       "Failed setVideoCompressionMethod")
NETWORK_NUMBER_SETTING(IPC_NETWORK_RECORDINGMODE_SET, setRecordMode, "Failed setRecordMode", "Failed setRecordMode : ")
NETWORK_NUMBER_SETTING(IPC_NETWORK_TIMELAPSETIME_SET, setTimeLapse, "Failed setTimeLapse", "Failed setTimeLapse : ")
NETWORK_NUMBER_SETTING(IPC_NETWORK_POWERSAVING_SET, setPowerSavingMode, "Failed setPowerSavingMode",
                       "Failed setPowerSavingMode : ")

// The operation-sound volume, without the button sound. A failure is answered "error" like every other
// member, so the client does not wait out its time-out.
int clNetworkConnecter::ON_IPC_NETWORK_OPERATIONVOLUME_SET(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_OPERATIONVOLUME_SET, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        // The steps match those of numberSetting; only the second argument, false, keeps this
        // handler from using the macro.
        const int value = numberCommand(env, __LINE__);
        env.check(__LINE__,
                  withLibrary([value](ClZuvoFunctionExecution& fe) { return fe.setOpeVolume(value, false); }),
                  "Failed setOpeVolume", "Failed setOpeVolume");
        return env.succeed();
    });
}

// --- Maintenance ---

// Factory settings: nothing of the request is read.
int clNetworkConnecter::ON_IPC_NETWORK_FACTORYVALUE_SET(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_FACTORYVALUE_SET, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        // The operation takes an array besides its result, so it does not fit either macro. The
        // array starts zeroed, and the reply depends on the returned int alone.
        unsigned int words[4] = {0, 0, 0, 0};
        env.check(__LINE__,
                  withLibrary([&words](ClZuvoFunctionExecution& fe) { return fe.setFactorySetting(words); }),
                  "Failed setFactorySetting", "Failed setFactorySetting");
        return env.succeed();
    });
}

// SD card format, refused while recording; "sd format" is not read.
int clNetworkConnecter::ON_IPC_NETWORK_SDFORMAT_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_SDFORMAT_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        // Must stay ahead of setFormat: once the format has been requested, a refusal would come
        // too late to protect the movie being written.
        refuseWhileRecording(env, __LINE__);
        unsigned int words[4] = {0, 0, 0, 0};
        // This request goes straight to the ClZuvoZodo instance and not through withLibrary,
        // unlike the USB format below.
        env.check(__LINE__, ClZuvoZodo::getInstance()->setFormat(1, words), "Failed setFormat",
                  "Failed setFormat");
        return env.succeed();
    });
}

// USB memory format: "usb format" must be "action"; refused while recording.
int clNetworkConnecter::ON_IPC_NETWORK_USBFORMAT_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_USBFORMAT_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        const std::string word = textCommand(env, __LINE__);
        // The comparison is exact, so "Action" or an empty text is refused. It runs before the
        // recording test, which means that a wrong word sent during a recording is answered with
        // the invalid parameter and not with "Recording now!".
        if (word != "action") {
            env.error(__LINE__, "Invalid parameter {\"usb format\": " + word + "}");
            env.refuse(__LINE__, "Invalid parameter \"usb format\": " + word);
        }
        // Last test before the format starts; both earlier checks have passed by now, so the
        // request is known to be well formed.
        refuseWhileRecording(env, __LINE__);
        env.check(__LINE__, withLibrary([](ClZuvoFunctionExecution& fe) { return fe.formatUSBMemory(); }),
                  "Failed formatUSBMemory", "format");
        return env.succeed();
    });
}

// The clock: an ISO 8601 date and time; only its digits reach the clock command.
int clNetworkConnecter::ON_IPC_NETWORK_TIMESETTING_SET(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_TIMESETTING_SET, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        const std::string text = textCommand(env, __LINE__);
        const std::optional<network_setting::stDATE_TIME_t> value = network_setting::readDateTime(text);
        // Text that is no date and date parts that are not plain digits end up here alike, as
        // readDateTime gives the same empty result for both. Reading value-> further down is valid
        // only because refuse() does not return.
        if (!value) {
            env.error(__LINE__, "Invalid datetime format");
            env.refuse(__LINE__, "Invalid datetime format: " + text);
        }
        // For "2024-03-05T14:07:09" this is "20240305, 140709". The joined form serves the log and
        // the refusal; the operation gets the two parts separately.
        const std::string digits = value->date + ", " + value->time;
        // Written before the call, so the log shows the requested time even when setting it fails.
        env.debug(__LINE__, "try to set time: " + digits);
        unsigned int words[4] = {0, 0, 0, 0};
        const int result = withLibrary(
            [&](ClZuvoFunctionExecution& fe) { return fe.setTimeSetting(value->date, value->time, words); });
        env.check(__LINE__, result, "Failed setTimeSetting", "Failed setTimeSetting: " + digits);
        return env.succeed();
    });
}

// --- Image ---

NETWORK_NUMBER_SETTING(IPC_NETWORK_ROTATIONANGLE_SET, setRotationAngle, "Failed setRotationAngle",
                       "Failed setRotationAngle")
NETWORK_NUMBER_SETTING(IPC_NETWORK_LCDFREEZE_SET, setLcdFreeze, "Failed setMoveFreeze", "Failed setMoveFreeze")
NETWORK_NUMBER_SETTING(IPC_NETWORK_DIGITALZOOM_SET, setDigitalZoomMode, "Failed setDigitalZoomMode",
                       "Failed setDigitalZoomMode")
NETWORK_NUMBER_SETTING(IPC_NETWORK_WB_SET, setWhiteBalanceMode, "Failed setWhiteBalanceMode",
                       "Failed setWhiteBalanceMode")
NETWORK_NUMBER_SETTING(IPC_NETWORK_IMAGEMODE_SET, setImageMode, "Failed setImageMode", "Failed setImageMode")

// --- Image mask and picture quality ---

// The mask shown (1) or hidden (0) with the rectangle stored last.
int clNetworkConnecter::ON_IPC_NETWORK_IMAGEMASK_STATE_SET(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_IMAGEMASK_STATE_SET, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        // Read before the stored settings are touched, so a member that is no number ends the
        // handler at once.
        const int state = numberCommand(env, __LINE__);
        const stAllSettingValue_t& s = settings();
        // The stored rectangle is copied into a local mask, so filling in the word below leaves
        // the settings unchanged. The word stays empty until the state has been checked.
        network_setting::stMASK_t mask{s.iMaskStateStartX, s.iMaskStateStartY, s.iMaskStateWidth, s.iMaskStateHeight,
                                       ""};
        const char* word = network_setting::maskWord(state);
        // States other than 0 and 1 have no word: 2 is refused with the text Invalid parameter
        // "image mask state": 2. The test has to precede the assignment to mask.draw, since
        // building a std::string from a null pointer is undefined.
        if (word == nullptr) {
            const std::string value = std::to_string(state);
            env.error(__LINE__, "Invalid parameter {\"image mask state\": " + value + "}");
            env.refuse(__LINE__, "Invalid parameter \"image mask state\": " + value);
        }
        mask.draw = word;
        return drawMask(env, mask);
    });
}

// The mask's rectangle and drawing word in one object.
int clNetworkConnecter::ON_IPC_NETWORK_IMAGEMASK_SET(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_IMAGEMASK_SET, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        const std::optional<network_setting::stMASK_t> mask = network_setting::readImageMask(env.command());
        // All faults of the object share this one answer: a wrong type, a word other than "on" or
        // "off", or a position without four elements. Dereferencing mask afterwards relies on
        // irregular() not returning.
        if (!mask) {
            env.irregular(__LINE__);
        }
        // The rectangle comes from the request here, whereas the state handler above takes it from
        // the settings; from this point both follow the same path.
        return drawMask(env, *mask);
    });
}

NETWORK_NUMBER_SETTING(IPC_NETWORK_CONTOURCORRECT_SET, setContourCorrect, "Failed setContourCorrect",
                       "Failed setContourCorrect")
NETWORK_NUMBER_SETTING(IPC_NETWORK_CONTRAST_SET, setContrast, "Failed setContrast", "Failed setContrast")

// ND filter: "insert", any other text ejects it.
int clNetworkConnecter::ON_IPC_NETWORK_NDFILTER_SET(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_NDFILTER_SET, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        // Any string passes, as the handler itself compares nothing; the text is handed on
        // unchanged and setNdFilter makes the choice. Only a member that is no string is refused
        // here.
        const std::string text = textCommand(env, __LINE__);
        unsigned int words[4] = {0, 0, 0, 0};
        env.check(__LINE__, withLibrary([&](ClZuvoFunctionExecution& fe) { return fe.setNdFilter(text, words); }),
                  "Failed setNdFilter", "Failed setNDFilter");
        return env.succeed();
    });
}

// --- System settings and reboot ---

// The camera system reset. A pending camera.json save is written first, so the last changes survive.
int clNetworkConnecter::ON_IPC_NETWORK_REBOOT_ACTION(void* message, int length, void*, int)
{
    return answer(IPC_NETWORK_REBOOT_ACTION, CONNECTER_SITE, message, length, [](ClReplyEnvelope& env) {
        // Has to stay before the reset request, because a save still pending when the system goes
        // down would be lost.
        ClStateMachine::s_pInstance->flushCameraSetting();
        unsigned int words[4] = {0, 0, 0, 0};
        // The reboot row in kTraits uses the Zero test, so a positive result is a failure here,
        // while the factory reset and the formats accept it. The success reply is sent only after
        // this call has returned.
        env.check(__LINE__, ClZuvoZodo::getInstance()->setZuvoRequestSysteReset(words),
                  "Failed setZuvoRequestSysteReset", "Failed setZuvoRequestSysteReset");
        return env.succeed();
    });
}

// The four settings from here on have false in the entry line column of kTraits; the other
// handlers of this group have true. They also use the Zero test, so only a result of 0 is answered
// with success.
NETWORK_NUMBER_SETTING(IPC_NETWORK_AUTO_POWER_ON_SET, setAutoPowerOn, "Failed setAutoPowerOn", "Failed setAutoPowerOn")
NETWORK_TEXT_SETTING(IPC_NETWORK_SETTING_MENU_BUTTON_SET, setSettingMenuButton, "Failed setSettingMenuButtonEnable",
                     "Failed setSettingMenuButtonEnable")
NETWORK_TEXT_SETTING(IPC_NETWORK_AUTO_LOCK_SET, setAutoLock, "Failed setAutoLock", "Failed setAutoLock")
NETWORK_TEXT_SETTING(IPC_NETWORK_WOL_SET, setWol, "Failed setWolSettingState", "Failed setWolSettingState")

#undef NETWORK_NUMBER_SETTING
#undef NETWORK_TEXT_SETTING
