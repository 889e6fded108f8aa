// LAN discovery on UDP 15136 and the Wake-on-LAN receiver on UDP 7 and 9, once the TCP server has closed.
#include "clUDPServer.h"

#include "am_json.h"
#include "am_log.h"
#include "clNwCmdInterface.h"
#include "clTCPServer.h"
#include "networkMessageIds.h"
#include "nwAnswer.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QString>
#include <QUdpSocket>

namespace {

using Json = am::json::Json;

const char kAnyMachine[] = "any machine";
// What hexText makes of six 0xFF bytes without padding. Twelve characters out of six bytes take
// two digits from each, so an unpadded match still proves six times 0xFF.
const char kSyncText[] = "FFFFFFFFFFFF";
// The layout adds up to kMagicSize: 6 sync bytes and 16 times 6 MAC bytes are 102.
constexpr int kSyncSize = 6;
constexpr int kMacSize = 6;
constexpr int kMacRepetitions = 16;

// The two receivers differ only in these.
struct stWOL_RECEIVER_t {
    quint16 port;
    const char* firstLine;
};
constexpr stWOL_RECEIVER_t kWolReceivers[] = {
    {ClUDPServer::kWolPort, "readWolPendingDatagrams"},
    {ClUDPServer::kWol2Port, "readWol2PendingDatagrams"},
};

// Fetched at the time of use and not kept here, so a change in what the interface reports counts
// from the next datagram on.
std::string ownMacAddress()
{
    return ClNetworkCommandInterface::getInstance()->getMacAddress();
}

// Each byte in upper-case hex; with pad, two digits each.
QByteArray hexText(const QByteArray& bytes, bool pad)
{
    QByteArray text;
    for (const char byte : bytes) {
        // The cast to uchar keeps bytes from 0x80 up from turning negative where char is signed.
        // 0x0A gives "A" unpadded and "0A" padded.
        const QByteArray digits = QByteArray::number(static_cast<uchar>(byte), 16).toUpper();
        text += pad && digits.size() < 2 ? "0" + digits : digits;
    }
    return text;
}

}  // namespace

ClUDPServer::ClUDPServer() : QObject(nullptr)
{
    m_pUdpSocket = new QUdpSocket(this);
    // Bound to the limited broadcast address: only datagrams sent to 255.255.255.255 arrive.
    m_pUdpSocket->bind(QHostAddress::Broadcast, kDiscoveryPort);
    m_pWolSocket = nullptr;
    m_pWol2Socket = nullptr;
    connect(m_pUdpSocket, &QUdpSocket::readyRead, this, &ClUDPServer::readPendingDatagrams);
}

ClUDPServer::~ClUDPServer() = default;

QByteArray ClUDPServer::wakeupBody()
{
    const std::string body = am::json::dump(Json{{"dest", "system"}, {"src", "network"}, {"wol", "notify"}});
    return QByteArray(body.data(), static_cast<int>(body.size()));
}

void ClUDPServer::readPendingDatagrams()
{
    // Qt gives no further readyRead while a datagram is left unread, so the loop runs until the
    // socket is empty, also past payloads that get no answer.
    while (m_pUdpSocket->hasPendingDatagrams()) {
        LOG_DEBUG("readPendingDatagrams");
        const QNetworkDatagram request = m_pUdpSocket->receiveDatagram();
        const QByteArray sender = convertIPv4ToText(request.senderAddress().toIPv4Address());
        const LogRunSource logSource(sender.constData());
        const QByteArray reply = processThePayload(request.data());
        if (reply.isEmpty()) {
            continue;
        }
        LOG_DEBUG("Send response[%s]: %s", sender.constData(), reply.constData());
        // makeReply takes the sender's address and port from the request, so the answer goes to
        // the asking socket although the question came by broadcast.
        m_pUdpSocket->writeDatagram(request.makeReply(reply));
    }
}

// Anyone may send any datagram, as often as it likes: its lines are the logger's runs.
QByteArray ClUDPServer::processThePayload(const QByteArray& payload)
{
    LOG_DEBUG("Received data: %s", payload.constData());
    // The text ends at the first NUL, as a C string does: a JSON object followed by a NUL and
    // padding parses as the object alone.
    const int nul = payload.indexOf('\0');
    const QByteArray text = nul >= 0 ? payload.left(nul) : payload;
    std::string error;
    Json request = am::json::parse(text.toStdString(), &error);
    if (request.is_discarded()) {
        LOG_ERROR_RUN("error message: %s", error.c_str());
        return {};
    }
    am::lan::keepFirstMember(request);
    if (!request.is_object() || !request.contains("search")) {
        LOG_INFO_RUN("Unknown command: %.*s", kLogLineBytes, am::json::dump(request).c_str());
        return {};
    }
    const Json& search = request["search"];
    if (!search.is_string()) {
        LOG_INFO_RUN("Invalid parameter: %.*s", kLogLineBytes, am::json::dump(request).c_str());
        return {};
    }
    const std::string mac = ownMacAddress();
    LOG_INFO_RUN("MAC: %s", mac.c_str());
    const std::string& wanted = search.get_ref<const std::string&>();
    // A general search is answered with the MAC held, and not at all when there is none. A search
    // that names a machine has to match the own MAC, in either letter case.
    if (wanted == kAnyMachine) {
        if (mac.empty()) {
            return {};
        }
    } else if (QString::compare(QString::fromStdString(mac), QString::fromStdString(wanted), Qt::CaseInsensitive) !=
               0) {
        return {};
    }
    // The reply carries the own MAC as the interface spells it, not the text asked for: with
    // AABBCCDDEEFF held, a search for aabbccddeeff returns the upper-case form.
    const std::string reply = am::json::dump(Json{{"search", mac}});
    return QByteArray(reply.data(), static_cast<int>(reply.size()));
}

