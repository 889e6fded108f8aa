// Screen model menu setters: the system settings menu, the camera adjustments and the end of a memory playback.
#include "ClScreenMsgProc.h"

#include "am_log.h"

#include <QMutexLocker>

#include <initializer_list>

namespace {

// Turns menu choices into hub messages, most of them through one table. A setter for a word picks
// its row in kWordSettings, and applyWordSetting looks up the code, updates the settings copy,
// sends the message and signals the change as the row says. Choices that need another body, a
// check or an extra step, such as the clock, the language, the formats and the image mask, have
// their own methods below. Where a copy is kept it is written before send and changedSetting, so a
// listener reads the new choice.
struct stWordCode_t {
    const char* word;
    int32_t code;
};

using S = stAllSettingValue_t;

// Compares in list order, exactly and with case, and returns the first hit. With kLanguageWords
// and 0 as the fallback, "F" gives 3 and "E" gives 0. A caller cannot tell an unknown word from
// one that shares the fallback code.
int32_t codeOf(std::initializer_list<stWordCode_t> words, int32_t otherwise, const QString& word)
{
    for (const stWordCode_t& entry : words) {
        if (word == QLatin1String(entry.word)) {
            return entry.code;
        }
    }
    return otherwise;
}

// An initializer_list does not own its elements. These arrays live as long as the constants at
// namespace scope; a list returned from a function would point to an array already gone.
const std::initializer_list<stWordCode_t> kResolutionWords = {{"HD", 1}, {"UHD", 2}, {"UXGA", 3}, {"FHD", 4}, {"XGA", 5}};
const std::initializer_list<stWordCode_t> kLanguageWords = {{"J", 1}, {"D", 2}, {"F", 3}, {"Z", 4}};

// A part of the clock text, zero-padded to the width the hub reads it at.
QString clockPart(const QString& part, int width)
{
    // "7" at width 2 becomes "07". Text already longer than the width is not shortened.
    return part.rightJustified(width, QLatin1Char('0'));
}

}  // namespace

// One menu item: its words and codes in the order tested, the field of the copy that shows the
// choice at once (null: none), the body member and message, and whether changedSetting follows.
struct stScreenWordSetting_t {
    const char* name;
    std::initializer_list<stWordCode_t> words;
    // The code for words not in the list. It also serves as the code of the default choice, which
    // therefore needs no entry of its own.
    int32_t otherwise;
    // A pointer to member lets one function write whichever field the row names; the field has to
    // be an int32_t.
    int32_t stAllSettingValue_t::*field;
    const char* member;
    int id;
    bool changed;
};

