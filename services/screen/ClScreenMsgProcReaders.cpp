// Screen model readers: setting codes of the settings copy turned into the words the QML screens compare against.
#include "ClScreenMsgProc.h"

#include "am_log.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <cstring>
#include <initializer_list>

namespace {

// Answers the screen's questions about the device settings: a stored code comes back as a word, a
// number or a flag. A word reader takes a copy of the settings under the mutex through settings(),
// and wordOf() then searches the kReaders row picked by the reader's eReader entry, with the lock
// already released. Number and flag readers return a field of such a copy. Version texts are
// instead turned into a string while the lock is held. Two calls make two copies, so they can see
// different settings.
struct stCodeWord_t {
    int32_t code;
    const char* word;
};

// One code-to-word reader: the field, its words by code and the word for any other code.
struct stWordReader_t {
    // A pointer to member lets the one lookup serve every row; it can name only int32_t fields of
    // the settings block.
    int32_t stAllSettingValue_t::*field;
    // The list is a view and owns no entries: the arrays behind it live as long as the
    // namespace-scope constants. A row filled from a shorter-lived list would be left pointing at
    // nothing.
    std::initializer_list<stCodeWord_t> words;
    const char* otherwise;
};

using S = stAllSettingValue_t;

// The words of the pen and eraser readers are shared by their pairs.
const std::initializer_list<stCodeWord_t> kPenColors = {{0, "red"}, {1, "blue"}, {2, "black"}};
// A code outside the list, such as 3, takes the row's fallback "standard", not the "thin" of code
// 0.
const std::initializer_list<stCodeWord_t> kThickness = {{0, "thin"}, {1, "standard"}, {2, "thick"}};
// Only 1 is listed, so 0, 2 or a negative code all end at the "OFF" of the rows that use this
// list.
const std::initializer_list<stCodeWord_t> kOnOff = {{1, "ON"}};

// Each entry is the index of its row in kReaders, so a new reader needs its entry and its row at
// the same position. kReaderCount must stay last, since its value is the number of entries before
// it.
enum eReader {
    kInput, kS1_01, kS1_02, kS1_03, kS1_04, kS1_05, kS1_09, kS1_10, kS1_11, kS1_12, kS1_13, kS1_14, kS1_15,
    kS1_20, kS1_21, kS1_23, kS1_25, kS1_26, kS1_27, kS1_28, kC1_1, kC1_2, kC1_3, kC1_4,
    kMicroscope, kHighlight, kMask, kComparePicture, kKitchenTimer, kScroll,
    kSelectedPen, kPen1Color, kPen2Color, kPen1Thickness, kPen2Thickness, kEraser, kReaderCount
};

// Rows are found by position alone, in the order of eReader. Two rows swapped by mistake would
// still compile and give the words of the wrong setting.
const stWordReader_t kReaders[] = {
    {&S::iSwitchInputState,
     {{0, "Camera"}, {1, "HDMI1"}, {2, "HDMI2"}, {3, "RGB"}, {5, "Ext"}, {6, "play_selection_screen"},
      {7, "USB Still Playback"}, {8, "SD Still Playback"}, {9, "SD Video Playback"}, {10, "Thumbnail"},
      {11, "whiteboard"}},
     ""},
    {&S::iResolutionState, {{0, "Auto"}, {1, "HD"}, {2, "UHD"}, {3, "UXGA"}, {4, "FHD"}, {5, "XGA"}}, ""},
    {&S::iAspectRatioState, {{0, "Normal"}, {1, "Full"}}, ""},
    {&S::iFlickerState, {{0, "Auto"}, {1, "50Hz"}, {2, "60Hz"}, {3, "OFF"}}, ""},
    {&S::iUsbModeState, {{0, "UVC"}, {1, "MassStorage"}}, ""},
    {&S::iSoundSwitchState, {{0, "Built-in"}, {1, "Mic"}, {2, "HDMIaudio"}, {3, "AudioOff"}, {4, "Line"}}, ""},
    {&S::iVideoRecQualityState,
     {{0, "RecQuality1"}, {1, "RecQuality2"}, {2, "RecQuality3"}, {3, "RecQuality4"}, {4, "RecQuality5"}},
     ""},
    {&S::iVideoCompressionTypeState, {{0, "HEVC"}, {1, "H264"}}, ""},
    {&S::iVideoModeState, {{0, "NormalRec"}, {1, "TimelapseRec"}}, ""},
    {&S::iTimelapseState, {{0, "01m"}, {1, "10m"}, {2, "30m"}, {3, "01h"}, {4, "03h"}, {5, "06h"}}, ""},
    {&S::iBacklightOffState, {{0, "OFF"}, {1, "30s"}, {2, "01m"}, {3, "05m"}, {4, "10m"}}, ""},
    {&S::iLowPowerMode, {{0, "OFF"}, {1, "30m"}, {2, "01h"}, {3, "02h"}, {4, "03h"}}, ""},
    {&S::iLanguageState, {{0, "E"}, {1, "J"}, {2, "D"}, {3, "F"}, {4, "Z"}}, ""},
    {&S::iRotationAngleState, {{0, "Rotation90"}, {1, "Rotation180"}}, ""},
    {&S::iFreezeImageState, {{0, "Freeze1"}, {1, "Freeze2"}}, ""},
    {&S::iHdcpSupport, {{0, "Compatible"}, {1, "Incompatible"}}, ""},
    {&S::iAutoPowerOn, {{0, "OFF"}, {1, "ON"}}, ""},
    {&S::iSaveDestination, {{0, "SaveSD"}, {1, "SaveUSB"}}, ""},
    {&S::iAutoLock, kOnOff, "OFF"},
    {&S::iWolSettingState, kOnOff, "OFF"},
    {&S::iAfModeState, {{0, "Onepush"}, {1, "Zoomsync"}, {2, "Continuous"}}, ""},
    {&S::iDigitalzoomModeState, {{0, "OFF"}, {1, "ON"}}, ""},
    {&S::iWhitebalanceState, {{0, "Auto"}, {1, "Onepush"}, {2, "FluorescentLamp"}, {3, "Outdoor"}, {4, "Indoor"}},
     ""},
    {&S::iImageModeState, {{0, "Normal"}, {1, "Emphasis"}, {2, "ColorEmphasis"}, {3, "WB"}, {4, "DLPPJ"}}, ""},
    {&S::iMicroscopeState, kOnOff, "OFF"},
    {&S::iHighlightState, kOnOff, "OFF"},
    {&S::iMaskState, kOnOff, "OFF"},
    {&S::iComparePictureState, {{1, "SD ON"}, {2, "USB ON"}}, "OFF"},
    {&S::iKitchenTimerState, kOnOff, "OFF"},
    {&S::iScrollState, kOnOff, "OFF"},
    {&S::iSelectedPen, {{0, "pen1"}, {1, "pen2"}}, "pen1"},
    {&S::iPen1Color, kPenColors, "red"},
    {&S::iPen2Color, kPenColors, "red"},
    {&S::iPen1Thickness, kThickness, "standard"},
    {&S::iPen2Thickness, kThickness, "standard"},
    {&S::iEraserSize, {{0, "small"}, {1, "standard"}, {2, "large"}}, "standard"},
};
// This compares the counts only; it catches a forgotten row, not one in the wrong place.
static_assert(sizeof(kReaders) / sizeof(kReaders[0]) == kReaderCount, "one reader per entry of eReader");

// Searches the row from the front and returns the first entry with the field's code, or the
// fallback word. For kInput, code 5 gives "Ext", while code 4 has no entry and gives the empty
// string.
QString wordOf(const stAllSettingValue_t& settings, eReader reader)
{
    const stWordReader_t& row = kReaders[reader];
    // The member access row.field binds tighter than the .* operator, so this reads the field the
    // row points to without parentheses.
    const int32_t code = settings.*row.field;
    for (const stCodeWord_t& entry : row.words) {
        if (entry.code == code) {
            return QString::fromLatin1(entry.word);
        }
    }
    return QString::fromLatin1(row.otherwise);
}

}  // namespace

