// Touch watcher for QML: while auto-lock is on, a touch on a watched object restarts the lock period.
#pragma once

#include <QObject>

class QJSEngine;
class QQmlEngine;

class ClQmlEventWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Singleton factory of "ClQmlEventWatcher" in "QmlEventWatcher" 1.0: owned by the script engine,
    // its reset queued to the model.
    static QObject* create(QQmlEngine* engine, QJSEngine* scriptEngine);
    // Registers the singleton type (not creatable); once per process.
    static void registerType();

    Q_INVOKABLE void listenTo(QObject* object);

signals:
    void sigLockCountReset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
