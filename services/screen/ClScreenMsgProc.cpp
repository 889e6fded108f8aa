// Screen model: singleton, settings refresh, lock timer, screen tracking, wait times and the command path.
#include "ClScreenMsgProc.h"

#include "ClDrawImage.h"
#include "clalert_check.h"

#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The words of the input request; any other word asks for the camera.
struct stInputWord_t {
    const char* word;
    int number;
};
// These numbers go out as "switch input". updateMenuState treats inputs 7, 8 and 9 as playback and
// updateSettingValue treats 9 as the movie input, so a renumbering must reach both. The words are
// compared exactly, case included.
const stInputWord_t kInputWords[] = {
    {"Camera", 0}, {"HDMI1", 1}, {"HDMI2", 2}, {"RGB", 3}, {"Ext", 5}, {"play_selection_screen", 6},
    {"USB Still Playback", 7}, {"SD Still Playback", 8}, {"SD Video Playback", 9}, {"Thumbnail", 10},
    {"whiteboard", 11},
};

int inputNumber(const QString& word)
{
    for (const stInputWord_t& entry : kInputWords) {
        if (word == QLatin1String(entry.word)) {
            return entry.number;
        }
    }
    return 0;
}

bool isOneOf(int screen, std::initializer_list<ClScreenMsgProc::QML_SCREEN_NAME> screens)
{
    for (ClScreenMsgProc::QML_SCREEN_NAME s : screens) {
        if (screen == s) {
            return true;
        }
    }
    return false;
}

// Null while no overlay exists, so callers load the pointer once, test it and keep using that
// copy.
ClDrawImage* overlay()
{
    return ClDrawImage::m_pDrawImage.load();
}

// Blocks the calling thread. On the model's thread, queued calls and the lock timer wait until it
// returns.
void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// Made on first use, and the static makes that safe between threads. The thread of the first call
// becomes the model's own, the one onModelThread compares with, so that call must come from the
// intended thread.
ClScreenMsgProc* ClScreenMsgProc::instance()
{
    static ClScreenMsgProc* model = new ClScreenMsgProc();
    return model;
}

