// One test client's connection: reads its byte arrays and queues each as message 501 for the hub.
#include "ClWorkSocket.h"

#include "probeward.h"

#include "am_log.h"

#include <QLocalSocket>
#include <QThread>

namespace apps_service {

ClWorkSocket::ClWorkSocket(QLocalSocket* connection) : m_pConnection(connection)
{
    m_pConnection->setParent(this);
    connect(m_pConnection, &QLocalSocket::disconnected, this, &ClWorkSocket::disconnected);
}

ClWorkSocket::~ClWorkSocket()
{
    m_pConnection->close();
}

void ClWorkSocket::takeArrivedBytes()
{
    const QByteArray bytes = m_pConnection->readAll();
    m_framer.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()), [](const stTEST_ARRAY_t& array) {
        if (const auto text = testMessageText(array)) {
            probeward::queueTestMessage(*text);
        }
    });
}

void ClWorkSocket::slotReadAndSendToSystem()
{
    for (;;) {
        if (m_pConnection->state() != QLocalSocket::ConnectedState) {
            // Bytes that came with the end of the connection are still whole arrays.
            takeArrivedBytes();
            LOG_DEBUG("End of %s", "slotReadAndSendToSystem");
            break;
        }
        if (m_pConnection->waitForReadyRead(kReadWaitMs)) {
            takeArrivedBytes();
        }
    }
    // The relayed disconnected() may have gone out before anyone listened.
    QThread::currentThread()->quit();
}

}  // namespace apps_service
