// Screen service: the service object of panelward, its message map and the handlers of the hub's screen messages.
#include "panelward.h"

#include "ClDrawImage.h"
#include "ClScreenMsgProc.h"
#include "hubMessageIds.h"
#include "serviceShell.h"

#include "am_json.h"
#include "am_log.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace apps_service {

namespace {

using am::json::Json;
using am::json::member;
using am::json::stringValue;

// These ids make sendCommand queue through pushUniqueMessage; every other id goes through
// pushMessage.
constexpr int IPC_SCREEN_CONTOURCORRECT_SET = 126;
constexpr int IPC_SCREEN_CONTRAST_SET = 127;
constexpr int IPC_SCREEN_BRIGHTNESS_SET = 133;

// Shared by all polls: countPoll gets it and decides whether the current one is logged. The answer
// to the poll does not depend on it.
std::atomic<int32_t> g_pollCount{0};

ClScreenMsgProc* model()
{
    return ClScreenMsgProc::instance();
}

// The pointer is loaded anew at each call and can be null, so callers keep the result in a local,
// test it and use that same value throughout.
ClDrawImage* overlay()
{
    return ClDrawImage::m_pDrawImage.load();
}

// The model's part of a handler, run on the model's thread after the earlier requests' parts.
void later(std::function<void()> work)
{
    // The work may run after the handler has returned, so it must own what it uses: callers
    // capture words and bodies by value. Plain pointers and references are allowed only to data
    // that lasts as long as the program, such as string literals and the static key table.
    model()->onModelThread(std::move(work));
}

// The checks every handler makes before its own: arguments, then the body's parse.
// False after the failure's log line (the handler then answers -1).
bool readBody(void* data, int length, Json& body)
{
    // A null pointer, a zero length or a negative one is refused before the text is touched.
    if (data == nullptr || length <= 0) {
        LOG_ERROR("Invalid parameter");
        return false;
    }
    std::string error;
    // A syntax error shows as a discarded value, with its reason in error; body must not be
    // searched for members before this test has passed.
    body = am::json::parse(am::service::requestText(data), &error);
    if (body.is_discarded()) {
        LOG_ERROR("Failed parse for json : %s", error.c_str());
        return false;
    }
    return true;
}

// A handler whose body must parse and that acts on nothing of it.
int frameOnly(void* data, int length)
{
    // The body is parsed and dropped: well-formed JSON gives IPC_RESULT_NO_REPLY whatever it
    // holds, anything else -1.
    Json body;
    return readBody(data, length, body) ? IPC_RESULT_NO_REPLY : -1;
}

// The string under key, or false (logged with the body) when it is none.
bool stringMember(const Json& body, const char* key, std::string& word)
{
    // word is written only on success; on false it keeps what the caller had in it.
    const Json& value = member(body, key);
    if (!value.is_string()) {
        LOG_ERROR("Failed parse for json : %s", am::json::dump(body).c_str());
        return false;
    }
    word = value.get<std::string>();
    return true;
}

// ---- screen requests ----

void restrict()
{
    emit model()->operationRestricted();
}

void setScene(const char* scene)
{
    model()->set_state_scene(QString::fromLatin1(scene));
}

// Clears the strokes once after a tablet enable.
void clearStrokes(ClDrawImage* drawing)
{
    // The pending mark is taken down before the strokes are cleared, so the next call does nothing
    // until the mark is set again. The short pause follows an actual clear only.
    if (drawing != nullptr && drawing->isClearPending()) {
        drawing->setClearPending(false);
        drawing->iconClearScreen(5);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// Both modes change the scene only when it is not already the wanted one. With a tablet, the
// redraw of the icons and the forced menu notification still follow in either case, so a repeated
// "camera live" refreshes the tablet picture without entering the scene again.
void cameraLive(ClScreenMsgProc* m, ClDrawImage* drawing, bool tablet, const QString& scene)
{
    if (tablet) {
        if (scene != QLatin1String("scene_menu_setting_osd_dummy")) {
            // Assistant mode and the menu wait are set before the scene changes, and only when it
            // does change.
            m->set_assistant_mode(QStringLiteral("OFF"));
            m->startMenuWait(32);
            setScene("scene_menu_setting_osd_dummy");
        }
        if (drawing != nullptr) {
            drawing->rewriteAllIcon();
        }
        m->forceUpdateMenuStateOnlyNotify(true);
        return;
    }
    clearStrokes(drawing);
    if (scene != QLatin1String("scene_menu_setting_osd")) {
        setScene("scene_menu_setting_osd");
    }
}

void toggleTabletMenu(ClDrawImage* drawing)
{
    if (drawing != nullptr) {
        drawing->toggleMenuDisplay();
    }
}

// Streaming is judged first: without a tablet the request is refused, with one it toggles the
// tablet menu on the live picture or an on-screen menu and is ignored elsewhere. Without
// streaming, the play failure scene swallows the request; after that a tablet decides between its
// own menu and the QML one.
void mainMenu(ClScreenMsgProc* m, ClDrawImage* drawing, bool tablet, bool streaming, const QString& scene)
{
    if (streaming) {
        if (!tablet) {
            restrict();
        } else if (m->isLiveOrOsdScreen()) {
            toggleTabletMenu(drawing);
        }
    } else if (scene == QLatin1String("state_play_failure")) {
    } else if (tablet) {
        if (m->isLiveOrOsdScreen()) {
            toggleTabletMenu(drawing);
        } else {
            // Outside the live picture and the on-screen menus the tablet case falls back to the
            // QML menu key, with a menu wait begun first; the case without a tablet sends the key
            // without this wait.
            m->startMenuWait(1);
            m->keyMenu();
        }
    } else {
        clearStrokes(drawing);
        // On the whiteboard, "main menu" only leads back to the on-screen display scene; it takes
        // a second request, now from that scene, to reach keyMenu. The sleep holds up the model's
        // thread for 2 ms between the scene change and the forced notification.
        if (scene == QLatin1String("scene_tablet_osd_wb_mode")) {
            setScene("scene_menu_setting_osd");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            m->forceUpdateMenuStateOnlyNotify(true);
        } else {
            m->keyMenu();
        }
    }
}

// Scene, tablet and streaming state are read once at the start, so each branch judges the state as
// it was before this request changed anything. Words are compared exactly, and one that matches no
// branch has no effect.
void screenRequest(const std::string& word)
{
    ClScreenMsgProc* m = model();
    ClDrawImage* drawing = overlay();
    const QString scene = m->get_state_scene();
    const bool tablet = m->tabletAvailability() == 1;
    const bool streaming = m->get_state_uvc();
    const bool playFailure = scene == QLatin1String("state_play_failure");
    if (word == "camera live") {
        cameraLive(m, drawing, tablet, scene);
    } else if (word == "brightness") {
        // Brightness needs the live component, the camera as input and no play failure on screen.
        // Streaming does not block it, unlike the input menu below.
        if (m->get_initial_component() == QLatin1String("componentLive") &&
            m->get_state_input() == QLatin1String("Camera") && !playFailure) {
            setScene("state_brightness");
        } else {
            restrict();
        }
    } else if (word == "input menu") {
        // The key comes after the scene change, so it is sent with state_input already set.
        if (!streaming && !playFailure) {
            setScene("state_input");
            m->keyUp();
        } else {
            restrict();
        }
    } else if (word == "main menu") {
        mainMenu(m, drawing, tablet, streaming, scene);
    } else if (word == "finish screen") {
        setScene("state_end");
    } else if (word == "play selection") {
        setScene("state_play_selection");
    } else if (word == "state selectmedia comparison") {
        setScene("state_selectmedia_comparison");
    } else if (word == "whiteboard") {
        if (scene != QLatin1String("scene_tablet_osd_wb_mode")) {
            setScene("scene_tablet_osd_wb_mode");
        }
    } else if (word == "thumbnail") {
        m->thumbnailFromSystem();
    } else if (word == "compare thumbnail") {
        m->compareThumbnailFromSystem();
    } else if (word == "tablet menu on for uvc") {
        m->tabletMenuOnForUvc();
    } else if (word == "tablet menu off for uvc") {
        m->tabletMenuOffForUvc();
    }
}

// ---- status notifications ----

struct stSceneWord_t {
    // One row turns a result text into the scene that shows it. The text must match exactly,
    // including case.
    const char* result;
    const char* scene;
};

// For example, a recording that ends with "media full" leads to state_rec_failure_full, while a
// text without a row here is shown as an alert entry.
const stSceneWord_t kVideoScenes[] = {
    {"media not found", "state_rec_failure"},
    {"media full", "state_rec_failure_full"},
    {"change setting recording end", "state_rec_failure_changesetting"},
    {"no sd recording end", "state_rec_failure_sdunplug"},
    {"save failed", "state_save_failure"},
};
// "media full" has no row here, so for a still the same text becomes an alert entry instead of a
// scene.
const stSceneWord_t kStillScenes[] = {
    {"media not found", "state_cap_failure"},
    {"save failed", "state_save_failure"},
};
const stSceneWord_t kPlaybackScenes[] = {
    {"playback failed", "state_play_failure"},
};

// Empty: the restriction mark; a scene word: its scene; any other text: an alert entry.
void reactToResult(const std::string& result, const stSceneWord_t* scenes, std::size_t count)
{
    // The empty text is handled before the table is searched. With a count of 0 the loop is never
    // entered, so scenes may then be null and every non-empty text ends as an alert entry.
    if (result.empty()) {
        restrict();
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (result == scenes[i].result) {
            setScene(scenes[i].scene);
            return;
        }
    }
    model()->appendAlertMessage(QString::fromStdString(result));
}

// Describes a status key whose failures need nothing but a table. The row count travels with the
// pointer because the tables differ in length and have no end mark.
struct stStatusKey_t {
    const char* key;
    const char* label;  // "<label> Failure : %s"
    const stSceneWord_t* scenes;
    std::size_t sceneCount;
};

// Only the keys served by failure() stand here; the formats, playback and brightness have
// functions of their own. A new key needs a row here and also a place in kOrder of statusNotify,
// or it is never looked up.
const stStatusKey_t kFailureKeys[] = {
    {"freeze", "Freeze", nullptr, 0},
    {"rotation", "Rotation", nullptr, 0},
    {"video", "Recording", kVideoScenes, std::size(kVideoScenes)},
    {"still", "Still", kStillScenes, std::size(kStillScenes)},
    {"menu", "menu display", nullptr, 0},
};

// Only the exact word "ng" counts as a failure; "ok", another word or a missing status does not.
bool isNg(const Json& status)
{
    return stringValue(member(status, "status")) == "ng";
}

// Traced for "video" with status "ng" and result "media full": isNg passes, the text is found in
// kVideoScenes and the scene becomes state_rec_failure_full. A result that is missing or no string
// counts as a restriction, just as an empty string does in reactToResult.
void failure(const stStatusKey_t& key, const Json& status)
{
    if (!isNg(status)) {
        return;
    }
    const Json& result = member(status, "result");
    if (!result.is_string()) {
        restrict();
        LOG_DEBUG("%s Failure : Restriction", key.label);
        return;
    }
    const std::string text = result.get<std::string>();
    reactToResult(text, key.scenes, key.sceneCount);
    LOG_DEBUG("%s Failure : %s", key.label, text.c_str());
}

// A result that comes in standby (a late format, still or recording end) leaves the closing scene.
bool keptOffClosing(const std::string& what)
{
    // True tells the caller to drop the result. The text handed on names the source, for instance
    // "still result" or "sd format result".
    return model()->keptOffClosing(what + " result");
}

void formatResult(bool sd, const Json& status)
{
    ClScreenMsgProc* m = model();
    // The running mark is cleared before any test, so a format that ends in standby, or with a
    // status nobody expects, does not leave it set.
    m->set_format_running(false);
    if (keptOffClosing(sd ? "sd format" : "usb format")) {
        return;
    }
    const std::string word = stringValue(member(status, "status"));
    const Json& result = member(status, "result");
    // A failure needs a string as result, though any text will do, even an empty one; "ng" without
    // one changes no scene. Success needs the status alone.
    if (word == "ng" && result.is_string()) {
        setScene(sd ? "state_sdformat_failure" : "state_usbformat_failure");
        LOG_DEBUG(sd ? "SD Format Failure : %s" : "USB Format Failure : %s", result.get<std::string>().c_str());
    } else if (word == "ok") {
        setScene(sd ? "state_sdformat_success" : "state_usbformat_success");
        LOG_DEBUG("%s", sd ? "SD Format Success" : "USB Format Success");
    }
}

void playbackResult(const Json& playback)
{
    // A "still" object wins over "video"; the video entry is looked at only when there is none.
    const bool still = member(playback, "still").is_object();
    const Json& status = still ? member(playback, "still") : member(playback, "video");
    if (!status.is_object()) {
        return;
    }
    const Json& word = member(status, "status");
    if (!word.is_string() || word.get<std::string>() != "ng") {
        return;
    }
    const std::string text = stringValue(member(status, "result"));
    // An empty text gives the restriction mark, "playback failed" the play failure scene and any
    // other text an alert entry.
    reactToResult(text, kPlaybackScenes, std::size(kPlaybackScenes));
    LOG_DEBUG(still ? "Play Image Failure : %s" : "Play Video Failure : %s", text.c_str());
}

void brightnessResult(const Json& status)
{
    const std::string text = stringValue(member(status, "result"));
    // Only a failure without a reason is shown, as a restriction; one with a result text passes
    // without any reaction.
    if (isNg(status) && text.empty()) {
        restrict();
        LOG_DEBUG("Brihtness Failure : %s", text.c_str());
    }
}

// The first of the status keys whose value is an object is served, no other.
void statusNotify(const Json& body)
{
    // The order decides when a body carries several objects: with both "video" and "menu" present,
    // only "video" is served. A key whose value is no object is passed over and the search goes
    // on.
    static const char* const kOrder[] = {"freeze",     "rotation", "video",      "still", "sd format",
                                         "usb format", "playback", "brightness", "menu"};
    for (const char* key : kOrder) {
        const Json& status = member(body, key);
        if (!status.is_object()) {
            continue;
        }
        const std::string name = key;
        // The formats branch off before the closing scene test, because formatResult must clear
        // the running mark first and then makes that test itself.
        if (name == "sd format" || name == "usb format") {
            formatResult(name == "sd format", status);
            return;
        }
        if (keptOffClosing(key)) {
            return;
        }
        if (name == "playback") {
            playbackResult(status);
        } else if (name == "brightness") {
            brightnessResult(status);
        } else {
            // The names in the table are unique, so at most one row runs.
            for (const stStatusKey_t& row : kFailureKeys) {
                if (name == row.key) {
                    failure(row, status);
                }
            }
        }
        return;
    }
}

// ---- completions, keys, requests of the support functions ----

// key: "complete" emits the scene update text (none for the completions without one).
int completion(void* data, int length, const char* key, const char* text)
{
    Json body;
    if (!readBody(data, length, body)) {
        return -1;
    }
    // Anything but the string "complete" is accepted without effect. A null text makes the call a
    // mere check that the body parses.
    const Json& value = member(body, key);
    if (text != nullptr && value.is_string() && value.get<std::string>() == "complete") {
        // The bare pointer is captured, not the characters, so callers must pass a string literal
        // or other text that outlives the queued work.
        later([text] { emit model()->sigSendUpdateScene(QString::fromLatin1(text)); });
    }
    return IPC_RESULT_NO_REPLY;
}

// One row holds both destinations of a key as member pointers, and routeKey calls exactly one of
// them.
struct stOperationKey_t {
    const char* word;
    void (ClDrawImage::*tabletMenu)();
    void (ClScreenMsgProc::*qml)();
    const char* log;
};

// Queued work keeps a reference to a row, so this table must stay in static storage.
const stOperationKey_t kOperationKeys[] = {
    {"up", &ClDrawImage::operateKeyUp, &ClScreenMsgProc::keyUp, "up key notify"},
    {"down", &ClDrawImage::operateKeyDown, &ClScreenMsgProc::keyDown, "down key notify"},
    {"left", &ClDrawImage::operateKeyLeft, &ClScreenMsgProc::keyLeft, "left key notify"},
    {"right", &ClDrawImage::operateKeyRight, &ClScreenMsgProc::keyRight, "right key notify"},
    {"enter", &ClDrawImage::operateKeyEnter, &ClScreenMsgProc::keyEnter, "enter key notify"},
};

// To the tablet menu while a tablet is in play on the live picture or an on-screen menu, else to QML.
void routeKey(const stOperationKey_t& key)
{
    // The destination is chosen when the queued work runs, not when the message arrives, so a
    // scene change or tablet notice queued earlier is already taken into account.
    ClScreenMsgProc* m = model();
    ClDrawImage* drawing = overlay();
    // While USB is rebinding the tablet still counts as in play, even if its availability is not 1
    // at that moment.
    const bool tablet = m->tabletAvailability() == 1 || (drawing != nullptr && drawing->isUsbRebinding());
    if (tablet && drawing != nullptr && m->isLiveOrOsdScreen()) {
        (drawing->*key.tabletMenu)();
    } else {
        (m->*key.qml)();
    }
    LOG_DEBUG("%s", key.log);
}

// A request of one word for the model (the support functions' "off", the region); a value that
// is no string is logged with the body.
int wordRequest(void* data, int length, const char* key, void (ClScreenMsgProc::*execute)(const std::string&))
{
    // Only a body that fails to parse gives -1. A value of the wrong type is logged and still
    // answered IPC_RESULT_NO_REPLY, with nothing queued.
    Json body;
    if (!readBody(data, length, body)) {
        return -1;
    }
    std::string word;
    if (stringMember(body, key, word)) {
        later([execute, word] { (model()->*execute)(word); });
    }
    return IPC_RESULT_NO_REPLY;
}

void tabletNotify(bool connected)
{
    ClDrawImage* drawing = overlay();
    // Without the drawing object the notice is dropped before the flag is touched, so a later
    // "connected" can still start the input.
    if (drawing == nullptr) {
        LOG_ERROR("instance is NULL");
        return;
    }
    std::atomic<bool>& flag = model()->m_bTabletConnected;
    if (connected) {
        // exchange sets the flag and returns its former value in one step: the first "connected"
        // finds false and starts the input, a second one finds true and does nothing.
        if (!flag.exchange(true)) {
            drawing->startUsbInputEvent();
        }
    } else if (flag.load()) {
        // A "disconnected" with the flag not set is ignored.
        drawing->stopUsbInputEvent();
    }
}

}  // namespace

// Ties each message id to its handler. The handlers are entered as plain functions without an
// object, which is why the one that needs the service goes through getInstance(). A new message
// needs a row here to be reached through this map.
const stMSGHANDLER_t panelward::kMsgmap[] = {
    {IPC_SCREEN_TEST_MESSAGE, ON_IPC_SCREEN_TEST_MESSAGE},
    {IPC_SYSTEM_TO_SCREEN_SOMETHING, ON_IPC_SYSTEM_TO_SCREEN_SOMETHING},
    {IPC_SYSTEM_SHARED_MEMORY, ON_IPC_SYSTEM_SHARED_MEMORY_NOTIFY},
    {IPC_SYSTEM_SCREEN_REQ, ON_IPC_SYSTEM_SCREEN_REQ},
    {IPC_SYSTEM_STILL_NOTIFY, ON_IPC_SYSTEM_STILL_NOTIFY},
    {IPC_SYSTEM_SCREEN_STATUS_NOTIFY, ON_IPC_SYSTEM_SCREEN_STATUS_NOTIFY},
    {IPC_SYSTEM_SCREEN_STILL_CAPTURE_COMPLETE_NOTIFY, ON_IPC_SYSTEM_SCREEN_STILL_CAPTURE_COMPLETE_NOTIFY},
    {IPC_SYSTEM_SCREEN_RESOLUTION_COMPLETE_NOTIFY, ON_IPC_SYSTEM_SCREEN_RESOLUTION_COMPLETE_NOTIFY},
    {IPC_SYSTEM_SCREEN_ASPECT_RATIO_COMPLETE_NOTIFY, ON_IPC_SYSTEM_SCREEN_ASPECT_RATIO_COMPLETE_NOTIFY},
    {IPC_SYSTEM_SCREEN_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY,
     ON_IPC_SYSTEM_SCREEN_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY},
    {IPC_SYSTEM_SCREEN_MASS_STORAGE_NOTIFY, ON_IPC_SYSTEM_SCREEN_MASS_STORAGE_NOTIFY},
    {IPC_SYSTEM_SCREEN_PANEL_BUTTON_NOTIFY, ON_IPC_SYSTEM_SCREEN_PANEL_BUTTON_NOTIFY},
    {IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY, ON_IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY},
    {IPC_SYSTEM_SCREEN_COMPARE_NOTIFY, ON_IPC_SYSTEM_SCREEN_COMPARE_NOTIFY},
    {IPC_SYSTEM_SCREEN_TABLET_NOTIFY, ON_IPC_SYSTEM_SCREEN_TABLET_NOTIFY},
    {IPC_SYSTEM_SCREEN_HIGHLIGHT_EXECUTE, ON_IPC_SYSTEM_SCREEN_HIGHLIGHT_EXECUTE},
    {IPC_SYSTEM_SCREEN_MASK_EXECUTE, ON_IPC_SYSTEM_SCREEN_MASK_EXECUTE},
    {IPC_SYSTEM_SCREEN_MICROSCOPE_EXECUTE, ON_IPC_SYSTEM_SCREEN_MICROSCOPE_EXECUTE},
    {IPC_SYSTEM_SCREEN_COMPAREPICTURE_EXECUTE, ON_IPC_SYSTEM_SCREEN_COMPAREPICTURE_EXECUTE},
    {IPC_SYSTEM_SCREEN_CAMERA_JSON_EXIST_NOTIFY, ON_IPC_SYSTEM_SCREEN_CAMERA_JSON_EXIST_NOTIFY},
    {IPC_SYSTEM_SCREEN_INSERTION_EXTRACTION_MEDIA_NOTIFY, ON_IPC_SYSTEM_SCREEN_INSERTION_EXTRACTION_MEDIA_NOTIFY},
};
const std::size_t panelward::kMsgmapCount = sizeof(kMsgmap) / sizeof(kMsgmap[0]);

// On a ZeroMQ reply socket receiving and sending strictly alternate, so the next request can be
// taken only after the current one has been answered.
panelward::panelward() : AbstService(ZMQ_REP) {}



int panelward::initialize(zmqpp::endpoint_t endpoint)
{
    return AbstService::initialize(endpoint, "panelward");
}

void panelward::sendCommand(int id, std::string json)
{
    // The length counts the bytes of the text without a closing null.
    const int length = static_cast<int>(json.size());
    if (id == IPC_SCREEN_CONTOURCORRECT_SET || id == IPC_SCREEN_CONTRAST_SET || id == IPC_SCREEN_BRIGHTNESS_SET) {
        pushUniqueMessage(id, json.data(), length);
    } else {
        pushMessage(id, json.data(), length);
    }
}

int panelward::updateSettings()
{
    // The block starts zeroed and reaches the model only after a successful read; on failure the
    // model keeps the settings it had.
    stAllSettingValue_t block{};
    if (!getSharedSetting(&block)) {
        LOG_ERROR_RUN("Failed getSharedSetting");
        return -1;
    }
    model()->updateSettingValue(&block);
    return 0;
}

int panelward::requestCurrentScreen()
{
    model()->requestCurrentScreen();
    return 0;
}

// ---- handlers ----

int panelward::ON_IPC_SCREEN_TEST_MESSAGE(void*, int, void*, int)
{
    LOG_DEBUG("ON_IPC_SCREEN_TEST_MESSAGE");
    return IPC_RESULT_NO_REPLY;
}

int panelward::ON_IPC_SYSTEM_TO_SCREEN_SOMETHING(void*, int, void*, int)
{
    if (am::service::countPoll(g_pollCount)) {
        LOG_DEBUG("ON_IPC_SYSTEM_TO_SCREEN_SOMETHING");
    }
    return IPC_RESULT_NO_REPLY;
}

// "update" refreshes the copy; "already" also applies the language and starts the poll.
int panelward::ON_IPC_SYSTEM_SHARED_MEMORY_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SHARED_MEMORY");
    Json body;
    if (!readBody(data, length, body)) {
        return -1;
    }
    const std::string word = stringValue(member(body, "shared memory"));
    if (word != "update" && word != "already") {
        return IPC_RESULT_NO_REPLY;
    }
    // The copy is refreshed in the handler itself, not in queued work, so that a failure can still
    // be answered with -1. In that case nothing is announced and the poll is not started.
    if (getInstance()->updateSettings() != 0) {
        return -1;
    }
    if (word == "already") {
        // A hub that announces after the picture is hidden has started anew and waits for the report.
        const bool hidden = model()->liveStarted();
        // Both marks are set before the work below is queued, so they are in place when it runs.
        model()->setSettingsAnnounced(true);
        model()->noteCameraJsonAtAnnouncement();
        // hidden was read at the announcement and is captured by value. Asking again inside the
        // queued work could give another answer, since the live picture may have started in
        // between.
        later([hidden] {
            ClScreenMsgProc* m = model();
            // The hub keeps the word the screen before this one, or its own start, left.
            m->reportTabletAvailability();
            // Relies on updateSettings having already handed the new values to the model; the
            // signal that starts the poll comes after the language is applied.
            m->changeLanguage(m->get_S1_15());
            emit m->sigStartPollingAccessMemory();
            if (hidden) {
                m->reportSplashHidden();
            }
        });
    }
    return IPC_RESULT_NO_REPLY;
}

int panelward::ON_IPC_SYSTEM_SCREEN_REQ(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_REQ");
    Json body;
    if (!readBody(data, length, body)) {
        return -1;
    }
    // The word is not checked here: an unknown one is queued as well, does nothing in
    // screenRequest, and the sender gets no error.
    const std::string word = stringValue(member(body, "screen"));
    later([word] { screenRequest(word); });
    return IPC_RESULT_NO_REPLY;
}

int panelward::ON_IPC_SYSTEM_STILL_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_STILL_NOTIFY");
    return frameOnly(data, length);
}

