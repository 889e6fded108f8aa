// SET command creator: the 65 SET keys and the handlers whose parameter is one word or one number.
#include "ClIPCCommandCreator.h"

#include "am_log.h"

using Json = am::json::Json;

// Maps SET keys such as "BTNREC" to member handlers and states, as data, which words or numbers a
// key accepts and what value the hub gets for them. The constructor fills m_mapCommand, and a call
// through an entry runs one handler on this object. A handler logs its name and hands a JSON
// member name, a message id and its word list, number rule or limits to wordOrNumber, fixed or
// drive, whose bool it returns unchanged. The lambdas in the table hold this, so a copied table
// would still call the object that built it.
ClIPCCommandCreator::ClIPCCommandCreator() : m_pRequest(std::make_unique<stIPCCommandData_t>())
{
    using Handler = bool (ClIPCCommandCreator::*)(ClCommand*);
    // Member pointers name no object, so one static table serves every creator. Two handlers stand
    // in two rows: createIPCNDFilterCmd for MNSNDF and ADSNDF, createIPCRebootCmd for BTNRBT and
    // ADSRBT. A change to either one reaches both of its keys.
    static const struct {
        const char* key;
        Handler handler;
    } rows[] = {
        {"BTNREC", &ClIPCCommandCreator::createIPCRecordCmd},
        {"BTNSTL", &ClIPCCommandCreator::createIPCCaptureCmd},
        {"BTNFRZ", &ClIPCCommandCreator::createIPCFreezeCmd},
        {"BTNROT", &ClIPCCommandCreator::createIPCRotationCmd},
        {"BTNZOM", &ClIPCCommandCreator::createIPCZoomCmd},
        {"BTNMFS", &ClIPCCommandCreator::createIPCManualFocusCmd},
        {"BTNAFS", &ClIPCCommandCreator::createIPCAutoFocusCmd},
        {"BTNLSW", &ClIPCCommandCreator::createIPCLightingSwitchCmd},
        {"BTNATF", &ClIPCCommandCreator::createIPCAntireflectionCmd},
        {"BTNAPT", &ClIPCCommandCreator::createIPCApatureCmd},
        {"BTNPWR", &ClIPCCommandCreator::createIPCPowerSwitchCmd},
        {"BTNRBT", &ClIPCCommandCreator::createIPCRebootCmd},
        {"BTNSIN", &ClIPCCommandCreator::createIPCSwitchInputCmd},
        {"MNSRES", &ClIPCCommandCreator::createIPCResolutionCmd},
        {"MNSOIA", &ClIPCCommandCreator::createIPCAspectRatioCmd},
        {"MNSFLK", &ClIPCCommandCreator::createIPCFlickerModeCmd},
        {"MNSNDF", &ClIPCCommandCreator::createIPCNDFilterCmd},
        {"MNSUSB", &ClIPCCommandCreator::createIPCUSBModeCmd},
        {"MNSASW", &ClIPCCommandCreator::createIPCAudioSwitchingCmd},
        {"MNSAVL", &ClIPCCommandCreator::createIPCAudioVolumeCmd},
        {"MNSOVL", &ClIPCCommandCreator::createIPCOperationVolumeCmd},
        {"MNSMQL", &ClIPCCommandCreator::createIPCMovieQualityCmd},
        {"MNSVCM", &ClIPCCommandCreator::createIPCVideoCompressModeCmd},
        {"MNSRMD", &ClIPCCommandCreator::createIPCRecordingModeCmd},
        {"MNSLTM", &ClIPCCommandCreator::createIPCTimeLapseTimeCmd},
        {"MNSBLT", &ClIPCCommandCreator::createIPCBacklightOffTimeCmd},
        {"MNSPOT", &ClIPCCommandCreator::createIPCAutoPowerOffCmd},
        {"MNSLAG", &ClIPCCommandCreator::createIPCLanguageSettingCmd},
        {"MNSFSV", &ClIPCCommandCreator::createIPCFactorySettingCmd},
        {"MNSSFM", &ClIPCCommandCreator::createIPCSDCardFormatCmd},
        {"MNSUFM", &ClIPCCommandCreator::createIPCUSBMemoryFormatCmd},
        {"MNSTST", &ClIPCCommandCreator::createIPCTimeSettingCmd},
        {"MNSIRA", &ClIPCCommandCreator::createIPCImageRotationAngleCmd},
        {"MNSFCM", &ClIPCCommandCreator::createIPCLCDImageAtFreezeCmd},
        {"MNSAFM", &ClIPCCommandCreator::createIPCAutoFocusModeCmd},
        {"MNSEZM", &ClIPCCommandCreator::createIPCDigitalZoomCmd},
        {"MNSWBL", &ClIPCCommandCreator::createIPCWhiteBalanceCmd},
        {"MNSIMD", &ClIPCCommandCreator::createIPCImageModeCmd},
        {"MNSIMS", &ClIPCCommandCreator::createIPCImageMaskStateCmd},
        {"MNSIMK", &ClIPCCommandCreator::createIPCImageMaskCmd},
        {"MNSCOC", &ClIPCCommandCreator::createIPCContourCorrectionCmd},
        {"MNSCTR", &ClIPCCommandCreator::createIPCContrastCmd},
        {"MNSAPO", &ClIPCCommandCreator::createIPCAutoPowerOnCmd},
        {"MNSSMB", &ClIPCCommandCreator::createIPCSettingMenuButtonCmd},
        {"MNSLCK", &ClIPCCommandCreator::createIPCLockSettingCmd},
        {"MNSWOL", &ClIPCCommandCreator::createIPCWolSettingCmd},
        {"ADSASV", &ClIPCCommandCreator::createIPCInitializeCmd},
        {"ADSUID", &ClIPCCommandCreator::createIPCDeviceIDCmd},
        {"ADSDST", &ClIPCCommandCreator::createIPCDestinationCmd},
        {"ADSSER", &ClIPCCommandCreator::createIPCSerialCmd},
        {"ADSMAC", &ClIPCCommandCreator::createIPCMACAddressCmd},
        {"ADSCRD", &ClIPCCommandCreator::createIPCCreateDayCmd},
        {"ADSBFA", &ClIPCCommandCreator::createIPCBackFocusAdjustmentCmd},
        {"ADSNDF", &ClIPCCommandCreator::createIPCNDFilterCmd},
        {"ADSAEL", &ClIPCCommandCreator::createAECmd},
        {"ADSRBT", &ClIPCCommandCreator::createIPCRebootCmd},
        {"ADSGIN", &ClIPCCommandCreator::createIPCIsoGainCmd},
        {"ADSSHT", &ClIPCCommandCreator::createIPCShutterCmd},
        {"ADSEVC", &ClIPCCommandCreator::createIPCEvCompensationCmd},
        {"ADGBFA", &ClIPCCommandCreator::createIPCGetBackFocusAdjustmentCmd},
        {"ADSAFS", &ClIPCCommandCreator::createIPCFocusAdjustmentCmd},
        {"ADGFCS", &ClIPCCommandCreator::createIPCGetFocusPositionCmd},
        {"ADSMFS", &ClIPCCommandCreator::createIPCManualFocusAdjustmentCmd},
        {"ADSERM", &ClIPCCommandCreator::createIPCEepromCheckCmd},
        {"ADSSAS", &ClIPCCommandCreator::createIPCSpecialAudioSettingCmd},
    };
    for (const auto& row : rows) {
        const Handler handler = row.handler;
        // The lambda joins the member pointer to this object, so an entry can be called with the
        // command alone.
        m_mapCommand.emplace(row.key, [this, handler](ClCommand* command) { return (this->*handler)(command); });
    }
}

