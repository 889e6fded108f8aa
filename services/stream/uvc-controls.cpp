// UVC camera controls: the control table the host reads, the host's settings turned into reports, the device's settings copied back.
#include "uvc-gadget-ift.h"

#include "am_log.h"

#include <cstring>
#include <mutex>

namespace {

// Current values change on the settings poll thread and the gadget thread: under g_controlsMutex.
std::mutex g_controlsMutex;
// Row numbers are part of the contract: kDataRules names rows in its entry field and
// uvc_apply_settings uses them as literals, for example 5 for brightness. A row inserted in the
// middle means changing both. A current value of -1 means none is known yet, and the default is
// reported. Only the current values change at run time.
uvcControlRange uvcControlRanges[UVC_CONTROL_COUNT] = {
    {1, UVC_CT_ROLL_ABSOLUTE_CONTROL, 2, 0, 3, 2, 1, 2},
    {1, UVC_CT_AE_PRIORITY_CONTROL, 1, 0, 2, 0, 1, -1},
    {1, UVC_CT_ZOOM_ABSOLUTE_CONTROL, 2, 0, 22, 0, 1, -1},
    {1, UVC_CT_FOCUS_ABSOLUTE_CONTROL, 2, 0, 17, 0, 1, 0},
    {1, UVC_CT_FOCUS_AUTO_CONTROL, 2, 0, 1, 1, 0, 0},
    {2, UVC_PU_BRIGHTNESS_CONTROL, 2, 0, 18, 9, 1, -1},
    {2, UVC_PU_SATURATION_CONTROL, 2, 0, 200, 50, 1, -1},
    {2, UVC_PU_SHARPNESS_CONTROL, 2, 0, 10, 5, 1, -1},
    {2, UVC_PU_GAMMA_CONTROL, 2, 0, 200, 50, 2, -1},
    {2, UVC_PU_WHITE_BALANCE_TEMPERATURE_CONTROL, 2, 0, 3, 1, 1, 0},
    {2, UVC_PU_WHITE_BALANCE_TEMPERATURE_AUTO_CONTROL, 2, 0, 1, 1, 0, 0},
    {2, UVC_PU_CONTRAST_CONTROL, 2, 0, 10, 5, 1, -1},
    {2, UVC_PU_POWER_LINE_FREQUENCY_CONTROL, 2, 1, 2, 1, 0, -1},
    {3, 1, 2, 0, 1, 0, 1, -1},
};

// Kept in dev->requestErrorCode, which the host reads back through entity 0.
constexpr uint8_t kRequestErrorNone = 0;
constexpr uint8_t kRequestErrorInvalidControl = 6;
constexpr uint8_t kRequestErrorInvalidRequest = 7;

// What a SET_CUR does with the value, by control.
enum eDATA_ACTION {
    DATA_CAMERA_COMMAND,    // a camera command with the value; its success sets the current value
    DATA_SETTING_DIRECT,    // direct report of value + offset
    DATA_SETTING_ACTION,    // action report when the value is 1; out of range accepted silently
    DATA_SETTING,           // setting report of offset - value (offset 0: the value)
    DATA_WHITE_BALANCE,     // setting report of the lamp that the temperature index names
    DATA_WHITE_BALANCE_AUTO,// setting report of auto (0) when the value is 1
    DATA_TRIGGER,           // a camera command without parameter
};

struct stDATA_RULE_t {
    uint8_t entity;
    uint8_t selector;
    // Row of uvcControlRanges that gives the limits and, for camera commands, receives the new
    // current value.
    int entry;
    eDATA_ACTION action;
    const char* ngText;  // logged when out of range; null: refused without a line
    const char* key;
    const char* subKey;
    int messageId;
    int32_t offset;
    uint32_t mainCommand;
    uint32_t subCommand;
};

// Searched by entity and selector. A control that is in uvcControlRanges but not here, such as
// saturation or gamma, can be read, while a value sent to it is accepted without effect.
const stDATA_RULE_t kDataRules[] = {
    {1, UVC_CT_ROLL_ABSOLUTE_CONTROL, 0, DATA_CAMERA_COMMAND, nullptr, "", "", 0, 0, 0x10E00, 0x100},
    {1, UVC_CT_AE_PRIORITY_CONTROL, 1, DATA_CAMERA_COMMAND, nullptr, "", "", 0, 0, 0x10100, 0x800},
    {1, UVC_CT_ZOOM_ABSOLUTE_CONTROL, 2, DATA_SETTING_DIRECT, "ZOOM value NG", "zoom", "zoom direct uvc", 609, 0, 0, 0},
    {1, UVC_CT_FOCUS_ABSOLUTE_CONTROL, 3, DATA_SETTING_DIRECT, "MANUAL FOCUS value NG", "focus", "direct", 608, 2, 0, 0},
    {1, UVC_CT_FOCUS_AUTO_CONTROL, 4, DATA_SETTING_ACTION, nullptr, "focus", "action", 608, 0, 0, 0},
    {2, UVC_PU_BRIGHTNESS_CONTROL, 5, DATA_SETTING, "BRIGHTNESS value NG", "brightness", "", 603, 18, 0, 0},
    {2, UVC_PU_CONTRAST_CONTROL, 11, DATA_SETTING, "CONTRAST value NG", "contrast", "", 605, 0, 0, 0},
    {2, UVC_PU_POWER_LINE_FREQUENCY_CONTROL, 12, DATA_SETTING, "FLICKER value NG", "flicker mode", "", 606, 0, 0, 0},
    {2, UVC_PU_SHARPNESS_CONTROL, 7, DATA_SETTING, "CONTOUR_CORRECTION value NG", "contour correction", "", 604, 0, 0, 0},
    {2, UVC_PU_WHITE_BALANCE_TEMPERATURE_CONTROL, 9, DATA_WHITE_BALANCE, "MANUALWB value NG", "white balance", "", 607, 0, 0, 0},
    {2, UVC_PU_WHITE_BALANCE_TEMPERATURE_AUTO_CONTROL, 10, DATA_WHITE_BALANCE_AUTO, "AUTOWB value NG", "white balance", "", 607, 0, 0, 0},
    {3, 1, UVC_CONTROL_FOCUS_TRIGGER, DATA_TRIGGER, nullptr, "", "", 0, 0, 0x10100, 0x1000},
};

// The device's white balance for the host's temperature index (0 indoor, 1 fluorescent, 2 outdoor, 3 one push).
const int32_t kWhiteBalanceOfIndex[] = {4, 2, 3, 1};

// Needs no lock, because the entity and selector of a row never change; only current is written.
int findEntry(uint8_t entity, uint8_t selector)
{
    for (int i = 0; i < UVC_CONTROL_COUNT; ++i) {
        if (uvcControlRanges[i].entity == entity && uvcControlRanges[i].selector == selector) {
            return i;
        }
    }
    return -1;
}

void setErrorCode(uvc_device* dev, uint8_t code)
{
    dev->requestErrorCode.length = 1;
    dev->requestErrorCode.data[0] = code;
}

// Writes the low byte first and only as many bytes as the value needs: 200 gives C8, 300 gives 2C
// 01. Bytes beyond those keep what resp already held, and the caller sets the length.
void putValue(uvc_request_data* resp, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    int i = 0;
    resp->data[i++] = v & 0xFF;
    while (v > 255) {
        v >>= 8;
        resp->data[i++] = v & 0xFF;
    }
}

void setCurrent(int entry, int32_t value)
{
    std::lock_guard<std::mutex> lock(g_controlsMutex);
    uvcControlRanges[entry].current = value;
}

}  // namespace