int panelward::ON_IPC_SYSTEM_SCREEN_STATUS_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_STATUS_NOTIFY");
    Json body;
    if (!readBody(data, length, body)) {
        return -1;
    }
    // The body is copied into the queued work, and the references that statusNotify takes into it
    // stay valid until that work ends.
    later([body] { statusNotify(body); });
    return IPC_RESULT_NO_REPLY;
}

int panelward::ON_IPC_SYSTEM_SCREEN_STILL_CAPTURE_COMPLETE_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_STILL_CAPTURE_COMPLETE_NOTIFY");
    // A body of {"still capture": "complete"} thus emits sigSendUpdateScene with "MemorySave".
    return completion(data, length, "still capture", "MemorySave");
}

int panelward::ON_IPC_SYSTEM_SCREEN_RESOLUTION_COMPLETE_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_RESOLUTION_COMPLETE_NOTIFY");
    // With no text to emit, only the parse of the body decides the answer.
    return completion(data, length, "resolution", nullptr);
}

int panelward::ON_IPC_SYSTEM_SCREEN_ASPECT_RATIO_COMPLETE_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_ASPECT_RATIO_COMPLETE_NOTIFY");
    return completion(data, length, "aspect ratio", nullptr);
}

int panelward::ON_IPC_SYSTEM_SCREEN_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY(void* data, int length, void*,
                                                                                    int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY");
    return completion(data, length, "playback still image of memory", "MemoryPlay");
}