namespace {

// Number rules of the keys that take a number.
auto inRange(int32_t low, int32_t high)
{
    // The bounds are captured by value because the rule runs after inRange has returned. Both are
    // inclusive: inRange(0, 10) passes 0 and 10 and refuses 11. The value is written before the
    // check, so it counts only when the rule returns true.
    return [low, high](int32_t n, Json* value) {
        *value = n;
        return n >= low && n <= high;
    };
}

// Accepts the whole signed 32-bit range, negatives included. It has to be passed explicitly,
// because wordOrNumber without a rule takes words only.
bool anyNumber(int32_t n, Json* value)
{
    *value = n;
    return true;
}

}  // namespace

// This has to be a macro: __func__ then expands inside the handler and logs the handler's name,
// where a helper function would log its own.
#define AM_HANDLER_LOG() LOG_DEBUG("%s", __func__)

bool ClIPCCommandCreator::createIPCRecordCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The hub gets strings here, "start" for "ON" and "stop" for "OFF". No number rule is passed,
    // so "1" does not stand in for "ON".
    return wordOrNumber(c, eForm::ONE, "record", IPC_SERIAL_RECORDING_ACTION, {{"OFF", "stop"}, {"ON", "start"}});
}

bool ClIPCCommandCreator::createIPCCaptureCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The fixed value is the number 0, unlike the string "action" that other keys without
    // parameters send, such as reboot.
    return fixed(c, "still capture", IPC_SERIAL_CAPTURE_ACTION, 0);
}