namespace {

using Row = stScreenWordSetting_t;
using M = ClScreenMsgProc;

// Each value is the index of its row in kWordSettings, so both must keep the same order. When
// adding a setting, put the enumerator and the row at the same place, before kWordSettingCount.
enum eWordSetting {
    kS1_02, kS1_03, kS1_04, kS1_05, kS1_09, kS1_10, kS1_11, kS1_12, kS1_13, kS1_14, kS1_20, kS1_21, kS1_23,
    kS1_25, kS1_26, kC1_2, kC1_3, kC1_4, kWordSettingCount
};

// The HDCP choice goes to the hub as message 138, whose handler takes exactly this body.
const Row kWordSettings[] = {
    {"set_S1_02", {{"Full", 1}}, 0, &S::iAspectRatioState, "aspect ratio", M::IPC_SCREEN_ASPECTRATIO_SET, true},
    {"set_S1_03", {{"50Hz", 1}, {"60Hz", 2}, {"OFF", 3}}, 0, &S::iFlickerState, "flicker mode",
     M::IPC_SCREEN_FLICKERMODE_SET, true},
    {"set_S1_04", {{"MassStorage", 1}}, 0, &S::iUsbModeState, "usb mode", M::IPC_SCREEN_USBMODE_SET, true},
    {"set_S1_05", {{"HDMIaudio", 2}, {"AudioOff", 3}, {"Built-in", 0}, {"Line", 4}}, 1, &S::iSoundSwitchState,
     "audio switching", M::IPC_SCREEN_AUDIOSWITCHING_SET, true},
    {"set_S1_09", {{"RecQuality2", 1}, {"RecQuality3", 2}, {"RecQuality4", 3}, {"RecQuality5", 4}}, 0,
     &S::iVideoRecQualityState, "recording quality", M::IPC_SCREEN_MOVIEQUALITY_SET, true},
    {"set_S1_10", {{"H264", 1}}, 0, &S::iVideoCompressionTypeState, "compression method",
     M::IPC_SCREEN_VIDEOCOMPRESSION_SET, true},
    {"set_S1_11", {{"TimelapseRec", 1}}, 0, &S::iVideoModeState, "recording mode", M::IPC_SCREEN_RECORDINGMODE_SET,
     true},
    {"set_S1_12", {{"10m", 1}, {"30m", 2}, {"01h", 3}, {"03h", 4}, {"06h", 5}}, 0, &S::iTimelapseState,
     "timelapse time", M::IPC_SCREEN_TIMELAPSETIME_SET, true},
    {"set_S1_13", {{"30s", 1}, {"01m", 2}, {"05m", 3}, {"10m", 4}}, 0, &S::iBacklightOffState, "backlight off time",
     M::IPC_SCREEN_BACKLIGHTSETTING_SET, true},
    {"set_S1_14", {{"30m", 1}, {"01h", 2}, {"02h", 3}, {"03h", 4}}, 0, &S::iLowPowerMode, "power saving mode",
     M::IPC_SCREEN_POWERSAVING_SET, true},
    {"set_S1_20", {{"Rotation180", 1}}, 0, &S::iRotationAngleState, "rotation angle", M::IPC_SCREEN_ROTATIONANGLE_SET,
     true},
    {"set_S1_21", {{"Freeze2", 1}}, 0, &S::iFreezeImageState, "image at freeze", M::IPC_SCREEN_FREEZE_SET, true},
    {"set_S1_23", {{"Incompatible", 1}}, 0, &S::iHdcpSupport, "hdcp", M::IPC_SCREEN_HDCP_SET, true},
    {"set_S1_25", {{"ON", 1}}, 0, &S::iAutoPowerOn, "auto power on", M::IPC_SCREEN_AUTO_POWER_ON_SET, true},
    {"set_S1_26", {{"SaveUSB", 1}}, 0, &S::iSaveDestination, "save destination", M::IPC_SCREEN_SAVE_DESTINATION, true},
    {"set_C1_2", {{"ON", 1}}, 0, &S::iDigitalzoomModeState, "digital zoom", M::IPC_SCREEN_DIGITALZOOM_SET, true},
    {"set_C1_3", {{"Onepush", 1}, {"FluorescentLamp", 2}, {"Outdoor", 3}, {"Indoor", 4}}, 0, nullptr, "white balance",
     M::IPC_SCREEN_WB_SET, false},
    {"set_C1_4", {{"Emphasis", 1}, {"ColorEmphasis", 2}, {"WB", 3}, {"DLPPJ", 4}}, 0, nullptr, "image mode",
     M::IPC_SCREEN_IMAGEMODE_SET, false},
};
// Catches a missing or extra row, but not two rows in the wrong order: that would compile and send
// another setting's message.
static_assert(sizeof(kWordSettings) / sizeof(kWordSettings[0]) == kWordSettingCount, "one row per eWordSetting");

}  // namespace

// For set_S1_05 the word "Line" stores 4 in iSoundSwitchState and sends "audio switching" with 4;
// an unknown word does the same with 1. The rows for set_C1_3 and set_C1_4 have a null field and
// only send.
void ClScreenMsgProc::applyWordSetting(const stScreenWordSetting_t& row, const QString& word)
{
    LOG_DEBUG("%s", row.name);
    const int32_t code = codeOf(row.words, row.otherwise, word);
    if (row.field != nullptr) {
        storeCopy(row.field, code);
    }
    send(row.id, compactBody(row.member, code));
    if (row.changed) {
        emit changedSetting();
    }
}

// Defines one setter that passes its word and its table row on. The name must be declared in the
// class, and the row must be the enumerator that belongs to it.
#define AM_WORD_SETTER(name, row) \
    void ClScreenMsgProc::name(const QString& word) { applyWordSetting(kWordSettings[row], word); }

AM_WORD_SETTER(set_S1_02, kS1_02)
AM_WORD_SETTER(set_S1_03, kS1_03)
AM_WORD_SETTER(set_S1_04, kS1_04)
AM_WORD_SETTER(set_S1_05, kS1_05)
AM_WORD_SETTER(set_S1_09, kS1_09)
AM_WORD_SETTER(set_S1_10, kS1_10)
AM_WORD_SETTER(set_S1_11, kS1_11)
AM_WORD_SETTER(set_S1_12, kS1_12)
AM_WORD_SETTER(set_S1_13, kS1_13)
AM_WORD_SETTER(set_S1_14, kS1_14)
AM_WORD_SETTER(set_S1_20, kS1_20)
AM_WORD_SETTER(set_S1_21, kS1_21)
AM_WORD_SETTER(set_S1_23, kS1_23)
AM_WORD_SETTER(set_S1_25, kS1_25)
AM_WORD_SETTER(set_S1_26, kS1_26)
AM_WORD_SETTER(set_C1_2, kC1_2)
AM_WORD_SETTER(set_C1_3, kC1_3)
AM_WORD_SETTER(set_C1_4, kC1_4)
#undef AM_WORD_SETTER

