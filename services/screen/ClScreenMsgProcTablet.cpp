// Screen model setters of the support functions, the pens, the overlay's actions and the tablet's availability.
#include "ClScreenMsgProc.h"

#include "ClDrawImage.h"

#include "am_log.h"

#include <chrono>
#include <initializer_list>
#include <thread>

namespace {

// Turns the words and actions of the screen and the overlay into messages, one id and one small
// body each. Most setters hand their work to onModelThread(), choose a value there, send it and
// emit changedSetting(); support functions and pens share one routine each, driven by constant
// rows. setTabletEnable() ties these together: it stops support functions, moves the menu, scene
// and overlay mode in a fixed order, then reports the tablet's state. The overlay pointer is
// loaded at each use and may be null, in which case the messages still go out.
ClDrawImage* overlay()
{
    return ClDrawImage::m_pDrawImage.load();
}

// Blocks the calling thread, so nothing else on it runs during the wait.
void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The screen's word and the value sent for it are kept apart, since they differ in case: "ON" is
// matched, "on" goes into the message.
struct stStartWord_t {
    const char* word;
    const char* value;
    const char* log;
};

}  // namespace

// One support function: its start words in the order tested, the stop's log line, the body
// member and message, and whether a stop hands the tablet menu back (the overlay-linked four).
struct stScreenSupportFunction_t {
    // Tested from the front, and the first match ends the search; a word found here is a start,
    // any other word is a stop.
    std::initializer_list<stStartWord_t> starts;
    const char* stopLog;
    const char* member;
    int id;
    // Applies to the stop alone; it also decides whether m_strAssistantMode is set back to "OFF".
    bool resetsOverlay;
};

// One pen setting: the words accepted besides the default, the default, the member and message;
// the pen choice logs "selected <word>", the others "<member>:<word>".
struct stScreenPenSetting_t {
    std::initializer_list<const char*> words;
    // Sent when the default itself is asked for and also for any unknown word, which is why the
    // default is not listed in words.
    const char* otherwise;
    const char* member;
    int id;
    bool logsChoice;
};

namespace {

using M = ClScreenMsgProc;

const stScreenSupportFunction_t kMicroscope = {
    {{"ON", "on", "start microscope"}}, "stop microscope", "microscope state notify",
    M::IPC_SCREEN_MICROSCOPE_STATE_NOTIFY, true};
const stScreenSupportFunction_t kHighlight = {
    {{"ON", "on", "start highlight"}}, "stop highlight", "highlight state notify", M::IPC_SCREEN_HIGHLIGHT_STATE_NOTIFY,
    true};
const stScreenSupportFunction_t kMask = {
    {{"ON", "on", "start mask"}}, "stop mask", "mask state notify", M::IPC_SCREEN_MASK_STATE_NOTIFY, true};
// The hub acts on the two media words; it logs the two "compare on" values as irregular.
const stScreenSupportFunction_t kComparePicture = {
    {{"SD COMPARE ON", "sd compare on", "start sd compare picture"},
     {"USB COMPARE ON", "usb compare on", "start usb compare picture"},
     {"COMPARE SELECT MEDIA", "compare select media", "compare picture select media"},
     {"COMPARE THUMBNAIL", "compare thumbnail", "compare picture thumbnail"}},
    "stop compare picture", "compare picture state notify", M::IPC_SCREEN_COMPARE_PICTURE_STATE_NOTIFY, true};
// With false here and for scroll, a stop sends its message but leaves the overlay and
// m_strAssistantMode as they are.
const stScreenSupportFunction_t kKitchenTimer = {
    {{"ON", "on", "start kitchen timer"}}, "stop kitchen timer", "kitchen timer state notify",
    M::IPC_SCREEN_KITCHEN_TIMER_STATE_NOTIFY, false};
const stScreenSupportFunction_t kScroll = {
    {{"ON", "on", "start scroll"}}, "stop scroll", "scroll state notify", M::IPC_SCREEN_SCROLL_STATE_NOTIFY, false};

// Any word but "pen2", an empty one included, selects "pen1".
const stScreenPenSetting_t kSelectedPen = {{"pen2"}, "pen1", "selected pen", M::IPC_SCREEN_SELECTED_PEN_SET, true};
const stScreenPenSetting_t kPen1Color = {{"blue", "black"}, "red", "pen1 color", M::IPC_SCREEN_PEN1_COLOR_SET, false};
const stScreenPenSetting_t kPen2Color = {{"blue", "black"}, "red", "pen2 color", M::IPC_SCREEN_PEN2_COLOR_SET, false};
const stScreenPenSetting_t kPen1Thickness = {
    {"standard", "thick"}, "thin", "pen1 thickness", M::IPC_SCREEN_PEN1_THICKNESS_SET, false};
const stScreenPenSetting_t kPen2Thickness = {
    {"standard", "thick"}, "thin", "pen2 thickness", M::IPC_SCREEN_PEN2_THICKNESS_SET, false};
// The fallback for an unknown word is "small" here, whereas get_size_of_eraser falls back to
// "standard" for an unknown code; the pen thickness rows differ in the same way with "thin".
const stScreenPenSetting_t kEraserSize = {
    {"standard", "large"}, "small", "size of eraser", M::IPC_SCREEN_SIZE_OF_ERASER_SET, false};

const char* const kRegions[] = {"US", "JP", "EU", "AS", "CH"};

}  // namespace