bool ClIPCCommandCreator::createIPCFreezeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The type of the value depends on the word: "OFF" and "ON" set a state with 0 and 1, while
    // "TGL" sends the string "action".
    return wordOrNumber(c, eForm::ONE, "freeze", IPC_SERIAL_FREEZE_ACTION, {{"OFF", 0}, {"ON", 1}, {"TGL", "action"}});
}

// Negative multiples of 90 pass as well: controllers send -90 for a turn back.
bool ClIPCCommandCreator::createIPCRotationCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "rotation", IPC_SERIAL_ROTATION_ACTION, {{"TGL", "action"}},
                        [](int32_t n, Json* value) {
                            *value = n;
                            // The remainder of a negative multiple is 0 as well, so 0, 90, 270,
                            // -90 and -450 pass, while 45 and 360 are refused. Only the upper end
                            // is bounded, and the angle is sent as given, without being brought
                            // into 0 to 270.
                            return n % 90 == 0 && n <= 270;
                        });
}

bool ClIPCCommandCreator::createIPCZoomCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // A speed may go up to 7 and a position up to 32128. The lower-case names are the member names
    // the directions get in the body.
    return drive(c, "zoom", IPC_SERIAL_ZOOM_ACTION, {{"WIDE", "wide"}, {"TELE", "tele"}}, 7, 32128);
}

bool ClIPCCommandCreator::createIPCManualFocusCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The limits are 14 for the speed and 19 for the position. The id and the member "focus" are
    // shared with createIPCAutoFocusCmd, createIPCAutoFocusModeCmd and
    // createIPCManualFocusAdjustmentCmd, so only the form of the value tells these requests apart.
    return drive(c, "focus", IPC_SERIAL_FOCUS_ACTION, {{"FAR", "far"}, {"NEAR", "near"}}, 14, 19);
}

bool ClIPCCommandCreator::createIPCAutoFocusCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The bare string "action" is what sets this request apart from the objects that
    // createIPCAutoFocusModeCmd sends under the same id and member.
    return fixed(c, "focus", IPC_SERIAL_FOCUS_ACTION, "action");
}

bool ClIPCCommandCreator::createIPCLightingSwitchCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "light switch", IPC_SERIAL_LIGHTINGSWITCH_ACTION, {{"OFF", 0}, {"ON", 1}});
}

bool ClIPCCommandCreator::createIPCAntireflectionCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "antireflection", IPC_SERIAL_ANTIREFLECTION_ACTION, {{"OFF", 0}, {"ON", 1}});
}