QObject* ClScreenMsgProc::qmlInstance(QQmlEngine*, QJSEngine*)
{
    QObject* model = instance();
    // The engine must not take the singleton over and delete it.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

namespace {

// As the hub judges it: whatever stands at the name itself, a link to nothing too.
bool cameraJsonOnDisk()
{
    return am::standsAt(am::devicePath("/usr/share/setting/camera.json"));
}

}  // namespace

void ClScreenMsgProc::noteCameraJsonAtAnnouncement()
{
    // The flag only goes from false to true here, and once it is set the disk is not asked again.
    if (!m_bCameraJsonExist.load() && cameraJsonOnDisk()) {
        LOG_INFO("camera.json exists: the region was chosen");
        m_bCameraJsonExist.store(true);
    }
}

// The timer has no parent, which is why the destructor deletes it.
ClScreenMsgProc::ClScreenMsgProc()
    : m_strMacAddress(QStringLiteral("000000000000")),
      m_strHostName(QStringLiteral("document-camera")),
      m_pLockTimer(new QTimer())
{
    m_bCameraJsonExist.store(cameraJsonOnDisk());
    connect(m_pLockTimer, &QTimer::timeout, this, &ClScreenMsgProc::slotLockTimerTriggered);
    // The signal may be emitted on any thread, but a QTimer may only be started and stopped on its
    // own; the queued connection brings the reset there.
    connect(this, &ClScreenMsgProc::sigLockCountReset, this, &ClScreenMsgProc::slotLockCountReset,
            Qt::QueuedConnection);
}

ClScreenMsgProc::~ClScreenMsgProc()
{
    delete m_pLockTimer;
    delete m_pTranslator;
}

// The texts are the JSON's UTF-8 decoded: the worker's local 8-bit form (UTF-8) gives the same bytes
// back, so a file name beyond ASCII reaches the hub unchanged.
QString ClScreenMsgProc::compactBody(const std::string& member, const am::json::Json& value)
{
    am::json::Json body = am::json::Json::object();
    body["dest"] = "system";
    body["src"] = "screen";
    body[member] = value;
    return QString::fromUtf8(QByteArray::fromStdString(am::json::dump(body)));
}

// Carries the same dest and src as compactBody, but in Qt's indented layout, which is the default
// of toJson.
QString ClScreenMsgProc::indentedBody(const QString& member, const QJsonValue& value)
{
    QJsonObject body;
    body.insert(QStringLiteral("dest"), QStringLiteral("system"));
    body.insert(QStringLiteral("src"), QStringLiteral("screen"));
    body.insert(member, value);
    return QString::fromUtf8(QJsonDocument(body).toJson());
}

// On the model's thread f runs before this returns; from any other thread it is queued and the
// caller goes on at once, so a getter called right after a setter may still give the old value. As
// f can outlive the call, it must capture by value.
void ClScreenMsgProc::onModelThread(std::function<void()> f)
{
    if (QThread::currentThread() == thread()) {
        f();
    } else {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    }
}

// All command bodies shown here leave through this signal; logBody only decides whether the text
// is logged too.
void ClScreenMsgProc::send(int id, const QString& body, bool logBody)
{
    if (logBody) {
        LOG_DEBUG("%s", body.toUtf8().constData());
    }
    emit sigCommand(id, body);
}

// Writes one word, picked by a pointer to member such as &stAllSettingValue_t::iAutoLock, and
// emits nothing. When the next block brings the same value, updateSettingValue sees no change in
// that word and stays silent about it.
void ClScreenMsgProc::storeCopy(int32_t stAllSettingValue_t::*field, int32_t value)
{
    QMutexLocker lock(&m_mutex);
    m_settings.*field = value;
}

QString ClScreenMsgProc::mediaFile(const QString& devicePath)
{
    return QString::fromStdString(am::devicePath(devicePath.toStdString()));
}

// ---- members ----

QString ClScreenMsgProc::get_product_name() const { return m_strProductName; }
QString ClScreenMsgProc::get_serial_number() const { return m_strSerialNumber; }
QString ClScreenMsgProc::get_create_day() const { return m_strCreateDay; }
QString ClScreenMsgProc::get_state_scene() const { return m_strScene; }
QString ClScreenMsgProc::get_state_zoom() const { return m_strZoom; }
QString ClScreenMsgProc::get_restore_state_input() const { return m_strRestoreInput; }
void ClScreenMsgProc::set_restore_state_input(const QString& text) { m_strRestoreInput = text; }
ClScreenMsgProc::QML_SCREEN_NAME ClScreenMsgProc::get_current_screen_state() const
{
    return static_cast<QML_SCREEN_NAME>(m_iCurrentScreen.load());
}
QString ClScreenMsgProc::get_initial_component() const { return m_strInitialComponent; }
void ClScreenMsgProc::set_initial_component(const QString& text) { m_strInitialComponent = text; }
int ClScreenMsgProc::get_current_menu_state2() const { return m_iMenuState2.load(); }
QStringList ClScreenMsgProc::get_list_filepath() const { return m_listFilePath; }
void ClScreenMsgProc::set_list_filepath(const QStringList& list) { m_listFilePath = list; }
QString ClScreenMsgProc::get_type_req_file() const { return m_strTypeReqFile; }
QStringList ClScreenMsgProc::get_list_delete() const { return m_listDelete; }
void ClScreenMsgProc::set_list_delete(const QStringList& list) { m_listDelete = list; }
bool ClScreenMsgProc::get_delete_files() const { return m_bDeleteFiles; }
QString ClScreenMsgProc::get_filepath_play() const { return m_strFilePathPlay; }
QString ClScreenMsgProc::get_datetime_play() const { return m_strDateTimePlay; }
void ClScreenMsgProc::set_datetime_play(const QString& text) { m_strDateTimePlay = text; }
QString ClScreenMsgProc::get_type_req_datetime() const { return m_strTypeReqDateTime; }
QString ClScreenMsgProc::get_video_control() const { return m_strVideoControl; }
bool ClScreenMsgProc::get_state_memory_play_complete() const { return m_bMemoryPlayComplete; }
QStringList ClScreenMsgProc::get_list_license() const { return m_listLicense; }
void ClScreenMsgProc::set_list_license(const QStringList& list) { m_listLicense = list; }
bool ClScreenMsgProc::get_visible_debug() const { return m_bVisibleDebug; }
QString ClScreenMsgProc::get_text_debug_log() const { return m_strDebugLog; }
QString ClScreenMsgProc::get_af_area() const { return m_strAfArea; }
QStringList ClScreenMsgProc::get_alert_message_list() const { return m_listAlertMessages; }
void ClScreenMsgProc::set_alert_message_list(const QStringList& list) { m_listAlertMessages = list; }
bool ClScreenMsgProc::get_icon_pressed_state() const { return m_bIconPressed; }
void ClScreenMsgProc::set_icon_pressed_state(bool pressed) { m_bIconPressed = pressed; }
bool ClScreenMsgProc::get_notisfy_load_end() const { return m_bLoadEnd; }
bool ClScreenMsgProc::get_notisfy_record_state() const { return m_bRecordState; }
QString ClScreenMsgProc::get_assistant_mode() const { return m_strAssistantMode; }
// May be called from any thread, as the string itself is only written on the model's thread.
void ClScreenMsgProc::set_assistant_mode(const QString& mode)
{
    onModelThread([this, mode] { m_strAssistantMode = mode; });
}
QString ClScreenMsgProc::get_destination() const { return m_strDestination; }
bool ClScreenMsgProc::get_use_tablet_enable() const { return m_bTabletEnable.load(); }
void ClScreenMsgProc::setSettingsAnnounced(bool announced) { m_bSettingsAnnounced.store(announced); }
bool ClScreenMsgProc::settingsAnnounced() const { return m_bSettingsAnnounced.load(); }
void ClScreenMsgProc::set_format_running(bool running)
{
    onModelThread([this, running] { m_bFormatRunning = running; });
}

// The first flag covers a power-off before the live picture, the second the closing scene after
// it. Both are atomic, so any thread may ask.
bool ClScreenMsgProc::closingShown() const
{
    return m_bEndBeforeLive.load() || m_bClosingScene.load();
}

// True tells the caller to drop what it was about to show. The text in what serves the log only,
// and repeats picks the log macro for notices that come again and again.
bool ClScreenMsgProc::keptOffClosing(const std::string& what, bool repeats) const
{
    if (!closingShown()) {
        return false;
    }
    if (repeats) {
        LOG_INFO_RUN("in standby: the %s is kept off the closing scene", what.c_str());
    } else {
        LOG_DEBUG("in standby: the %s is kept off the closing scene", what.c_str());
    }
    return true;
}

void ClScreenMsgProc::set_state_zoom(const QString& text)
{
    // Comparing first keeps an unchanged text from raising the signal again.
    if (text != m_strZoom) {
        m_strZoom = text;
        emit stateChangedZoom(text);
    }
}

// Changes the copy without a signal, as storeCopy does, so a later block with the same state does
// not announce the mount.
void ClScreenMsgProc::set_state_mount_sd(int state)
{
    QMutexLocker lock(&m_mutex);
    m_settings.iSdMountState = state;
}

void ClScreenMsgProc::set_state_mount_usb(int state)
{
    QMutexLocker lock(&m_mutex);
    m_settings.iUsbMountState = state;
}

void ClScreenMsgProc::set_visible_debug(bool visible)
{
    if (visible != m_bVisibleDebug) {
        m_bVisibleDebug = visible;
        emit changedSetting();
    }
}

void ClScreenMsgProc::set_text_debug_log(const QString& text)
{
    if (text != m_strDebugLog) {
        m_strDebugLog = text;
        emit changedSetting();
    }
}

// The argument is not looked at: true and false both make the overlay draw its icons again.
void ClScreenMsgProc::set_showAllIcon(bool)
{
    if (ClDrawImage* drawing = overlay()) {
        drawing->rewriteAllIcon();
    }
}

// ---- settings refresh ----

// The whole block is compared, so no changed word is missed; the signals follow the
// words in their fixed order and are emitted once the copy is whole again and the
// mutex released, so a receiver on any thread may read the properties.
void ClScreenMsgProc::updateSettingValue(const stAllSettingValue_t* block)
{
    if (block == nullptr) {
        return;
    }
    stAllSettingValue_t old;
    {
        QMutexLocker lock(&m_mutex);
        // Compares raw bytes, so the struct must stay plain data; a member with a pointer or a Qt
        // type would break both this and the copying.
        if (std::memcmp(&m_settings, block, sizeof(m_settings)) == 0) {
            return;
        }
        old = m_settings;
        m_settings = *block;
    }
    const stAllSettingValue_t& now = *block;
    // If this word and iAutoLock change in the same block, two resets are queued; the second
    // merely starts the count again.
    if (now.iAutoLockState != old.iAutoLockState) {
        emit sigLockedStateChanged(now.iAutoLockState == 1);
        emit sigLockCountReset();
    }
    if (now.iAutoLock != old.iAutoLock) {
        emit sigLockCountReset();
    }
    if (now.iMenuDisplayState != old.iMenuDisplayState) {
        // Stored well before sigMenuDisplayChanged goes out below, so its receivers already read
        // the new state.
        m_iMenuState2.store(now.iMenuDisplayState);
    }
    if (now.iAfState != old.iAfState) {
        emit focusStateChanged(now.iAfState != 0);
    }
    if (now.iBrightnessState != old.iBrightnessState) {
        emit brightnessStateChanged(now.iBrightnessState);
    }
    if (now.iStillCapturedState != old.iStillCapturedState) {
        emit stillCaptured(now.iStillCapturedState != 0);
    }
    if (now.iSdMountState != old.iSdMountState) {
        emit sigSdMoundChanged(now.iSdMountState);
    }
    if (now.iUsbMountState != old.iUsbMountState) {
        emit sigUsbMoundChanged(now.iUsbMountState);
    }
    if (now.iSdMountState != old.iSdMountState || now.iUsbMountState != old.iUsbMountState) {
        // The requested type is the GUI thread's: read and judged there.
        const bool sd = now.iSdMountState != old.iSdMountState;
        const bool usb = now.iUsbMountState != old.iUsbMountState;
        const int usbState = now.iUsbMountState;
        // The values are captured by copy because the block may be gone or rewritten by the time a
        // queued call runs.
        onModelThread([this, sd, usb, usbState] {
            if (sd && m_strTypeReqFile.contains(QLatin1String("SD"))) {
                emit sigSendListFilePath(m_strTypeReqFile, 0, QStringLiteral("NoDeleteMode"));
            }
            if (usb && m_strTypeReqFile.contains(QLatin1String("USB"))) {
                // The mount state doubles as the retry argument: a state of 1 makes fileList wait
                // for a USB memory that is still filling, while the SD request above passes 0 and
                // never waits.
                emit sigSendListFilePath(m_strTypeReqFile, usbState, QStringLiteral("NoDeleteMode"));
            }
        });
    }
    // At any input but 9 a changed playback state is stored but not signalled.
    if (now.iMoviePlaybackState != old.iMoviePlaybackState && now.iSwitchInputState == 9) {
        emit sigMoviePlaybackChanged(now.iMoviePlaybackState);
    }
    if (now.iMenuDisplayState != old.iMenuDisplayState) {
        emit sigMenuDisplayChanged(now.iMenuDisplayState);
    }
    // Goes out for any difference in the block, also for a word that has no signal of its own
    // above.
    emit changedSetting();
}

// ---- lock timer ----

void ClScreenMsgProc::slotLockCountReset()
{
    if (m_pLockTimer == nullptr) {
        LOG_ERROR("lockTimer is null");
        return;
    }
    // Stopping comes before the test, so a reset after auto-lock was switched off also ends a
    // count that is still running.
    m_pLockTimer->stop();
    if (readCopy(&stAllSettingValue_t::iAutoLock) == 1) {
        m_pLockTimer->setInterval(kLockTimeoutMs);
        // One shot only: the next count needs a new reset.
        m_pLockTimer->setSingleShot(true);
        m_pLockTimer->start();
    }
}

// Locks the panel at the end of the count, unless a movie plays: then the count starts again.
void ClScreenMsgProc::slotLockTimerTriggered()
{
    int32_t autoLock = 0;
    int32_t moviePlayback = 0;
    {
        // Both words are read under one lock, so they belong to the same settings block.
        QMutexLocker lock(&m_mutex);
        autoLock = m_settings.iAutoLock;
        moviePlayback = m_settings.iMoviePlaybackState;
    }
    // The reset that stops the timer is queued, so the timer can still fire once after auto-lock
    // was switched off.
    if (autoLock == 0) {
        return;
    }
    if (moviePlayback == 1) {
        emit sigLockCountReset();
        return;
    }
    // Only the hub is told here. sigLockedStateChanged follows when a settings block brings a new
    // iAutoLockState.
    lockedStatusChangedNotify(QStringLiteral("lock"));
}

bool ClScreenMsgProc::lockTimerActive() const { return m_pLockTimer->isActive(); }
int ClScreenMsgProc::lockTimerInterval() const { return m_pLockTimer->interval(); }

void ClScreenMsgProc::lockedStatusChangedNotify(const QString& state)
{
    send(IPC_SCREEN_AUTO_LOCK_STATE_NOTIFY, compactBody("auto lock state", state.toUtf8().toStdString()));
}

void ClScreenMsgProc::unlockedScreen()
{
    lockedStatusChangedNotify(QStringLiteral("unlock"));
}

// ---- screens ----

void ClScreenMsgProc::setCurrentScreenToC(QML_SCREEN_NAME screen)
{
    m_iCurrentScreen.store(screen);
    if (screen != m_iLastLoggedScreen) {
        // valueToKey gives null for a number the enum does not name, hence the test in the log
        // call.
        const char* name = QMetaEnum::fromType<QML_SCREEN_NAME>().valueToKey(screen);
        LOG_DEBUG("screen name :%s", name != nullptr ? name : "");
        m_iLastLoggedScreen = screen;
        emit changedSetting();
    }
}

bool ClScreenMsgProc::isTabletOsdScreen() const
{
    return isOneOf(m_iCurrentScreen.load(),
                   {QML_SCENE_TABLET_OSD_CAMERA, QML_SCENE_TABLET_OSD_WHITEBOARD, QML_SCENE_MENU_SETTING_OSD_DUMMY});
}

int ClScreenMsgProc::tabletAvailability() const
{
    return readCopy(&stAllSettingValue_t::iTabletAvailability);
}

bool ClScreenMsgProc::isLiveOrOsdScreen() const
{
    return isOneOf(m_iCurrentScreen.load(), {QML_SCENE, QML_SCENE_MENU_SETTING_OSD, QML_SCENE_TABLET_OSD_CAMERA,
                                             QML_SCENE_TABLET_OSD_WHITEBOARD, QML_SCENE_MENU_SETTING_OSD_DUMMY});
}

bool ClScreenMsgProc::isSupportFunctionScreen() const
{
    return isOneOf(m_iCurrentScreen.load(),
                   {QML_SCENE_INPUT_SELECTMEDIA_COMPARISON_MENU, QML_SCENE_SETTING_CAMERA_MASK,
                    QML_SCENE_SETTING_CAMERA_SUPPORT_HIGHLIGHT, QML_SCENE_SETTING_CAMERA_SUPPORT_MICROSCOPE_MENU});
}

bool ClScreenMsgProc::isSupportOrComparisonScreen() const
{
    return isSupportFunctionScreen() ||
           isOneOf(m_iCurrentScreen.load(),
                   {QML_SCENE_INPUT_SELECTMEDIA_COMPARISON, QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_COMPARISON});
}

int ClScreenMsgProc::getComparisonScreenType() const
{
    switch (m_iCurrentScreen.load()) {
    case QML_SCENE_INPUT_SELECTMEDIA_COMPARISON:
        return 1;
    case QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_COMPARISON:
        return 2;
    default:
        return 0;
    }
}

void ClScreenMsgProc::requestCurrentScreen() { emit sigCurrScreen(); }

// ---- wait times ----

void ClScreenMsgProc::startMenuWait(int sixteenths)
{
    if (ClDrawImage* drawing = overlay()) {
        drawing->setBusy(true);
        drawing->setWaitCount(15);
        drawing->hidePenCursor();
    }
    const timespec deadline = ClDrawImage::waitDeadline(ClDrawImage::now(), sixteenths);
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_menuWaitTime = deadline;
}

void ClScreenMsgProc::setMenuWaitTime(const timespec& deadline)
{
    // A timespec is two words; the mutex keeps a reader from pairing the seconds of one deadline
    // with the nanoseconds of another.
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_menuWaitTime = deadline;
}

timespec ClScreenMsgProc::getMenuWaitTime() const
{
    std::lock_guard<std::mutex> lock(m_waitMutex);
    return m_menuWaitTime;
}

void ClScreenMsgProc::startTabletWait()
{
    // 250000000 nanoseconds are a quarter of a second.
    const timespec deadline = ClDrawImage::laterBy(ClDrawImage::now(), 0, 250000000L);
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_tabletWaitTime = deadline;
}

timespec ClScreenMsgProc::getTabletWaitTime() const
{
    std::lock_guard<std::mutex> lock(m_waitMutex);
    return m_tabletWaitTime;
}

void ClScreenMsgProc::set_notisfy_record_state(bool recording)
{
    onModelThread([this, recording] {
        // One copy of the whole block, so the availability and the record state below fit
        // together.
        const stAllSettingValue_t s = settings();
        // Without a tablet even m_bRecordState keeps its former value.
        if (s.iTabletAvailability != 1) {
            return;
        }
        if (ClDrawImage* drawing = overlay()) {
            // The end of a recording leads from page 2 back to page 1. The start leads to page 2
            // only on the dummy OSD screen and once the settings themselves report a running
            // recording.
            if (!recording && drawing->currentPage() == 2) {
                drawing->drawMenu(1);
            } else if (recording && m_iCurrentScreen.load() == QML_SCENE_MENU_SETTING_OSD_DUMMY &&
                       drawing->currentPage() != 2 && s.iRecordState == 1) {
                drawing->drawMenu(2);
            }
        }
        m_bRecordState = recording;
    });
}

// ---- alerts ----

void ClScreenMsgProc::appendAlertMessage(const QString& text)
{
    onModelThread([this, text] {
        // The time is that of the append on the model's thread, slightly later than the call if it
        // was queued.
        m_listAlertMessages.append(text + QStringLiteral("\n\n") +
                                   QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        // Drops the oldest entries first, so the list ends with the newest message and never holds
        // more than kAlertMessagesKept.
        while (m_listAlertMessages.size() > kAlertMessagesKept) {
            m_listAlertMessages.removeFirst();
        }
        emit alertMessage();
    });
}

// Each call gets a checker and a thread of its own, which clean up after themselves: started runs
// the check, sigClosed ends the event loop, and finished deletes both objects. The thread
// therefore lives until the checker emits sigClosed.
void ClScreenMsgProc::dcf_alert_analyze_start(QStringList list_filepath)
{
    m_listAlertCheck = list_filepath;
    // Made without a parent, because an object with a parent cannot be moved to another thread.
    auto* checker = new clalert_check(nullptr);
    auto* thread = new QThread();
    thread->setObjectName(QStringLiteral("picture check"));
    checker->moveToThread(thread);
    // Queued, so the results arrive on the model's thread and not on the checker's.
    connect(checker, &clalert_check::alert_check_end, this, &ClScreenMsgProc::slotalertcheckend,
            Qt::QueuedConnection);
    // The list is handed over before the thread starts, so the check cannot run on a half-set one.
    checker->setFiles(list_filepath);
    connect(thread, &QThread::started, checker, &clalert_check::thumbnail_alert_get);
    connect(checker, &clalert_check::sigClosed, thread, &QThread::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, checker, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void ClScreenMsgProc::slotalertcheckend(QString filepath, int iRet) { emit sigAlertCheckEnd(filepath, iRet); }
void ClScreenMsgProc::loder_signal() { emit sigLoder(); }

// Receives the text made by getDateTime and announces it through changedSetting, like the other
// plain properties.
void ClScreenMsgProc::slotRecvImageDateTime(QVariant datetime)
{
    m_strDateTimePlay = datetime.toString();
    emit changedSetting();
}

// ---- keys and hub notices ----

void ClScreenMsgProc::keyUp() { emit getKeyUp(); }
void ClScreenMsgProc::keyDown() { emit getKeyDown(); }
void ClScreenMsgProc::keyLeft() { emit getKeyLeft(); }
void ClScreenMsgProc::keyRight() { emit getKeyRight(); }
void ClScreenMsgProc::keyEnter() { emit getKeyEnter(); }
void ClScreenMsgProc::keyMenu() { emit getKeyMenu(); }
void ClScreenMsgProc::thumbnailFromSystem() { emit sigChangedThumbailFromSystem(); }
void ClScreenMsgProc::compareThumbnailFromSystem() { emit sigChangedCompareThumbailFromSystem(); }

void ClScreenMsgProc::tabletMenuOnForUvc()
{
    // Changes the overlay's mode alone; no command goes to the hub.
    if (ClDrawImage* drawing = overlay()) {
        drawing->changeMenuDisplayMode(QStringLiteral("TabletUVCMode"));
    }
}

void ClScreenMsgProc::tabletMenuOffForUvc()
{
    if (ClDrawImage* drawing = overlay()) {
        drawing->changeMenuDisplayMode(QStringLiteral("TabletCameraMode"));
    }
}

// ---- command path ----

void ClScreenMsgProc::set_state_input(const QString& word)
{
    onModelThread([this, word] {
        LOG_DEBUG("set_state_input");
        // Lists, paths and the date belong to the input being left. They are emptied before the
        // request goes out, so QML does not pair them with the new input.
        m_listFilePath.clear();
        m_listDelete.clear();
        m_strFilePathPlay = QString();
        m_strTypeReqFile = QString();
        m_strTypeReqDateTime = QString();
        m_strDateTimePlay = QStringLiteral("0000-00-00 00:00:00");
        // "HDMI2" is sent as 2, and a word missing from the table as 0, the camera.
        send(IPC_SCREEN_SWITCHINPUT_SET, compactBody("switch input", inputNumber(word)));
        emit changedSetting();
    });
}

void ClScreenMsgProc::set_state_scene(const QString& scene)
{
    onModelThread([this, scene] {
        // The closing scene does not wait for a running format: the power-off goes on without it.
        if (m_bFormatRunning && scene != QLatin1String("state_end")) {
            // The scene is dropped, not put off: nothing brings it back when the format ends.
            return;
        }
        if (!m_bLiveStarted.load()) {
            m_strPendingScene = scene;
            // A power-off in the start or the region choice: no live picture follows to show it. Any other
            // scene after it: the power-off was refused, and the window it replaced comes back.
            const bool end = scene == QLatin1String("state_end");
            // exchange returns the former value, so the handler runs only when the state flips. A
            // second "state_end" does nothing, and the next other scene calls it once with false.
            if (m_bEndBeforeLive.exchange(end) != end && m_endBeforeLiveHandler) {
                m_endBeforeLiveHandler(end);
            }
            return;
        }
        // Going from the input choice to the settings puts the camera back when it is the input to
        // restore and another one is active.
        if (m_strScene == QLatin1String("state_input") && scene == QLatin1String("state_setting") &&
            get_state_input() != m_strRestoreInput && m_strRestoreInput == QLatin1String("Camera")) {
            // Already on the model's thread, so this runs at once: the input request is sent
            // before the scene change is signalled.
            set_state_input(m_strRestoreInput);
        }
        if (scene != m_strScene) {
            m_strScene = scene;
            // Set before the signal, so a receiver asking closingShown gets the answer for the new
            // scene.
            m_bClosingScene.store(scene == QLatin1String("state_end"));
            emit stateChangedScene(scene);
        }
    });
}

void ClScreenMsgProc::setEndBeforeLiveHandler(std::function<void(bool shown)> handler)
{
    // Passed through the model's thread as well, because set_state_scene reads and calls the
    // handler there.
    onModelThread([this, handler = std::move(handler)] { m_endBeforeLiveHandler = handler; });
}

void ClScreenMsgProc::slotRecvChangeStateLive()
{
    // The live picture can be reported again, for example after a reload of the QML; only the
    // first report does the start-up work.
    if (m_bLiveStarted.load()) {
        return;
    }
    // Must come before the scenes below, as set_state_scene would otherwise only note them as
    // pending.
    m_bLiveStarted.store(true);
    if (m_bEndBeforeLive.load()) {
        // A power-off asked for earlier takes precedence over the normal first scene.
        set_state_scene(QStringLiteral("state_end"));
    } else if (!m_bTabletEnable.load()) {
        // With a tablet enabled no scene is set here.
        set_state_scene(QStringLiteral("scene_menu_setting_osd"));
    }
    readLicense();
    readProfile();
    readNetworkSettings(true);
    // Gives QML a starting value, since brightnessStateChanged only reports later changes.
    emit sigInitBrightnessState(readCopy(&stAllSettingValue_t::iBrightnessState));
    // Comes last, after the license, profile and network settings have been read.
    reportSplashHidden();
}

void ClScreenMsgProc::reportSplashHidden()
{
    send(IPC_SCREEN_HIDE_SPLASH_SET, compactBody("splash", 0));
}

void ClScreenMsgProc::sendMenuDisplay(const char* value)
{
    // Its callers' one line says which way the menu went: the body would only repeat it.
    send(IPC_SCREEN_MENU_DISPLAY_NOTIFY, compactBody("menu display notify", value), false);
}

// The two directions differ: "off" clears the menu state at once, while "on" only tells the hub
// and leaves the state to the next settings block.
void ClScreenMsgProc::forceUpdateMenuStateOnlyNotify(bool bEnable)
{
    onModelThread([this, bEnable] {
        if (bEnable) {
            LOG_DEBUG("force menu on");
            sendMenuDisplay("on");
        } else {
            LOG_DEBUG("force menu off");
            m_iMenuState2.store(0);
            sendMenuDisplay("off");
        }
    });
}

// Works as a toggle: a menu state of 1 asks for "off", any other for "on".
void ClScreenMsgProc::updateMenuStateOnlyNotify()
{
    if (get_current_menu_state() == 1) {
        LOG_DEBUG("menu off notify");
        m_iMenuState2.store(0);
        sendMenuDisplay("off");
    } else {
        LOG_DEBUG("menu on notify");
        sendMenuDisplay("on");
    }
}

void ClScreenMsgProc::updateMenuState()
{
    const int input = get_switch_input_state();
    const bool playback = input == 7 || input == 8 || input == 9;
    // Only the camera (0) and the three playback inputs have a menu to toggle; at input 1, for
    // example, the call does nothing.
    if (input != 0 && !playback) {
        return;
    }
    const bool shown = get_current_menu_state() == 1;
    const bool tablet = m_bTabletEnable.load();
    // Log texts by input kind and tablet: {shown, hidden}.
    static const char* const kLogs[2][2][2] = {
        {{"menu off", "menu on"}, {"tablet menu off", "tablet menu on"}},
        {{"playback menu off", "playback menu on"}, {"playback tablet menu off", "playback tablet menu on"}},
    };
    // The two flags serve as indexes: playback with a tablet and a hidden menu gives
    // kLogs[1][1][1], "playback tablet menu on".
    LOG_DEBUG("%s", kLogs[playback][tablet][shown ? 0 : 1]);
    // Only the camera without a tablet clears the state right away; in the other cases it changes
    // when the settings block reports it.
    if (shown && !playback && !tablet) {
        m_iMenuState2.store(0);
    }
    sendMenuDisplay(shown ? "off" : "on");
}

// The order matters: the menu is asked for first, half a second passes, and only then is the mode
// changed and the wait started. The caller's thread is blocked meanwhile.
void ClScreenMsgProc::tabletSwitch(ClDrawImage& drawing, const QString& mode)
{
    if (get_current_menu_state() != 1) {
        forceUpdateMenuStateOnlyNotify(true);
    }
    sleepMs(500);
    drawing.changeMenuDisplayMode(mode);
    drawing.setWaitTime(2);
    drawing.setWaitCount(15);
    startMenuWait(4);
}

void ClScreenMsgProc::set_notisfy_load_end(bool loaded)
{
    onModelThread([this, loaded] {
        ClDrawImage* drawing = overlay();
        // loaded == false, a missing overlay or an unavailable tablet skips the drawing, and only
        // the flag at the end is set.
        if (loaded && drawing != nullptr && readCopy(&stAllSettingValue_t::iTabletAvailability) == 1) {
            const QString mode = drawing->menuDisplayMode();
            if (m_strScene == QLatin1String("scene_tablet_osd_wb_mode")) {
                if (mode != QLatin1String("TabletWBMode")) {
                    tabletSwitch(*drawing, QStringLiteral("TabletWBMode"));
                } else {
                    // When the mode already fits, only the icons are drawn again, after the same
                    // half second tabletSwitch waits.
                    sleepMs(500);
                    drawing->rewriteAllIcon();
                }
            } else if (m_strScene == QLatin1String("scene_menu_setting_osd_dummy")) {
                // "TabletUVCMode" differs from this text too, so with UVC on the whole switch is
                // repeated at each finished load.
                if (mode != QLatin1String("TabletCameraMode")) {
                    tabletSwitch(*drawing, get_state_uvc() ? QStringLiteral("TabletUVCMode")
                                                           : QStringLiteral("TabletCameraMode"));
                } else {
                    sleepMs(500);
                    drawing->rewriteAllIcon();
                }
            } else if (m_strScene == QLatin1String("scene_menu_setting_osd")) {
                // The scene without a tablet needs no pause. A change of mode also tells the hub
                // that the menu is off.
                if (mode != QLatin1String("NoTabletMode")) {
                    drawing->changeMenuDisplayMode(QStringLiteral("NoTabletMode"));
                    forceUpdateMenuStateOnlyNotify(false);
                } else {
                    drawing->rewriteAllIcon();
                }
            }
        }
        // Set after the drawing and its pauses, so whoever sees true finds the overlay already
        // switched.
        m_bLoadEnd = loaded;
    });
}
