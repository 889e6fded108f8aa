// GET command reader: the 51 GET keys and the handlers that answer a settings field by its code.
#include "ClConfFileReader.h"

#include "am_log.h"

// Binds the serial GET keys to the member functions that answer them, and turns stored settings
// into the words and numbers sent back. A handler names its field and the answers it allows, then
// leaves the work to readCoded() or readNumber(). These check the request, take the value through
// field() and write the reply over parameter 1 of the same command. Identity data such as the
// serial number goes through readProfileMembers() instead. When readCoded() or readNumber()
// returns false, the command still holds the parameters it came with.
ClConfFileReader::ClConfFileReader() : m_pZoomConverter(std::make_unique<clZoomPositionConverter>())
{
    using Handler = bool (ClConfFileReader::*)(ClCommand*);
    // The rows are static because they hold only names and member pointers, which are the same for
    // every reader object. A key may share its handler with another: MNGMAC and ADGMAC both run
    // readMACAddress().
    static const struct {
        const char* key;
        Handler handler;
    } rows[] = {
        {"MNGRES", &ClConfFileReader::readResolution},
        {"MNGOIA", &ClConfFileReader::readAspectRatio},
        {"MNGFLK", &ClConfFileReader::readFlickerMode},
        {"MNGNDF", &ClConfFileReader::readNDFilter},
        {"MNGUSB", &ClConfFileReader::readUSBMode},
        {"MNGASW", &ClConfFileReader::readAudioSwitching},
        {"MNGAVL", &ClConfFileReader::readAudioVolume},
        {"MNGOVL", &ClConfFileReader::readSoundVolume},
        {"MNGMQL", &ClConfFileReader::readRecordingQuality},
        {"MNGVCM", &ClConfFileReader::readCompressionMethod},
        {"MNGRMD", &ClConfFileReader::readRecordingMode},
        {"MNGLTM", &ClConfFileReader::readTimeLapseTime},
        {"MNGBLT", &ClConfFileReader::readBacklightOffTime},
        {"MNGPOT", &ClConfFileReader::readAutoPowerOff},
        {"MNGLAG", &ClConfFileReader::readLanguageSettings},
        {"MNGTST", &ClConfFileReader::readTimeSetting},
        {"MNGIRA", &ClConfFileReader::readRotationAngle},
        {"MNGFCM", &ClConfFileReader::readLCDImageModeAtFreeze},
        {"MNGAFM", &ClConfFileReader::readAutoFocusMode},
        {"MNGEZM", &ClConfFileReader::readDigitalZoomMode},
        {"MNGWBL", &ClConfFileReader::readWhiteBalance},
        {"MNGIMD", &ClConfFileReader::readImageMode},
        {"MNGIMS", &ClConfFileReader::readImageMaskState},
        {"MNGIMK", &ClConfFileReader::readImageMask},
        {"MNGCOC", &ClConfFileReader::readContourCorrects},
        {"MNGCTR", &ClConfFileReader::readContrast},
        {"MNGAPO", &ClConfFileReader::readAutoPowerOn},
        {"MNGMAC", &ClConfFileReader::readMACAddress},
        {"MNGVER", &ClConfFileReader::readVersion},
        {"MNGSMB", &ClConfFileReader::readSettingMenuButton},
        {"MNGLCK", &ClConfFileReader::readLockSetting},
        {"MNGWOL", &ClConfFileReader::readWolSetting},
        {"STGMNT", &ClConfFileReader::readMountState},
        {"STGREC", &ClConfFileReader::readRecordState},
        {"STGROT", &ClConfFileReader::readRotateState},
        {"STGAPT", &ClConfFileReader::readBrightnessState},
        {"STGLSW", &ClConfFileReader::readLightingState},
        {"STGAFS", &ClConfFileReader::readFocusState},
        {"STGFRZ", &ClConfFileReader::readFreezeState},
        {"STGATF", &ClConfFileReader::readAntiRefState},
        {"STGZOM", &ClConfFileReader::readZoomState},
        {"STGLEN", &ClConfFileReader::readLensState},
        {"STGLCK", &ClConfFileReader::readLockState},
        {"STGSIN", &ClConfFileReader::readSwitchInputState},
        {"ADGUID", &ClConfFileReader::readUSBDeviceID},
        {"ADGDST", &ClConfFileReader::readDestinationSettings},
        {"ADGSER", &ClConfFileReader::readSerialNumber},
        {"ADGMAC", &ClConfFileReader::readMACAddress},
        {"ADGCRD", &ClConfFileReader::readCreateDay},
        {"ADGMDN", &ClConfFileReader::readModelName},
        {"ADGUTS", &ClConfFileReader::readUsbTransferSpeed},
    };
    // The map is built per object, since its entries are bound to this reader.
    for (const auto& row : rows) {
        const Handler handler = row.handler;
        // The lambda keeps the raw this pointer, so an entry is valid only as long as this reader
        // lives and stays in place; the deleted copy operations fit that. emplace() keeps the
        // first entry of a key, so a repeated key in the rows would be dropped silently.
        m_mapCommand.emplace(row.key, [this, handler](ClCommand* command) { return (this->*handler)(command); });
    }
    // These seven keys are the rows whose handlers answer through readProfileMembers(). The set is
    // written by hand, so a row added or moved to the profile has to be entered here as well.
    m_setProfileCommand = {"ADGUID", "ADGDST", "ADGSER", "ADGMAC", "ADGCRD", "ADGMDN", "MNGMAC"};
}