// The hub's aperture scale runs the other way: serial 0 is stored 18.
bool ClIPCCommandCreator::createIPCApatureCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // Serial 11 gives 7 and serial 18 gives 0. "DEF" sends 7 as it stands, without the reversal,
    // so it equals serial 11. The subtraction runs before the range check and would overflow 32
    // bits for the lowest int32_t, hence the int64_t: 18 + 2147483648 = 2147483666.
    return wordOrNumber(c, eForm::ONE, "brightness", IPC_SERIAL_APATURE_SET, {{"DEF", 7}}, [](int32_t n, Json* value) {
        *value = 18 - static_cast<int64_t>(n);
        return n >= 0 && n <= 18;
    });
}

bool ClIPCCommandCreator::createIPCPowerSwitchCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "power", IPC_SERIAL_POWER_ACTION, {{"OFF", 0}, {"ON", 1}});
}

bool ClIPCCommandCreator::createIPCRebootCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return fixed(c, "reboot", IPC_SERIAL_REBOOT_ACTION, "action");
}

bool ClIPCCommandCreator::createIPCSwitchInputCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The values have a gap: "RGB" is 3 and "EXT_INPUT" is 5. A value therefore cannot be worked
    // out from a word's place in the list.
    return wordOrNumber(c, eForm::ONE, "switch input", IPC_SERIAL_SWITCHINPUT_SET,
                        {{"CAM", 0}, {"HDMI1", 1}, {"HDMI2", 2}, {"RGB", 3}, {"EXT_INPUT", 5},
                         {"PLAY_SELECTION_SCREEN", 6}, {"USB_STILL_PLAYBACK", 7}, {"SD_STILL_PLAYBACK", 8},
                         {"SD_VIDEO_PLAYBACK", 9}});
}

bool ClIPCCommandCreator::createIPCResolutionCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The value is the serial word in lower case, so a new entry needs both spellings.
    return wordOrNumber(c, eForm::ONE, "resolution", IPC_SERIAL_RESOLUTION_SET,
                        {{"AUTO", "auto"}, {"HD", "hd"}, {"UHD", "uhd"}, {"UXGA", "uxga"}, {"FHD", "fhd"},
                         {"XGA", "xga"}});
}

bool ClIPCCommandCreator::createIPCAspectRatioCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "aspect ratio", IPC_SERIAL_ASPECTRATIO_SET, {{"NORMAL", 0}, {"FULL", 1}});
}

// 50 and 60 are numbers (0x32 and 050 are 50 too); "OFF" is a word.
bool ClIPCCommandCreator::createIPCFlickerModeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "flicker mode", IPC_SERIAL_FLICKERMODE_SET, {{"OFF", 3}},
                        [](int32_t n, Json* value) {
                            *value = n == 50 ? 1 : 2;
                            // The line above gives 1 for 50 and 2 for any other number. This test
                            // is what keeps 55 from going out as if it were 60.
                            return n == 50 || n == 60;
                        });
}

bool ClIPCCommandCreator::createIPCNDFilterCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "nd filter", IPC_SERIAL_NDFILTER_SET, {{"OFF", "eject"}, {"ON", "insert"}});
}

bool ClIPCCommandCreator::createIPCUSBModeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "usb mode", IPC_SERIAL_USBMODE_SET, {{"UVC", 0}, {"STORAGE", 1}});
}

bool ClIPCCommandCreator::createIPCAudioSwitchingCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // "OFF" is 3 here, not 0 as in the plain on/off keys, because 0 already means "INTERNAL".
    return wordOrNumber(c, eForm::ONE, "audio switching", IPC_SERIAL_AUDIOSWITCHING_SET,
                        {{"INTERNAL", 0}, {"EXT", 1}, {"HDMI", 2}, {"OFF", 3}, {"LINE", 4}});
}

