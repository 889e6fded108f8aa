// LAN discovery on UDP 15136 and the Wake-on-LAN receiver on UDP 7 and 9, once the TCP server has closed.
#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <string>

class QUdpSocket;

class ClUDPServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDiscoveryPort = 15136;
    static constexpr quint16 kWolPort = 7;
    static constexpr quint16 kWol2Port = 9;
    static constexpr int kWolExamined = 1024;  // bytes of a datagram the check looks at
    static constexpr int kMagicSize = 102;     // six 0xFF, then sixteen times the MAC

    ClUDPServer();
    ~ClUDPServer() override;

    // The reply to one discovery payload; empty: nothing is sent. The own MAC text comes from
    // ClNetworkCommandInterface::getMacAddress, asked anew for every well-formed request.
    static QByteArray processThePayload(const QByteArray& payload);

    // The magic-packet check of one datagram against the own MAC text (letter case ignored),
    // with the log lines of a failed check.
    static bool isMagicPacket(const QByteArray& datagram, const std::string& ownMac);

    // {"dest": "system", "src": "network", "wol": "notify"}: the body of the wake notification.
    static QByteArray wakeupBody();

signals:
    void sigWakeup(int id, QByteArray body);

public slots:
    void slotBindWol();

protected slots:
    void readPendingDatagrams();
    void readWolPendingDatagrams();
    void readWol2PendingDatagrams();

private:
    // One of the two Wake-on-LAN sockets: made and bound, or dropped again when the bind fails.
    void bindWolSocket(QUdpSocket*& socket, quint16 port, void (ClUDPServer::*reader)());
    // Every pending datagram of one Wake-on-LAN socket; one notification for the run when any passed.
    void readWol(QUdpSocket* socket, quint16 port);

    QUdpSocket* m_pUdpSocket = nullptr;
    QUdpSocket* m_pWolSocket = nullptr;
    QUdpSocket* m_pWol2Socket = nullptr;
};
