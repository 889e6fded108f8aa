// Infrared remote reader: key lines of the remote daemon's socket "/run/lirc/lircd" as commands for the hub.
#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalSocket>
#include <QObject>

#include <optional>

class ClTCPServer;
class QTimer;

// One key event of an accepted remote, as its command for the hub.
struct stREMOCON_KEY_t {
    int id = 0;          // message id of the command word
    int repeat = 0;      // 0 for the press, then 1, 2, ... while the key is held
    QByteArray body;     // the percent-decoded key name, sent unchanged
    QByteArray remote;   // the remote's name
};

// One daemon line without its line end: "code repeat name remote"; nothing for a line that is
// malformed, of a remote not accepted, or whose name decodes to no JSON object with a command word.
std::optional<stREMOCON_KEY_t> parseRemoconLine(const QByteArray& line);

// Cuts the daemon's stream at line ends; a partial line waits for the next read. A line longer
// than kMaxLine is dropped whole, however it arrives.
class ClRemoconLines {
public:
    static constexpr int kMaxLine = 4096;

    // The complete lines, without their line ends, that this chunk finishes.
    QList<QByteArray> append(const QByteArray& chunk);

private:
    QByteArray m_Partial;
    bool m_bOverlong = false;  // the partial line has passed kMaxLine: drop it up to its end
};

// The reader on the remote thread: the daemon socket, the key handler and the zoom timer, all on
// that one thread, so the key handler sees the timer as it is.
class ClRemoconReader : public QObject {
    Q_OBJECT
public:
    // Commands leave through server's sigReceiveCommand; the server outlives the reader.
    explicit ClRemoconReader(ClTCPServer& server);

    // The names the socket handlers log; "" for a value without one.
    static const char* errorName(QLocalSocket::LocalSocketError error);
    static const char* stateName(QLocalSocket::LocalSocketState state);

public slots:
    void slotStarted();  // once, when the remote thread starts

private slots:
    void slotReadyRead();
    void slotStartZoomTimerKD();
    void slotStartZoomTimerOld();
    void slotZoomTimeout();

private:
    void handleKey(const stREMOCON_KEY_t& key);
    // The zoom rule: true when the key's command may be sent.
    bool applyZoomRule(const stREMOCON_KEY_t& key);
    void startZoomTimer(int intervalMs, const char* startText, const char* restartText);
    void send(int id, const QByteArray& body);

    ClTCPServer& m_Server;
    QLocalSocket* m_pSocket;  // child
    QTimer* m_pZoomTimer;     // child, single-shot
    ClRemoconLines m_Lines;
};