bool ClIPCCommandCreator::createIPCAudioVolumeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // "DEF" and the number 5 send the same value; other numbers from 0 to 10 go out unchanged.
    return wordOrNumber(c, eForm::ONE, "audio volume", IPC_SERIAL_AUDIOVOLUME_SET, {{"DEF", 5}}, inRange(0, 10));
}

bool ClIPCCommandCreator::createIPCOperationVolumeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // This scale ends at 5, so a 7 that createIPCAudioVolumeCmd accepts is refused here.
    return wordOrNumber(c, eForm::ONE, "sound volume", IPC_SERIAL_OPERATIONVOLUME_SET, {{"DEF", 3}}, inRange(0, 5));
}

bool ClIPCCommandCreator::createIPCMovieQualityCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "recording quality", IPC_SERIAL_MOVIEQUALITY_SET,
                        {{"SUPERFINE", 0}, {"FINE", 1}, {"STANDARD", 2}, {"ECONOMY", 3}, {"FASTECONOMY", 4}});
}

bool ClIPCCommandCreator::createIPCVideoCompressModeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "compression method", IPC_SERIAL_VIDEOCOMPRESSION_SET,
                        {{"HEVC", 0}, {"H264", 1}});
}

bool ClIPCCommandCreator::createIPCRecordingModeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "recording mode", IPC_SERIAL_RECORDINGMODE_SET, {{"NORMAL", 0}, {"LAPSE", 1}});
}

bool ClIPCCommandCreator::createIPCTimeLapseTimeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The values are places on this key's own scale, not minutes. "10MIN" is 1 here but 4 in
    // createIPCBacklightOffTimeCmd, and "1HOUR" is 3 here but 2 in createIPCAutoPowerOffCmd, so
    // the lists cannot be shared.
    return wordOrNumber(c, eForm::ONE, "timelapse time", IPC_SERIAL_TIMELAPSETIME_SET,
                        {{"1MIN", 0}, {"10MIN", 1}, {"30MIN", 2}, {"1HOUR", 3}, {"3HOUR", 4}, {"6HOUR", 5}});
}

bool ClIPCCommandCreator::createIPCBacklightOffTimeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // "OFF" takes the 0, so the shortest time, "30SEC", starts at 1.
    return wordOrNumber(c, eForm::ONE, "backlight off time", IPC_SERIAL_BACKLIGHTSETTING_SET,
                        {{"OFF", 0}, {"30SEC", 1}, {"1MIN", 2}, {"5MIN", 3}, {"10MIN", 4}});
}

bool ClIPCCommandCreator::createIPCAutoPowerOffCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // A word of another time key is no use here unless it is listed: "10MIN" is refused, though
    // the backlight key knows it.
    return wordOrNumber(c, eForm::ONE, "power saving mode", IPC_SERIAL_POWERSAVING_SET,
                        {{"OFF", 0}, {"30MIN", 1}, {"1HOUR", 2}, {"2HOUR", 3}, {"3HOUR", 4}});
}

bool ClIPCCommandCreator::createIPCLanguageSettingCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The hub sees only the number, so a number must stay with its word. Swapping 0 and 1 would
    // make "EN" select what "JA" selects now.
    return wordOrNumber(c, eForm::ONE, "language settings", IPC_SERIAL_LANGUAGE_SET,
                        {{"EN", 0}, {"JA", 1}, {"GE", 2}, {"FR", 3}, {"CH", 4}});
}

bool ClIPCCommandCreator::createIPCFactorySettingCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The id differs from the IPC_SERIAL_FACTORYINITIALIZE_SET that createIPCInitializeCmd sends
    // for ADSASV, so the two keys are separate requests.
    return fixed(c, "factory value", IPC_SERIAL_FACTORYVALUE_SET, "action");
}

