// One test client's connection: reads its byte arrays and queues each as message 501 for the hub.
#pragma once

#include "testArrayFraming.h"

#include <QObject>

class QLocalSocket;

namespace apps_service {

class ClWorkSocket : public QObject {
    Q_OBJECT
public:
    // How long one wait for data lasts; the end of a connection is noticed within it.
    static constexpr int kReadWaitMs = 1000;

    // Takes ownership of the connection; relays its disconnected().
    explicit ClWorkSocket(QLocalSocket* connection);
    ~ClWorkSocket() override;

public slots:
    // The read loop; returns when the connection is over.
    void slotReadAndSendToSystem();

signals:
    void disconnected();

private:
    void takeArrivedBytes();

    QLocalSocket* m_pConnection;  // child of this object
    ClTestArrayFramer m_framer;
};

}  // namespace apps_service
