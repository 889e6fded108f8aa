// The LAN command server on TCP 5136: one thread serves every client, each JSON value of its stream one
// request, answers by connection; it also hosts the infrared remote reader.
#include "clTCPServer.h"

#include "am_log.h"
#include "clRemoconReader.h"
#include "nwAnswer.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Fewer descriptors left than this for the next client (each request opens the settings file, the hub
// link needs its own): the connections are at their limit, and room is made.
constexpr int kRoomDescriptors = 12;
// So many more descriptors allowed than connections open: the service's own work leaves room for the next.
constexpr rlim_t kPlentyOfDescriptors = 256;
constexpr int kAcceptRetryMs = 100;
// Clients taken from the listening queue at one go before the others' reads and answers have a turn.
constexpr int kAcceptsAtOnce = 64;
// How often a newcomer waiting for room looks again.
constexpr int kRoomRetryMs = 10;
constexpr int kListenBacklog = 1024;
constexpr int kReceiveBuffer = 256 * 1024;
// The smallest look at a stream: a few requests' worth even when their room is small.
constexpr int kLeastLook = 4096;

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

void closeDescriptor(int descriptor)
{
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

}  // namespace

QByteArray convertIPv4ToText(uint32_t address)
{
    return QByteArray::number((address >> 24) & 0xFF) + "." + QByteArray::number((address >> 16) & 0xFF) + "." +
           QByteArray::number((address >> 8) & 0xFF) + "." + QByteArray::number(address & 0xFF);
}

QString clientKey(const QHostAddress& peer)
{
    bool isIPv4 = false;
    const uint32_t ipv4 = peer.toIPv4Address(&isIPv4);
    if (isIPv4) {
        return QString::fromLatin1(convertIPv4ToText(ipv4));
    }
    // Every peer without an IPv4 form would share 0.0.0.0: its own IPv6 text keeps it apart.
    return peer.toString();
}

void setKeepAlive(int descriptor)
{
    const int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleSeconds, sizeof(kKeepIdleSeconds));
    setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof(kKeepCount));
    setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalSeconds, sizeof(kKeepIntervalSeconds));
}

ClTCPServer::ClTCPServer(QObject*) : QTcpServer(nullptr), m_pRoomTimer(new QTimer(this))
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<QLocalSocket::LocalSocketError>("QLocalSocket::LocalSocketError");
    qRegisterMetaType<QLocalSocket::LocalSocketState>("QLocalSocket::LocalSocketState");
    m_pRoomTimer->setSingleShot(true);
    connect(m_pRoomTimer, &QTimer::timeout, this, &ClTCPServer::admitWaiting);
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
    closeDescriptor(m_iWaiting);
    closeDescriptor(m_iReserveFd);
}

void ClTCPServer::initialize()
{
    if (isListening()) {
        LOG_DEBUG("this server has already listened");
        return;
    }
    if (listen(QHostAddress::Any, kPort)) {
        const int descriptor = static_cast<int>(socketDescriptor());
        // A burst of clients waits in the queue to be taken or refused, not in the kernel's retries.
        ::listen(descriptor, kListenBacklog);
        // Each client's own receive window, not the kernel's grown one: what a flooding client has
        // sent and lanward has not read stays small, and so is quickly read after it has gone.
        setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof(kReceiveBuffer));
        // The server takes its clients itself, one at a time, so that it can stop between two.
        pauseAccepting();
        m_pAccepting = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(m_pAccepting, &QSocketNotifier::activated, this, &ClTCPServer::slotNewConnetion);
        LOG_DEBUG("listen start tcp port: %d", static_cast<int>(kPort));
    } else {
        LOG_ERROR_RUN("Failed to listen");
    }
}

void ClTCPServer::slotNewConnetion()
{
    for (int taken = 0; taken < kAcceptsAtOnce && m_iWaiting < 0 && m_pAccepting != nullptr; ++taken) {
        sockaddr_storage peer{};
        socklen_t size = sizeof(peer);
        const int descriptor = ::accept4(static_cast<int>(socketDescriptor()), reinterpret_cast<sockaddr*>(&peer),
                                         &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                acceptFailed(errno);
            }
            return;
        }
        const QString host = clientKey(QHostAddress(reinterpret_cast<const sockaddr*>(&peer)));
        LOG_DEBUG("slotNewConnetion[%s]:%d", host.toUtf8().constData(), static_cast<int>(kPort));
        setKeepAlive(descriptor);
        admit(descriptor, host);
    }
}