// Shared entry check of readNumber() and, unless told otherwise, readCoded(). Only parameter 1 is
// looked at, because that is where the answer will be written.
bool ClConfFileReader::isPlainRequest(const ClCommand* command)
{
    if (command == nullptr) {
        LOG_ERROR_RUN("Serial command is NULL!");
        return false;
    }
    return command->m_baParam1.isEmpty();
}

// Looks the stored code up in a short list and answers with the text of the first row that
// matches. With the flicker list, a stored 2 sends "60", while a stored 0 has no row, is logged as
// unknown and returns false.
bool ClConfFileReader::readCoded(ClCommand* command, Field member, const char* logName,
                                 std::initializer_list<stAnswer_t> answers, bool refuseParameter)
{
    // Tested here as well as in isPlainRequest(), because a caller that passes refuseParameter as
    // false skips that check and the command is dereferenced below.
    if (command == nullptr) {
        LOG_ERROR_RUN("Serial command is NULL!");
        return false;
    }
    if (refuseParameter && !isPlainRequest(command)) {
        return false;
    }
    // The field is read once, so the log line, the comparison and the error text all speak of the
    // same value even if new settings arrive meanwhile.
    const int32_t value = field(member);
    LOG_DEBUG("%s: %d", logName, value);
    for (const auto& answer : answers) {
        if (answer.code == value) {
            command->m_baParam1 = answer.answer;
            return true;
        }
    }
    LOG_ERROR_RUN("Unknown %s: %d", logName, value);
    return false;
}

// Answers with the number itself when it lies within the limits, both of which are allowed. With 0
// and 10, a stored 10 sends "10" and a stored 11 is logged and refused without touching the
// command.
bool ClConfFileReader::readNumber(ClCommand* command, Field member, const char* logName, int32_t low, int32_t high)
{
    if (!isPlainRequest(command)) {
        return false;
    }
    const int32_t value = field(member);
    LOG_DEBUG("%s: %d", logName, value);
    if (value < low || value > high) {
        LOG_ERROR_RUN("Unknown %s: %d", logName, value);
        return false;
    }
    // number() writes base 10 by default, with a minus sign for a negative value.
    command->m_baParam1 = QByteArray::number(value);
    return true;
}

using S = stAllSettingValue_t;