bool ClIPCCommandCreator::createIPCSDCardFormatCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The key alone asks for the format: it takes no parameter that could confirm it. The same
    // holds for createIPCUSBMemoryFormatCmd.
    return fixed(c, "sd format", IPC_SERIAL_SDFORMAT_ACTION, "action");
}

bool ClIPCCommandCreator::createIPCUSBMemoryFormatCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return fixed(c, "usb format", IPC_SERIAL_USBFORMAT_ACTION, "action");
}

bool ClIPCCommandCreator::createIPCImageRotationAngleCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // Only 90 and 180 pass, sent as 0 and 1; 0 and 270 are refused, though createIPCRotationCmd
    // takes them. The empty list means that no word is accepted.
    return wordOrNumber(c, eForm::ONE, "rotation angle", IPC_SERIAL_ROTATIONANGLE_SET, {}, [](int32_t n, Json* value) {
        *value = n == 90 ? 0 : 1;
        return n == 90 || n == 180;
    });
}

bool ClIPCCommandCreator::createIPCLCDImageAtFreezeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "image at freeze", IPC_SERIAL_LCDFREEZE_SET, {{"OFF", 0}, {"ON", 1}});
}

bool ClIPCCommandCreator::createIPCAutoFocusModeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The mode is wrapped in an object: "ZOOM SYNC" sends {"autofocus mode": 1} under "focus". A
    // bare 1 would lose the member name that marks it as a mode under this shared id.
    return wordOrNumber(c, eForm::ONE, "focus", IPC_SERIAL_FOCUS_ACTION,
                        {{"ONCE", Json::object({{"autofocus mode", 0}})},
                         {"ZOOM SYNC", Json::object({{"autofocus mode", 1}})},
                         {"ALWAYS", Json::object({{"autofocus mode", 2}})}});
}

bool ClIPCCommandCreator::createIPCDigitalZoomCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "digital zoom", IPC_SERIAL_DIGITALZOOM_SET, {{"OFF", 0}, {"ON", 1}});
}

bool ClIPCCommandCreator::createIPCWhiteBalanceCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // Without a number rule the controller has to spell the word: "OUTDOOR" is accepted and sent
    // as 3, but "3" is refused.
    return wordOrNumber(c, eForm::ONE, "white balance", IPC_SERIAL_WB_SET,
                        {{"AUTO", 0}, {"ONCE", 1}, {"F-LAMP", 2}, {"OUTDOOR", 3}, {"INDOOR", 4}});
}

bool ClIPCCommandCreator::createIPCImageModeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "image mode", IPC_SERIAL_IMAGEMODE_SET,
                        {{"STD", 0}, {"EMPHASIS", 1}, {"COLOR", 2}, {"W/B", 3}, {"DLP", 4}});
}

bool ClIPCCommandCreator::createIPCImageMaskStateCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "image mask state", IPC_SERIAL_IMAGEMASK_STATE_SET, {{"OFF", 0}, {"ON", 1}});
}

bool ClIPCCommandCreator::createIPCContourCorrectionCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // Uses the same scale as createIPCContrastCmd: 0 to 10, with "DEF" sending 5.
    return wordOrNumber(c, eForm::ONE, "contour correction", IPC_SERIAL_CONTOURCORRECT_SET, {{"DEF", 5}},
                        inRange(0, 10));
}

bool ClIPCCommandCreator::createIPCContrastCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "contrast", IPC_SERIAL_CONTRAST_SET, {{"DEF", 5}}, inRange(0, 10));
}

bool ClIPCCommandCreator::createIPCAutoPowerOnCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "auto power on", IPC_SERIAL_AUTO_POWER_ON_SET, {{"OFF", 0}, {"ON", 1}});
}

bool ClIPCCommandCreator::createIPCSettingMenuButtonCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The state goes out as the string "off" or "on", as in createIPCLockSettingCmd and
    // createIPCWolSettingCmd, whereas createIPCAutoPowerOnCmd sends 0 or 1 for the same words.
    return wordOrNumber(c, eForm::ONE, "setting menu button", IPC_SERIAL_SETTING_MENU_BUTTON_SET,
                        {{"OFF", "off"}, {"ON", "on"}});
}