stAllSettingValue_t ClScreenMsgProc::settings() const
{
    // The returned copy is made before the locker is destroyed, so a caller never gets a block
    // half written by another holder of the mutex.
    QMutexLocker lock(&m_mutex);
    return m_settings;
}

// Takes a pointer to the wanted text member, so one function holds the locking and the length
// limit for all the version readers.
QString ClScreenMsgProc::versionText(VersionField field) const
{
    QMutexLocker lock(&m_mutex);
    // This points into the shared block, not into a copy, so the lock has to stay held until the
    // string below is built.
    const char* text = m_settings.*field;
    // The length stops at the first terminator or at SETTING_VERSION_TEXT_SIZE, so a text that
    // fills that size without a terminator still ends there.
    return QString::fromLatin1(text, static_cast<int>(strnlen(text, SETTING_VERSION_TEXT_SIZE)));
}

#define AM_WORD_READER(name, reader) \
    QString ClScreenMsgProc::name() const { return wordOf(settings(), reader); }

AM_WORD_READER(get_state_input, kInput)
AM_WORD_READER(get_S1_01, kS1_01)
AM_WORD_READER(get_S1_02, kS1_02)
AM_WORD_READER(get_S1_03, kS1_03)
AM_WORD_READER(get_S1_04, kS1_04)
AM_WORD_READER(get_S1_05, kS1_05)
AM_WORD_READER(get_S1_09, kS1_09)
AM_WORD_READER(get_S1_10, kS1_10)
AM_WORD_READER(get_S1_11, kS1_11)
AM_WORD_READER(get_S1_12, kS1_12)
AM_WORD_READER(get_S1_13, kS1_13)
AM_WORD_READER(get_S1_14, kS1_14)
AM_WORD_READER(get_S1_15, kS1_15)
AM_WORD_READER(get_S1_20, kS1_20)
AM_WORD_READER(get_S1_21, kS1_21)
AM_WORD_READER(get_S1_23, kS1_23)
AM_WORD_READER(get_S1_25, kS1_25)
AM_WORD_READER(get_S1_26, kS1_26)
AM_WORD_READER(get_S1_27_lock, kS1_27)
AM_WORD_READER(get_S1_28_wol, kS1_28)
AM_WORD_READER(get_C1_1, kC1_1)
AM_WORD_READER(get_C1_3, kC1_3)
AM_WORD_READER(get_C1_4, kC1_4)
AM_WORD_READER(get_microscope, kMicroscope)
AM_WORD_READER(get_highlight, kHighlight)
AM_WORD_READER(get_mask, kMask)
AM_WORD_READER(get_comparepicture, kComparePicture)
AM_WORD_READER(get_kitchentimer, kKitchenTimer)
AM_WORD_READER(get_scroll, kScroll)
AM_WORD_READER(get_selected_pen, kSelectedPen)
AM_WORD_READER(get_pen1_color, kPen1Color)
AM_WORD_READER(get_pen2_color, kPen2Color)
AM_WORD_READER(get_pen1_thickness, kPen1Thickness)
AM_WORD_READER(get_pen2_thickness, kPen2Thickness)
AM_WORD_READER(get_size_of_eraser, kEraser)
#undef AM_WORD_READER