// The codes follow no order of size: 2 is UHD, while the smaller FHD is 4. Take new codes from the
// settings block, not from the position in the list.
bool ClConfFileReader::readResolution(ClCommand* c)
{
    return readCoded(c, &S::iResolutionState, "iResolutionState",
                     {{0, "AUTO"}, {1, "HD"}, {2, "UHD"}, {3, "UXGA"}, {4, "FHD"}, {5, "XGA"}});
}

bool ClConfFileReader::readAspectRatio(ClCommand* c)
{
    return readCoded(c, &S::iAspectRatioState, "iAspectRatioState", {{0, "NORMAL"}, {1, "FULL"}});
}

// Codes start at 1 here, so a stored 0 is refused instead of reading as OFF.
bool ClConfFileReader::readFlickerMode(ClCommand* c)
{
    return readCoded(c, &S::iFlickerState, "iFlickerState", {{1, "50"}, {2, "60"}, {3, "OFF"}});
}

// Only 2 and 3 have an answer; unlike the other ON/OFF settings in this table, 0 and 1 are
// refused.
bool ClConfFileReader::readNDFilter(ClCommand* c)
{
    return readCoded(c, &S::iNdFilter, "iNdFilter", {{2, "ON"}, {3, "OFF"}});
}

bool ClConfFileReader::readUSBMode(ClCommand* c)
{
    return readCoded(c, &S::iUsbModeState, "iUsbModeState", {{0, "UVC"}, {1, "STORAGE"}});
}

// OFF is code 3 and sits between the sources, so a test such as "greater than 0 means on" would
// not hold for this field.
bool ClConfFileReader::readAudioSwitching(ClCommand* c)
{
    return readCoded(c, &S::iSoundSwitchState, "iSoundSwitchState",
                     {{0, "INTERNAL"}, {1, "EXT"}, {2, "HDMI"}, {3, "OFF"}, {4, "LINE"}});
}

bool ClConfFileReader::readAudioVolume(ClCommand* c)
{
    return readNumber(c, &S::iSoundVolumeState, "iSoundVolumeState", 0, 10);
}

// Answers from the touch volume field, whose scale ends at 5; readAudioVolume() uses another field
// that runs to 10.
bool ClConfFileReader::readSoundVolume(ClCommand* c)
{
    return readNumber(c, &S::iTouchVolumeState, "iTouchVolumeState", 0, 5);
}

bool ClConfFileReader::readRecordingQuality(ClCommand* c)
{
    return readCoded(c, &S::iVideoRecQualityState, "iVideoRecQualityState",
                     {{0, "SUPERFINE"}, {1, "FINE"}, {2, "STANDARD"}, {3, "ECONOMY"}, {4, "FASTECONOMY"}});
}

bool ClConfFileReader::readCompressionMethod(ClCommand* c)
{
    return readCoded(c, &S::iVideoCompressionTypeState, "iVideoCompressionTypeState", {{0, "HEVC"}, {1, "H264"}});
}

bool ClConfFileReader::readRecordingMode(ClCommand* c)
{
    return readCoded(c, &S::iVideoModeState, "iVideoModeState", {{0, "NORMAL"}, {1, "LAPSE"}});
}

bool ClConfFileReader::readTimeLapseTime(ClCommand* c)
{
    return readCoded(c, &S::iTimelapseState, "iTimelapseState",
                     {{0, "1MIN"}, {1, "10MIN"}, {2, "30MIN"}, {3, "1HOUR"}, {4, "3HOUR"}, {5, "6HOUR"}});
}

bool ClConfFileReader::readBacklightOffTime(ClCommand* c)
{
    return readCoded(c, &S::iBacklightOffState, "iBacklightOffState",
                     {{0, "OFF"}, {1, "30SEC"}, {2, "1MIN"}, {3, "5MIN"}, {4, "10MIN"}});
}

// The value comes from the low power field. The codes are steps in a list, not hours: a stored 2
// sends "1HOUR" and a stored 3 sends "2HOUR".
bool ClConfFileReader::readAutoPowerOff(ClCommand* c)
{
    return readCoded(c, &S::iLowPowerMode, "iLowPowerMode",
                     {{0, "OFF"}, {1, "30MIN"}, {2, "1HOUR"}, {3, "2HOUR"}, {4, "3HOUR"}});
}

