// Serial command parser: frames cut from the port's bytes, GET answers, SET requests with their queue and timers.
#pragma once

#include "ClCommand.h"
#include "ClConfFileReader.h"
#include "ClIPCCommandCreator.h"
#include "am_json.h"
#include "requestLife.h"
#include "stAllSettingValue.h"
#include "zuvoMsgApi.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QThread;

// Reassembly record of one port.
class ClSerialData {
public:
    virtual ~ClSerialData() = default;
    bool m_bFrameOpen = false;
    QByteArray m_baBuffer;
};

// One serial request, in flight or queued.
struct stSerialRequest_t {
    int32_t iMessageID = -1;
    int32_t iRequestID = -1000;
    am::json::Json jsonBody;
    QByteArray baGroup;
    QByteArray baItem;
    QByteArray baFrame;
    QString strPort;
    QString strService;
    // The frame's arrival, what its requester's 30 s count from: ipcMonotonicMs() and the service's
    // exchange time then.
    int32_t iArrivedMs = 0;
    int64_t iArrivedExchangeMs = 0;
    // The last moment a hub may start it (ipcStartDeadline): past it the request is answered "ERR3".
    int32_t iStartBy = 0;
};

// A single-shot timer on its own thread. Each start carries a number the owner
// gives it (the request's id, or the start's own); the time-out reports that
// number, so the owner can ignore a late one.
class ClCommandTimer : public QObject {
    Q_OBJECT
public:
    explicit ClCommandTimer(int intervalMs) : m_iIntervalMs(intervalMs) {}
    ~ClCommandTimer() override = default;

signals:
    void sigTimeout(int requestId);

public slots:
    void initialize();
    void slotStopTimer();
    // intervalMs 0: the timer's own interval.
    void slotStartTimer(int requestId, int intervalMs);

private:
    int m_iIntervalMs;
    int m_iRequestID = -1000;
    QTimer* m_pTimer = nullptr;  // child of this object
};

class ClCommandParser : public QObject {
    Q_OBJECT
public:
    static constexpr int kBufferLimit = 500;
    static constexpr int kFrameLimit = 64;
    static constexpr int kQueueLimit = am::request_life::kLine.queueLimit;
    static constexpr int kNoNotify = -1000;

    static ClCommandParser* getInstance();
    // Durations of the answer and notification waits; set before initialize() runs.
    static void setTimeouts(int answerMs, int noticeMs);
    // Whether a hub runs that has not spoken to this process yet (none unless set); set before
    // initialize() runs.
    void setHubRunning(std::function<bool()> check) { m_hubRuns = std::move(check); }
    static int answerTimeoutMs();

    ~ClCommandParser() override;

    void setSharedSettings(stAllSettingValue_t settings);
    void setReadySharedMemory(bool ready);

    void recvIPCCommand(int requestId, ClCommand* command, QString service);
    // The service loop sent a record to a hub socket: when it is the request in flight, the hub has
    // its full answer time from here. Runs on the service-loop thread.
    void handedOver(int messageId, const std::string& body);
    // The start deadline of the request being handed to the service now (ipcStartDeadline from its
    // arrival); read by the send of startRequest.
    static int32_t startDeadline();
    // Answers "ERR3" what no hub can serve in its answer time any more: the one in flight while it
    // still waits in the outgoing queue (it never goes out), and a queued request past its start
    // deadline whose port owes no reply before it (else it is answered when its turn comes, right
    // after that reply). The service loop's idle work runs it.
    void expireUnservable();
    // The hub that has the request in flight is lost (am::request_life::HubLost): once the hub's
    // waiting answers were read, the request ends with "ERR3" and the next starts, unless the rules
    // of a request's life keep it. On the service-loop thread.
    void hubLost(const char* reason, bool linkEnded, am::request_life::HolderGone holderGone);
    // The service's stop (am::request_life::stSTOP_t::answerHeld): "ERR3" for what no running hub
    // took, in order; a request in flight that such a hub has is kept for its answer, and what is
    // queued behind it on its port for after it. True while one is kept.
    bool answerHeldAtStop();
    // The stop's time for the kept request's answer is over (am::request_life::stSTOP_t::giveUp): no
    // reply for it, "ERR3" for what waits behind it, in order. Any thread.
    void giveUpHeldAtStop();
    void recvIPCNotifyCommand(eZuvoMsgApi_t api, ClCommand command);

