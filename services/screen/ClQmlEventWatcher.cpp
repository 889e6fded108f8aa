// Touch watcher for QML: while auto-lock is on, a touch on a watched object restarts the lock period.
#include "ClQmlEventWatcher.h"

#include "ClScreenMsgProc.h"

#include <QEvent>
#include <QtQml>

#include <mutex>

// Turns touches on watched QML objects into restarts of the model's lock count. QML passes an
// object to listenTo, the event filter then sees its touches, and each one emits a signal that is
// queued to the model, whose thread owns the timer.
QObject* ClQmlEventWatcher::create(QQmlEngine*, QJSEngine* scriptEngine)
{
    auto* watcher = new ClQmlEventWatcher(scriptEngine);
    connect(watcher, &ClQmlEventWatcher::sigLockCountReset, ClScreenMsgProc::instance(),
            &ClScreenMsgProc::slotLockCountReset, Qt::QueuedConnection);
    return watcher;
}

void ClQmlEventWatcher::registerType()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterSingletonType<ClQmlEventWatcher>("QmlEventWatcher", 1, 0, "ClQmlEventWatcher",
                                                    &ClQmlEventWatcher::create);
    });
}

void ClQmlEventWatcher::listenTo(QObject* object)
{
    if (object != nullptr) {
        object->installEventFilter(this);
    }
}

bool ClQmlEventWatcher::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // Any word but "OFF" counts as auto-lock being on.
        if (ClScreenMsgProc::instance()->get_S1_27_lock() != QLatin1String("OFF")) {
            emit sigLockCountReset();
        }
        break;
    default:
        break;
    }
    // False lets the touch go on to the object, so watching never swallows input.
    return false;
}
