// Service base: the reply socket on the service's endpoint, its message map, its outgoing queue and the service loop.
#include "AbstService.h"

#include "am_json.h"
#include "am_log.h"
#include "am_path.h"
#include "linkMonitor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace apps_service {

namespace {

constexpr int TRACE_PRIORITY = LOG_LOCAL1 | LOG_DEBUG;
constexpr const char* SHARED_SETTING_PATH = "/run/shm/camera.conf";

// The device's trace: the system log, with the service name as ident.
class ClSyslogTrace : public ClServiceTrace {
public:
    void open(const char* ident) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // openlog keeps the pointer, so the ident lives here, not in a service object.
        std::snprintf(m_ident, sizeof(m_ident), "%s", ident);
        openlog(m_ident, LOG_PID | LOG_NDELAY, LOG_LOCAL1);
    }
    void write(int priority, const char* line) override { syslog(priority, "%s", line); }

private:
    std::mutex m_mutex;
    char m_ident[64] = {};
};

ClSyslogTrace g_syslogTrace;
std::atomic<ClServiceTrace*> g_pTrace{nullptr};

ClServiceTrace& trace()
{
    ClServiceTrace* trace = g_pTrace.load();
    return trace ? *trace : g_syslogTrace;
}

void traceMessage(const char* what, int id, const char* text)
{
    // Text bounded by the data field: a record without a NUL is never read past it.
    const std::string line = std::string(what) + " ID:" + std::to_string(id) + " " + am::json::fieldText(text, IPC_DATA_SIZE);
    trace().write(TRACE_PRIORITY, line.c_str());
}

}  // namespace

void setServiceTrace(ClServiceTrace* trace)
{
    g_pTrace.store(trace);
}

AbstService::AbstService(int socketType) : m_socketType(socketType) {}

AbstService::AbstService() : AbstService(ZMQ_REP) {}

AbstService::~AbstService()
{
    m_bTerminate = true;
    if (m_pSocket) {
        am::link_monitor::close(*m_pSocket);
    }
    m_pMonitor.reset();
    m_pSocket.reset();
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.clear();
}

int AbstService::initialize(zmqpp::endpoint_t endpoint, std::string name)
{
    if (endpoint.empty()) {
        LOG_ERROR("Invalid parameter");
        return -1;
    }
    try {
        // The reply side is a router speaking the reply socket's framing: it tells the hub's
        // sockets apart, so an answer for a socket that is gone stays for the next one.
        if (m_socketType != ZMQ_REP) {
            LOG_ERROR("Invalid parameter");
            return -1;
        }
        m_pSocket = std::make_unique<zmq::socket_t>(m_context, ZMQ_ROUTER);
        m_pSocket->set(zmq::sockopt::router_mandatory, 1);
        // A socket that connects again under its routing id takes the place of its old connection.
        m_pSocket->set(zmq::sockopt::router_handover, 1);
        // An answer to a hub that has gone must not hold up closing the socket.
        m_pSocket->set(zmq::sockopt::linger, 0);
        // With a ZAP domain libzmq refuses peers of the old unversioned framings, so
        // bytes written to the port by something else and dropped never become a
        // request whose answer would take the next hub's turn. No ZAP handler runs:
        // every peer of the current protocol is let in as before.
        m_pSocket->set(zmq::sockopt::zap_domain, "service");
        m_pSocket->bind(endpoint);
        // The hub's connections as they end, for a service that waits for an answer.
        m_pMonitor = am::link_monitor::open(m_context, *m_pSocket,
                                            ZMQ_EVENT_ACCEPTED | ZMQ_EVENT_HANDSHAKE_SUCCEEDED | ZMQ_EVENT_DISCONNECTED);
        m_strEndpoint = endpoint;
        m_bTerminate = false;
        markHubLinks();
        m_strName = std::move(name);
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
        return -1;
    }
    trace().open(m_strName.c_str());
    return 0;
}

int AbstService::registerMsgmap(const stMSGHANDLER_t* table, size_t count)
{
    if (!addMsgmapRows(m_msgMap, table, count)) {
        LOG_ERROR("Invalid parameter");
        return -1;
    }
    return 0;
}

std::string AbstService::boundEndpoint() const
{
    if (!m_pSocket) {
        return {};
    }
    try {
        return m_pSocket->get(zmq::sockopt::last_endpoint);
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
        return {};
    }
}

