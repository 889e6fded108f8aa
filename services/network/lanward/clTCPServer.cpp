// The LAN command server on TCP 5136: one thread per client, each JSON value of its stream one request, answers
// by connection; it also hosts the infrared remote reader.
#include "clTCPServer.h"

#include "am_log.h"
#include "clRemoconReader.h"
#include "nwAnswer.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QThread>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A client's thread makes its event loop's wake-up descriptor as it starts, and a failure there
// ends the process: a client gets its thread only while descriptors are left for it and for the
// service's own work (the settings file of every request, the hub link).
constexpr int kSpareDescriptors = 8;
// Fewer left than this for the next client: the connections are at their limit, and room is made.
constexpr int kRoomDescriptors = kSpareDescriptors + 4;
// The longest-idle connection alone is asked to make room for this long, then every candidate.
constexpr int kAskOneMs = 50;
constexpr int kAcceptRetryMs = 100;
constexpr int kListenBacklog = 1024;
constexpr int kReceiveBuffer = 256 * 1024;

// Each accepted connection's number, kept on its socket: an answer goes to the connection that asked.
const char kConnectionNumber[] = "connectionNumber";
std::atomic<quint64> g_uConnections{0};

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool descriptorsLeft(int count)
{
    count = std::min(count, kRoomDescriptors);
    int probes[kRoomDescriptors];
    int made = 0;
    while (made < count && (probes[made] = eventfd(0, EFD_CLOEXEC)) >= 0) {
        ++made;
    }
    for (int i = 0; i < made; ++i) {
        ::close(probes[i]);
    }
    return made == count;
}

}  // namespace

QByteArray convertIPv4ToText(uint32_t address)
{
    return QByteArray::number((address >> 24) & 0xFF) + "." + QByteArray::number((address >> 16) & 0xFF) + "." +
           QByteArray::number((address >> 8) & 0xFF) + "." + QByteArray::number(address & 0xFF);
}

QString clientKey(const QTcpSocket& socket)
{
    const QHostAddress peer = socket.peerAddress();
    bool isIPv4 = false;
    const uint32_t ipv4 = peer.toIPv4Address(&isIPv4);
    if (isIPv4) {
        return QString::fromLatin1(convertIPv4ToText(ipv4));
    }
    // Every peer without an IPv4 form would share 0.0.0.0: its own IPv6 text keeps it apart.
    return peer.toString();
}

QString connectionKey(const QTcpSocket& socket)
{
    return QString::fromStdString(
        am::lan::routeKey(clientKey(socket).toStdString(), socket.property(kConnectionNumber).toULongLong()));
}

void setKeepAlive(int descriptor)
{
    const int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleSeconds, sizeof(kKeepIdleSeconds));
    setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof(kKeepCount));
    setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalSeconds, sizeof(kKeepIntervalSeconds));
}

ClTCPServer::ClTCPServer(QObject*) : QTcpServer(nullptr)
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<QLocalSocket::LocalSocketError>("QLocalSocket::LocalSocketError");
    qRegisterMetaType<QLocalSocket::LocalSocketState>("QLocalSocket::LocalSocketState");
    qRegisterMetaType<RoomClaim>("RoomClaim");
    connect(this, &QTcpServer::newConnection, this, &ClTCPServer::slotNewConnetion);
    connect(this, &QTcpServer::acceptError, this, &ClTCPServer::slotAcceptError);
    // Each connection is judged as it is accepted, before the next takes a descriptor.
    setMaxPendingConnections(1);
    m_iReserveFd = eventfd(0, EFD_CLOEXEC);
    preparedRemoconProcess();
    initialize();
}

void ClTCPServer::preparedRemoconProcess()
{
    // Nothing quits this thread: the reader lives as long as the process.
    auto* thread = new QThread();
    thread->setObjectName(QStringLiteral("remote"));
    auto* reader = new ClRemoconReader(*this);
    reader->moveToThread(thread);
    connect(thread, &QThread::finished, reader, &QObject::deleteLater);
    connect(thread, &QThread::started, reader, &ClRemoconReader::slotStarted);
    thread->start(QThread::InheritPriority);
}