// Hands out a copy, so callers can work on the row without holding the lock. The index is not
// checked and must be below UVC_CONTROL_COUNT.
uvcControlRange uvc_control_entry(int entry)
{
    std::lock_guard<std::mutex> lock(g_controlsMutex);
    return uvcControlRanges[entry];
}

// Afterwards a host request for the default roll sends no camera command, since
// uvc_events_process_control_data skips a roll equal to the current one.
void uvc_controls_reset_roll()
{
    std::lock_guard<std::mutex> lock(g_controlsMutex);
    uvcControlRanges[UVC_CONTROL_ROLL].current = uvcControlRanges[UVC_CONTROL_ROLL].def;
}

// Answers the setup stage from one snapshot of the row. SET_CUR changes nothing here; the new
// value comes in the data stage and is handled by uvc_events_process_control_data.
int uvc_control_request(uint8_t bRequest, uvc_device* dev, uvc_request_data* resp, int entry)
{
    const uvcControlRange c = uvc_control_entry(entry);
    // Contrast, for example, starts at -1 and is reported as its default 5 until the settings poll
    // fills it in.
    const int32_t current = c.current == -1 ? c.def : c.current;
    switch (bRequest) {
    case UVC_SET_CUR: putValue(resp, current); resp->length = 1; break;
    case UVC_GET_CUR: putValue(resp, current); resp->length = 2; break;
    case UVC_GET_MIN: putValue(resp, c.minimum); resp->length = 2; break;
    case UVC_GET_MAX: putValue(resp, c.maximum); resp->length = 2; break;
    case UVC_GET_RES: putValue(resp, c.resolution); resp->length = 2; break;
    case UVC_GET_LEN: putValue(resp, c.length); resp->length = 2; break;
    // Bits 0 and 1 say that the control takes both GET and SET requests.
    case UVC_GET_INFO: resp->data[0] = 3; resp->length = 1; break;
    case UVC_GET_DEF: putValue(resp, c.def); resp->length = 2; break;
    default:
        // The stall tells the host that the request failed; the code kept here tells it why when
        // it asks entity 0.
        setErrorCode(dev, kRequestErrorInvalidRequest);
        resp->length = UVC_STALL_LENGTH;
        return -1;
    }
    setErrorCode(dev, kRequestErrorNone);
    return 0;
}

