// QML engine of the screen service: the model's singleton, the first window, the main window with its picture providers, the reload on a language change and the key presses.
#include "ClQmlApplicationEngine.h"

#include "ClScreenMsgProc.h"
#include "ImageProvider.h"

#include "am_log.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QUrl>
#include <QtQml>

#include <mutex>

namespace {

// Loads the screen's QML windows and links them with the model in both directions. Model signals
// reach slots that call functions of the current root object or post key events to it. A window
// that is replaced is first marked as retired and deleted later, so currentRoot must be used to
// find the one in use. m_connections holds the links to the model, which reloadQml cuts before
// loadMainQml makes them again.
const char* const kImageProvider = "image_provider";
const char* const kThumbnailProvider = "image_provider_thumbnail";

// The model's key signals and the engine's slots that post them, in connection order; the first
// window takes all but the Menu key.
struct stKeyLink_t {
    void (ClScreenMsgProc::*signal)();
    void (ClQmlApplicationEngine::*slot)();
};
const stKeyLink_t kKeyLinks[] = {
    {&ClScreenMsgProc::getKeyUp, &ClQmlApplicationEngine::slotRecvKeyUP},
    {&ClScreenMsgProc::getKeyDown, &ClQmlApplicationEngine::slotRecvKeyDown},
    {&ClScreenMsgProc::getKeyLeft, &ClQmlApplicationEngine::slotRecvKeyLeft},
    {&ClScreenMsgProc::getKeyRight, &ClQmlApplicationEngine::slotRecvKeyRight},
    {&ClScreenMsgProc::getKeyEnter, &ClQmlApplicationEngine::slotRecvKeyEnter},
    {&ClScreenMsgProc::getKeyMenu, &ClQmlApplicationEngine::slotRecvKeyMenu},
};
// Counts from the table's start, so the Menu key must stay its last entry.
constexpr int kKeysWithoutMenu = 5;

}  // namespace

// The type is registered once per process, however many engines are made, and before the first
// load, whose QML may import it.
void ClQmlApplicationEngine::registerModel()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterSingletonType<ClScreenMsgProc>("zuvo.ScreenMsgProc", 1, 0, "ScreenMsgProc",
                                                  &ClScreenMsgProc::qmlInstance);
    });
}

ClQmlApplicationEngine::ClQmlApplicationEngine(QObject* parent) : QQmlApplicationEngine(parent)
{
    registerModel();
    ClScreenMsgProc* model = ClScreenMsgProc::instance();
    load(firstWindow());
    // Kept in m_connections so that a reload can cut exactly these links; loadMainQml makes them
    // anew for the main window.
    m_connections << connect(model, &ClScreenMsgProc::sigSendChangeLanguage, this,
                             &ClQmlApplicationEngine::slotRecvChangeLanguage)
                  << connect(this, &ClQmlApplicationEngine::sigSendChangeStateLive, model,
                             &ClScreenMsgProc::slotRecvChangeStateLive);
    connectKeys(kKeysWithoutMenu);
    // Queued: the closing screen is loaded outside the scene write that asks for it; a call still
    // queued when the engine goes goes with it.
    model->setEndBeforeLiveHandler([engine = QPointer<ClQmlApplicationEngine>(this)](bool shown) {
        // The pointer turns null with the engine, so a late call from the model does nothing.
        if (engine) {
            QMetaObject::invokeMethod(engine, shown ? &ClQmlApplicationEngine::slotRecvShowEnd
                                                    : &ClQmlApplicationEngine::slotRecvTakeEndBack,
                                      Qt::QueuedConnection);
        }
    });
}

ClQmlApplicationEngine::~ClQmlApplicationEngine()
{
    ClScreenMsgProc::instance()->setEndBeforeLiveHandler(nullptr);
}

// Removed first, so the ids are free when the method runs again. The engine owns the providers it
// is given and deletes them on removal.
void ClQmlApplicationEngine::addPictureProviders()
{
    removeImageProvider(QLatin1String(kImageProvider));
    removeImageProvider(QLatin1String(kThumbnailProvider));
    addImageProvider(QLatin1String(kImageProvider), new ImageProvider);
    addImageProvider(QLatin1String(kThumbnailProvider), new ImageProviderThumbnail);
}