// ---- support functions ----

void ClScreenMsgProc::applySupportFunction(const stScreenSupportFunction_t& function, const QString& word)
{
    // The row is captured by reference, which holds even if the work runs later because the rows
    // are namespace-scope constants; a row local to the caller would not do. The word is captured
    // by value for the same reason.
    onModelThread([this, &function, word] {
        // Stays "off" unless a start word matches exactly, so "OFF", an empty string and a
        // lower-case "on" all stop the function.
        const char* value = "off";
        bool started = false;
        for (const stStartWord_t& start : function.starts) {
            if (word == QLatin1String(start.word)) {
                value = start.value;
                started = true;
                LOG_DEBUG("%s", start.log);
                break;
            }
        }
        if (!started) {
            // Before the overlay exists there is no tablet menu to hand back.
            if (function.resetsOverlay) {
                if (ClDrawImage* drawing = overlay()) {
                    drawing->resetAssistantMode(true);
                }
            }
            LOG_DEBUG("%s", function.stopLog);
            if (function.resetsOverlay) {
                // Done even without an overlay, so the mode text does not go on naming a function
                // that was stopped.
                m_strAssistantMode = QStringLiteral("OFF");
            }
        }
        // Sent without comparing to the current state, so a repeated start or stop sends its
        // message again.
        send(function.id, compactBody(function.member, value));
        emit changedSetting();
    });
}

void ClScreenMsgProc::set_microscope(const QString& word) { applySupportFunction(kMicroscope, word); }
void ClScreenMsgProc::set_highlight(const QString& word) { applySupportFunction(kHighlight, word); }
void ClScreenMsgProc::set_mask(const QString& word) { applySupportFunction(kMask, word); }
void ClScreenMsgProc::set_comparepicture(const QString& word) { applySupportFunction(kComparePicture, word); }
void ClScreenMsgProc::set_kitchentimer(const QString& word) { applySupportFunction(kKitchenTimer, word); }
void ClScreenMsgProc::set_scroll(const QString& word) { applySupportFunction(kScroll, word); }

// Stops those of the four overlay-linked functions that do not read "OFF"; the kitchen timer and
// the scroll keep running. The result is true only when compare picture was on, and
// setTabletEnable() waits longer in that case.
bool ClScreenMsgProc::stopSupportFunctions()
{
    const QString off = QStringLiteral("OFF");
    if (get_highlight() != off) {
        set_highlight(off);
    }
    if (get_mask() != off) {
        set_mask(off);
    }
    if (get_microscope() != off) {
        set_microscope(off);
    }
    // The running states read "SD ON" or "USB ON", so the test has to be against "OFF" and not
    // against "ON".
    if (get_comparepicture() != off) {
        set_comparepicture(off);
        return true;
    }
    return false;
}

// ---- pens ----

void ClScreenMsgProc::applyPenSetting(const stScreenPenSetting_t& row, const QString& word)
{
    // As with the support functions, the row must outlive the call, since only a reference to it
    // is captured.
    onModelThread([this, &row, word] {
        const char* value = row.otherwise;
        for (const char* accepted : row.words) {
            if (word == QLatin1String(accepted)) {
                // Points at the row's own literal and not into the word, so it stays valid for the
                // log and the body. The accepted words differ from each other, so going on with
                // the loop cannot change the choice.
                value = accepted;
            }
        }
        if (row.logsChoice) {
            LOG_DEBUG("selected %s", value);
        } else {
            LOG_DEBUG("%s:%s", row.member, value);
        }
        send(row.id, compactBody(row.member, value));
        emit changedSetting();
    });
}

