// The LAN request engine: intake, per-client queues, the command in flight, answers and time-outs.
#pragma once

#include "am_json.h"
#include "lanward.h"
#include "requestLife.h"
#include "stAllSettingValue.h"

#include <QByteArray>
#include <QtGlobal>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class ClNetworkCommandConverter;
class ClNetworkCommandExecutor;
class ClCommandTimers;
class QThread;

struct stNetworkCommand_t {
    int32_t iMessageId = -1;
    int32_t iRequestId = -1000;
    am::json::Json jsonIpcMessage;
    am::json::Json jsonRequest;
    std::string strAddress;
    std::string strService;
    // The connection the client's answer goes to (am::lan::routeKey).
    std::string strRoute;
    // The request's arrival, what its client's 30 s count from: ipcMonotonicMs() and the service's
    // exchange time then.
    int32_t iArrivedMs = 0;
    int64_t iArrivedExchangeMs = 0;
    // The last moment a hub may start it (ipcStartDeadline): past it the client is answered -3.
    int32_t iStartBy = 0;
};

class ClNetworkCommandInterface : public QObject {
    Q_OBJECT
public:
    using Json = am::json::Json;
    // The service's gates for a command about to go to the hub: 0, or the LAN error code its
    // client is answered with at once.
    using CommandCheck = std::function<int(int id, const std::string& body)>;
    // Puts a checked command on the service's outgoing queue, where the hub's next request takes
    // it: 0, or -1 when it could not be queued.
    // startDeadline: the last moment a hub may start it (ipcStartDeadline).
    using CommandSender = std::function<int(int id, const std::string& body, int32_t startDeadline)>;

    static constexpr int kAnswerTimeoutMs = 30000;
    // The verdict comes after the camera's own answer wait (about 10 s a command): the wait covers
    // a few of them, counted while the hub exchanges with the service.
    static constexpr int kNoticeTimeoutMs = 30000;
    static constexpr int kQueueLimit = am::request_life::kLan.queueLimit;

    static ClNetworkCommandInterface* getInstance();

    ClNetworkCommandInterface();
    ~ClNetworkCommandInterface() override;

    // Set before initialize; without a sender every command is answered busy.
    void setCommandCheck(CommandCheck check) { m_check = std::move(check); }
    void setCommandSender(CommandSender sender) { m_sender = std::move(sender); }
    // Whether a command handed over still waits on the outgoing queue, sent to no hub socket (id and
    // body as sent).
    using QueuedCheck = std::function<bool(int id, const std::string& body)>;
    void setQueuedCheck(QueuedCheck check) { m_queuedCheck = std::move(check); }
    // At the stop, whether a hub that still runs took the command in flight, so that its answer is
    // waited for (am::request_life::keptAtStop unless set).
    using StopCheck = std::function<bool(const am::request_life::stIN_FLIGHT_t& inFlight)>;
    void setStopCheck(StopCheck check) { m_stopCheck = std::move(check); }
    // Whether a hub runs that this process has not heard yet (am::request_life::hubRuns in the
    // service; none unless set). Set before initialize.
    void setHubRunning(std::function<bool()> check) { m_hubRuns = std::move(check); }
    // The two time-outs (tests shorten them); set before initialize.
    void setTimeouts(int answerMs, int noticeMs)
    {
        m_iAnswerTimeoutMs = answerMs;
        m_iNoticeTimeoutMs = noticeMs;
    }
    int answerTimeoutMs() const { return m_iAnswerTimeoutMs; }
    // The last request id before the first command's (tests fix it); set before initialize.
    // Without it each process starts at a random id, so that an answer the hub still holds for an
    // earlier instance of the service does not match a command of this one.
    void setRequestIdStart(int32_t start) { m_iRequestIdStart = start; }

    void setSharedSettings(stAllSettingValue_t settings);
    void setReadySharedMemory(bool ready);
    std::string getMacAddress();
    void notifyFakeStandby();

    // A hub's message reached the service (any thread): a request that waits for the hub's first
    // word goes on.
    void hubHeard();

    void recvIPCCommand(Json message, bool success);
    void recvIPCNotifyCommand(Json message, _eZuvoMsgApi_s kind, bool ok);

    // The hub that took the command in flight is gone (am::request_life::HubLost): no answer will
    // come but one it sent before it went, still in the socket; those are read first. Then the
    // client gets the failure and the next waiting command goes out, unless the rules of a
    // request's life keep it (am::request_life::keptAfterHubLoss). reason: a literal. holderGone
    // unset: any hub is gone.
    void failCommandInFlight(const char* reason, bool stalled = false,
                             std::function<bool(const std::string&)> holderGone = {});

    // The service loop is about to answer a request of the hub and has nothing else queued: the
    // command in flight, held until now, goes out with that answer, and its answer timer starts
    // again. Until then a failure answered to its client withdraws it, so that it is never carried
    // out; once handed over it is the hub's. Runs on the service-loop thread.
    void handOverHeldCommand();

    // Answers -3 what no hub can serve in its answer time any more: the one in flight while it is
    // still held here or waits in the outgoing queue (it never goes out), and a queued command past
    // its start deadline whose connection owes no answer before it (else it is answered when its
    // turn comes, right after that answer). The service loop's idle work runs it.
    void expireUnservable();
    // The service's stop (am::request_life::stSTOP_t::answerHeld): -3 for what no running hub took,
    // the command in flight first; one that such a hub has is kept for its answer, and what is queued
    // behind it on its connection for after it. True while one is kept.
    bool answerHeldAtStop();
    // The stop's time for the kept command's answer is over (am::request_life::stSTOP_t::giveUp): no
    // answer for it, -3 for what waits behind it, in order. Any thread.
    void giveUpHeldAtStop();