// deleteLater leaves the root in rootObjects until the event loop deletes it. m_retired hides it
// from currentRoot meanwhile, so keys and calls go to its successor. Call it before the next load,
// or the new window would be the one retired.
void ClQmlApplicationEngine::retireRoot()
{
    if (QObject* root = currentRoot()) {
        m_retired << root;
        // The entry goes with the object, or a later root at the same address would pass for
        // retired.
        connect(root, &QObject::destroyed, this, [this, root] { m_retired.removeAll(root); });
        root->deleteLater();
    }
}

void ClQmlApplicationEngine::slotRecvShowEnd()
{
    // The closing screen takes the first window's place; with no key handling of its own the keys
    // posted to it change nothing.
    retireRoot();
    addPictureProviders();
    load(QUrl(QStringLiteral("qrc:/qmls/end.qml")));
}

// Undoes slotRecvShowEnd: the closing screen is retired and the first window is loaded anew, not
// brought back with its old state.
void ClQmlApplicationEngine::slotRecvTakeEndBack()
{
    retireRoot();
    load(firstWindow());
    // As the main window: the keys' focus frame shows from the first key on.
    if (auto* window = qobject_cast<QWindow*>(currentRoot())) {
        window->requestActivate();
    }
}

QUrl ClQmlApplicationEngine::firstWindow()
{
    return QUrl(ClScreenMsgProc::instance()->cameraJsonExist() ? QStringLiteral("qrc:/qmls/initial.qml")
                                                               : QStringLiteral("qrc:/qmls/V-9M/Scene_Destination.qml"));
}

// Links the first count entries of kKeyLinks: five for the first window, all six for the main one.
void ClQmlApplicationEngine::connectKeys(int count)
{
    ClScreenMsgProc* model = ClScreenMsgProc::instance();
    for (int k = 0; k < count; ++k) {
        m_connections << connect(model, kKeyLinks[k].signal, this, kKeyLinks[k].slot);
    }
}

void ClQmlApplicationEngine::loadMainQml()
{
    // Before the load, because images of the new window may ask for the providers while it is
    // built.
    addPictureProviders();
    load(QUrl(QStringLiteral("qrc:/qmls/main.qml")));
    // The window that it replaces (the region choice) may hold the input focus: without it the
    // scenes would show no focus frame until the first key.
    if (auto* window = qobject_cast<QWindow*>(currentRoot())) {
        window->requestActivate();
    }
    ClScreenMsgProc* model = ClScreenMsgProc::instance();
    // These add to what m_connections already holds. reloadQml empties it beforehand, since a
    // signal connected twice would run its slot twice and post a key twice.
    m_connections << connect(model, &ClScreenMsgProc::sigSendChangeLanguage, this,
                             &ClQmlApplicationEngine::slotRecvChangeLanguage)
                  << connect(model, &ClScreenMsgProc::sigSendListFilePath, this,
                             &ClQmlApplicationEngine::slotRecvListFilePath)
                  << connect(model, &ClScreenMsgProc::sigSendImageDateTime, this,
                             &ClQmlApplicationEngine::slotRecvImageDateTime)
                  << connect(model, &ClScreenMsgProc::sigSendUpdateScene, this,
                             &ClQmlApplicationEngine::slotRecvUpdateScene);
    connectKeys(static_cast<int>(sizeof(kKeyLinks) / sizeof(kKeyLinks[0])));
    m_connections << connect(this, &ClQmlApplicationEngine::sigSendChangeStateLive, model,
                             &ClScreenMsgProc::slotRecvChangeStateLive)
                  << connect(this, &ClQmlApplicationEngine::sigSendListFilePath, model,
                             &ClScreenMsgProc::slotRecvListFilePath)
                  << connect(this, &ClQmlApplicationEngine::sigSendImageDateTime, model,
                             &ClScreenMsgProc::slotRecvImageDateTime);
}

// Order matters: the old links go first, so no signal reaches the window being replaced, and the
// old root is retired before the new one is loaded. Clearing the cache makes the engine load the
// QML components afresh.
void ClQmlApplicationEngine::reloadQml()
{
    for (const QMetaObject::Connection& connection : qAsConst(m_connections)) {
        disconnect(connection);
    }
    m_connections.clear();
    removeImageProvider(QLatin1String(kImageProvider));
    removeImageProvider(QLatin1String(kThumbnailProvider));
    clearComponentCache();
    retireRoot();
    loadMainQml();
}

