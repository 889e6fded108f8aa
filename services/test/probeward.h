// Test service: a local socket server whose clients' byte arrays are queued as messages for the hub.
#pragma once

#include "AbstService.h"
#include "hubMessageIds.h"

#include "serviceInstance.h"

#include <QLocalServer>
#include <QString>

#include <memory>
#include <string>

class QThread;


namespace apps_service {

class clTestServer : public QLocalServer {
    Q_OBJECT
public:
    // Device path of the local socket "probeward".
    static QString socketPath();

    using QLocalServer::QLocalServer;

public slots:
    void slotClose();
    // Listens on the socket, replacing the file a killed run left behind. True when listening.
    bool slotListen();
    void slotNewConnection();

signals:
    void sigClosed();
};

class probeward : public AbstService, public ClServiceAccessors<probeward> {
public:
    // Queues message 501 with text on the instance, when one exists.
    static void queueTestMessage(const std::string& text);

    ~probeward() override;

    using AbstService::initialize;
    // Binds the endpoint and starts the local server on a thread of its own.
    virtual int initialize(zmqpp::endpoint_t endpoint);

    static const stMSGHANDLER_t kMsgmap[];
    static const std::size_t kMsgmapCount;

private:
    friend class ClServiceInstance<probeward>;
    probeward();

    clTestServer* m_pServer = nullptr;          // lives on m_pServerThread, deleted when it ends
    std::unique_ptr<QThread> m_pServerThread;
};

}  // namespace apps_service