int panelward::ON_IPC_SYSTEM_SCREEN_MASS_STORAGE_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_MASS_STORAGE_NOTIFY");
    Json body;
    if (!readBody(data, length, body)) {
        return -1;
    }
    const std::string word = stringValue(member(body, "mass storage"));
    // Words other than "start" and "stop" are ignored. "stop" leads to state_live whatever scene
    // was shown before the start.
    if (word == "start") {
        later([] {
            setScene("state_massstorage");
            LOG_DEBUG("Mass Storage Start");
        });
    } else if (word == "stop") {
        later([] {
            setScene("state_live");
            LOG_DEBUG("Mass Storage Stop");
        });
    }
    return IPC_RESULT_NO_REPLY;
}

int panelward::ON_IPC_SYSTEM_SCREEN_PANEL_BUTTON_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_PANEL_BUTTON_NOTIFY");
    return frameOnly(data, length);
}

// An unknown key word is the one failure answered -1: decided here, before the routing.
int panelward::ON_IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY");
    Json body;
    if (!readBody(data, length, body)) {
        return -1;
    }
    const Json& value = member(body, "operation key notify");
    if (!value.is_string()) {
        return IPC_RESULT_NO_REPLY;
    }
    for (const stOperationKey_t& key : kOperationKeys) {
        if (value.get<std::string>() == key.word) {
            // The reference is to a row of the static table, not to a copy, so it is still valid
            // when the work runs.
            later([&key] { routeKey(key); });
            return IPC_RESULT_NO_REPLY;
        }
    }
    LOG_ERROR("Failed parse for json : %s", am::json::dump(body).c_str());
    return -1;
}