void ClScreenMsgProc::set_selected_pen(const QString& word) { applyPenSetting(kSelectedPen, word); }
void ClScreenMsgProc::set_pen1_color(const QString& word) { applyPenSetting(kPen1Color, word); }
void ClScreenMsgProc::set_pen2_color(const QString& word) { applyPenSetting(kPen2Color, word); }
void ClScreenMsgProc::set_pen1_thickness(const QString& word) { applyPenSetting(kPen1Thickness, word); }
void ClScreenMsgProc::set_pen2_thickness(const QString& word) { applyPenSetting(kPen2Thickness, word); }
void ClScreenMsgProc::set_size_of_eraser(const QString& word) { applyPenSetting(kEraserSize, word); }

// ---- actions ----

void ClScreenMsgProc::save_still()
{
    onModelThread([this] {
        // This body carries the number 0, where the other actions below carry a word.
        send(IPC_SCREEN_CAPTURE_ACTION, compactBody("still capture", 0));
        emit changedSetting();
    });
}

void ClScreenMsgProc::recordingStartAndStop()
{
    onModelThread([this] {
        // The same body goes out on every call, with no start or stop in it; the choice between
        // the two is left to the receiver.
        send(IPC_SCREEN_RECORDING_ACTION, compactBody("record", "action"));
        emit changedSetting();
    });
}

void ClScreenMsgProc::setAfAction()
{
    onModelThread([this] {
        send(IPC_SCREEN_FOCUS_SET, compactBody("focus", "action"));
        emit changedSetting();
    });
}

void ClScreenMsgProc::setFreezeAction()
{
    onModelThread([this] {
        LOG_DEBUG("setFreezeAction");
        send(IPC_SCREEN_FREEZE_ACTION, compactBody("freeze", "action"));
        emit changedSetting();
    });
}

void ClScreenMsgProc::setRotationAction()
{
    onModelThread([this] {
        LOG_DEBUG("setRotationAction");
        send(IPC_SCREEN_ROTATION_ACTION, compactBody("rotation", "action"));
        emit changedSetting();
    });
}

void ClScreenMsgProc::setBrightnessAdjustmentAction(QString strState)
{
    onModelThread([this, strState] {
        // An unknown word sends "default", the same as asking for it.
        const char* value = "default";
        for (const char* word : {"down", "up", "default"}) {
            if (strState == QLatin1String(word)) {
                value = word;
                break;
            }
        }
        // No changedSetting() follows here, unlike in the neighbouring actions.
        send(IPC_SCREEN_BRIGHTNESS_SET, compactBody("brightness", value));
    });
}

// The overlay sends a direction once and "stop" when the pen lifts: the hub zooms in between.
void ClScreenMsgProc::setZoomAction(QString strState)
{
    onModelThread([this, strState] {
        // Starts as the plain text "stop", so an unknown word ends a zoom and cannot begin one.
        am::json::Json zoom = "stop";
        for (const char* direction : {"tele", "wide"}) {
            if (strState == QLatin1String(direction)) {
                // A direction replaces the text with a pair: "tele" sends tele with the value
                // "auto".
                zoom = am::json::Json{{direction, "auto"}};
            }
        }
        send(IPC_SCREEN_ZOOM_ACTION, compactBody("zoom", zoom));
        emit changedSetting();
    });
}

// Sends directly on the caller's thread, without onModelThread(), and emits no signal.
void ClScreenMsgProc::setNoiseReduction(bool on)
{
    LOG_DEBUG("setNoiseReduction");
    send(IPC_SCREEN_NOISE_REDUCTION_SET, compactBody("noise reduction", on));
}

void ClScreenMsgProc::setDestination(const QString& region)
{
    LOG_DEBUG("setDestination");
    for (const char* word : kRegions) {
        // Only an exact match with a listed region is sent and stored; for any other word
        // m_strDestination keeps its value and no message goes out.
        if (region == QLatin1String(word)) {
            send(IPC_SCREEN_DESTINATION_NOTIFY, compactBody("destination", word));
            m_strDestination = region;
            return;
        }
    }
}

// ---- the tablet ----