int AbstService::exec()
{
    if (!m_pSocket) {
        LOG_ERROR("Failed to check the parameter");
        return -1;
    }
    using Clock = std::chrono::steady_clock;
    constexpr auto period = std::chrono::milliseconds(IDLE_PERIOD_MS);
    // A request this early before the idle work is due still runs it: the hub's 100 ms polls
    // keep it on time, and no wake-up of its own comes between two polls.
    constexpr auto early = period / 5;
    try {
        auto nextIdle = Clock::now() + period;
        while (!m_bTerminate) {
            const auto deadline = nextIdle + period / 2;
            auto wakeUp = deadline;
            {
                std::lock_guard<std::mutex> lock(m_stepMutex);
                for (const auto& step : m_steps) {
                    wakeUp = std::min(wakeUp, step.first);
                }
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeUp - Clock::now()) +
                              std::chrono::milliseconds(1);
            // The receive itself waits: one look at the socket a request, no poll set to build.
            m_pSocket->set(zmq::sockopt::rcvtimeo, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
            std::vector<std::string> envelope;
            stIPCHEADER_t request;
            const bool served = receiveRequest(envelope, request);
            // Link events are rare: read when the monitor has one, seen within a wait.
            if (m_pMonitor && (m_pMonitor->get(zmq::sockopt::events) & ZMQ_POLLIN) != 0) {
                readLinkEvents();
            }
            if (served) {
                serve(envelope, request);
            }
            const auto now = Clock::now();
            if ((served && now >= nextIdle - early) || now >= deadline) {
                // The base's onIdle does nothing and returns 0, so calling it
                // always is the same as calling only an overriding one.
                if (onIdle() < 0) {
                    LOG_ERROR("Failed Idle");
                    return -1;
                }
                // With no request the idle work keeps its period from the deadline.
                nextIdle = served ? now + period : now + period / 2;
            }
            runDueSteps();
        }
        return 0;
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %s : %d", e.what(), m_strName.c_str(), e.num());
        return -1;
    }
}

namespace {

// The hub process part of a hub socket's routing id ("<process>/<socket>").
std::string hubProcessOf(const std::string& peer)
{
    const size_t cut = peer.rfind('/');
    return cut == std::string::npos ? peer : peer.substr(0, cut);
}

}  // namespace

void AbstService::serve(const std::vector<std::string>& envelope, const stIPCHEADER_t& request)
{
    const auto now = std::chrono::steady_clock::now();
    if (m_lastExchange != std::chrono::steady_clock::time_point{}) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastExchange).count();
        m_iExchangeMs += std::min<int64_t>(gap, EXCHANGE_GAP_MS);
    }
    m_lastExchange = now;
    m_strServingPeer = envelope.front();
    m_strLastRequestingHub = hubProcessOf(m_strServingPeer);
    dispatchRequest(request);
    m_strServingPeer.clear();
    std::shared_ptr<stIPCHEADER_t> sent;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        sent = sendReply(envelope);
    }
    // Outside the queue's lock: the hook's owner holds its own lock while it queues.
    if (sent && m_handedOver) {
        m_handedOver(sent->id, am::json::fieldText(sent->data, IPC_DATA_SIZE));
    }
}

std::string AbstService::requestingHub() const
{
    return hubProcessOf(m_strServingPeer);
}

std::string AbstService::lastHandedTo(int id, const std::string& text) const
{
    return m_iLastHandedId == id && m_strLastHandedText == text ? m_strLastHandedHub : std::string();
}