// The resolution goes as the written text in lower case, not as its code.
void ClScreenMsgProc::set_S1_01(const QString& word)
{
    LOG_DEBUG("set_S1_01");
    // The copy takes the code while the message takes the text: "UHD" stores 2 and sends "uhd". An
    // unlisted word stores 0, and its text is still sent.
    storeCopy(&stAllSettingValue_t::iResolutionState, codeOf(kResolutionWords, 0, word));
    send(IPC_SCREEN_RESOLUTION_SET, compactBody("resolution", word.toLower().toUtf8().toStdString()));
    emit changedSetting();
}

// Sent without touching the settings copy or emitting changedSetting, as is the volume in
// set_S1_07.
void ClScreenMsgProc::set_S1_06(int volume)
{
    LOG_DEBUG("set_S1_06");
    send(IPC_SCREEN_AUDIOVOLUME_SET, compactBody("audio volume", volume));
}

void ClScreenMsgProc::set_S1_07(int volume)
{
    LOG_DEBUG("set_S1_07");
    send(IPC_SCREEN_OPERATIONVOLUME_SET, compactBody("sound volume", volume));
}

// The language is switched before the hub hears of it; "A" and "E" share code 0.
void ClScreenMsgProc::set_S1_15(const QString& letter)
{
    LOG_DEBUG("set_S1_15");
    const int32_t code = codeOf(kLanguageWords, 0, letter);
    storeCopy(&stAllSettingValue_t::iLanguageState, code);
    // A null letter has already set the copy to 0, but neither switches the language nor sends a
    // message.
    if (letter.isNull()) {
        return;
    }
    changeLanguage(letter);
    send(IPC_SCREEN_LANGUAGE_SET, compactBody("language settings", code));
}

// The argument has no name and is not read: a call with false sends the request just as one with
// true does.
void ClScreenMsgProc::set_S1_16(bool)
{
    LOG_DEBUG("set_S1_16");
    send(IPC_SCREEN_FACTORYVALUE_SET, compactBody("factory value", "action"));
    emit changedSetting();
}

// While a format runs, scene writes wait for the hub's result.
void ClScreenMsgProc::set_S1_17(bool)
{
    LOG_DEBUG("set_S1_17");
    send(IPC_SCREEN_SDFORMAT_ACTION, compactBody("sd format", "action"));
    emit changedSetting();
    // Raised last, so a slot that changedSetting runs directly still sees the flag as it was
    // before this call.
    m_bFormatRunning = true;
}

// Follows the same steps as set_S1_17 and raises the same flag, so the flag alone does not tell
// which medium is being formatted.
void ClScreenMsgProc::set_S1_18(bool)
{
    LOG_DEBUG("set_S1_18");
    send(IPC_SCREEN_USBFORMAT_ACTION, compactBody("usb format", "action"));
    emit changedSetting();
    m_bFormatRunning = true;
}

// The hub reads the clock text by character positions: every part is padded to its width.
void ClScreenMsgProc::set_S1_19(const QString& text)
{
    LOG_DEBUG("set_S1_19");
    const QStringList parts = text.split(QLatin1Char('.'));
    // Six parts are needed because the code below indexes up to parts[5]; further parts are
    // ignored.
    if (parts.size() < 6) {
        LOG_ERROR("Invalid parameter");
        return;
    }
    // "2000.1.2.3.4.5" becomes "2000-01-02T03:04:05+09:00". The offset is fixed text, and the
    // parts are padded but not checked for being digits or in range.
    const QString clock = clockPart(parts[0], 4) + QLatin1Char('-') + clockPart(parts[1], 2) + QLatin1Char('-') +
                          clockPart(parts[2], 2) + QLatin1Char('T') + clockPart(parts[3], 2) + QLatin1Char(':') +
                          clockPart(parts[4], 2) + QLatin1Char(':') + clockPart(parts[5], 2) +
                          QStringLiteral("+09:00");
    send(IPC_SCREEN_TIMESETTING_SET, compactBody("datetime", clock.toUtf8().toStdString()));
    emit changedSetting();
}