// The waits keep the overlay's menu and the scene in step; they run on the GUI thread, where
// the overlay's calls are queued in arrival order.
void ClScreenMsgProc::setTabletEnable(bool enable)
{
    onModelThread([this, enable] {
        // Stored before the early returns below, so the wish is kept even when the rest is
        // skipped.
        m_bTabletEnable.store(enable);
        if (!m_bLiveStarted.load()) {
            LOG_WARN("language initialize is not yet");
            return;
        }
        // A tablet that fails in standby (its reads ending) leaves the closing scene and the overlay too.
        if (keptOffClosing(enable ? "tablet's enable" : "tablet's disable")) {
            // Like the return above, this leaves m_bTabletReported unchanged and sends nothing, so
            // a later report repeats the earlier state.
            return;
        }
        ClDrawImage* drawing = overlay();
        if (drawing != nullptr) {
            drawing->setBrightnessRepeat(0);
        }
        const char* value = "disable";
        // Read once, so the whole switch follows one input even if the setting changes during the
        // waits. By the words of get_state_input, 0 is the camera and 11 the whiteboard.
        const int input = get_switch_input_state();
        if (!enable) {
            LOG_DEBUG("tablet disable");
            // While the overlay is rebinding USB, the menu and the scene are left alone, yet
            // "disable" is still reported. Without an overlay this counts as not rebinding.
            const bool rebinding = drawing != nullptr && drawing->isUsbRebinding();
            if (input == 0 && !rebinding) {
                stopSupportFunctions();
                forceUpdateMenuStateOnlyNotify(false);
                if (drawing != nullptr) {
                    drawing->eraseMenu();
                }
                set_state_scene(QStringLiteral("scene_menu_setting_osd"));
            } else if (input == 11 && !rebinding) {
                // The whiteboard keeps its scene and its support functions; only the overlay's
                // menu and the menu state change.
                if (drawing != nullptr) {
                    drawing->eraseMenu();
                }
                forceUpdateMenuStateOnlyNotify(false);
            }
        } else {
            // Runs for every input before the overlay is touched; the half second is spent only if
            // compare picture had to be stopped.
            if (stopSupportFunctions()) {
                sleepMs(500);
            }
            value = "enable";
            LOG_DEBUG("tablet enable");
            if (drawing != nullptr) {
                // Needed even after the stops above, which reset the overlay only if some function
                // was on.
                drawing->resetAssistantMode(true);
                drawing->setClearPending(true);
            }
            const QString dummy = QStringLiteral("scene_menu_setting_osd_dummy");
            const bool uvc = get_state_uvc();
            // USB video wins over the input: with it on, this branch is taken even for input 11.
            // The three waits add up to 70 ms, or 570 ms after a compare picture stop.
            if (uvc || input == 0) {
                LOG_DEBUG("%s", uvc ? "UVC camera mode" : "camera mode");
                sleepMs(20);
                // In camera mode the scene is set again even if it is already the dummy one; in
                // USB video mode only when it differs.
                if (!uvc || m_strScene != dummy) {
                    set_state_scene(dummy);
                }
                sleepMs(10);
                // Read afresh after the waits, so the notice is skipped if the menu state has
                // become 1 in the meantime.
                if (get_current_menu_state() != 1) {
                    forceUpdateMenuStateOnlyNotify(true);
                }
                sleepMs(40);
                // The overlay changes mode last, once the scene and the menu state have had their
                // time.
                if (drawing != nullptr) {
                    drawing->changeMenuDisplayMode(uvc ? QStringLiteral("TabletUVCMode")
                                                       : QStringLiteral("TabletCameraMode"));
                }
            } else if (input == 11) {
                LOG_DEBUG("wb mode");
                // The order is the reverse of the camera branch: the menu state goes first, then
                // the scene.
                if (get_current_menu_state() != 1) {
                    forceUpdateMenuStateOnlyNotify(true);
                }
                sleepMs(20);
                set_state_scene(QStringLiteral("scene_tablet_osd_wb_mode"));
                sleepMs(40);
                if (drawing != nullptr) {
                    drawing->changeMenuDisplayMode(QStringLiteral("TabletWBMode"));
                }
            }
        }
        // Set together with the message, so it holds the last state reported, while
        // m_bTabletEnable holds the last one asked for; they differ after an early return.
        m_bTabletReported = enable;
        send(IPC_SCREEN_TABLET_AVAILABILITY_NOTIFY, compactBody("tablet availability notify", value));
        emit changedSetting();
    });
}

// Repeats the last reported state without touching the scene or the overlay. An enable refused by
// the early returns is therefore still repeated as the state before it.
void ClScreenMsgProc::reportTabletAvailability()
{
    onModelThread([this] {
        send(IPC_SCREEN_TABLET_AVAILABILITY_NOTIFY,
             compactBody("tablet availability notify", m_bTabletReported ? "enable" : "disable"));
    });
}