namespace {

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int64_t AbstService::exchangeMs() const
{
    std::lock_guard<std::mutex> lock(m_exchangeMutex);
    return m_iExchangeMs.load() + (m_iHublessSinceMs != 0 ? steadyMs() - m_iHublessSinceMs : 0);
}

void AbstService::markHubLinks()
{
    std::lock_guard<std::mutex> lock(m_exchangeMutex);
    if (m_hubLinks.empty() && m_iHublessSinceMs == 0) {
        m_iHublessSinceMs = steadyMs();
    } else if (!m_hubLinks.empty() && m_iHublessSinceMs != 0) {
        // The time without a hub is exchange time now; the next request's gap starts here.
        m_iExchangeMs += steadyMs() - m_iHublessSinceMs;
        m_iHublessSinceMs = 0;
        m_lastExchange = std::chrono::steady_clock::now();
    }
}

void AbstService::afterWaitingRequests(std::function<void()> step, int delayMs)
{
    // The hub asks every poll period: by then an answer it sent while this process stood still has
    // reached the socket, however late the I/O thread read it.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(delayMs, IDLE_PERIOD_MS));
    std::lock_guard<std::mutex> lock(m_stepMutex);
    m_steps.emplace_back(due, std::move(step));
}

void AbstService::runDueSteps()
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(m_stepMutex);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_steps.begin(); it != m_steps.end();) {
            if (it->first <= now) {
                due.push_back(std::move(it->second));
                it = m_steps.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (due.empty()) {
        return;
    }
    m_pSocket->set(zmq::sockopt::rcvtimeo, 0);
    while ((m_pSocket->get(zmq::sockopt::events) & ZMQ_POLLIN) != 0) {
        std::vector<std::string> envelope;
        stIPCHEADER_t request;
        if (receiveRequest(envelope, request)) {
            serve(envelope, request);
        }
    }
    for (const auto& step : due) {
        step();
    }
}

namespace {

// The hub names its sockets "<process>/<socket>": two sockets of one hub process share the part
// before the last '/'. A socket without such a name is a hub of its own.
bool sameHubProcess(const std::string& a, const std::string& b)
{
    const size_t cut = a.rfind('/');
    return cut != std::string::npos && cut > 0 && b.size() > cut && b.compare(0, cut + 1, a, 0, cut + 1) == 0;
}

// The record of that id with exactly this text (a null record is none).
bool isRecord(const std::shared_ptr<stIPCHEADER_t>& record, int id, const std::string& text)
{
    return record && record->id == id && am::json::fieldText(record->data, IPC_DATA_SIZE) == text;
}

}  // namespace

// A request as a request socket frames it: its routing frames (the first added by the router:
// the socket's routing id), an empty delimiter, the record. Anything else is read to its end and
// dropped. Waits for it as long as the socket's receive time-out.
bool AbstService::receiveRequest(std::vector<std::string>& envelope, stIPCHEADER_t& request)
{
    // More routing frames than a request socket sends (its id and a correlation id) make no request.
    constexpr std::size_t kMostRoutingFrames = 4;
    zmq::message_t frame;
    if (!m_pSocket->recv(frame, zmq::recv_flags::none)) {
        return false;
    }
    envelope.assign(1, frame.to_string());
    // A descriptor is reused for the next connection once its last one ended: that end is read first,
    // so that it takes away the sockets of the connection before and not this one.
    if (m_pMonitor && (m_pMonitor->get(zmq::sockopt::events) & ZMQ_POLLIN) != 0) {
        readLinkEvents();
    }
    try {
        m_peerLinks[envelope.front()] = frame.get(ZMQ_SRCFD);
    } catch (const zmq::error_t&) {
        // No descriptor known: the socket counts as on no live link.
    }
    std::memset(&request, 0, sizeof(request));
    bool delimited = false;
    bool whole = false;
    while (m_pSocket->get(zmq::sockopt::rcvmore)) {
        if (!delimited) {
            (void)m_pSocket->recv(frame, zmq::recv_flags::none);
            delimited = frame.size() == 0;
            if (!delimited) {
                if (envelope.size() >= kMostRoutingFrames) {
                    break;
                }
                envelope.push_back(frame.to_string());
            }
        } else if (!whole) {
            // A longer record is cut to the record's size, a shorter one filled with zeros.
            whole = m_pSocket->recv(zmq::mutable_buffer(&request, sizeof(request)), zmq::recv_flags::none).has_value();
        } else {
            // Frames after the record belong to no record and are dropped.
            zmq::message_t extra;
            (void)m_pSocket->recv(extra, zmq::recv_flags::none);
        }
    }
    while (m_pSocket->get(zmq::sockopt::rcvmore)) {
        zmq::message_t extra;
        (void)m_pSocket->recv(extra, zmq::recv_flags::none);
    }
    return delimited && whole;
}

void AbstService::readLinkEvents()
{
    am::link_monitor::stLINK_EVENT_t event;
    while (am::link_monitor::next(*m_pMonitor, event)) {
        const uint16_t number = event.number;
        const int32_t value = event.value;
        // Only a connection whose handshake succeeded is a hub's (something else knocking at the
        // port never gets there). The handshake's event names no socket: it is taken for the
        // connection accepted last.
        if (number == ZMQ_EVENT_ACCEPTED) {
            m_acceptedLinks.push_back(value);
        } else if (number == ZMQ_EVENT_HANDSHAKE_SUCCEEDED && !m_acceptedLinks.empty()) {
            m_hubLinks.push_back(m_acceptedLinks.back());
            m_acceptedLinks.pop_back();
            markHubLinks();
        } else if (number == ZMQ_EVENT_DISCONNECTED) {
            m_acceptedLinks.erase(std::remove(m_acceptedLinks.begin(), m_acceptedLinks.end(), value), m_acceptedLinks.end());
            std::vector<std::string> lostHubs;
            for (auto it = m_peerLinks.begin(); it != m_peerLinks.end();) {
                if (it->second == value) {
                    lostHubs.push_back(hubProcessOf(it->first));
                    it = m_peerLinks.erase(it);
                } else {
                    ++it;
                }
            }
            const auto hub = std::find(m_hubLinks.begin(), m_hubLinks.end(), value);
            if (hub != m_hubLinks.end()) {
                m_hubLinks.erase(hub);
                markHubLinks();
                if (m_hubLinkLost) {
                    m_hubLinkLost(lostHubs);
                }
            }
        }
    }
}

bool AbstService::withdrawUntaken(int id, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    const auto found = std::find_if(m_queue.begin(), m_queue.end(),
                                    [&](const std::shared_ptr<stIPCHEADER_t>& record) { return isRecord(record, id, text); });
    if (isRecord(m_pUntaken, id, text)) {
        m_pUntaken.reset();
        m_untakenPeers.clear();
    } else if (found == m_queue.end()) {
        return false;
    }
    if (found != m_queue.end()) {
        m_queue.erase(found);
    }
    return true;
}

bool AbstService::wentOverLiveLink(int id, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (!isRecord(m_pUntaken, id, text)) {
        return false;
    }
    return std::any_of(m_untakenPeers.begin(), m_untakenPeers.end(), [&](const std::string& peer) {
        const auto link = m_peerLinks.find(peer);
        return link != m_peerLinks.end() && std::find(m_hubLinks.begin(), m_hubLinks.end(), link->second) != m_hubLinks.end();
    });
}

bool AbstService::isQueued(int id, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    for (const auto& record : m_queue) {
        if (record != m_pUntaken && isRecord(record, id, text)) {
            return true;
        }
    }
    return false;
}

std::size_t AbstService::queuedCount()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queue.size();
}