    void parseCommand(QByteArray frame, QString path, QString svc);
    void throughData(QByteArray data, QString path);

    // For tests: the request in flight's id (-1000 when idle) and the bytes held for a port.
    int requestInFlight() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bBusy ? m_stRequest.iRequestID : -1000;
    }
    int bufferedSize(const QString& path) const
    {
        const auto it = m_mapSerialData.find(path);
        return it == m_mapSerialData.end() ? 0 : it->second.m_baBuffer.size();
    }

public slots:
    void initialize();
    void slotSerialReceiveData(QByteArray data, QString path, QString svc = QStringLiteral("serial"));
    // The expiries read the hub's answers that came meanwhile first (the service may have stood
    // still past them): a request the hub has carried out gets its verdict, not "ERR3".
    void slotCommandTimeout(int start);
    void slotNoticeTimeout(int requestId);

signals:
    void sigSerialResponseCommand(QByteArray reply);
    void sigSerialResponseCommand2(QByteArray reply);
    void sigReceiveCommand(int id, QByteArray command);
    void sigStopTimer();
    void sigStartTimer(int requestId, int intervalMs);
    void sigStopNoticeTimer();
    void sigStartNoticeTimer(int requestId, int intervalMs);
    void sigReadyOK();

private:
    ClCommandParser();

    // The refusal of a request about to start ("" when it may start). Lock held.
    const char* startCheck(const stSerialRequest_t& request) const;
    // Starts the request (lock held): sets it in flight, starts the answer timer, hands it on.
    void startRequest(const stSerialRequest_t& request);
    // (Re)starts the answer timer under a new start number (lock held).
    void startAnswerTimer();
    // The expiries once the waiting answers were read; on the service-loop thread.
    // exchangeBound: the answer time ran out in the exchange time too (a hub took the request).
    void commandTimedOut(int start, bool exchangeBound);
    void hubLostNow(const char* reason, bool linkEnded, const am::request_life::HolderGone& holderGone, int answerStart,
                    int32_t waitNotify, int32_t requestId);
    // The request in flight as the rules of its life see it (lock held).
    am::request_life::stIN_FLIGHT_t inFlight() const;
    // Ends the request in flight, its timers stopped, and gives it back (lock held).
    stSerialRequest_t endInFlight();
    // Ends the request in flight with "ERR3" and starts the next (lock held).
    void failInFlight();
    void noticeTimedOut(int requestId);
    void sendNextCommand(const QString& port);
    // "ERR3" for a request no hub can serve in its answer time (lock held).
    void answerUnservable(const stSerialRequest_t& request);
    void sendReply(const QByteArray& reply, const QString& port, const QString& svc);
    void sendError(ClCommand& command, const char* code, const QString& port, const QString& svc);
    // The error reply of a request, on its own port.
    void sendError(const stSerialRequest_t& request, const char* code);
    static stSerialRequest_t emptyRequest() { return stSerialRequest_t{}; }

    std::map<QString, ClSerialData> m_mapSerialData;                    // parser thread only
    std::map<QString, std::deque<stSerialRequest_t>> m_mapRequestQueue;  // guarded by m_mutex
    stSerialRequest_t m_stRequest;                                       // guarded by m_mutex
    int32_t m_iLastRequestID = 0;                                        // parser thread only
    bool m_bBusy = false;                                                // guarded by m_mutex
    mutable std::mutex m_mutex;
    ClCommandTimer* m_pCommandTimer = nullptr;  // lives on m_pTimerThread
    ClCommandTimer* m_pNoticeTimer = nullptr;   // lives on m_pTimerThread
    QThread* m_pTimerThread = nullptr;
    std::unique_ptr<ClIPCCommandCreator> m_pCreator;
    std::unique_ptr<ClConfFileReader> m_pReader;
    int32_t m_iWaitNotify = kNoNotify;  // guarded by m_mutex
    // The answer timer's current start: only its expiry acts; 0 while it is stopped. m_mutex.
    int m_iAnswerStart = 0;
    int m_iLastStart = 0;  // m_mutex
    int64_t m_iNoticeSince = 0;  // the exchange time the verdict wait began at; m_mutex
    QSet<QByteArray> m_setNotifyItems;
    std::function<bool()> m_hubRuns;
    // Frames before the hub's announcement to a portward restarted by hand; parser thread.
    am::request_life::HubWordWait m_hubWordWait;
};
