// Service base: the reply socket on the service's endpoint, its message map, its outgoing queue and the service loop.
#pragma once

#include "ipc_header.h"
#include "msgmap.h"
#include "stAllSettingValue.h"

#include <zmq.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace apps_service {

// Where the service loop's message trace goes. The device's writer is the system
// log (openlog/syslog); a sandbox or a test installs its own before the loop starts.
class ClServiceTrace {
public:
    virtual ~ClServiceTrace() = default;
    // Called once by initialize with the service name.
    virtual void open(const char* ident) = 0;
    // One trace line with its full priority (facility LOG_LOCAL1 included).
    virtual void write(int priority, const char* line) = 0;
};

// Borrowed, process-wide; null restores the system log. The writer must outlive
// every service loop that may write to it.
void setServiceTrace(ClServiceTrace* trace);

class AbstService {
public:
    // Records the outgoing queue holds at most: beyond it the oldest are dropped
    // (one warning until the queue has emptied), so a hub that never polls cannot
    // make the service grow without end.
    static constexpr std::size_t QUEUE_LIMIT = 1000;

    // Creates the context; a context that cannot be created throws zmq::error_t.
    explicit AbstService(int socketType);
    AbstService();
    virtual ~AbstService();

    AbstService(const AbstService&) = delete;
    AbstService& operator=(const AbstService&) = delete;

    // Binds the socket on endpoint and opens the trace under name. 0, or -1.
    // A subclass that adds initialize(endpoint) should say `using AbstService::initialize;`.
    virtual int initialize(zmqpp::endpoint_t endpoint, std::string name);
    // The loop: 0 when the stop flag ended it, -1 on a failure.
    virtual int exec();
    virtual bool isTerminated();
    virtual void setTerminate(bool terminate);
    // Queue a text (len bytes, without its NUL) for the hub; a text of 1536 bytes
    // fills the data field without a NUL. A longer text or a negative len: -1,
    // nothing queued, nothing logged.
    virtual int pushMessage(int id, const void* data, int len);
    // As pushMessage, for a request whose requester gives up on it being started at startDeadline
    // (ipcDeadlineAfter, counted from the request's arrival): the record carries that deadline.
    int pushRequest(int id, const void* data, int len, int32_t startDeadline);
    // As pushMessage, after removing every queued record with the same id.
    virtual int pushUniqueMessage(int id, const void* data, int len);
    // Idle work after each empty look for a request; negative ends the loop.
    virtual int onIdle();

    // Null table or count 0: -1. A repeated id keeps the later handler.
    int registerMsgmap(const stMSGHANDLER_t* table, size_t count);

    // The endpoint the socket is bound to, with a wildcard port resolved
    // ("tcp://127.0.0.1:*" -> "tcp://127.0.0.1:40123"); empty before initialize.
    std::string boundEndpoint() const;
    const std::string& serviceName() const { return m_strName; }
    // Records waiting for the hub's next polls.
    std::size_t queuedCount();
    // A record with the id and exactly this text still waits in the outgoing queue (sent to no hub socket).
    bool isQueued(int id, const std::string& text);
    // The record with the id and this text, not yet known to be taken by a hub (still queued, or
    // sent to a hub socket that has not asked again), is taken back: it never goes out (again).
    // True when it was.
    bool withdrawUntaken(int id, const std::string& text);
    // The record with the id and this text, not yet known to be taken, went to a hub socket whose
    // connection is still up: a hub link that ended was not its way. On the loop's thread.
    bool wentOverLiveLink(int id, const std::string& text);
    // Runs on the loop's thread, with the queue free, each time a record goes out to a hub socket
    // (the socket may still be renewed without it). Set before exec.
    void setHandOverHook(std::function<void(int id, const std::string& text)> hook) { m_handedOver = std::move(hook); }
    // Runs step on the loop's thread once the requests already waiting in the socket have been
    // served: a timer about to answer a failure first reads the hub's answers that came meanwhile
    // (the service may have been stopped while they came). From any thread; dropped when the loop
    // has ended. With a delay the step waits that much longer (at least one poll period).
    void afterWaitingRequests(std::function<void()> step, int delayMs = IDLE_PERIOD_MS);

    // Every record sent from now on without a result of its own (the queued requests) carries a
    // start deadline this long after it goes out (ipcDeadlineAfter); 0, the default, sends none.
    // Set before exec.
    void setStartLimit(int milliseconds) { m_iStartLimitMs = milliseconds; }
    // The time the hub has been exchanging with this service, in milliseconds: it advances with
    // each request, by the gap since the one before but by at most EXCHANGE_GAP_MS, so a stall of
    // either side (the hub stopped, this process stopped) hardly counts. While no hub is connected
    // at all (none started yet, or the one there was has ended) it runs with the clock: no hub
    // will answer then. Any thread.
    int64_t exchangeMs() const;
    static constexpr int EXCHANGE_GAP_MS = 1000;
    // The hub process (requestingHub's form) whose socket the record with the id and this text was
    // last handed to; empty when another record was handed since. On the loop's thread.
    std::string lastHandedTo(int id, const std::string& text) const;
    // Inside a handler: the hub process that sent the request being served (its sockets' routing ids
    // share it, "<process>/<socket>"; a restarted hub has another). On the loop's thread.
    std::string requestingHub() const;
    // The hub process that sent the last request served (empty before the first). On the loop's thread.
    const std::string& lastRequestingHub() const { return m_strLastRequestingHub; }
    // Runs on the loop's thread each time a hub's connection to the socket ends (the hub
    // went away or renewed its socket): an answer the service waits for will not come over
    // it. It is given the hub processes whose sockets were on it (empty when none was seen). Set
    // before exec.
    void setHubLinkLostHook(std::function<void(const std::vector<std::string>&)> hook) { m_hubLinkLost = std::move(hook); }

