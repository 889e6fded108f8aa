// Trigger of the stream service's settings poll: its signal starts the 50 ms copy of the shared block.
#pragma once

#include <QObject>

class sharedMemUpdate : public QObject {
    Q_OBJECT
public:
    // Made once, on the main thread, by the program's entry point.
    static sharedMemUpdate* getInstance();

public slots:
    void slotSendCom();

signals:
    void sigStartPollingAccessMemory();

private:
    sharedMemUpdate() = default;
};