// An unknown word has no body: nothing is sent (the hub would drop a bare "null").
void ClScreenMsgProc::set_S1_22(const QString& word)
{
    LOG_DEBUG("set_S1_22");
    // Both words use the same message; the body member, "still capture" or "play media", tells the
    // hub which action is meant.
    if (word == QLatin1String("Save")) {
        send(IPC_SCREEN_CAPTURE_ACTION, compactBody("still capture", 1));
    } else if (word == QLatin1String("Play")) {
        LOG_DEBUG("Play a still image from memory");
        send(IPC_SCREEN_CAPTURE_ACTION, compactBody("play media", "memory still"));
    } else {
        LOG_DEBUG("%s", "null");
    }
    // Emitted for an unknown word too, although nothing was sent.
    emit changedSetting();
}

// Only the exact word "ON" turns the lock on; other text, "on" included, sends "off". No settings
// copy is changed.
void ClScreenMsgProc::set_S1_27_lock(const QString& word)
{
    LOG_DEBUG("set_S1_27_lock");
    send(IPC_SCREEN_AUTO_LOCK, compactBody("auto lock", word == QLatin1String("ON") ? "on" : "off"));
}

// Uses the same rule as set_S1_27_lock: everything except "ON" is sent as "off".
void ClScreenMsgProc::set_S1_28_wol(const QString& word)
{
    LOG_DEBUG("set_S1_28_wol");
    send(IPC_SCREEN_WOL_SETTING, compactBody("wol setting", word == QLatin1String("ON") ? "on" : "off"));
}

void ClScreenMsgProc::set_shutter_limit(int limit)
{
    LOG_DEBUG("set_shutter_limit");
    // The limit is stored and sent as given, without a range check.
    storeCopy(&stAllSettingValue_t::iShutterLimit, limit);
    send(IPC_SCREEN_SHUTTER_LIMIT, compactBody("shutter limit", limit));
    emit changedSetting();
}

void ClScreenMsgProc::set_nd_filter(int filter)
{
    LOG_DEBUG("set_nd_filter");
    storeCopy(&stAllSettingValue_t::iNdFilter, filter);
    // The copy keeps the number while the hub gets a word: 2 sends "insert", every other number
    // "eject".
    send(IPC_SCREEN_ND_FILTER, compactBody("nd filter", filter == 2 ? "insert" : "eject"));
    emit changedSetting();
}

// ---- camera adjustments ----

void ClScreenMsgProc::set_C1_5(const QList<int>& mask)
{
    LOG_DEBUG("set_C1_5");
    // Guards the indexes 0 to 3 used below; entries after the fourth are ignored.
    if (mask.size() < 4) {
        LOG_ERROR("Invalid parameter");
        return;
    }
    am::json::Json values = am::json::Json::array();
    {
        // One lock covers all four fields, so code that takes the same mutex cannot see a
        // half-changed mask. The block ends before send and changedSetting, so neither runs with
        // this lock held.
        QMutexLocker lock(&m_mutex);
        m_settings.iMaskStateStartX = mask[0];
        m_settings.iMaskStateStartY = mask[1];
        m_settings.iMaskStateWidth = mask[2];
        m_settings.iMaskStateHeight = mask[3];
        // Keeps the order start x, start y, width, height: a mask of 10, 20, 300, 200 goes out as
        // the array [10, 20, 300, 200].
        for (int32_t value : {m_settings.iMaskStateStartX, m_settings.iMaskStateStartY, m_settings.iMaskStateWidth,
                              m_settings.iMaskStateHeight}) {
            values.push_back(value);
        }
    }
    send(IPC_SCREEN_IMAGEMASK_SET, compactBody("image mask", values));
    emit changedSetting();
}

// Sliders: the queue keeps only the newest 126 and 127.
void ClScreenMsgProc::set_C1_6(int contour)
{
    LOG_DEBUG("set_C1_6");
    send(IPC_SCREEN_CONTOURCORRECT_SET, compactBody("contour correction", contour));
}

void ClScreenMsgProc::set_C1_7(int contrast)
{
    LOG_DEBUG("set_C1_7");
    send(IPC_SCREEN_CONTRAST_SET, compactBody("contrast", contrast));
}

// Clears the flag whatever the argument is; only true also tells the hub that playback has ended
// and emits changedSetting.
void ClScreenMsgProc::set_state_memory_play_complete(bool complete)
{
    LOG_DEBUG("set_state_memory_play_complete");
    m_bMemoryPlayComplete = false;
    if (!complete) {
        return;
    }
    send(IPC_SCREEN_SYSTEM_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY,
         compactBody("playback still image of memory", "complete"));
    emit changedSetting();
}