ClTCPServer::~ClTCPServer()
{
    if (m_iReserveFd >= 0) {
        ::close(m_iReserveFd);
    }
}

void ClTCPServer::initialize()
{
    if (isListening()) {
        LOG_DEBUG("this server has already listened");
        return;
    }
    if (listen(QHostAddress::Any, kPort)) {
        // A burst of clients waits in the queue to be taken or refused, not in the kernel's retries.
        ::listen(static_cast<int>(socketDescriptor()), kListenBacklog);
        // Each client's own receive window, not the kernel's grown one: what a flooding client has
        // sent and lanward has not read stays small, and so is quickly read after it has gone.
        setsockopt(static_cast<int>(socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer,
                   sizeof(kReceiveBuffer));
        LOG_DEBUG("listen start tcp port: %d", static_cast<int>(kPort));
    } else {
        LOG_ERROR("Failed to listen");
    }
}

void ClTCPServer::slotNewConnetion()
{
    while (QTcpSocket* socket = nextPendingConnection()) {
        LOG_DEBUG("slotNewConnetion[%s]:%d", clientKey(*socket).toUtf8().constData(),
                  static_cast<int>(socket->localPort()));
        admit(socket);
    }
}

void ClTCPServer::admit(QTcpSocket* socket)
{
    const bool fewDescriptors = !descriptorsLeft(kRoomDescriptors);
    if (static_cast<int>(m_Connections.size()) >= kMaxClients || fewDescriptors) {
        const QString host = clientKey(*socket);
        const std::vector<quint64> candidates = roomFor(host);
        if (candidates.empty()) {
            refuse(socket, fewDescriptors ? "no thread for the client" : "connection limit reached");
            return;
        }
        if (!m_bEvicting) {
            m_bEvicting = true;
            LOG_WARN("Connection limit reached: closing the longest-idle connection of %s for %s",
                     m_Connections.at(candidates.front()).host.toUtf8().constData(), host.toUtf8().constData());
        }
        // The newcomer starts once a connection's thread has ended; the next waits in the queue.
        m_pWaiting = socket;
        pauseAccepting();
        askForRoom(candidates);
        return;
    }
    if (!startClient(socket)) {
        refuse(socket, "no thread for the client");
        return;
    }
    if (m_bRefusing) {
        m_bRefusing = false;
        LOG_INFO("Accepting clients again (%d open)", static_cast<int>(m_Connections.size()));
    }
}

void ClTCPServer::askForRoom(const std::vector<quint64>& candidates)
{
    const RoomClaim claim = std::make_shared<std::atomic<int>>(kClaimOpen);
    m_Claim = claim;
    emit sigEvict(candidates.front(), claim);
    QTimer::singleShot(kAskOneMs, this, [this, claim, candidates] {
        if (claim->load() != kClaimOpen) {
            return;
        }
        for (std::size_t i = 1; i < candidates.size(); ++i) {
            emit sigEvict(candidates[i], claim);
        }
    });
    QTimer::singleShot(kRoomWaitMs, this, [this, claim] {
        int open = kClaimOpen;
        if (m_Claim != claim || !claim->compare_exchange_strong(open, kClaimWithdrawn)) {
            return;
        }
        // Every candidate had something inside the service all along.
        QTcpSocket* socket = m_pWaiting;
        m_pWaiting = nullptr;
        m_Claim.reset();
        refuse(socket, "every connection busy");
        if (isListening()) {
            resumeAccepting();
        }
    });
}

std::vector<quint64> ClTCPServer::roomFor(const QString& host) const
{
    std::map<QString, int> held;
    for (const auto& entry : m_Connections) {
        ++held[entry.second.host];
    }
    const int mine = held.count(host) != 0 ? held.at(host) : 0;
    // The host holding the most, if it would still hold more than the newcomer.
    QString most;
    int count = mine + 1;
    for (const auto& [other, number] : held) {
        if (other != host && number > count) {
            most = other;
            count = number;
        }
    }
    std::vector<std::pair<qint64, quint64>> idlest;
    for (const auto& [number, connection] : m_Connections) {
        if (!most.isEmpty() && connection.host == most) {
            // The one that looks busy now last: it is asked only if the others are busy too.
            const bool busy = m_commandPending && m_commandPending(connection.route);
            idlest.emplace_back(connection.activity->load() + (busy ? std::numeric_limits<qint64>::max() / 2 : 0),
                                number);
        }
    }
    std::sort(idlest.begin(), idlest.end());
    std::vector<quint64> candidates;
    for (const auto& entry : idlest) {
        candidates.push_back(entry.second);
    }
    return candidates;
}

bool ClTCPServer::startClient(QTcpSocket* socket)
{
    if (!descriptorsLeft(kSpareDescriptors)) {
        return false;
    }
    // One thread owns the socket, its reads and its writes; it ends, and takes the
    // client's objects with it, when the socket disconnects.
    auto* thread = new QThread();
    thread->setObjectName(QStringLiteral("tcp client"));
    // The next client is looked at once this thread has its event loop's descriptor: the check
    // above then counts what the threads before it took.
    QSemaphore started;
    const QMetaObject::Connection startedLink = connect(
        thread, &QThread::started, thread, [&started] { started.release(); }, Qt::DirectConnection);
    thread->start(QThread::InheritPriority);
    if (!thread->isRunning() && !thread->isFinished()) {
        delete thread;
        return false;
    }
    started.acquire();
    disconnect(startedLink);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    setKeepAlive(static_cast<int>(socket->socketDescriptor()));
    socket->setParent(nullptr);
    const quint64 number = ++g_uConnections;
    socket->setProperty(kConnectionNumber, number);
    auto* writer = new ClTCPPacketWriter();
    if (!writer->setSocket(socket)) {
        delete writer;
        thread->quit();
        thread->wait();
        delete thread;
        return false;
    }
    auto* reader = new ClTCPPacketReader();
    reader->setSocket(socket);
    reader->setWriter(writer);
    const ConnectionActivity activity = std::make_shared<std::atomic<qint64>>(steadyMs());
    m_Connections[number] = stCONNECTION_t{clientKey(*socket), connectionKey(*socket), activity};
    am::lan::openRoute(m_Connections[number].route);
    if (m_Connections.size() < static_cast<std::size_t>(kMaxClients)) {
        m_bEvicting = false;
    }
    reader->setActivity(activity);
    writer->setActivity(activity);
    reader->setCommandPending(m_commandPending);

    connect(thread, &QThread::finished, reader, &QObject::deleteLater);
    connect(thread, &QThread::finished, writer, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(
        thread, &QThread::finished, this, [this, number] { slotClientEnded(number); }, Qt::QueuedConnection);
    connect(
        this, &ClTCPServer::sigEvict, reader,
        [reader, number](quint64 connection, const RoomClaim& claim) {
            if (connection == number) {
                reader->makeRoom(claim);
            }
        },
        Qt::QueuedConnection);
    connect(reader, &ClTCPPacketReader::sigRecvData, this, &ClTCPServer::sigReceiveData);
    connect(this, &ClTCPServer::sigResponseData, writer, &ClTCPPacketWriter::slotWrite, Qt::QueuedConnection);
    connect(reader, &ClTCPPacketReader::sigEnded, this, &ClTCPServer::slotClosedConnetion, Qt::QueuedConnection);
    connect(reader, &ClTCPPacketReader::sigEnded, thread, &QThread::quit, Qt::DirectConnection);
    connect(
        socket, &QAbstractSocket::errorOccurred, socket,
        [socket](QAbstractSocket::SocketError error) {
            // The end of the client's stream (or a reset) is the reader's to judge; what was read stays.
            if (error != QAbstractSocket::RemoteHostClosedError && socket->isOpen()) {
                socket->close();
            }
            const char* name = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
            if (name != nullptr) {
                LOG_ERROR("socketError: %s", name);
            } else {
                LOG_ERROR("Unknown socketError: %d", static_cast<int>(error));
            }
        },
        Qt::DirectConnection);
    connect(
        socket, &QAbstractSocket::stateChanged, socket,
        [](QAbstractSocket::SocketState state) {
            const char* name = QMetaEnum::fromType<QAbstractSocket::SocketState>().valueToKey(state);
            if (name != nullptr) {
                LOG_DEBUG("SocketState: %s", name);
            } else {
                LOG_ERROR("Unknown SocketState: %d", static_cast<int>(state));
            }
        },
        Qt::DirectConnection);
    connect(
        this, &ClTCPServer::sigServerClose, reader,
        [reader] {
            LOG_DEBUG("closing socket");
            reader->end();
        },
        Qt::QueuedConnection);
    // Last: the running thread serves the socket from here on.
    reader->moveToThread(thread);
    writer->moveToThread(thread);
    QMetaObject::invokeMethod(reader, [reader] { reader->readOn(); }, Qt::QueuedConnection);
    return true;
}

void ClTCPServer::refuse(QTcpSocket* socket, const char* why)
{
    if (!m_bRefusing) {
        m_bRefusing = true;
        LOG_WARN("Refusing clients: %s (%d open)", why, static_cast<int>(m_Connections.size()));
    }
    socket->abort();
    delete socket;
}

void ClTCPServer::slotClientEnded(quint64 connection)
{
    const auto ended = m_Connections.find(connection);
    if (ended != m_Connections.end()) {
        am::lan::closeRoute(ended->second.route);
        m_Connections.erase(ended);
    }
    LOG_DEBUG("Client ended (%d open)", static_cast<int>(m_Connections.size()));
    if (m_pWaiting == nullptr) {
        return;
    }
    // Room has come: the claim is no longer needed, whoever took it.
    if (m_Claim) {
        int open = kClaimOpen;
        m_Claim->compare_exchange_strong(open, kClaimWithdrawn);
        m_Claim.reset();
    }
    QTcpSocket* socket = m_pWaiting;
    m_pWaiting = nullptr;
    if (!isListening() || socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        delete socket;
    } else {
        admit(socket);
    }
    if (isListening()) {
        resumeAccepting();
    }
}

void ClTCPServer::slotAcceptError(QAbstractSocket::SocketError error)
{
    // The server pauses after any accept error but a temporary one.
    if (!m_bRefusing) {
        m_bRefusing = true;
        LOG_WARN("Refusing clients: accept failed, %s (%d open)", errorString().toUtf8().constData(),
                 static_cast<int>(m_Connections.size()));
    }
    if (error == QAbstractSocket::SocketResourceError && m_iReserveFd >= 0) {
        // Out of descriptors: the reserve takes each waiting connection in turn and closes it.
        ::close(m_iReserveFd);
        int fd;
        while ((fd = ::accept4(static_cast<int>(socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            ::close(fd);
        }
        m_iReserveFd = eventfd(0, EFD_CLOEXEC);
    }
    QTimer::singleShot(m_iReserveFd >= 0 ? 0 : kAcceptRetryMs, this, [this] {
        if (isListening()) {
            resumeAccepting();
        }
    });
}

void ClTCPServer::slotRecvResponce(QByteArray data, QString address)
{
    emit sigResponseData(data, address);
}

void ClTCPServer::slotClosedConnetion()
{
    LOG_DEBUG("slotClosedConnetion");
}

void ClTCPServer::slotFakeDeath()
{
    LOG_DEBUG("slotFakeDeath");
    tcpServerClose();
}

void ClTCPServer::tcpServerClose()
{
    LOG_DEBUG("tcpServerClose");
    if (!isListening()) {
        return;
    }
    LOG_DEBUG("closiong this server");
    close();
    emit sigServerClose();
}

ClTCPPacketReader::ClTCPPacketReader(QObject*)
    : QObject(nullptr), m_pQuietTimer(new QTimer(this)), m_pBacklogTimer(new QTimer(this))
{
    m_pQuietTimer->setSingleShot(true);
    m_pQuietTimer->setInterval(kRestOfRequestMs);
    connect(m_pQuietTimer, &QTimer::timeout, this, &ClTCPPacketReader::slotQuiet);
    m_pBacklogTimer->setSingleShot(true);
    m_pBacklogTimer->setInterval(kBacklogRetryMs);
    connect(m_pBacklogTimer, &QTimer::timeout, this, &ClTCPPacketReader::readOn);
}

void ClTCPPacketReader::setSocket(QTcpSocket* socket)
{
    m_pTcpSocket = socket;
    m_Route = connectionKey(*socket);
    // What the client sends beyond this waits in the kernel until the stream is read on.
    socket->setReadBufferSize(ClLanRequests::kMaxRequest);
    connect(socket, &QIODevice::readyRead, this, &ClTCPPacketReader::slotReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &ClTCPPacketReader::readingEnded);
}

void ClTCPPacketReader::setWriter(ClTCPPacketWriter* writer)
{
    m_pWriter = writer;
    connect(writer, &ClTCPPacketWriter::sigWritten, this, &ClTCPPacketReader::readOn);
    connect(writer, &ClTCPPacketWriter::sigBroken, this, &ClTCPPacketReader::end);
}

void ClTCPPacketReader::readingEnded()
{
    if (m_bEnded) {
        return;
    }
    tcp_info info{};
    socklen_t size = sizeof(info);
    // Qt tells a FIN from a reset by neither; the socket's state does: a FIN leaves it waiting for our close.
    if (m_pWriter == nullptr || getsockopt(m_pWriter->descriptor(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        info.tcpi_state != TCP_CLOSE_WAIT) {
        end();
        return;
    }
    LOG_DEBUG("Client %s ended its requests", m_Route.toUtf8().constData());
    m_bFinished = true;
    readOn();
    // A value begun is finished by nothing more.
    slotQuiet();
    endWhenAnswered();
}

void ClTCPPacketReader::endWhenAnswered()
{
    if (m_bEnded) {
        return;
    }
    if (m_Ready.isEmpty() && !(m_commandPending && m_commandPending(m_Route)) && m_pWriter->unsent() == 0) {
        end();
        return;
    }
    // A request can be done with by no answer (not an object): looked at again shortly.
    m_pBacklogTimer->start();
}

void ClTCPPacketReader::end()
{
    if (m_bEnded) {
        return;
    }
    m_bEnded = true;
    m_pQuietTimer->stop();
    m_pBacklogTimer->stop();
    if (m_pTcpSocket != nullptr && m_pTcpSocket->state() != QAbstractSocket::UnconnectedState) {
        m_pTcpSocket->abort();
    }
    if (m_pWriter != nullptr) {
        m_pWriter->close();
    }
    emit sigEnded();
}

void ClTCPPacketReader::slotReadyRead()
{
    LOG_DEBUG("slotReadyRead");
    if (sender() != m_pTcpSocket) {
        return;
    }
    readOn();
}

void ClTCPPacketReader::handOn()
{
    if (m_pTcpSocket == nullptr) {
        return;
    }
    while (!m_Ready.isEmpty()) {
        am::lan::requestHandedOn(m_Route, m_Ready.first().size());
        emit sigRecvData(m_Ready.takeFirst(), m_Route, QStringLiteral("network"));
    }
}

void ClTCPPacketReader::makeRoom(RoomClaim claim)
{
    m_Claim = std::move(claim);
    closedForRoom();
}

bool ClTCPPacketReader::closedForRoom()
{
    if (!m_Claim || m_pTcpSocket == nullptr) {
        return false;
    }
    // On this thread nothing of the connection enters the service while this looks. A value begun and
    // not finished is no request yet, and answers written to the socket are given.
    if (!m_Ready.isEmpty() || (m_commandPending && m_commandPending(m_Route))) {
        if (m_Claim->load() != kClaimOpen) {
            m_Claim.reset();
        }
        return false;
    }
    int open = kClaimOpen;
    const bool mine = m_Claim->compare_exchange_strong(open, kClaimTaken);
    m_Claim.reset();
    if (mine) {
        LOG_DEBUG("Closing %s to make room", m_Route.toUtf8().constData());
        end();
    }
    return mine;
}

void ClTCPPacketReader::readOn()
{
    if (m_pTcpSocket == nullptr || m_bEnded || closedForRoom()) {
        return;
    }
    handOn();
    if (m_bFinished && m_pTcpSocket->bytesAvailable() == 0) {
        endWhenAnswered();
        return;
    }
    if (m_pTcpSocket->bytesAvailable() > 0 && !am::lan::mayReadOn(m_Route, m_pWriter->unsent())) {
        // What the client sends meanwhile waits unread: that is no quiet inside a value. Its answers
        // taken (bytesWritten) read on at once, the service's taking its requests at the next try.
        m_pQuietTimer->stop();
        m_pBacklogTimer->start();
        return;
    }
    if (m_pTcpSocket->bytesAvailable() > 0) {
        const QByteArray data = m_pTcpSocket->readAll();
        if (m_Activity) {
            m_Activity->store(steadyMs());
        }
        LOG_DEBUG("ReadData[%s]: %.*s", m_Route.toUtf8().constData(), kLogLineBytes, data.constData());
        m_Ready += m_Requests.append(data);
        m_pQuietTimer->stop();
        handOn();
    }
    if (!m_Requests.midValue()) {
        m_pQuietTimer->stop();
    } else if (!m_pQuietTimer->isActive() && !m_pBacklogTimer->isActive()) {
        m_pQuietTimer->start();
    }
}

void ClTCPPacketReader::slotQuiet()
{
    const QByteArray rest = m_Requests.takeRest();
    if (!rest.isEmpty()) {
        m_Ready.append(rest);
        handOn();
    }
}

ClTCPPacketWriter::ClTCPPacketWriter(QObject*) : QObject(nullptr) {}

ClTCPPacketWriter::~ClTCPPacketWriter()
{
    close();
}

bool ClTCPPacketWriter::setSocket(QTcpSocket* socket)
{
    m_iLine = fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (m_iLine < 0) {
        return false;
    }
    m_pTcpSocket = socket;
    m_Route = connectionKey(*socket);
    if (socket->parent() != this) {
        socket->setParent(this);
    }
    return true;
}

void ClTCPPacketWriter::close()
{
    if (m_iLine < 0) {
        return;
    }
    delete m_pWritable;
    m_pWritable = nullptr;
    ::close(m_iLine);
    m_iLine = -1;
    m_Unsent.clear();
}

void ClTCPPacketWriter::slotWrite(QByteArray data, QString address)
{
    if (address != m_Route) {
        return;
    }
    if (m_iLine < 0) {
        LOG_ERROR("tcpSocket closed");
        return;
    }
    LOG_DEBUG("writeData[%s]: %.*s", m_Route.toUtf8().constData(), kLogLineBytes, data.constData());
    if (m_Activity) {
        m_Activity->store(steadyMs());
    }
    m_Unsent += data;
    am::lan::answerWritten(address, data.size());
    flush();
}

void ClTCPPacketWriter::flush()
{
    qint64 written = 0;
    while (!m_Unsent.isEmpty() && m_iLine >= 0) {
        const ssize_t n = ::send(m_iLine, m_Unsent.constData(), static_cast<std::size_t>(m_Unsent.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_Unsent.remove(0, static_cast<int>(n));
            written += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            LOG_ERROR("socketError: write failed, %s", std::strerror(errno));
            emit sigBroken();
            return;
        }
    }
    if (!m_Unsent.isEmpty() && m_pWritable == nullptr) {
        m_pWritable = new QSocketNotifier(m_iLine, QSocketNotifier::Write, this);
        connect(m_pWritable, &QSocketNotifier::activated, this, &ClTCPPacketWriter::flush);
    }
    if (m_pWritable != nullptr) {
        m_pWritable->setEnabled(!m_Unsent.isEmpty());
    }
    if (written > 0) {
        slotBytesWritten(written);
        emit sigWritten();
    }
}

void ClTCPPacketWriter::slotBytesWritten(qint64 bytes)
{
    LOG_DEBUG("%d Bytes written", static_cast<int>(bytes));
}