void ClTCPServer::acceptFailed(int error)
{
    if (!m_bRefusing) {
        m_bRefusing = true;
        LOG_WARN_RUN("Refusing clients: accept failed, %s (%d open)", std::strerror(error),
                 static_cast<int>(m_Connections.size()));
    }
    if ((error == EMFILE || error == ENFILE) && m_iReserveFd >= 0) {
        // Out of descriptors: the reserve takes each waiting connection in turn and closes it.
        ::close(m_iReserveFd);
        int descriptor;
        while ((descriptor = ::accept4(static_cast<int>(socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            ::close(descriptor);
        }
        m_iReserveFd = eventfd(0, EFD_CLOEXEC);
        if (m_iReserveFd >= 0) {
            return;
        }
    }
    m_pAccepting->setEnabled(false);
    QTimer::singleShot(kAcceptRetryMs, this, [this] {
        if (m_pAccepting != nullptr && m_iWaiting < 0) {
            m_pAccepting->setEnabled(true);
        }
    });
}

bool ClTCPServer::full() const
{
    if (static_cast<int>(m_Connections.size()) >= kMaxClients) {
        return true;
    }
    // The descriptors are looked at only where the limit could come near.
    rlimit limit{};
    const bool plenty = getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
                        (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > m_Connections.size() + kPlentyOfDescriptors);
    return !plenty && !descriptorsLeft(kRoomDescriptors);
}

void ClTCPServer::admit(int descriptor, const QString& host)
{
    if (!full()) {
        startClient(descriptor, host);
        return;
    }
    const QString donor = donorFor(host);
    if (donor.isEmpty()) {
        refuse(descriptor, static_cast<int>(m_Connections.size()) >= kMaxClients ? "connection limit reached"
                                                                                 : "no descriptor for the client");
        return;
    }
    if (!m_bEvicting) {
        m_bEvicting = true;
        LOG_WARN_RUN("Connection limit reached: closing the longest-idle connection of %s for %s",
                 donor.toUtf8().constData(), host.toUtf8().constData());
    }
    if (makeRoomFor(host)) {
        startClient(descriptor, host);
        return;
    }
    // Every connection that may give way has something inside: the newcomer waits, the next in the
    // kernel, and they take nothing more in until one of them has room to give.
    for (const auto& [number, connection] : m_Connections) {
        if (connection.host == donor) {
            m_GivingWay.push_back(number);
            connection.reader->giveWay(true);
        }
    }
    m_iWaiting = descriptor;
    m_WaitingHost = host;
    m_iWaitingSince = steadyMs();
    m_pAccepting->setEnabled(false);
    m_pRoomTimer->start(kRoomRetryMs);
}

QString ClTCPServer::donorFor(const QString& host) const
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
    return most;
}

bool ClTCPServer::makeRoomFor(const QString& host)
{
    const QString donor = donorFor(host);
    if (donor.isEmpty()) {
        return false;
    }
    std::vector<std::pair<qint64, quint64>> idlest;
    for (const auto& [number, connection] : m_Connections) {
        if (connection.host == donor) {
            idlest.emplace_back(connection.reader->lastActivity(), number);
        }
    }
    std::sort(idlest.begin(), idlest.end());
    for (const auto& entry : idlest) {
        ClTCPPacketReader* reader = m_Connections.at(entry.second).reader;
        if (reader->mayGiveWay()) {
            LOG_DEBUG("Closing %s to make room", reader->route().toUtf8().constData());
            reader->end();
            return true;
        }
    }
    return false;
}

void ClTCPServer::admitWaiting()
{
    if (m_iWaiting < 0) {
        return;
    }
    const int descriptor = m_iWaiting;
    if (!full() || makeRoomFor(m_WaitingHost)) {
        endWaiting();
        startClient(descriptor, m_WaitingHost);
    } else if (steadyMs() - m_iWaitingSince >= kRoomWaitMs) {
        // Every candidate had something inside the service all along.
        endWaiting();
        refuse(descriptor, "every connection busy");
    } else {
        m_pRoomTimer->start(kRoomRetryMs);
        return;
    }
    if (m_pAccepting != nullptr) {
        m_pAccepting->setEnabled(true);
    }
}

void ClTCPServer::endWaiting()
{
    m_iWaiting = -1;
    std::vector<quint64> giving;
    giving.swap(m_GivingWay);
    for (const quint64 number : giving) {
        const auto connection = m_Connections.find(number);
        if (connection != m_Connections.end()) {
            connection->second.reader->giveWay(false);
        }
    }
}

void ClTCPServer::startClient(int descriptor, const QString& host)
{
    const quint64 number = ++m_uConnections;
    const QString route = QString::fromStdString(am::lan::routeKey(host.toStdString(), number));
    auto* reader = new ClTCPPacketReader(descriptor, route, this);
    reader->setCommandPending(m_commandPending);
    connect(reader, &ClTCPPacketReader::sigRecvData, this, &ClTCPServer::sigReceiveData);
    connect(reader, &ClTCPPacketReader::sigEnded, this, [this, number] { clientEnded(number); });
    m_Connections[number] = stCONNECTION_t{host, route, reader};
    m_Routes.insert(route, number);
    am::lan::openRoute(route);
    if (m_Connections.size() < static_cast<std::size_t>(kMaxClients)) {
        m_bEvicting = false;
    }
    if (m_bRefusing) {
        m_bRefusing = false;
        LOG_INFO_RUN("Accepting clients again (%d open)", static_cast<int>(m_Connections.size()));
    }
    // What came with the connection, or its end.
    reader->readOn();
}

void ClTCPServer::refuse(int descriptor, const char* why)
{
    if (!m_bRefusing) {
        m_bRefusing = true;
        LOG_WARN_RUN("Refusing clients: %s (%d open)", why, static_cast<int>(m_Connections.size()));
    }
    ::close(descriptor);
}

void ClTCPServer::clientEnded(quint64 connection)
{
    const auto ended = m_Connections.find(connection);
    if (ended == m_Connections.end()) {
        return;
    }
    am::lan::closeRoute(ended->second.route);
    m_Routes.remove(ended->second.route);
    ended->second.reader->deleteLater();
    m_Connections.erase(ended);
    slotClosedConnetion();
    LOG_DEBUG("Client ended (%d open)", static_cast<int>(m_Connections.size()));
    if (m_iWaiting >= 0) {
        // Not from inside the ending connection's own work.
        m_pRoomTimer->start(0);
    }
}

void ClTCPServer::slotRecvResponce(QByteArray data, QString address)
{
    const auto number = m_Routes.constFind(address);
    if (number != m_Routes.constEnd()) {
        m_Connections.at(*number).reader->writer()->slotWrite(data);
    }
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
    delete m_pAccepting;
    m_pAccepting = nullptr;
    m_pRoomTimer->stop();
    close();
    if (m_iWaiting >= 0) {
        ::close(m_iWaiting);
        endWaiting();
    }
    emit sigServerClose();
    std::vector<quint64> numbers;
    for (const auto& entry : m_Connections) {
        numbers.push_back(entry.first);
    }
    for (const quint64 number : numbers) {
        const auto connection = m_Connections.find(number);
        if (connection != m_Connections.end()) {
            LOG_DEBUG("closing socket");
            connection->second.reader->stop();
        }
    }
}

ClTCPPacketReader::ClTCPPacketReader(int descriptor, const QString& route, QObject* parent)
    : QObject(parent),
      m_iLine(descriptor),
      m_Route(route),
      m_pWriter(new ClTCPPacketWriter(descriptor, route, this)),
      m_Buffer(ClLanRequests::kMaxRequest, Qt::Uninitialized),
      m_pReadable(new QSocketNotifier(descriptor, QSocketNotifier::Read, this)),
      m_pQuietTimer(new QTimer(this)),
      m_pBacklogTimer(new QTimer(this)),
      m_iActivity(steadyMs())
{
    connect(m_pReadable, &QSocketNotifier::activated, this, &ClTCPPacketReader::readOn);
    m_pQuietTimer->setSingleShot(true);
    m_pQuietTimer->setInterval(kRestOfRequestMs);
    connect(m_pQuietTimer, &QTimer::timeout, this, &ClTCPPacketReader::slotQuiet);
    m_pBacklogTimer->setSingleShot(true);
    m_pBacklogTimer->setInterval(kBacklogRetryMs);
    connect(m_pBacklogTimer, &QTimer::timeout, this, &ClTCPPacketReader::readOn);
    connect(m_pWriter, &ClTCPPacketWriter::sigWritten, this, [this] {
        m_iActivity = steadyMs();
        readOn();
    });
    connect(m_pWriter, &ClTCPPacketWriter::sigBroken, this, &ClTCPPacketReader::end);
}

ClTCPPacketReader::~ClTCPPacketReader()
{
    closeDescriptor(m_iLine);
}

bool ClTCPPacketReader::idle() const
{
    return !m_bEnded && m_pWriter->unsent() == 0 && !(m_commandPending && m_commandPending(m_Route));
}

bool ClTCPPacketReader::mayGiveWay() const
{
    const bool written = m_pWriter->unsent() == 0 || m_pWriter->stalledFor() >= kStalledMs;
    return !m_bEnded && written && !(m_commandPending && m_commandPending(m_Route));
}

void ClTCPPacketReader::giveWay(bool giving)
{
    m_bGivingWay = giving;
    if (giving) {
        m_pReadable->setEnabled(false);
        m_pQuietTimer->stop();
    } else {
        readOn();
    }
}

void ClTCPPacketReader::readOn()
{
    if (m_bEnded) {
        return;
    }
    if (m_bFinished) {
        endWhenAnswered();
        return;
    }
    if (m_bGivingWay) {
        return;
    }
    const qint64 room = am::lan::roomFor(m_Route, m_pWriter->unsent());
    if (room <= 0) {
        // What the client sends meanwhile waits unread: that is no quiet inside a value. Its answers
        // taken read on at once, the service's taking its requests at the next try.
        m_pReadable->setEnabled(false);
        m_pQuietTimer->stop();
        m_pBacklogTimer->start();
        return;
    }
    const int look = static_cast<int>(std::clamp<qint64>(room, kLeastLook, m_Buffer.size()));
    ssize_t seen;
    do {
        seen = ::recv(m_iLine, m_Buffer.data(), static_cast<std::size_t>(look), MSG_PEEK | MSG_DONTWAIT);
    } while (seen < 0 && errno == EINTR);
    if (seen == 0) {
        readingEnded();
        return;
    }
    if (seen < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            LOG_ERROR_RUN("socketError: %s", std::strerror(errno));
            end();
            return;
        }
        m_pReadable->setEnabled(true);
        return;
    }
    int used = 0;
    QList<QByteArray> requests =
        m_Requests.append(QByteArray(m_Buffer.constData(), static_cast<int>(seen)), room, &used);
    // Only what was taken leaves the kernel.
    for (int taken = 0; taken < used;) {
        const ssize_t n = ::recv(m_iLine, m_Buffer.data() + taken, static_cast<std::size_t>(used - taken), MSG_DONTWAIT);
        if (n <= 0 && errno != EINTR) {
            break;
        }
        taken += static_cast<int>(std::max<ssize_t>(n, 0));
    }
    m_iActivity = steadyMs();
    LOG_DEBUG("ReadData[%s]: %.*s", m_Route.toUtf8().constData(), std::min(used, kLogLineBytes), m_Buffer.constData());
    handOn(std::move(requests));
    m_pQuietTimer->stop();
    if (used < seen) {
        // No room for the rest: it waits in the kernel.
        m_pReadable->setEnabled(false);
        m_pBacklogTimer->start();
        return;
    }
    m_pReadable->setEnabled(true);
    if (m_Requests.midValue()) {
        m_pQuietTimer->start();
    }
}

void ClTCPPacketReader::handOn(QList<QByteArray> requests)
{
    for (QByteArray& request : requests) {
        am::lan::requestHandedOn(m_Route, request.size());
        emit sigRecvData(std::move(request), m_Route, QStringLiteral("network"));
    }
}

void ClTCPPacketReader::slotQuiet()
{
    const QByteArray rest = m_Requests.takeRest();
    if (!rest.isEmpty()) {
        handOn({rest});
    }
}

void ClTCPPacketReader::readingEnded()
{
    LOG_DEBUG("Client %s ended its requests", m_Route.toUtf8().constData());
    m_bFinished = true;
    m_pReadable->setEnabled(false);
    m_pQuietTimer->stop();
    // A value begun is finished by nothing more.
    slotQuiet();
    endWhenAnswered();
}

void ClTCPPacketReader::stop()
{
    if (m_bEnded) {
        return;
    }
    m_bFinished = true;
    m_pReadable->setEnabled(false);
    m_pQuietTimer->stop();
    m_Requests.takeRest();
    endWhenAnswered();
}

void ClTCPPacketReader::endWhenAnswered()
{
    if (m_bEnded) {
        return;
    }
    tcp_info info{};
    socklen_t size = sizeof(info);
    // A reset meanwhile: nothing more reaches the client.
    const bool reset = getsockopt(m_iLine, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_state == TCP_CLOSE;
    if (reset || idle()) {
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
    // The notifiers let go of the descriptor before it is closed: the next client may get its number.
    m_pReadable->setEnabled(false);
    m_pWriter->close();
    ::close(m_iLine);
    m_iLine = -1;
    emit sigEnded();
}

ClTCPPacketWriter::ClTCPPacketWriter(int descriptor, const QString& route, QObject* parent)
    : QObject(parent), m_iLine(descriptor), m_Route(route)
{
}

void ClTCPPacketWriter::close()
{
    if (m_pWritable != nullptr) {
        m_pWritable->setEnabled(false);
    }
    m_iLine = -1;
    m_Unsent.clear();
}

qint64 ClTCPPacketWriter::stalledFor() const
{
    return m_Unsent.isEmpty() ? 0 : steadyMs() - m_iProgress;
}

void ClTCPPacketWriter::slotWrite(const QByteArray& data)
{
    if (m_iLine < 0) {
        LOG_ERROR_RUN("tcpSocket closed");
        return;
    }
    LOG_DEBUG("writeData[%s]: %.*s", m_Route.toUtf8().constData(), kLogLineBytes, data.constData());
    if (m_Unsent.isEmpty()) {
        m_iProgress = steadyMs();
    }
    m_Unsent += data;
    am::lan::answerWritten(m_Route, data.size());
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
            m_iProgress = steadyMs();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            LOG_ERROR_RUN("socketError: write failed, %s", std::strerror(errno));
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