    // The idle work's period: it runs with a request that comes about when it is due, and
    // after a wait of half a period more for one that does not come.
    static constexpr int IDLE_PERIOD_MS = 100;

protected:
    // Serves one received request (steps of the loop between receive and reply).
    void dispatchRequest(const stIPCHEADER_t& request);

private:
    int appendMessage(int id, const void* data, int len, bool unique, int32_t result = 0);
    // Appends under the bound; runs holding m_queueMutex.
    void enqueueLocked(std::shared_ptr<stIPCHEADER_t> record);
    // Takes one request and its routing frames (the first the routing id of the socket that
    // sent it); false when none came within the receive time-out or it was no well-formed request.
    bool receiveRequest(std::vector<std::string>& envelope, stIPCHEADER_t& request);
    // The reply step to the socket the envelope names; runs holding m_queueMutex. The record that
    // went out, null for none.
    std::shared_ptr<stIPCHEADER_t> sendReply(const std::vector<std::string>& envelope);
    // One received request served: dispatched, answered, the hand-over hook run.
    void serve(const std::vector<std::string>& envelope, const stIPCHEADER_t& request);
    // The steps of afterWaitingRequests that are due, after every request waiting now was served.
    void runDueSteps();
    // Sends the record back along the envelope; false when that socket is gone or cannot take it now.
    bool sendTo(const std::vector<std::string>& envelope, const stIPCHEADER_t& record);

    zmq::context_t m_context;
    int m_socketType;
    // Reads the link monitor's pending events; runs the hook for each ended connection.
    void readLinkEvents();

    std::unique_ptr<zmq::socket_t> m_pSocket;  // touched only by initialize, exec and the destructor
    std::unique_ptr<zmq::socket_t> m_pMonitor;  // the socket's disconnect events; the same threads
    std::function<void(const std::vector<std::string>&)> m_hubLinkLost;
    std::function<void(int, const std::string&)> m_handedOver;
    // Steps of afterWaitingRequests with the time they are due; guarded by m_stepMutex.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> m_steps;
    std::mutex m_stepMutex;
    // Sockets of the accepted connections without and with a finished handshake; the loop's thread.
    std::vector<int32_t> m_acceptedLinks;
    std::vector<int32_t> m_hubLinks;
    // The connection (its descriptor, as the link events name it) each hub socket's requests came
    // over; the loop's thread.
    std::map<std::string, int32_t> m_peerLinks;
    std::string m_strServingPeer;  // the routing id of the request being served; the loop's thread
    std::string m_strLastRequestingHub;  // the loop's thread
    // The last record handed to a hub socket: its id, text and that socket's hub process; the loop's thread.
    int m_iLastHandedId = 0;
    std::string m_strLastHandedText;
    std::string m_strLastHandedHub;
    std::deque<std::shared_ptr<stIPCHEADER_t>> m_queue;  // guarded by m_queueMutex
    // The queued record last sent and the hub sockets it went to: it leaves the queue when one of
    // them asks again (that one got it). A request of another socket of the same hub means the hub
    // renewed its socket without the answer (it renews only then), and the record goes out again;
    // one of another hub (a restarted hub) means the hub that may have taken it is gone, and the
    // record is taken. Guarded by m_queueMutex.
    std::shared_ptr<stIPCHEADER_t> m_pUntaken;
    std::vector<std::string> m_untakenPeers;
    bool m_bUntakenStamped = false;  // m_pUntaken carries a start deadline; m_queueMutex
    bool m_bQueueOverflowing = false;                   // guarded by m_queueMutex
    MsgMap m_msgMap;  // filled before exec starts
    std::atomic<bool> m_bTerminate{true};
    int m_iStartLimitMs = 0;
    std::atomic<int64_t> m_iExchangeMs{0};
    // The steady clock's milliseconds since when no hub has been connected; 0 while one is.
    // Written on the loop's thread; it and its fold into m_iExchangeMs guarded by m_exchangeMutex.
    int64_t m_iHublessSinceMs = 0;
    mutable std::mutex m_exchangeMutex;
    // Starts or ends the time without a hub, as the hub links come and go; the loop's thread.
    void markHubLinks();
    std::chrono::steady_clock::time_point m_lastExchange{};  // the loop's thread
    std::string m_strEndpoint;
    std::string m_strName;
    std::mutex m_queueMutex;
};

// Copies the shared-settings block of "/run/shm/camera.conf"; true only when the whole block was copied.
bool getSharedSetting(stAllSettingValue_t* out);

}  // namespace apps_service