bool ClConfFileReader::readLanguageSettings(ClCommand* c)
{
    return readCoded(c, &S::iLanguageState, "iLanguageState",
                     {{0, "EN"}, {1, "JA"}, {2, "GE"}, {3, "FR"}, {4, "CH"}});
}

// The stored value is an index and the answer is in degrees: 1 sends "180". readRotateState()
// differs, as its field already holds degrees.
bool ClConfFileReader::readRotationAngle(ClCommand* c)
{
    return readCoded(c, &S::iRotationAngleState, "iRotationAngleState", {{0, "90"}, {1, "180"}});
}

// Answers even with request parameters: the answer replaces parameter 1, the others go out after it.
bool ClConfFileReader::readLCDImageModeAtFreeze(ClCommand* c)
{
    // The last argument turns the parameter check off. If the stored code is neither 0 nor 1, the
    // call fails and parameter 1 still holds the text of the request.
    return readCoded(c, &S::iFreezeImageState, "iFreezeImageState", {{0, "OFF"}, {1, "ON"}}, false);
}

bool ClConfFileReader::readAutoFocusMode(ClCommand* c)
{
    return readCoded(c, &S::iAfModeState, "iAfModeState", {{0, "ONCE"}, {1, "ZOOM SYNC"}, {2, "ALWAYS"}});
}

bool ClConfFileReader::readDigitalZoomMode(ClCommand* c)
{
    return readCoded(c, &S::iDigitalzoomModeState, "iDigitalzoomModeState", {{0, "OFF"}, {1, "ON"}});
}

bool ClConfFileReader::readWhiteBalance(ClCommand* c)
{
    return readCoded(c, &S::iWhitebalanceState, "iWhitebalanceState",
                     {{0, "AUTO"}, {1, "ONCE"}, {2, "F-LAMP"}, {3, "OUTDOOR"}, {4, "INDOOR"}});
}

bool ClConfFileReader::readImageMode(ClCommand* c)
{
    return readCoded(c, &S::iImageModeState, "iImageModeState",
                     {{0, "STD"}, {1, "EMPHASIS"}, {2, "COLOR"}, {3, "W/B"}, {4, "DLP"}});
}

bool ClConfFileReader::readImageMaskState(ClCommand* c)
{
    return readCoded(c, &S::iMaskState, "iMaskState", {{0, "OFF"}, {1, "ON"}});
}

bool ClConfFileReader::readContourCorrects(ClCommand* c)
{
    return readNumber(c, &S::iContourCorrectState, "iContourCorrectState", 0, 10);
}

bool ClConfFileReader::readContrast(ClCommand* c)
{
    return readNumber(c, &S::iContrastState, "iContrastState", 0, 10);
}

bool ClConfFileReader::readAutoPowerOn(ClCommand* c)
{
    return readCoded(c, &S::iAutoPowerOn, "iAutoPowerOn", {{0, "OFF"}, {1, "ON"}});
}

bool ClConfFileReader::readSettingMenuButton(ClCommand* c)
{
    return readCoded(c, &S::iSettingMenuButton, "iSettingMenuButton", {{0, "OFF"}, {1, "ON"}});
}

bool ClConfFileReader::readLockSetting(ClCommand* c)
{
    return readCoded(c, &S::iAutoLock, "iAutoLock", {{0, "OFF"}, {1, "ON"}});
}

bool ClConfFileReader::readWolSetting(ClCommand* c)
{
    return readCoded(c, &S::iWolSettingState, "iWolSettingState", {{0, "OFF"}, {1, "ON"}});
}

// A state key answers with the digit 0 or 1, where the ON/OFF settings above answer with a word.
// The same holds for lighting, focus, freeze, antireflection and lock below.
bool ClConfFileReader::readRecordState(ClCommand* c)
{
    return readNumber(c, &S::iRecordState, "iRecordState", 0, 1);
}

