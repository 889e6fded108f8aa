// The LAN command server on TCP 5136: one thread per client, each JSON value of its stream one request, answers
// by connection; it also hosts the infrared remote reader.
#pragma once

#include "clLanRequests.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QAbstractSocket>
#include <QTcpServer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTcpSocket;
class QTimer;

// Dotted-decimal text of an IPv4 number, most significant octet first.
QByteArray convertIPv4ToText(uint32_t address);

// The key a client is known by: its IPv4 text, or the IPv6 text of a peer without an IPv4 form.
QString clientKey(const QTcpSocket& socket);
// The route of a connection's requests and answers: its client key and the connection's number.
QString connectionKey(const QTcpSocket& socket);

// The keep-alive settings every client socket gets.
constexpr int kKeepIdleSeconds = 10;
constexpr int kKeepCount = 3;
constexpr int kKeepIntervalSeconds = 2;
void setKeepAlive(int descriptor);

// When a connection last carried a request or an answer (steady milliseconds); shared by its reader
// and writer, read by the server.
using ConnectionActivity = std::shared_ptr<std::atomic<qint64>>;

// A newcomer's claim on one connection's room: the first connection asked to make room that finds
// itself with nothing inside the service takes it and closes; the server withdraws it when none did.
enum eClaim { kClaimOpen, kClaimTaken, kClaimWithdrawn };
using RoomClaim = std::shared_ptr<std::atomic<int>>;
Q_DECLARE_METATYPE(RoomClaim)

// At most kMaxClients connections are open at a time, fewer when the descriptors left run low first.
// When that limit is reached and another host connects, a connection of the host holding the most is
// closed for it, unless that host would then hold fewer than the newcomer: the longest-idle one, or
// the first of them with nothing inside the service within kRoomWaitMs. A connection with anything of
// its own inside the service (a request read, queued or in flight, an answer not yet written) is
// never closed. A client no room is made for, or that cannot be accepted or given its thread, is
// refused; the server goes on.
class ClTCPServer : public QTcpServer {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 5136;
    static constexpr int kMaxClients = 64;
    static constexpr int kRoomWaitMs = 1000;

    explicit ClTCPServer(QObject* parent = nullptr);
    ~ClTCPServer() override;

    // Whether the connection (its route) has anything inside the service; called on its own thread.
    using CommandPending = std::function<bool(const QString& route)>;
    void setCommandPending(CommandPending pending) { m_commandPending = std::move(pending); }

    void tcpServerClose();
    // The infrared remote reader on a thread of its own (clRemoconReader).
    void preparedRemoconProcess();

signals:
    void sigReceiveData(QByteArray data, QString address, QString service);
    // A command of the infrared remote for the hub; the flag is always false.
    void sigReceiveCommand(int id, QByteArray body, bool bReqChkMemory = false);
    void sigResponseData(QByteArray data, QString address);
    void sigStartZoomTimerKD();
    void sigStartZoomTimerOld();
    void sigServerClose();
    // Asks the connection of that number to make room with the claim.
    void sigEvict(quint64 connection, RoomClaim claim);

public slots:
    void initialize();
    void slotNewConnetion();
    void slotRecvResponce(QByteArray data, QString address);
    void slotClosedConnetion();
    void slotFakeDeath();

private:
    struct stCONNECTION_t {
        QString host;   // client key
        QString route;  // connection key
        ConnectionActivity activity;
    };

    // Starts the client's thread and hands it the socket; false when the thread cannot run.
    bool startClient(QTcpSocket* socket);
    // A client with room for it (or whose turn has come) started, or refused.
    void admit(QTcpSocket* socket);
    // The connections that may make room for a newcomer of that host, the longest idle first.
    std::vector<quint64> roomFor(const QString& host) const;
    // A newcomer waits for room: the longest-idle connection is asked, then after a while every one.
    void askForRoom(const std::vector<quint64>& candidates);
    void refuse(QTcpSocket* socket, const char* why);
    void slotAcceptError(QAbstractSocket::SocketError error);
    void slotClientEnded(quint64 connection);

    // All on the TCP thread.
    std::map<quint64, stCONNECTION_t> m_Connections;  // by connection number, until its thread ends
    QTcpSocket* m_pWaiting = nullptr;  // a newcomer waiting for room
    RoomClaim m_Claim;                 // m_pWaiting's
    CommandPending m_commandPending;
    bool m_bRefusing = false;  // one log line per episode of refusals
    bool m_bEvicting = false;  // one log line per episode of connections closed to make room
    int m_iReserveFd = -1;     // given up to take and close a connection when descriptors run out
};