bool ClIPCCommandCreator::createIPCLockSettingCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "auto lock", IPC_SERIAL_AUTO_LOCK_SET, {{"OFF", "off"}, {"ON", "on"}});
}

bool ClIPCCommandCreator::createIPCWolSettingCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "wol setting", IPC_SERIAL_WOL_SET, {{"OFF", "off"}, {"ON", "on"}});
}

bool ClIPCCommandCreator::createIPCInitializeCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return fixed(c, "initialize", IPC_SERIAL_FACTORYINITIALIZE_SET, "action");
}

bool ClIPCCommandCreator::createIPCDestinationCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The word is sent unchanged; the list is there to refuse a destination other than these four.
    return wordOrNumber(c, eForm::ONE, "destination", IPC_SERIAL_DESTINATION_SET,
                        {{"US", "US"}, {"JP", "JP"}, {"EU", "EU"}, {"AS", "AS"}});
}

bool ClIPCCommandCreator::createAECmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // FIRST asks for at least one parameter, so further ones do not refuse the command as they
    // would with ONE. "ON" sends "lock" and "OFF" sends "unlock".
    return wordOrNumber(c, eForm::FIRST, "ae", IPC_SERIAL_AE_SET, {{"OFF", "unlock"}, {"ON", "lock"}});
}

bool ClIPCCommandCreator::createIPCIsoGainCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // With an empty list and anyNumber, the key takes a number and no word, not even "DEF". No
    // range is checked here.
    return wordOrNumber(c, eForm::ONE, "iso gain", IPC_SERIAL_ISO_GAIN_SET, {}, anyNumber);
}

bool ClIPCCommandCreator::createIPCShutterCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return wordOrNumber(c, eForm::ONE, "shutter", IPC_SERIAL_SHUTTER_SET, {}, anyNumber);
}

bool ClIPCCommandCreator::createIPCEvCompensationCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // Negative steps need no special case, since anyNumber has no lower limit: -2 is sent as -2.
    return wordOrNumber(c, eForm::ONE, "ev compensation", IPC_SERIAL_EV_COMPENSATION_SET, {}, anyNumber);
}

bool ClIPCCommandCreator::createIPCGetBackFocusAdjustmentCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // This is a query that travels as a SET command: the value is the string "get" and the id is a
    // GET id, so it changes no setting by itself.
    return fixed(c, "back focus", IPC_SERIAL_BACKFOCUS_GET, "get");
}

bool ClIPCCommandCreator::createIPCGetFocusPositionCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The member is "focus", as in the focus actions, but the id is IPC_SERIAL_FOCUS_GET; the id
    // is what separates the query from a movement.
    return fixed(c, "focus", IPC_SERIAL_FOCUS_GET, "get");
}

bool ClIPCCommandCreator::createIPCManualFocusAdjustmentCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // "+" and "-" are complete words, not signs of a number. "+" sends {"step": "plus"}, and "+3"
    // is refused because no size can be given.
    return wordOrNumber(c, eForm::ONE, "focus", IPC_SERIAL_FOCUS_ACTION,
                        {{"+", Json::object({{"step", "plus"}})}, {"-", Json::object({{"step", "minus"}})}});
}

bool ClIPCCommandCreator::createIPCEepromCheckCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    // The number is sent by value, not as typed, so 0x10 goes out as 16.
    return wordOrNumber(c, eForm::ONE, "eeprom", IPC_SERIAL_EEPROM_SET, {}, anyNumber);
}

bool ClIPCCommandCreator::createIPCSpecialAudioSettingCmd(ClCommand* c)
{
    AM_HANDLER_LOG();
    return fixed(c, "special audio setting", IPC_SERIAL_SPECIAL_AUDIO_SETTING_ACTION, "action");
}