    // Whether the connection (am::lan::routeKey) has anything inside the service: a request handed on,
    // a command queued or in flight, an answer on its way.
    bool hasCommandOf(const std::string& route);

    // Expiries of the timers; a token of an ended wait does nothing. The hub's answers that came
    // meanwhile are read first (the service may have stood still past the expiry), so a command
    // the hub has carried out gets its verdict, not the failure.
    void commandTimeout(quint64 token);
    void noticeTimeout(quint64 token);

public slots:
    void initialize();
    void slotReceiveData(QByteArray data, QString address, QString svc = QStringLiteral("network"));

signals:
    void sigNetworkResponseCommand(QByteArray data, QString address);
    void sigFakeStandbyNotify();
    void sigFakeDeath();

private:
    // A request, once it does not wait for the hub's first word (m_hubWordWait).
    void receive(const QByteArray& data, const QString& address, const QString& svc);
    // To the connection of the route.
    void answer(const Json& body, const std::string& route);
    void answerFor(const stNetworkCommand_t& command, const Json& body);
    // The client's "not carried out" (-3).
    void answerNotDone(const stNetworkCommand_t& command);
    // Takes the queued commands that match out of their queues, in their order (lock held).
    std::vector<stNetworkCommand_t> takeQueued(const std::function<bool(const stNetworkCommand_t&)>& matches);
    // Stops the answer timer and a verdict's wait (with m_Mutex held).
    void stopTimers();
    void resetCurrentCommand();
    // With m_Mutex held.
    void sendNextCommand(std::string address);
    // The sending checks and the hand-over; with m_Mutex held. 0, or the refusal's code.
    int trySend(const stNetworkCommand_t& command);
    // The command in flight as the rules of its life see it; with m_Mutex held.
    am::request_life::stIN_FLIGHT_t inFlight();
    // The failure once the waiting answers were read, when the command is where it was (its
    // timers' tokens unchanged).
    void failCommandInFlight(const char* reason, bool stalled, const std::function<bool(const std::string&)>& holderGone,
                             quint64 answerToken, quint64 noticeToken);
    // The expiries once the waiting answers were read; on the service-loop thread. exchangeBound:
    // the answer time ran out in the exchange time too (a hub took the command).
    void commandTimedOut(quint64 token, bool exchangeBound);
    void noticeTimedOut(quint64 token);
    // What is left of the command's answer time, counted from its arrival; 0 once it is up.
    int answerTimeLeft(const stNetworkCommand_t& command) const;
    void startAnswerTimer();
    void stopAnswerTimer();
    void startNoticeTimer();
    void stopNoticeTimer();
    static std::string firstWord(const Json& request);

    std::unique_ptr<ClNetworkCommandConverter> m_pConverter;
    std::unique_ptr<ClNetworkCommandExecutor> m_pExecutor;
    // Set once m_pExecutor exists: the service thread and the UDP server's thread call the
    // forwarders while initialize() may still run on the interface thread.
    std::atomic<bool> m_bExecutorReady{false};
    int32_t m_iWaitNotifyId = -1000;
    std::unordered_set<std::string> m_NotifyCommands;
    std::unordered_set<std::string> m_Commands;
    // Ordered, so the choice of the next client is the same from run to run.
    std::map<std::string, std::deque<stNetworkCommand_t>> m_CommandQueues;
    stNetworkCommand_t m_CurrentCommand;
    bool m_IsSending = false;
    QMutex m_Mutex;
    int32_t m_iRequestId = 0;

    CommandCheck m_check;
    CommandSender m_sender;
    QueuedCheck m_queuedCheck;
    StopCheck m_stopCheck = am::request_life::keptAtStop;
    std::function<bool()> m_hubRuns;
    std::atomic<bool> m_bHeardHub{false};
    am::request_life::HubWordWait m_hubWordWait{this, [this] { return m_iAnswerTimeoutMs; }};  // interface thread
    int32_t m_iRequestIdStart = -1;  // -1: random
    // The command in flight has not been handed to the service's outgoing queue yet; m_Mutex.
    bool m_bHeld = false;
    int m_iAnswerTimeoutMs = kAnswerTimeoutMs;
    int m_iNoticeTimeoutMs = kNoticeTimeoutMs;
    // Each start of a timer takes a new token; only the expiry of the current one acts.
    quint64 m_uAnswerToken = 0;
    quint64 m_uNoticeToken = 0;
    int64_t m_iNoticeSince = 0;  // the exchange time the verdict wait began at
    quint64 m_uNextToken = 0;
    ClCommandTimers* m_pTimers = nullptr;  // lives on m_pTimerThread
    QThread* m_pTimerThread = nullptr;
};

// The two single-shot timers of the engine, on a thread of their own.
class ClCommandTimers : public QObject {
    Q_OBJECT
public:
    explicit ClCommandTimers(ClNetworkCommandInterface* owner) : m_pOwner(owner) {}

public slots:
    void start(int which, quint64 token, int ms);
    void stop(int which);

private:
    ClNetworkCommandInterface* m_pOwner;
    class QTimer* m_pTimers[2] = {nullptr, nullptr};
    quint64 m_uTokens[2] = {0, 0};
};