class ClTCPPacketWriter;

// Reads one client's stream: each whole JSON value is a request, and the bytes of a value the client
// leaves unfinished for kRestOfRequestMs are one. While its requests and answers inside the service,
// with the answers the client has not yet taken, pass their bound (am::lan::mayReadOn), it is not read
// on: what it sends waits in the kernel. The client's end of its sending (a FIN) ends its requests,
// not the connection: that ends once every request read has been answered and the answers written.
// A reset, a write error, the server's stop or a newcomer's claim end it at once.
class ClTCPPacketReader : public QObject {
    Q_OBJECT
public:
    static constexpr int kRestOfRequestMs = 1000;

    explicit ClTCPPacketReader(QObject* parent = nullptr);
    void setSocket(QTcpSocket* socket);
    // The writer of the same connection, on the same thread.
    void setWriter(ClTCPPacketWriter* writer);
    void setActivity(ConnectionActivity activity) { m_Activity = std::move(activity); }
    void setCommandPending(ClTCPServer::CommandPending pending) { m_commandPending = std::move(pending); }
    // The connection closes for a newcomer at its first moment with nothing inside the service, if the
    // claim is still open then.
    void makeRoom(RoomClaim claim);
    // Takes what has come and not been read; also once as the reader starts, for bytes that came
    // while the socket waited for its thread.
    void readOn();
    // Ends the connection now.
    void end();

signals:
    void sigRecvData(QByteArray data, QString address, QString service);
    // The connection has ended: its thread may quit.
    void sigEnded();

protected slots:
    void slotReadyRead();

private:
    static constexpr int kBacklogRetryMs = 10;

    void slotQuiet();
    // Hands on the requests cut and not yet handed on, in order.
    void handOn();
    // Closed for the claim: true when the connection is gone.
    bool closedForRoom();
    // The socket's reading side has closed: a FIN leaves the answers to come, anything else ends it.
    void readingEnded();
    // After a FIN: ends the connection once nothing of it is inside the service or unwritten.
    void endWhenAnswered();

    QTcpSocket* m_pTcpSocket = nullptr;
    ClTCPPacketWriter* m_pWriter = nullptr;
    QString m_Route;  // the connection key, kept: the socket forgets its peer once its reading ends
    ConnectionActivity m_Activity;
    ClTCPServer::CommandPending m_commandPending;
    RoomClaim m_Claim;
    ClLanRequests m_Requests;
    QList<QByteArray> m_Ready;  // cut from at most one read, not yet handed on
    QTimer* m_pQuietTimer;      // child, single-shot
    QTimer* m_pBacklogTimer;    // child, single-shot: reads on once the service has taken enough
    bool m_bFinished = false;   // the client has ended its requests (FIN)
    bool m_bEnded = false;
};

// Writes the answers of one client on a descriptor of its own for the connection's socket, so that the
// socket outlives the reading side's close when the client half-closes.
class ClTCPPacketWriter : public QObject {
    Q_OBJECT
public:
    explicit ClTCPPacketWriter(QObject* parent = nullptr);
    ~ClTCPPacketWriter() override;
    // Takes the socket (its parent from now on) and a descriptor of its own for it; false when none is left.
    bool setSocket(QTcpSocket* socket);
    void setActivity(ConnectionActivity activity) { m_Activity = std::move(activity); }
    // Answers given to the writer and not yet taken by the kernel.
    qint64 unsent() const { return m_Unsent.size(); }
    int descriptor() const { return m_iLine; }
    // Closes its descriptor: the last one, the connection's end.
    void close();

public slots:
    void slotWrite(QByteArray data, QString address);

signals:
    // Some of the answers have gone out; all of them once unsent() is 0.
    void sigWritten();
    // Writing failed: the connection is broken.
    void sigBroken();

protected slots:
    void slotBytesWritten(qint64 bytes);

private:
    // Hands the kernel what it takes now; the rest waits for the descriptor to be writable.
    void flush();

    QTcpSocket* m_pTcpSocket = nullptr;
    QString m_Route;
    int m_iLine = -1;
    QByteArray m_Unsent;
    QSocketNotifier* m_pWritable = nullptr;  // child, made on the first write that has to wait
    ConnectionActivity m_Activity;
};
