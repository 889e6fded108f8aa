// Entry point of the network service lanward: the hub link, the LAN command server, the request engine,
// discovery with Wake-on-LAN and the infrared remote.
#include "clNwCmdInterface.h"
#include "clTCPServer.h"
#include "clUDPServer.h"
#include "am_log.h"
#include "lanward.h"
#include "requestLife.h"
#include "serviceShell.h"

#include <QHostAddress>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

QThread* startedThread(const char* name)
{
    auto* thread = new QThread();
    thread->setObjectName(QString::fromLatin1(name));
    return thread;
}

// Commands of the remote and the wake notification take the road of a LAN set command, called on
// the emitting thread (a connection without a receiver is direct); a drop stays the service's log line.
void forwardToHub(int id, const QByteArray& body)
{
    apps_service::sendToHub(id, body.toStdString());
}

// Test seam: shorter answer and notification waits ("AM_LANWARD_WAITS_MS=answer,notice").
void readWaitDurations(ClNetworkCommandInterface& interface)
{
    const char* text = std::getenv("AM_LANWARD_WAITS_MS");
    int answerMs = 0;
    int noticeMs = 0;
    if (text != nullptr && std::sscanf(text, "%d,%d", &answerMs, &noticeMs) == 2 && answerMs > 0 && noticeMs > 0) {
        interface.setTimeouts(answerMs, noticeMs);
    }
}

// This start replaces a running lanward (a restart by hand); read before the start check.
bool g_bReplacesTwin = false;

// The UDP server, the TCP server and the request engine, each on a thread of its own.
void prepareNetworkSide(ClSubMainThread&)
{
    // Lines that LAN input repeats are written once a run.
    startLogRuns();
    qRegisterMetaType<QHostAddress>("QHostAddress");

    auto* udpServer = new ClUDPServer();
    QThread* udpThread = startedThread("udp server");
    udpServer->moveToThread(udpThread);
    QObject::connect(udpThread, &QThread::finished, udpServer, &QObject::deleteLater);

    auto* server = new ClTCPServer();
    QThread* tcpThread = startedThread("tcp server");
    server->moveToThread(tcpThread);

    ClNetworkCommandInterface* interface = ClNetworkCommandInterface::getInstance();
    interface->setCommandCheck(apps_service::checkForHub);
    interface->setCommandSender([](int id, const std::string& body, int32_t startDeadline) {
        return am::service::withService([&](apps_service::AbstService& service) {
            return service.pushRequest(id, body.data(), static_cast<int>(body.size()), startDeadline);
        }, -1);
    });
    interface->setQueuedCheck(apps_service::waitsForHub);
    // A restart by hand: the hub that served the one replaced runs, and speaks to this one at its
    // next turn. At the device's start the LAN is busy until the hub has started, as before.
    interface->setHubRunning([] { return g_bReplacesTwin && am::request_life::hubRuns(); });
    readWaitDurations(*interface);
    QThread* interfaceThread = startedThread("command interface");
    interface->moveToThread(interfaceThread);
    QObject::connect(interfaceThread, &QThread::started, interface, &ClNetworkCommandInterface::initialize);

    // The interface is never destroyed.
    server->setCommandPending([interface](const QString& route) { return interface->hasCommandOf(route.toStdString()); });
    QObject::connect(tcpThread, &QThread::finished, server, &QObject::deleteLater);
    QObject::connect(interface, &ClNetworkCommandInterface::sigNetworkResponseCommand, server,
                     &ClTCPServer::slotRecvResponce);
    QObject::connect(server, &ClTCPServer::sigReceiveData, interface, &ClNetworkCommandInterface::slotReceiveData,
                     Qt::QueuedConnection);
    QObject::connect(server, &ClTCPServer::sigReceiveCommand,
                     [](int id, QByteArray body, bool) { forwardToHub(id, body); });
    QObject::connect(interface, &ClNetworkCommandInterface::sigFakeStandbyNotify, server, &ClTCPServer::slotFakeDeath,
                     Qt::QueuedConnection);
    QObject::connect(server, &ClTCPServer::sigServerClose, udpServer, &ClUDPServer::slotBindWol, Qt::QueuedConnection);
    QObject::connect(udpServer, &ClUDPServer::sigWakeup, [](int id, QByteArray body) { forwardToHub(id, body); });

    udpThread->start(QThread::InheritPriority);
    interfaceThread->start(QThread::InheritPriority);
    tcpThread->start(QThread::InheritPriority);
}

}  // namespace

int main(int argc, char** argv)
{
    static stSERVICE_PROGRAM_t program = serviceProgram<apps_service::lanward>("lanward", "Network service begin");
    program.prepare = prepareNetworkSide;
    program.beforeApplication = [] { g_bReplacesTwin = am::request_life::programRuns("lanward"); };
    return runServiceProgram(argc, argv, program);
}