// Entity 0 returns the stored error code, and reading does not clear it. Entity 3 has a single
// control, so its row is named directly. For entities 1 and 2 the row is looked up; without a
// match only the error code is set and resp is left alone.
void uvc_events_process_control(uvc_device* dev, uint8_t bRequest, uint8_t entity, uint8_t selector,
                                uvc_request_data* resp)
{
    if (entity == 0) {
        if (selector == UVC_VC_REQUEST_ERROR_CODE_CONTROL) {
            *resp = dev->requestErrorCode;
        } else {
            setErrorCode(dev, kRequestErrorInvalidControl);
        }
        return;
    }
    if (entity == 3) {
        if (selector == 1) {
            uvc_control_request(bRequest, dev, resp, UVC_CONTROL_FOCUS_TRIGGER);
        }
        return;
    }
    const int entry = entity == 1 || entity == 2 ? findEntry(entity, selector) : -1;
    if (entry < 0) {
        setErrorCode(dev, kRequestErrorInvalidControl);
        return;
    }
    uvc_control_request(bRequest, dev, resp, entry);
}

// Applies a value the host has sent: finds the rule, decodes the value, checks it against the
// row's limits, then acts. Returns -1 for a refused value or a failed camera command, else 0, also
// for a control without a rule.
int uvc_events_process_control_data(uvc_device*, uint8_t entity, uint8_t selector, const uvc_request_data* data)
{
    const stDATA_RULE_t* rule = nullptr;
    for (const stDATA_RULE_t& r : kDataRules) {
        if (r.entity == entity && r.selector == selector) {
            rule = &r;
        }
    }
    if (rule == nullptr) {
        return 0;
    }
    uint32_t word = 0;
    // Clamped to 0 to 4 so that the copy stays inside word. Missing bytes stay zero: two bytes FF
    // FF read as 65535, not -1, and fail the range check.
    const int32_t length = std::min<int32_t>(std::max<int32_t>(data->length, 0), 4);
    memcpy(&word, data->data, static_cast<size_t>(length));
    const int32_t value = static_cast<int32_t>(word);

    const uvcControlRange c = uvc_control_entry(rule->entry);
    const bool outOfRange = value < c.minimum || value > c.maximum;
    // The focus action and the trigger skip this check: the first acts on 1 alone, the second
    // ignores the value.
    if (outOfRange && rule->action != DATA_SETTING_ACTION && rule->action != DATA_TRIGGER) {
        if (rule->ngText != nullptr) {
            LOG_ERROR("%s", rule->ngText);
        }
        return -1;
    }
    camera_setting_value setting;
    setting.key = rule->key;
    setting.subKey = rule->subKey;
    setting.messageId = rule->messageId;
    switch (rule->action) {
    case DATA_CAMERA_COMMAND: {
        // current is what the last successful command or the reset left, so repeating the same
        // roll costs no camera command.
        if (rule->entry == UVC_CONTROL_ROLL && value == c.current) {
            return 0;
        }
        camlink_cmd cmd{};
        cmd.mainCommand = rule->mainCommand;
        cmd.subCommand = rule->subCommand;
        cmd.param[0] = static_cast<uint32_t>(value);
        // Both the hook's return and the camera's first result word must be 0. The current value
        // is set only after that, so a refused command leaves the host reading the old one.
        if (uvc_hook_camera_command(&cmd) != 0 || cmd.result[0] != 0) {
            return -1;
        }
        setCurrent(rule->entry, value);
        return 0;
    }
    case DATA_TRIGGER: {
        camlink_cmd cmd{};
        cmd.mainCommand = rule->mainCommand;
        cmd.subCommand = rule->subCommand;
        return uvc_hook_camera_command(&cmd) != 0 || cmd.result[0] != 0 ? -1 : 0;
    }
    case DATA_SETTING_DIRECT:
        // Focus 5 is reported as 7, while zoom has offset 0 and passes unchanged. The current
        // value is not set here; it follows when the settings poll copies the device's state back.
        setting.value = value + rule->offset;
        uvc_hook_setting_direct(setting);
        return 0;
    case DATA_SETTING_ACTION:
        if (value == 1) {
            uvc_hook_setting_action(setting);
        }
        return 0;
    case DATA_SETTING:
        // Brightness runs the other way on the device: host 12 becomes 18 - 12 = 6. Contrast,
        // flicker and contour have offset 0 and go through as they are.
        setting.value = rule->offset == 0 ? value : rule->offset - value;
        uvc_hook_setting(setting);
        return 0;
    case DATA_WHITE_BALANCE:
        // The range check above holds value to 0 to 3, the four elements of the array. Raising the
        // row's maximum needs a longer array.
        setting.value = kWhiteBalanceOfIndex[value];
        uvc_hook_setting(setting);
        return 0;
    case DATA_WHITE_BALANCE_AUTO:
        // Switching auto off sends nothing, as 0 names no lamp; the temperature control does that.
        if (value == 1) {
            setting.value = 0;
            uvc_hook_setting(setting);
        }
        return 0;
    }
    return 0;
}