// The field holds degrees, and the list lets only quarter turns through. A range of 0 to 270 in
// readNumber() would also accept a value such as 45.
bool ClConfFileReader::readRotateState(ClCommand* c)
{
    return readCoded(c, &S::iRotationState, "iRotationState", {{0, "0"}, {90, "90"}, {180, "180"}, {270, "270"}});
}

// The block keeps the aperture scale upside down: stored 0 is the brightest, 18.
bool ClConfFileReader::readBrightnessState(ClCommand* c)
{
    // Each answer is 18 minus the stored code: 5 sends "13" and 18 sends "0". A code outside 0 to
    // 18 is refused.
    return readCoded(c, &S::iBrightnessState, "iBrightnessState",
                     {{0, "18"}, {1, "17"}, {2, "16"}, {3, "15"}, {4, "14"}, {5, "13"}, {6, "12"},
                      {7, "11"}, {8, "10"}, {9, "9"}, {10, "8"}, {11, "7"}, {12, "6"}, {13, "5"},
                      {14, "4"}, {15, "3"}, {16, "2"}, {17, "1"}, {18, "0"}});
}

bool ClConfFileReader::readLightingState(ClCommand* c)
{
    return readNumber(c, &S::iLightingState, "iLightingState", 0, 1);
}

bool ClConfFileReader::readFocusState(ClCommand* c)
{
    // The value is logged as "iAFState", with a capital F that the member lacks, which matters
    // when searching the log.
    return readNumber(c, &S::iAfState, "iAFState", 0, 1);
}

bool ClConfFileReader::readFreezeState(ClCommand* c)
{
    return readNumber(c, &S::iFreezeState, "iFreezeState", 0, 1);
}

bool ClConfFileReader::readAntiRefState(ClCommand* c)
{
    return readNumber(c, &S::iAntireflectionState, "iAntireflectionState", 0, 1);
}

// The limits span the whole int32_t range, so no stored position is refused. It goes out as
// stored, without a conversion to another scale.
bool ClConfFileReader::readZoomState(ClCommand* c)
{
    return readNumber(c, &S::iZoomPos, "iZoomPos", INT32_MIN, INT32_MAX);
}

bool ClConfFileReader::readLockState(ClCommand* c)
{
    return readNumber(c, &S::iAutoLockState, "iAutoLockState", 0, 1);
}

// Both ends count, so twelve input codes are accepted, 0 to 11, and sent as plain numbers.
bool ClConfFileReader::readSwitchInputState(ClCommand* c)
{
    return readNumber(c, &S::iSwitchInputState, "iSwitchInputState", 0, 11);
}

// Serves both MNGMAC and ADGMAC, so a change here alters the answer to both keys.
bool ClConfFileReader::readMACAddress(ClCommand* c)
{
    return readProfileMembers(c, {{"mac address", "PROFILE_MACADDRESS"}});
}

// The members are listed in the order in which createIPCDeviceIDCmd() takes them as parameters:
// vid, massstorage, pid. Keep the two in step.
bool ClConfFileReader::readUSBDeviceID(ClCommand* c)
{
    return readProfileMembers(c, {{"vid", "PROFILE_DEVICE_VID"},
                                  {"massstorage", "PROFILE_DEVICE_MASSSTORAGEID"},
                                  {"pid", "PROFILE_DEVICE_PID"}});
}

bool ClConfFileReader::readDestinationSettings(ClCommand* c)
{
    return readProfileMembers(c, {{"destination", "PROFILE_DESTINATION"}});
}

bool ClConfFileReader::readSerialNumber(ClCommand* c)
{
    return readProfileMembers(c, {{"serial number", "PROFILE_SERIAL_NUMBER"}});
}

bool ClConfFileReader::readCreateDay(ClCommand* c)
{
    return readProfileMembers(c, {{"create day", "PROFILE_CREATE_DAY"}});
}

bool ClConfFileReader::readModelName(ClCommand* c)
{
    return readProfileMembers(c, {{"model name", "PROFILE_MODEL_NAME"}});
}
