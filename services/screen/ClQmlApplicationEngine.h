// QML engine of the screen service: the model's singleton, the first screen and the reload on a language change.
#pragma once

#include <QQmlApplicationEngine>

class ClScreenMsgProc;

class ClQmlApplicationEngine : public QQmlApplicationEngine {
    Q_OBJECT
public:
    // Registers the model's singleton; true: the first screen is loaded at once.
    explicit ClQmlApplicationEngine(bool loadFirstScreen = true);

    // "ScreenMsgProc" of "zuvo.ScreenMsgProc" 1.0; made once per process.
    static void registerModel();

public slots:
    // Once the camera settings are known, every language change loads the main screen anew.
    void slotRecvChangeLanguage();

signals:
    void sigSendChangeStateLive();
};