// Searches from the newest root back and passes over deleted and retired ones: with a retired
// first window and a loaded main window it gives the main one. Null when none is left.
QObject* ClQmlApplicationEngine::currentRoot() const
{
    const QList<QObject*> roots = rootObjects();
    for (auto it = roots.crbegin(); it != roots.crend(); ++it) {
        if (*it != nullptr && !m_retired.contains(*it)) {
            return *it;
        }
    }
    return nullptr;
}

void ClQmlApplicationEngine::slotRecvChangeLanguage()
{
    if (!ClScreenMsgProc::instance()->cameraJsonExist()) {
        return;
    }
    // The signal comes after the reload, which cuts the link to the model and makes it again.
    reloadQml();
    emit sigSendChangeStateLive();
}

// Functions written in QML take and return QVariant, so the argument is wrapped and a result is
// named although it is dropped. Without a root the call is lost, not kept for later.
void ClQmlApplicationEngine::callRoot(const char* function, const QString& text)
{
    QObject* root = currentRoot();
    if (root == nullptr) {
        return;
    }
    QVariant ignored;
    QMetaObject::invokeMethod(root, function, Qt::AutoConnection, Q_RETURN_ARG(QVariant, ignored),
                              Q_ARG(QVariant, QVariant(text)));
}

void ClQmlApplicationEngine::slotRecvUpdateScene(QString text)
{
    callRoot("updateScene", text);
}

void ClQmlApplicationEngine::slotRecvUpdateScene2(QString text)
{
    callRoot("updateScene2", text);
}

// Posts the key at once to an active window. An inactive one is asked to become active and its
// keys wait in m_pendingKeys, as focus handling in QML needs an active window. With no root the
// key is dropped.
void ClQmlApplicationEngine::postKey(int key, const char* debugText)
{
    QObject* root = currentRoot();
    if (root == nullptr) {
        return;
    }
    auto* window = qobject_cast<QWindow*>(root);
    if (window != nullptr && !window->isActive()) {
        // First key for this window: keys still waiting for another one are dropped. The unique
        // connection keeps a window that comes up again from being linked twice.
        if (m_pKeyWindow != window) {
            m_pKeyWindow = window;
            m_pendingKeys.clear();
            connect(window, &QWindow::activeChanged, this, &ClQmlApplicationEngine::postPendingKeys,
                    Qt::UniqueConnection);
            window->requestActivate();
        }
        m_pendingKeys << key;
    } else {
        // The event queue takes ownership and deletes the event, so it must come from the heap.
        QCoreApplication::postEvent(root, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1));
    }
    LOG_DEBUG("%s", debugText);
}

void ClQmlApplicationEngine::postPendingKeys()
{
    // activeChanged also fires when the window loses activity, and the window may have been
    // retired since. In these cases the keys stay pending.
    if (m_pKeyWindow.isNull() || !m_pKeyWindow->isActive() || static_cast<QObject*>(m_pKeyWindow.data()) != currentRoot()) {
        return;
    }
    for (int key : qAsConst(m_pendingKeys)) {
        QCoreApplication::postEvent(m_pKeyWindow, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(),
                                                                false, 1));
    }
    // Emptied once posted, or the next activation would send the same keys again.
    m_pendingKeys.clear();
}

void ClQmlApplicationEngine::slotRecvKeyUP() { postKey(Qt::Key_Up, "QmlApp_up"); }
void ClQmlApplicationEngine::slotRecvKeyDown() { postKey(Qt::Key_Down, "QmlApp_down"); }
void ClQmlApplicationEngine::slotRecvKeyLeft() { postKey(Qt::Key_Left, "QmlApp_left"); }
void ClQmlApplicationEngine::slotRecvKeyRight() { postKey(Qt::Key_Right, "QmlApp_right"); }
// Key_Enter is the keypad's key in Qt, distinct from Key_Return, so QML handlers must listen for
// Enter.
void ClQmlApplicationEngine::slotRecvKeyEnter() { postKey(Qt::Key_Enter, "QmlApp_Enter"); }
void ClQmlApplicationEngine::slotRecvKeyMenu() { postKey(Qt::Key_Menu, "QmlApp_Menu"); }
