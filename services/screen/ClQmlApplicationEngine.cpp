// QML engine of the screen service: the model's singleton, the first screen and the reload on a language change.
#include "ClQmlApplicationEngine.h"

#include "ClScreenMsgProc.h"

#include "am_log.h"

#include <QUrl>
#include <QtQml>

#include <mutex>

void ClQmlApplicationEngine::registerModel()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterSingletonType<ClScreenMsgProc>("zuvo.ScreenMsgProc", 1, 0, "ScreenMsgProc",
                                                  &ClScreenMsgProc::qmlInstance);
    });
}

ClQmlApplicationEngine::ClQmlApplicationEngine(bool loadFirstScreen) : QQmlApplicationEngine(nullptr)
{
    registerModel();
    ClScreenMsgProc* model = ClScreenMsgProc::instance();
    if (loadFirstScreen) {
        load(QUrl(model->cameraJsonExist() ? QStringLiteral("qrc:/qmls/initial.qml")
                                           : QStringLiteral("qrc:/qmls/V-9M/Scene_Destination.qml")));
    }
    connect(model, &ClScreenMsgProc::sigSendChangeLanguage, this, &ClQmlApplicationEngine::slotRecvChangeLanguage);
    connect(this, &ClQmlApplicationEngine::sigSendChangeStateLive, model, &ClScreenMsgProc::slotRecvChangeStateLive);
}

void ClQmlApplicationEngine::slotRecvChangeLanguage()
{
    if (!ClScreenMsgProc::instance()->cameraJsonExist()) {
        return;
    }
    for (QObject* root : rootObjects()) {
        root->deleteLater();
    }
    load(QUrl(QStringLiteral("qrc:/qmls/main.qml")));
    emit sigSendChangeStateLive();
}