int panelward::ON_IPC_SYSTEM_SCREEN_COMPARE_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_COMPARE_NOTIFY");
    return frameOnly(data, length);
}

int panelward::ON_IPC_SYSTEM_SCREEN_TABLET_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_TABLET_NOTIFY");
    Json body;
    if (!readBody(data, length, body)) {
        return -1;
    }
    const std::string word = stringValue(member(body, "tablet"));
    if (word == "connected" || word == "disconnected") {
        // The comparison is made while the handler runs, so the queued work carries just a bool.
        // Any other word is logged but still answered IPC_RESULT_NO_REPLY.
        later([connected = word == "connected"] { tabletNotify(connected); });
    } else {
        LOG_ERROR("Invalid parameter : %s", am::json::dump(body).c_str());
    }
    return IPC_RESULT_NO_REPLY;
}

int panelward::ON_IPC_SYSTEM_SCREEN_HIGHLIGHT_EXECUTE(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_HIGHLIGHT_EXECUTE");
    // For {"highlight execute": "off"} the queued work calls highlightExecute("off") on the model;
    // the other execute handlers differ only in key and member function.
    return wordRequest(data, length, "highlight execute", &ClScreenMsgProc::highlightExecute);
}

int panelward::ON_IPC_SYSTEM_SCREEN_MASK_EXECUTE(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_MASK_EXECUTE");
    return wordRequest(data, length, "mask execute", &ClScreenMsgProc::maskExecute);
}

