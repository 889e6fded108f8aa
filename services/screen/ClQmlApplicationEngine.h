// QML engine of the screen service: the model's singleton, the first window, the main window with its picture providers, the reload on a language change and the key presses.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <QWindow>
#include <QQmlApplicationEngine>
#include <QVariant>

class ClScreenMsgProc;

class ClQmlApplicationEngine : public QQmlApplicationEngine {
    Q_OBJECT
public:
    // Registers the model's singleton, loads the start-up window (or the region choice while the
    // camera settings file is missing) and makes the seven connections of the first window.
    explicit ClQmlApplicationEngine(QObject* parent = nullptr);
    ~ClQmlApplicationEngine() override;

    // "ScreenMsgProc" of "zuvo.ScreenMsgProc" 1.0; made once per process.
    static void registerModel();

    // The picture providers, "qrc:/qmls/main.qml" and the thirteen connections of the main window.
    void loadMainQml();
    // Undoes the connections and providers, drops the component cache and the old window, loads anew.
    void reloadQml();

    // The thumbnail URLs of one medium, newest first: "SDimage", "USBimage" or "SDvideo"; retry 1
    // reads an empty USB folder again while its files are still being written.
    static QStringList fileList(const QString& type, int retry);
    // The capture date of a picture (a device path), "0000-00-00 00:00:00" when not found.
    static QString getDateTime(const QString& path);

    // The connections made with the model, in the order they were made.
    const QList<QMetaObject::Connection>& connections() const { return m_connections; }

signals:
    void sigSendChangeStateLive();
    void sigSendListFilePath(QVariant list, QString mode);
    void sigSendImageDateTime(QVariant datetime);

public slots:
    void slotRecvChangeLanguage();
    // The closing screen as a window of its own, in place of the first window (the start or the region
    // choice), for a power-off before the live picture.
    void slotRecvShowEnd();
    // The first window again in the closing screen's place: that power-off was refused.
    void slotRecvTakeEndBack();
    void slotRecvListFilePath(QString type, int retry, QString mode);
    void slotRecvImageDateTime(QString filepath);
    void slotRecvUpdateScene(QString text);
    void slotRecvUpdateScene2(QString text);
    void slotRecvKeyUP();
    void slotRecvKeyDown();
    void slotRecvKeyLeft();
    void slotRecvKeyRight();
    void slotRecvKeyEnter();
    void slotRecvKeyMenu();

private:
    // The first count key connections of the model's keys to the key slots.
    void connectKeys(int count);
    // The start-up window, or the region choice while the camera settings file is missing.
    static QUrl firstWindow();
    // The picture providers, replacing any there are.
    void addPictureProviders();
    // The current window, scheduled for deletion.
    void retireRoot();
    // The window that receives keys and scene calls: the newest root object not waiting for deletion.
    QObject* currentRoot() const;
    void callRoot(const char* function, const QString& text);
    void postKey(int key, const char* debugText);
    void postPendingKeys();

    QList<QMetaObject::Connection> m_connections;
    // Keys for a window not active yet (just loaded): its focus item takes them once it is.
    QPointer<QWindow> m_pKeyWindow;
    QList<int> m_pendingKeys;
    QList<QObject*> m_retired;  // old windows scheduled for deletion, not to be addressed again
};