// A USB-video stream in resolution 7 has no digital zoom, whatever the setting says. The screen's
// own notes call the word at offset 272 "iUvcFormat"; in the block it is iUvcResolution, the only
// USB-video word that can hold 7 (the format word at 264 holds only 2 or 3).
QString ClScreenMsgProc::get_C1_2() const
{
    // The mode, the resolution and the zoom setting are judged from one copy; separate reads could
    // mix values from before and after a change.
    const stAllSettingValue_t copy = settings();
    // Both conditions are needed. With mode 1, resolution 7 and zoom code 1 the answer is "OFF";
    // with resolution 6 the same zoom code reads "ON".
    if (copy.iUvcModeState == 1 && copy.iUvcResolution == 7) {
        return QStringLiteral("OFF");
    }
    return wordOf(copy, kC1_2);
}

// The expression argument must call the settings copy s, the name declared in the generated body.
// The flag readers compare with 0, so any other code, negative ones included, reads as true.
#define AM_FIELD_READER(type, name, expression) \
    type ClScreenMsgProc::name() const { const stAllSettingValue_t s = settings(); return expression; }

AM_FIELD_READER(bool, get_B1_1, s.iLightingState != 0)
AM_FIELD_READER(int, get_B1_2, s.iBrightnessState)
AM_FIELD_READER(bool, get_B1_3, s.iAntireflectionState != 0)
AM_FIELD_READER(int, get_switch_input_state, s.iSwitchInputState)
AM_FIELD_READER(int, get_current_menu_state, s.iMenuDisplayState)
AM_FIELD_READER(int, get_video_length, s.iPlaybackLastTime)
AM_FIELD_READER(int, get_state_movie_playback, s.iMoviePlaybackState)
AM_FIELD_READER(int, get_state_repeat, s.iRepeatMode)
AM_FIELD_READER(int, get_state_mount_sd, s.iSdMountState)
AM_FIELD_READER(int, get_state_mount_usb, s.iUsbMountState)
AM_FIELD_READER(int, get_video_playback_vol, s.iPlaybackVolume)
AM_FIELD_READER(int, get_internal_memory_data, s.iInternalStillState)
AM_FIELD_READER(int, get_S1_07, s.iTouchVolumeState)
AM_FIELD_READER(int, get_shutter_limit, s.iShutterLimit)
AM_FIELD_READER(int, get_nd_filter, s.iNdFilter)
AM_FIELD_READER(bool, get_state_switchcable, s.iCameraOutputState != 0)
AM_FIELD_READER(bool, get_state_massstorage, s.iMassStorageState != 0)
AM_FIELD_READER(bool, get_state_uvc, s.iUvcModeState != 0)
AM_FIELD_READER(bool, get_state_internal_memory, s.iScreenOutputState != 0)
AM_FIELD_READER(int, get_C1_6, s.iContourCorrectState)
AM_FIELD_READER(int, get_C1_7, s.iContrastState)
AM_FIELD_READER(int, get_zoom_pos, s.iZoomPos)
AM_FIELD_READER(int, get_zoom_state, s.iZoomState)
AM_FIELD_READER(int, get_zoom_max, s.iZoomMaxPos)
AM_FIELD_READER(int, get_current_record, s.iRecordState)
AM_FIELD_READER(int, get_current_freeze, s.iFreezeState)
AM_FIELD_READER(int, get_current_rotation, s.iRotationState)
AM_FIELD_READER(int, get_current_rotation_play, s.iPlaybackRotation)
AM_FIELD_READER(int, get_current_microscope_state, s.iMicroscopeState)
AM_FIELD_READER(int, get_current_highlight_state, s.iHighlightState)
AM_FIELD_READER(int, get_current_mask_state, s.iMaskState)
AM_FIELD_READER(int, get_current_comparepicture_state, s.iComparePictureState)
AM_FIELD_READER(int, get_current_kitchentimer_state, s.iKitchenTimerState)
AM_FIELD_READER(int, get_current_scroll_state, s.iScrollState)
AM_FIELD_READER(bool, get_noise_reduction, s.iNoiseReduction != 0)
#undef AM_FIELD_READER