int panelward::ON_IPC_SYSTEM_SCREEN_MICROSCOPE_EXECUTE(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_MICROSCOPE_EXECUTE");
    return wordRequest(data, length, "microscope execute", &ClScreenMsgProc::microscopeExecute);
}

int panelward::ON_IPC_SYSTEM_SCREEN_COMPAREPICTURE_EXECUTE(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_COMPAREPICTURE_EXECUTE");
    return wordRequest(data, length, "comparepicture execute", &ClScreenMsgProc::comparepictureExecute);
}

int panelward::ON_IPC_SYSTEM_SCREEN_CAMERA_JSON_EXIST_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_CAMERA_JSON_EXIST_NOTIFY");
    return wordRequest(data, length, "camera json exist notify", &ClScreenMsgProc::camerajsonExistNotify);
}

int panelward::ON_IPC_SYSTEM_SCREEN_INSERTION_EXTRACTION_MEDIA_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_SCREEN_INSERTION_EXTRACTION_MEDIA_NOTIFY");
    Json body;
    if (!readBody(data, length, body)) {
        return -1;
    }
    std::string word;
    // The word only has to be a string; its content is not examined and does not change what
    // follows.
    if (stringMember(body, "insertion extraction media", word)) {
        later([] {
            // Both tests run with the queued work and so see the scene of that moment. The closing
            // scene is kept, and a play failure already on screen is not set a second time.
            if (!keptOffClosing("media") && model()->get_state_scene() != QLatin1String("state_play_failure")) {
                setScene("state_play_failure");
            }
        });
    }
    return IPC_RESULT_NO_REPLY;
}

}  // namespace apps_service
