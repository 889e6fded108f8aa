// Test service: a local socket server whose clients' byte arrays are queued as messages for the hub.
#include "probeward.h"

#include "ClWorkSocket.h"
#include "serviceShell.h"

#include "am_log.h"
#include "am_path.h"

#include <QLocalSocket>
#include <QThread>

#include <atomic>
#include <mutex>

namespace apps_service {

namespace {

std::atomic<int32_t> g_pollCount{0};

int ON_IPC_SYSTEM_TO_TEST_SOMETHING(void*, int, void*, int)
{
    if (am::service::countPoll(g_pollCount)) {
        LOG_DEBUG("ON_IPC_SYSTEM_TO_TEST_SOMETHING");
    }
    return IPC_RESULT_NO_REPLY;
}

}  // namespace

QString clTestServer::socketPath()
{
    return QString::fromStdString(am::devicePath("/tmp/probeward"));
}

void clTestServer::slotClose()
{
    close();
    emit sigClosed();
}

bool clTestServer::slotListen()
{
    const QString path = socketPath();
    // A socket file left by a run that was killed would make listen fail.
    QLocalServer::removeServer(path);
    if (!listen(path)) {
        LOG_ERROR("Failed listen %s : %s", "probeward", errorString().toLocal8Bit().constData());
        return false;
    }
    return true;
}

void clTestServer::slotNewConnection()
{
    QLocalSocket* connection = nextPendingConnection();
    if (connection == nullptr) {
        return;
    }
    connection->setParent(nullptr);
    auto* worker = new ClWorkSocket(connection);
    auto* thread = new QThread();
    thread->setObjectName(QStringLiteral("test client"));
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &ClWorkSocket::slotReadAndSendToSystem);
    connect(worker, &ClWorkSocket::disconnected, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

const stMSGHANDLER_t probeward::kMsgmap[] = {
    {IPC_SYSTEM_TO_TEST_SOMETHING, ON_IPC_SYSTEM_TO_TEST_SOMETHING},
    {IPC_SYSTEM_SHARED_MEMORY, am::service::ON_IPC_SYSTEM_SHARED_MEMORY},
};
const std::size_t probeward::kMsgmapCount = sizeof(kMsgmap) / sizeof(kMsgmap[0]);

probeward::probeward() : AbstService(ZMQ_REP) {}

probeward::~probeward()
{
    if (m_pServer != nullptr) {
        // The server is used only on its own thread: close it there, then let the thread end.
        QMetaObject::invokeMethod(m_pServer, "slotClose", Qt::BlockingQueuedConnection);
        m_pServerThread->wait();
    }
}



// The client threads are not waited for when the service ends: they queue under the
// instance's mutex, so the object cannot be deleted under them.
void probeward::queueTestMessage(const std::string& text)
{
    ClServiceInstance<probeward>::use([&text](probeward& service) {
        // A text too long for one message is refused here and lost.
        service.pushMessage(IPC_TEST_JSON_DATA_TRANSFER, text.data(), static_cast<int>(text.size()));
    });
}

int probeward::initialize(zmqpp::endpoint_t endpoint)
{
    if (AbstService::initialize(endpoint, "probeward") < 0) {
        LOG_ERROR("%s", "Failed initialize");
        return -1;
    }
    m_pServer = new clTestServer();
    QObject::connect(m_pServer, &QLocalServer::newConnection, m_pServer, &clTestServer::slotNewConnection);
    m_pServerThread = std::make_unique<QThread>();
    m_pServerThread->setObjectName(QStringLiteral("test server"));
    m_pServer->moveToThread(m_pServerThread.get());
    QObject::connect(m_pServerThread.get(), &QThread::started, m_pServer, &clTestServer::slotListen);
    // Direct: the loop thread that closes the server waits for the server thread to end.
    QObject::connect(m_pServer, &clTestServer::sigClosed, m_pServerThread.get(), &QThread::quit, Qt::DirectConnection);
    QObject::connect(m_pServerThread.get(), &QThread::finished, m_pServer, &QObject::deleteLater);
    m_pServerThread->start(QThread::InheritPriority);
    return 0;
}

}  // namespace apps_service
