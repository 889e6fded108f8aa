// The LAN command server on TCP 5136: one thread serves every client, each JSON value of its stream one
// request, answers by connection; it also hosts the infrared remote reader.
#pragma once

#include "clLanRequests.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QHostAddress;
class QSocketNotifier;
class QTimer;

// Dotted-decimal text of an IPv4 number, most significant octet first.
QByteArray convertIPv4ToText(uint32_t address);

// The key a client is known by: its IPv4 text, or the IPv6 text of a peer without an IPv4 form.
QString clientKey(const QHostAddress& peer);

// The keep-alive settings every client socket gets.
constexpr int kKeepIdleSeconds = 10;
constexpr int kKeepCount = 3;
constexpr int kKeepIntervalSeconds = 2;
void setKeepAlive(int descriptor);

class ClTCPPacketReader;

// Every connection is accepted, read, written and closed on the server's thread, which owns its
// objects; answers reach it by its route (client key and connection number) only.
// At most kMaxClients connections are open at a time, fewer when the descriptors left run low first.
// When that limit is reached and another host connects, a connection of the host holding the most is
// closed for it, unless that host would then hold fewer than the newcomer: the longest-idle one with
// nothing inside the service, at once or as soon as one has nothing inside, within kRoomWaitMs. A
// connection with anything of its own inside the service (a request read, queued or in flight, an
// answer not yet written) is never closed, unless its client has taken none of its answers for
// ClTCPPacketReader::kStalledMs. While one newcomer waits for room nothing more is
// accepted (the next wait in the kernel's queue), and the connections that may give way take no more
// requests. A client no room is made for is refused (closed).
class ClTCPServer : public QTcpServer {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 5136;
    static constexpr int kMaxClients = 64;
    static constexpr int kRoomWaitMs = 1000;

    explicit ClTCPServer(QObject* parent = nullptr);
    ~ClTCPServer() override;

    // Whether the connection (its route) has anything inside the service.
    using CommandPending = std::function<bool(const QString& route)>;
    void setCommandPending(CommandPending pending) { m_commandPending = std::move(pending); }

    void tcpServerClose();
    // The infrared remote reader on a thread of its own (clRemoconReader).
    void preparedRemoconProcess();

signals:
    void sigReceiveData(QByteArray data, QString address, QString service);
    // A command of the infrared remote for the hub; the flag is always false.
    void sigReceiveCommand(int id, QByteArray body, bool bReqChkMemory = false);
    void sigStartZoomTimerKD();
    void sigStartZoomTimerOld();
    void sigServerClose();

public slots:
    void initialize();
    // Takes the clients waiting in the listening socket's queue, one at a time.
    void slotNewConnetion();
    // An answer for the connection of the route; dropped when it has gone.
    void slotRecvResponce(QByteArray data, QString address);
    void slotClosedConnetion();
    void slotFakeDeath();

private:
    struct stCONNECTION_t {
        QString host;  // client key
        QString route;
        ClTCPPacketReader* reader;  // child of the server, deleted once ended
    };

    // A client with room for it started, refused, or kept waiting for room (then nothing more is accepted).
    void admit(int descriptor, const QString& host);
    void startClient(int descriptor, const QString& host);
    // The host holding the most, if it would still hold more than the newcomer's host; empty when none.
    QString donorFor(const QString& host) const;
    // Closes the donor's longest-idle connection with nothing inside; false when none may be closed now.
    bool makeRoomFor(const QString& host);
    // The newcomer waiting for room: started, refused at the end of its wait, or left waiting.
    void admitWaiting();
    // The waiting is over: the connection chosen to give way reads on.
    void endWaiting();
    void refuse(int descriptor, const char* why);
    void acceptFailed(int error);
    void clientEnded(quint64 connection);
    bool full() const;

    std::map<quint64, stCONNECTION_t> m_Connections;  // by connection number
    QHash<QString, quint64> m_Routes;                 // route to connection number
    quint64 m_uConnections = 0;
    QSocketNotifier* m_pAccepting = nullptr;  // on the listening descriptor, child
    int m_iWaiting = -1;                      // the newcomer waiting for room
    std::vector<quint64> m_GivingWay;         // the connections that take no more requests for it
    QString m_WaitingHost;
    qint64 m_iWaitingSince = 0;
    QTimer* m_pRoomTimer;  // child: looks for room for the newcomer again
    CommandPending m_commandPending;
    bool m_bRefusing = false;  // one log line per episode of refusals
    bool m_bEvicting = false;  // one log line per episode of connections closed to make room
    int m_iReserveFd = -1;     // given up to take and close a connection when descriptors run out
};