// The volume of the audio input in use; HDMI audio and "off" have none.
int ClScreenMsgProc::get_S1_06() const
{
    const stAllSettingValue_t s = settings();
    // This is the code that get_S1_05 turns into a word. Codes 2 and 3 answer 0 through the
    // default, as does any unlisted code.
    switch (s.iSoundSwitchState) {
    case 0:
        return s.iSoundBuiltInVolumeState;
    case 1:
        return s.iSoundVolumeState;
    case 4:
        return s.iSoundLineInVolumeState;
    default:
        return 0;
    }
}

QString ClScreenMsgProc::get_P1_3_kernel() const { return versionText(&stAllSettingValue_t::cVerKernel); }
QString ClScreenMsgProc::get_P1_3_lens() const { return versionText(&stAllSettingValue_t::cVerLens); }
QString ClScreenMsgProc::get_P1_3_main() const { return versionText(&stAllSettingValue_t::cVerMain); }
QString ClScreenMsgProc::get_P1_3_panel() const { return versionText(&stAllSettingValue_t::cVerPanel); }
QString ClScreenMsgProc::get_P1_3_rgb_en() const { return versionText(&stAllSettingValue_t::cVerRgbOutFpga); }
QString ClScreenMsgProc::get_P1_3_hdbaset() const { return versionText(&stAllSettingValue_t::cVerHdBaseT); }