void AbstService::dispatchRequest(const stIPCHEADER_t& request)
{
    const auto entry = m_msgMap.find(request.id);
    if (entry == m_msgMap.end()) {
        LOG_WARN("[%s]Not found message : %d", m_strName.c_str(), request.id);
        return;
    }
    if (entry->second == nullptr) {
        return;
    }
    // The handler gets the request's text with a NUL behind the field, so a
    // request that fills the field reads as 1536 bytes and no more.
    char text[IPC_DATA_SIZE + 1];
    std::memcpy(text, request.data, IPC_DATA_SIZE);
    text[IPC_DATA_SIZE] = '\0';
    if ((request.id & IPC_POLL_FLAG) == 0) {
        traceMessage("Receive", request.id, text);
    }
    char response[IPC_DATA_SIZE] = {};
    const int result = entry->second(text, request.length, response, IPC_DATA_SIZE);
    if (result == IPC_RESULT_NO_REPLY) {
        return;
    }
    auto answer = std::make_shared<stIPCHEADER_t>();
    std::memset(answer.get(), 0, sizeof(stIPCHEADER_t));
    answer->id = request.id;
    std::memcpy(answer->data, response, IPC_DATA_SIZE);
    answer->length = IPC_DATA_SIZE;
    answer->result = result;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    enqueueLocked(std::move(answer));
}