// Overwrites the current values of eight rows on each call, so the device's state wins over
// anything stored there before. Roll, exposure priority, saturation, gamma and the trigger are not
// touched.
void uvc_apply_settings(const stAllSettingValue_t& s)
{
    std::lock_guard<std::mutex> lock(g_controlsMutex);
    // Undoes the reversal made when the host sets brightness: device state 6 reads back as 12.
    uvcControlRanges[5].current = 18 - s.iBrightnessState;
    uvcControlRanges[7].current = s.iContourCorrectState;
    uvcControlRanges[11].current = s.iContrastState;
    uvcControlRanges[12].current = s.iFlickerState;
    // White balance: the device's lamp as the host's temperature index, or auto.
    struct stWB_t {
        int32_t temperature;
        int32_t automatic;
    };
    // Indexed by the device's state, and the inverse of kWhiteBalanceOfIndex: host index 1 is sent
    // as state 2, and state 2 gives temperature 1 here. State 0 is auto and keeps the last
    // temperature.
    const stWB_t kByState[] = {{-2, 1}, {3, 0}, {1, 0}, {2, 0}, {0, 0}};  // -2: temperature unchanged
    // A state outside 0 to 4 leaves both white balance rows as they were and keeps the index
    // inside kByState.
    if (s.iWhitebalanceState >= 0 && s.iWhitebalanceState <= 4) {
        const stWB_t& wb = kByState[s.iWhitebalanceState];
        if (wb.temperature != -2) {
            uvcControlRanges[9].current = wb.temperature;
        }
        uvcControlRanges[10].current = wb.automatic;
    }
    uvcControlRanges[3].current = s.iUvcFocusPos;
    uvcControlRanges[2].current = s.iUvcZoomPos;
}