// Datagrams come from anyone on the LAN, magic packets for other machines included: the lines of
// each are the logger's runs.
bool ClUDPServer::isMagicPacket(const QByteArray& datagram, const std::string& ownMac)
{
    const QByteArray examined = datagram.left(kWolExamined);
    const int length = examined.size();
    if (length < kMagicSize) {
        LOG_ERROR_RUN("packet size error.size:%dbyte", length);
        return false;
    }
    int start = -1;
    // The last start tried is length - kMagicSize, so the sync bytes and the 16 groups lie inside
    // the examined bytes: a 110-byte datagram allows the starts 0 to 8.
    for (int i = 0; i <= length - kMagicSize; ++i) {
        if (static_cast<uchar>(examined[i]) == 0xFF) {
            start = i;
            break;
        }
    }
    if (start < 0) {
        LOG_ERROR_RUN("Broadcast packet not found");
        LOG_ERROR_RUN("packet size:%dbyte", length);
        return false;
    }
    LOG_DEBUG("Start 0xFF packet:array[%d]", start);
    const QByteArray sync = hexText(examined.mid(start, kSyncSize), false);
    if (sync != kSyncText) {
        LOG_ERROR_RUN("not a broadcast command");
        LOG_ERROR_RUN("get Broadcast comaand:%s", sync.constData());
        LOG_ERROR_RUN("origin Broadcast comaand:%s", kSyncText);
        return false;
    }
    LOG_INFO_RUN("MAC: %s", ownMac.c_str());
    const QString own = QString::fromStdString(ownMac);
    // Group 0 begins 6 bytes after the start, group 15 at 96, and the packet ends at 102; bytes
    // behind it are ignored. One differing group fails the packet. The text compared has twelve
    // digits and no separators, so the own MAC must be held in that form to match.
    for (int group = 0; group < kMacRepetitions; ++group) {
        const QByteArray text = hexText(examined.mid(start + kSyncSize + group * kMacSize, kMacSize), true);
        // The profile may hold the digits in either case; discovery ignores it too.
        if (own.compare(QString::fromLatin1(text), Qt::CaseInsensitive) != 0) {
            LOG_ERROR_RUN("not mac address command");
            LOG_ERROR_RUN("get MacAddress:%s", text.constData());
            LOG_ERROR_RUN("my MacAddress:%s", ownMac.c_str());
            return false;
        }
    }
    return true;
}

// May be called again: a port already bound is left alone and one whose bind failed gets another
// try, whatever became of the other port.
void ClUDPServer::slotBindWol()
{
    LOG_DEBUG("slotBindWol");
    bindWolSocket(m_pWolSocket, kWolPort, &ClUDPServer::readWolPendingDatagrams);
    bindWolSocket(m_pWol2Socket, kWol2Port, &ClUDPServer::readWol2PendingDatagrams);
}

// The pointer comes by reference so that the member itself is set here, and set back to null when
// the bind fails.
void ClUDPServer::bindWolSocket(QUdpSocket*& socket, quint16 port, void (ClUDPServer::*reader)())
{
    if (socket != nullptr) {
        LOG_INFO_RUN("WOL(udp port%d) udp server already exists", static_cast<int>(port));
        return;
    }
    socket = new QUdpSocket(this);
    if (!socket->bind(QHostAddress::AnyIPv4, port)) {
        // A socket that never bound would never be read: the next call tries again.
        LOG_ERROR_RUN("WOL(udp port%d) bind failed: %s", static_cast<int>(port), socket->errorString().toUtf8().constData());
        delete socket;
        socket = nullptr;
        return;
    }
    connect(socket, &QUdpSocket::readyRead, this, reader);
}

// readyRead does not tell which socket it came from, so the two ports have a slot each that passes
// socket and port on to readWol.
void ClUDPServer::readWolPendingDatagrams()
{
    readWol(m_pWolSocket, kWolPort);
}

void ClUDPServer::readWol2PendingDatagrams()
{
    readWol(m_pWol2Socket, kWol2Port);
}

void ClUDPServer::readWol(QUdpSocket* socket, quint16 port)
{
    const char* firstLine = "";
    for (const stWOL_RECEIVER_t& receiver : kWolReceivers) {
        if (receiver.port == port) {
            firstLine = receiver.firstLine;
        }
    }
    // One notification for a run with any valid packet, whatever else came with it.
    bool woken = false;
    while (socket != nullptr && socket->hasPendingDatagrams()) {
        LOG_DEBUG("%s", firstLine);
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (isMagicPacket(datagram.data(), ownMacAddress())) {
            woken = true;
        }
    }
    if (woken) {
        // The two ports are read apart: a sender that uses both 7 and 9 causes a signal from each.
        emit sigWakeup(IPC_NETWORK_WOL_NOTIFY, wakeupBody());
        LOG_INFO_RUN("Check WOL(udp port%d) command OK", static_cast<int>(port));
    }
}