// h:m:s without leading zeros; a negative count stays in the seconds.
QString ClScreenMsgProc::get_play_point() const
{
    // For 3725 the first step leaves 1 hour and 125 seconds, the second 2 minutes and 5 seconds,
    // giving "1:2:5". A value of -5 passes both tests and gives "0:0:-5".
    int64_t seconds = readCopy(&stAllSettingValue_t::iPlaybackTime);
    int64_t hours = 0;
    int64_t minutes = 0;
    if (seconds >= 3600) {
        hours = seconds / 3600;
        seconds %= 3600;
    }
    // Whole hours are gone by now, so at most 3599 seconds are left and the minutes stay below 60.
    if (seconds >= 60) {
        minutes = seconds / 60;
        seconds %= 60;
    }
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes).arg(seconds);
}

// Size in bytes of the file chosen for playback; 0 stands for no path and for a file that does not
// exist, so a caller cannot tell these from an empty file.
int ClScreenMsgProc::get_size_play_file() const
{
    // Only a null path ends here; an empty string that is not null goes on to the file check.
    if (m_strFilePathPlay.isNull()) {
        return 0;
    }
    // A copy is needed because remove() edits the string in place and the stored path must keep
    // its prefix.
    QString path = m_strFilePathPlay;
    // The slash after "image_provider" keeps this from matching the thumbnail prefix, so the two
    // removals can run in either order. A path without either prefix passes unchanged.
    path.remove(QStringLiteral("image://image_provider/"));
    path.remove(QStringLiteral("image://image_provider_thumbnail/"));
    const QFileInfo file(mediaFile(path));
    return file.exists() ? static_cast<int>(file.size()) : 0;
}

QList<int> ClScreenMsgProc::get_C1_5() const
{
    LOG_DEBUG("get_C1_5");
    return {};
}

// The match is exact and sensitive to case.
bool ClScreenMsgProc::get_is_kd85() const { return std::strcmp(AM_PRODUCT_MODEL, "KD-85") == 0; }
// The model tested by get_is_kd85 counts as UHD too, so the two answers can both be true.
bool ClScreenMsgProc::get_is_uhd() const { return get_is_kd85() || std::strcmp(AM_PRODUCT_MODEL, "Q-47T") == 0; }
QString ClScreenMsgProc::get_S1_08() const { return {}; }
void ClScreenMsgProc::set_S1_08(const QString&) {}
bool ClScreenMsgProc::get_S1_16() const { return false; }
bool ClScreenMsgProc::get_S1_17() const { return false; }
bool ClScreenMsgProc::get_S1_18() const { return false; }
QString ClScreenMsgProc::get_S1_19() const { return QStringLiteral("0000-00-00 00:00:00"); }
QString ClScreenMsgProc::get_S1_22() const { return {}; }
