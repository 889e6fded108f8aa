// Hub-side service connection: the outgoing queue, one exchange per poll tick and the dispatch of the answer.
#pragma once

#include "ipc_header.h"
#include "msgmap.h"
#include "ipc_sender.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Raised and caught by the message handlers while they handle a message.
class ClSvcException : public std::exception {
public:
    ClSvcException(std::string message, int code, const char* file, const char* function, int line);
    explicit ClSvcException(std::string message);
    ~ClSvcException() override = default;

    // "file:function(line) [code] message"; empty for a message-only exception.
    const char* what() const noexcept override;

    std::string m_strMessage;
    const char* m_pFile = nullptr;
    const char* m_pFunction = nullptr;
    int m_iLine = 0;
    int m_iCode = -1;

private:
    std::string m_strWhat;
};

class clSvcConnection {
public:
    // Runs on the polling thread before the handler of every dispatched answer.
    using RecvHook = std::function<void(stIPCHEADER_t*)>;
    // A new instance of the service has connected after the link was lost: the records it
    // gets at start, sent ahead of everything queued. Runs on the polling thread.
    using ReconnectHook = std::function<std::vector<stIPCHEADER_t>()>;
    // How long a service may be unreachable before the log says it is missing.
    static constexpr int MISSING_LOG_DELAY_MS = 1000;

    // A hub-side queue longer than this is reported (once, and once more when it is back within
    // the limit), and polls and repeated id 4 are dropped.
    static constexpr size_t QUEUE_WARN_LIMIT = 20;

    clSvcConnection();
    virtual ~clSvcConnection();

    clSvcConnection(const clSvcConnection&) = delete;
    clSvcConnection& operator=(const clSvcConnection&) = delete;

    // Connects a new request socket once; a successful initialisation is final. 0, or -1.
    virtual int initialize(zmqpp::endpoint_t endpoint);
    // 0 for nothing-to-send, -2 for an id without entry, -3 for an entry without handler, else the handler's result.
    virtual int recvMsgProcess(stIPCHEADER_t& answer);
    // One exchange with the oldest queued record: 0 with an empty queue or while no
    // service is connected (the records wait for it), else the dispatch result, or -1
    // when the exchange failed. The answer of a connected service is waited for; a record
    // whose service went away before it answered is dropped (logged with its id), never
    // sent twice.
    virtual int receiver();
    // Queues a copy of the whole record; any thread. 0 (queued or dropped by the queue rules), -1 when not ready.
    virtual int sender(stIPCHEADER_t* message);
    virtual void setRecvHook(RecvHook hook);

    // Null table or count 0: -1. A repeated id keeps the later handler.
    int registerMsgmap(const stMSGHANDLER_t* table, size_t count);

    // Set before the polling thread starts.
    void setReconnectHook(ReconnectHook hook);
    // The heartbeat's time-out of the connection (ClIpcSender::configuredPeerTimeout() unless
    // set); set before initialize.
    void setPeerTimeout(int milliseconds);
    // Ends an exchange that waits for its answer (the hub stopping); any thread. Every later
    // exchange's wait ends at once too, until resumeWaiting.
    void stopWaiting();
    // Answers are waited for again, once the thread whose exchange stopWaiting ended has gone.
    void resumeWaiting();
    // Answers a request as not carried out, in the connecter's reply form (polling thread).
    using LateAnswer = std::function<void(const stIPCHEADER_t&)>;
    // The service's records carry start deadlines (ipcStartDeadline): one that arrives after its
    // deadline goes to no handler; late answers it, so its requester hears at once that it was not
    // carried out. Set before the polling thread starts.
    void setLateAnswer(LateAnswer late) { m_lateAnswer = std::move(late); }
    // The service's records are the device's reports (the RTOS notices), no requests: they are
    // handled on while the hub's stop waits for the verdicts it owes. Set before the polling
    // thread starts.
    void setReportsOnly(bool reports) { m_bReportsOnly = reports; }
    // The hub's stop has begun: from now on no connection but a reports-only one hands a record it
    // receives to its handler (what a requester is told then is that it was not carried out).
    // Async-signal-safe.
    // A state machine made anew in the same process (tests) ends it.
    static void setHubStopping(bool stopping);
    // Something other than polls waits to go out (answers, verdicts, notices).
    bool hasPendingRecords();
    // A handler of a received record runs now (the polling thread's exchange is past its wait).
    bool dispatching() const { return m_bDispatching.load(); }
    // Records waiting for the service.
    size_t queuedCount();
    // A service is connected now; the polling thread's view (call it from there).
    bool serviceConnected();
    // No service listens on the endpoint (its connection was refused); the polling thread's view.
    bool serviceAbsent();

private:
    // Follows the link's events; true when a service is connected and records may go out.
    bool linkReady();

    std::unique_ptr<ClIpcSender> m_pIpcSender;
    MsgMap m_msgMap;  // filled before the first exchange
    bool m_bInitialized = false;  // guarded by the connection mutex
    RecvHook m_recvHook;  // set before the polling thread starts
    std::deque<std::shared_ptr<stIPCHEADER_t>> m_queue;  // guarded by the connection mutex
    ReconnectHook m_reconnectHook;  // set before the polling thread starts
    int m_peerTimeoutMs = ClIpcSender::configuredPeerTimeout();
    std::atomic<ClIpcSender*> m_pWaitingSender{nullptr};  // for stopWaiting from another thread
    // The link as the polling thread saw it (that thread only).
    bool m_bHadLink = false;      // a service was connected once
    bool m_bLinkLost = false;     // and has gone since; the next one is a new instance
    bool m_bMissingLogged = false;
    std::chrono::steady_clock::time_point m_missingSince{};
    bool m_bMissing = false;
    bool m_bQueueFull = false;  // the queue passed its limit and has not drained; guarded by the connection mutex
    LateAnswer m_lateAnswer;
    bool m_bReportsOnly = false;
    std::atomic<bool> m_bDispatching{false};
};