void AbstService::enqueueLocked(std::shared_ptr<stIPCHEADER_t> record)
{
    if (m_queue.size() >= QUEUE_LIMIT) {
        if (!m_bQueueOverflowing) {
            LOG_WARN("[%s]Outgoing queue full (%d records): the oldest are dropped", m_strName.c_str(),
                     static_cast<int>(QUEUE_LIMIT));
            m_bQueueOverflowing = true;
        }
        m_queue.pop_front();
    }
    m_queue.push_back(std::move(record));
}

bool AbstService::sendTo(const std::vector<std::string>& envelope, const stIPCHEADER_t& record)
{
    try {
        // With the router's mandatory routing a socket that is gone fails at its first frame
        // instead of taking the record with it.
        for (const std::string& routing : envelope) {
            if (!m_pSocket->send(zmq::buffer(routing), zmq::send_flags::sndmore | zmq::send_flags::dontwait)) {
                return false;
            }
        }
        (void)m_pSocket->send(zmq::const_buffer(), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
        return m_pSocket->send(zmq::const_buffer(&record, sizeof(record)), zmq::send_flags::dontwait).has_value();
    } catch (const zmq::error_t& e) {
        if (e.num() != EHOSTUNREACH) {
            throw;
        }
        return false;
    }
}

std::shared_ptr<stIPCHEADER_t> AbstService::sendReply(const std::vector<std::string>& envelope)
{
    const std::string& peer = envelope.front();
    if (m_pUntaken) {
        const bool asked = std::find(m_untakenPeers.begin(), m_untakenPeers.end(), peer) != m_untakenPeers.end();
        const bool sameHub = std::any_of(m_untakenPeers.begin(), m_untakenPeers.end(),
                                         [&](const std::string& other) { return sameHubProcess(other, peer); });
        if (asked || !sameHub) {
            // A socket that got the record asks again: it has it.
            const auto taken = std::find(m_queue.begin(), m_queue.end(), m_pUntaken);
            if (taken != m_queue.end()) {
                m_queue.erase(taken);
            }
            // An overflow ends once the hub has taken everything.
            m_bQueueOverflowing = m_bQueueOverflowing && !m_queue.empty();
            m_pUntaken.reset();
            m_untakenPeers.clear();
        } else if (m_queue.empty() || m_pUntaken != m_queue.front()) {
            // Dropped from the queue meanwhile.
            m_pUntaken.reset();
            m_untakenPeers.clear();
        }
    }
    if (!m_queue.empty()) {
        const std::shared_ptr<stIPCHEADER_t> oldest = m_queue.front();
        if (oldest == m_pUntaken) {
            LOG_INFO("[%s]Answer ID:%d not taken by the hub socket it went to: sent again", m_strName.c_str(), oldest->id);
        }
        traceMessage("Sendmsg", oldest->id, oldest->data);
        // A record without a result of its own carries the start deadline; each hand-over gives
        // the hub the full time (a renewed socket gets it again).
        const bool again = oldest == m_pUntaken;
        if (m_iStartLimitMs > 0 && (again ? m_bUntakenStamped : oldest->result == 0)) {
            oldest->result = ipcDeadlineAfter(m_iStartLimitMs);
            m_bUntakenStamped = true;
        } else if (!again) {
            m_bUntakenStamped = false;
        }
        if (!sendTo(envelope, *oldest)) {
            LOG_WARN("failed send_raw");
            return nullptr;
        }
        m_iLastHandedId = oldest->id;
        m_strLastHandedText = am::json::fieldText(oldest->data, IPC_DATA_SIZE);
        m_strLastHandedHub = hubProcessOf(peer);
        if (oldest != m_pUntaken) {
            m_pUntaken = oldest;
            m_untakenPeers.clear();
        }
        // Bounded: only the sockets that asked last may still confirm.
        constexpr std::size_t kPeersKept = 8;
        if (m_untakenPeers.size() >= kPeersKept) {
            m_untakenPeers.erase(m_untakenPeers.begin());
        }
        m_untakenPeers.push_back(peer);
        return oldest;
    }
    stIPCHEADER_t nothing;
    std::memset(&nothing, 0, sizeof(nothing));
    nothing.id = IPC_NOTHING_TO_SEND;
    if (!sendTo(envelope, nothing)) {
        LOG_WARN("failed send_raw");
    }
    return nullptr;
}

bool AbstService::isTerminated()
{
    return m_bTerminate;
}

void AbstService::setTerminate(bool terminate)
{
    m_bTerminate = terminate;
}

int AbstService::pushMessage(int id, const void* data, int len)
{
    return appendMessage(id, data, len, false);
}

int AbstService::pushUniqueMessage(int id, const void* data, int len)
{
    return appendMessage(id, data, len, true);
}

int AbstService::pushRequest(int id, const void* data, int len, int32_t startDeadline)
{
    return appendMessage(id, data, len, false, startDeadline);
}

int AbstService::appendMessage(int id, const void* data, int len, bool unique, int32_t result)
{
    // A text of exactly 1536 bytes fills the field without a NUL; every reader
    // stops at the field's end.
    if (len < 0 || len > IPC_DATA_SIZE || (data == nullptr && len > 0)) {
        return -1;
    }
    auto message = std::make_shared<stIPCHEADER_t>();
    std::memset(message.get(), 0, sizeof(stIPCHEADER_t));
    message->id = id;
    if (len > 0) {
        std::memcpy(message->data, data, static_cast<size_t>(len));
    }
    message->length = IPC_DATA_SIZE;
    message->result = result;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (unique) {
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            it = (*it)->id == id ? m_queue.erase(it) : it + 1;
        }
    }
    enqueueLocked(std::move(message));
    return 0;
}