class ClTCPPacketWriter;

// One connection: reads its stream, each whole JSON value a request, and the bytes of a value the
// client leaves unfinished for kRestOfRequestMs one. It takes only the requests its bound leaves room
// for (am::lan::roomFor); the rest of what the client sends waits in the kernel. The client's end of
// its sending (a FIN) ends its requests, not the connection, once everything before it is read: that
// ends once every request read has been answered and the answers written. A reset, a write error, the
// server's stop with nothing inside or a newcomer's need of room end it at once. It owns the
// connection's descriptor and its writer.
class ClTCPPacketReader : public QObject {
    Q_OBJECT
public:
    static constexpr int kRestOfRequestMs = 1000;
    static constexpr int kStalledMs = 1000;

    ClTCPPacketReader(int descriptor, const QString& route, QObject* parent = nullptr);
    ~ClTCPPacketReader() override;
    void setCommandPending(ClTCPServer::CommandPending pending) { m_commandPending = std::move(pending); }
    ClTCPPacketWriter* writer() const { return m_pWriter; }
    const QString& route() const { return m_Route; }
    // Steady milliseconds of its last request or answer.
    qint64 lastActivity() const { return m_iActivity; }
    // Nothing of the connection inside the service nor unwritten (a value begun is no request).
    bool idle() const;
    // It may be closed for a newcomer: idle, or holding only answers its client has left untaken for
    // kStalledMs (they are its own to lose).
    bool mayGiveWay() const;
    // Reads what has come, as far as the bound leaves room.
    void readOn();
    // Asked to make room for a newcomer: takes no more requests until told otherwise.
    void giveWay(bool giving);
    // The server stops: no more requests; the connection ends once what it has inside is answered.
    void stop();
    // Ends the connection now.
    void end();

signals:
    void sigRecvData(QByteArray data, QString address, QString service);
    // The connection has ended and its descriptor is closed.
    void sigEnded();

private:
    static constexpr int kBacklogRetryMs = 10;

    void slotQuiet();
    void handOn(QList<QByteArray> requests);
    // The client's FIN has been read: the rest of a value begun is a request, and the answers are to come.
    void readingEnded();
    // After the requests ended: ends the connection once nothing of it is inside the service or
    // unwritten, or at once when the client has reset it meanwhile.
    void endWhenAnswered();

    int m_iLine;
    QString m_Route;
    ClTCPServer::CommandPending m_commandPending;
    ClTCPPacketWriter* m_pWriter;  // child
    ClLanRequests m_Requests;
    QByteArray m_Buffer;                // what one look at the stream may see
    QSocketNotifier* m_pReadable;       // child
    QTimer* m_pQuietTimer;              // child, single-shot
    QTimer* m_pBacklogTimer;            // child, single-shot: reads on once the service has taken enough
    qint64 m_iActivity;
    bool m_bFinished = false;  // no more requests (the client's FIN, or the server's stop)
    bool m_bGivingWay = false;
    bool m_bEnded = false;
};

// Writes the answers of one connection on its descriptor, what the kernel does not take at once when
// the descriptor is writable again.
class ClTCPPacketWriter : public QObject {
    Q_OBJECT
public:
    ClTCPPacketWriter(int descriptor, const QString& route, QObject* parent = nullptr);
    // Answers given to the writer and not yet taken by the kernel.
    qint64 unsent() const { return m_Unsent.size(); }
    // How long the kernel has taken nothing of the answers waiting (steady milliseconds); 0 when none wait.
    qint64 stalledFor() const;
    // Stops writing: the descriptor is about to close.
    void close();
    void slotWrite(const QByteArray& data);

signals:
    // Some of the answers have gone out; all of them once unsent() is 0.
    void sigWritten();
    // Writing failed: the connection is broken.
    void sigBroken();

private:
    // Hands the kernel what it takes now; the rest waits for the descriptor to be writable.
    void flush();
    void slotBytesWritten(qint64 bytes);

    int m_iLine;
    QString m_Route;
    QByteArray m_Unsent;
    qint64 m_iProgress = 0;                  // when the kernel last took some, or the first answer waited
    QSocketNotifier* m_pWritable = nullptr;  // child, made on the first write that has to wait
};