int AbstService::onIdle()
{
    return 0;
}

namespace {

// The block as last mapped: the 50 ms pollers read it without mapping it anew each turn (a mapping
// made and dropped 20 times a second cost each poller a third of its time). The path is looked up
// every read: a file made anew in its place is mapped again, one cut short is refused.
// Its lines are runs: a block that is missing or no file fails every request and every poll alike.
class ClSharedSettingMapping {
public:
    bool read(stAllSettingValue_t* out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string path = am::devicePath(SHARED_SETTING_PATH);
        struct stat status;
        // Only a regular file is mapped: what else stands there (a FIFO, a folder) is never opened.
        if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            unmap();
            LOG_ERROR_RUN("Couldn't open shared file!: %s", SHARED_SETTING_PATH);
            return false;
        }
        if (m_pBlock == nullptr || status.st_dev != m_device || status.st_ino != m_inode) {
            unmap();
            if (!map(path)) {
                return false;
            }
        } else if (status.st_size == 0) {
            // Cut short where it lies: the mapped page has no file behind it now.
            LOG_ERROR_RUN("Empty file: %s", SHARED_SETTING_PATH);
            return false;
        }
        std::memcpy(out, m_pBlock, sizeof(stAllSettingValue_t));
        return true;
    }

private:
    bool map(const std::string& path)
    {
        // As the writers open it: a link planted in the file's place is not followed, and a FIFO swapped
        // in is not waited on.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            LOG_ERROR_RUN("Couldn't open shared file!: %s", SHARED_SETTING_PATH);
            return false;
        }
        struct stat status;
        if (fstat(fd, &status) != 0) {
            LOG_ERROR_RUN("stat file failed: %s", SHARED_SETTING_PATH);
            close(fd);
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            LOG_ERROR_RUN("Couldn't open shared file!: %s", SHARED_SETTING_PATH);
            close(fd);
            return false;
        }
        if (status.st_size == 0) {
            LOG_ERROR_RUN("Empty file: %s", SHARED_SETTING_PATH);
            close(fd);
            return false;
        }
        void* block = mmap(nullptr, sizeof(stAllSettingValue_t), PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (block == MAP_FAILED) {
            LOG_ERROR_RUN("Couldn't get mapping: %s", SHARED_SETTING_PATH);
            return false;
        }
        m_pBlock = block;
        m_device = status.st_dev;
        m_inode = status.st_ino;
        return true;
    }

    void unmap()
    {
        if (m_pBlock != nullptr) {
            munmap(m_pBlock, sizeof(stAllSettingValue_t));
            m_pBlock = nullptr;
        }
    }

    std::mutex m_mutex;  // guards everything below: the pollers and the handlers read at once
    void* m_pBlock = nullptr;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

}  // namespace

bool getSharedSetting(stAllSettingValue_t* out)
{
    if (out == nullptr) {
        LOG_ERROR("Invalid parameter");
        return false;
    }
    // Never destroyed: a poll thread may still read while the process ends.
    static auto* s_pMapping = new ClSharedSettingMapping;
    return s_pMapping->read(out);
}

}  // namespace apps_service
