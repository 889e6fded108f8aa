// Hub-side service connection: the outgoing queue, one exchange per poll tick and the dispatch of the answer.
#include "clsvcconnection.h"

#include "am_json.h"
#include "am_log.h"

#include <cstring>
#include <mutex>

namespace {

// Readers of a record's text stop at its NUL and never pass the field.
std::string recordText(const stIPCHEADER_t& record)
{
    return am::json::fieldText(record.data, IPC_DATA_SIZE);
}

std::atomic<bool> s_bStopping{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// One mutex for every connection of the process: initialisation and queue changes.
std::mutex& connectionMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

ClSvcException::ClSvcException(std::string message, int code, const char* file, const char* function, int line)
    : m_strMessage(std::move(message)), m_pFile(file), m_pFunction(function), m_iLine(line), m_iCode(code)
{
    m_strWhat = std::string(file ? file : "") + ":" + (function ? function : "") + "(" + std::to_string(line) + ") [" +
                std::to_string(code) + "] " + m_strMessage;
}

ClSvcException::ClSvcException(std::string message) : m_strMessage(std::move(message)) {}

const char* ClSvcException::what() const noexcept
{
    return m_strWhat.c_str();
}

clSvcConnection::clSvcConnection() = default;

clSvcConnection::~clSvcConnection()
{
    std::lock_guard<std::mutex> lock(connectionMutex());
    m_queue.clear();
}

int clSvcConnection::initialize(zmqpp::endpoint_t endpoint)
{
    std::lock_guard<std::mutex> lock(connectionMutex());
    if (m_bInitialized) {
        return 0;
    }
    try {
        m_pIpcSender = std::make_unique<ClIpcSender>(ZMQ_REQ);
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
        LOG_ERROR("ClIpcSender: create msg sender failed2 \n");
        return -1;
    }
    m_pIpcSender->setPeerTimeout(m_peerTimeoutMs);
    if (m_pIpcSender->initialize(endpoint) < 0) {
        LOG_ERROR("ClIpcSender: create msg sender failed2 \n");
        return -1;
    }
    m_pWaitingSender.store(m_pIpcSender.get());
    m_bInitialized = true;
    return 0;
}

void clSvcConnection::setPeerTimeout(int milliseconds)
{
    std::lock_guard<std::mutex> lock(connectionMutex());
    m_peerTimeoutMs = milliseconds;
}

void clSvcConnection::setReconnectHook(ReconnectHook hook)
{
    m_reconnectHook = std::move(hook);
}

void clSvcConnection::stopWaiting()
{
    if (ClIpcSender* sender = m_pWaitingSender.load()) {
        sender->stopWaiting();
    }
}

void clSvcConnection::resumeWaiting()
{
    if (ClIpcSender* sender = m_pWaitingSender.load()) {
        sender->resumeWaiting();
    }
}

void clSvcConnection::setHubStopping(bool stopping)
{
    s_bStopping.store(stopping);
}

bool clSvcConnection::hasPendingRecords()
{
    std::lock_guard<std::mutex> lock(connectionMutex());
    for (const auto& record : m_queue) {
        if ((record->id & IPC_POLL_FLAG) == 0) {
            return true;
        }
    }
    return false;
}

size_t clSvcConnection::queuedCount()
{
    std::lock_guard<std::mutex> lock(connectionMutex());
    return m_queue.size();
}

int clSvcConnection::registerMsgmap(const stMSGHANDLER_t* table, size_t count)
{
    if (!addMsgmapRows(m_msgMap, table, count)) {
        LOG_ERROR("Invalid parameter");
        return -1;
    }
    return 0;
}

void clSvcConnection::setRecvHook(RecvHook hook)
{
    m_recvHook = std::move(hook);
}

int clSvcConnection::sender(stIPCHEADER_t* message)
{
    std::lock_guard<std::mutex> lock(connectionMutex());
    if (!m_bInitialized || message == nullptr || !m_pIpcSender) {
        LOG_ERROR("Initialization has not been finished yet");
        return -1;
    }
    const bool isPoll = (message->id & IPC_POLL_FLAG) != 0;
    if (isPoll && !m_queue.empty() && m_queue.back()->id == message->id) {
        return 0;
    }
    const size_t count = m_queue.size();
    if (count > QUEUE_WARN_LIMIT) {
        // Once an episode: a service away for long is not reported each tick.
        if (!m_bQueueFull) {
            LOG_WARN("Buffer is full for message! :%d", static_cast<int>(count));
            m_bQueueFull = true;
        }
        if (isPoll) {
            return 0;
        }
        if (message->id == IPC_SYSTEM_SHARED_MEMORY && m_queue.back()->id == IPC_SYSTEM_SHARED_MEMORY) {
            LOG_INFO("Ignored message: %s", recordText(*message).c_str());
            return 0;
        }
    }
    auto copy = std::make_shared<stIPCHEADER_t>();
    std::memcpy(copy.get(), message, sizeof(stIPCHEADER_t));
    m_queue.push_back(std::move(copy));
    return 0;
}

bool clSvcConnection::serviceConnected()
{
    return m_bInitialized && m_pIpcSender && m_pIpcSender->peerConnected();
}

bool clSvcConnection::serviceAbsent()
{
    return m_bInitialized && m_pIpcSender && m_pIpcSender->peerAbsent();
}

bool clSvcConnection::linkReady()
{
    bool lost = false;
    const bool connected = m_pIpcSender->takeLinkState(lost);
    if (lost && m_bHadLink) {
        m_bLinkLost = true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!connected) {
        if (!m_bMissing) {
            m_bMissing = true;
            m_missingSince = now;
        }
        // Once per absence, and not for the moments a start takes to connect.
        if (!m_bMissingLogged && (m_bLinkLost || now - m_missingSince >= std::chrono::milliseconds(MISSING_LOG_DELAY_MS))) {
            LOG_WARN("Service %s is missing: its messages wait for it", m_pIpcSender->endpoint().c_str());
            m_bMissingLogged = true;
        }
        return false;
    }
    m_bMissing = false;
    int resent = -1;
    if (m_bLinkLost) {
        m_bLinkLost = false;
        // A new instance knows nothing of what the hub told the one before: what a service
        // gets at start goes ahead of everything queued.
        if (m_reconnectHook) {
            std::vector<stIPCHEADER_t> start = m_reconnectHook();
            resent = static_cast<int>(start.size());
            std::lock_guard<std::mutex> lock(connectionMutex());
            for (auto record = start.rbegin(); record != start.rend(); ++record) {
                auto copy = std::make_shared<stIPCHEADER_t>();
                std::memcpy(copy.get(), &*record, sizeof(stIPCHEADER_t));
                m_queue.push_front(std::move(copy));
            }
        }
    }
    if (resent >= 0) {
        LOG_WARN("Service %s is back: %d start messages sent again", m_pIpcSender->endpoint().c_str(), resent);
    } else if (m_bMissingLogged) {
        LOG_WARN("Service %s is back", m_pIpcSender->endpoint().c_str());
    }
    m_bMissingLogged = false;
    m_bHadLink = true;
    return true;
}

int clSvcConnection::receiver()
{
    {
        std::lock_guard<std::mutex> lock(connectionMutex());
        if (!m_bInitialized || !m_pIpcSender) {
            LOG_ERROR("Initialization has not been finished yet");
            return -1;
        }
    }
    // Nothing is taken out of the queue while no service is connected: a record waits for
    // its service however late it starts.
    if (!linkReady()) {
        return 0;
    }
    std::shared_ptr<stIPCHEADER_t> request;
    {
        std::lock_guard<std::mutex> lock(connectionMutex());
        if (m_queue.empty()) {
            return 0;
        }
        request = m_queue.front();
        m_queue.pop_front();
    }
    // The send, the wait and the dispatch run without the mutex, so a slow
    // service does not hold up the threads that queue messages.
    const int sent = m_pIpcSender->sendMsg(request.get());
    if (sent == ClIpcSender::SEND_NO_PEER) {
        // Gone between the look and the send: the record waits at the head for the next one.
        std::lock_guard<std::mutex> lock(connectionMutex());
        m_queue.push_front(std::move(request));
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(connectionMutex());
        if (m_bQueueFull && m_queue.size() <= QUEUE_WARN_LIMIT) {
            LOG_WARN("Buffer drained for message: %d queued", static_cast<int>(m_queue.size()));
            m_bQueueFull = false;
        }
    }
    if (sent < 0) {
        LOG_ERROR("Failed sendMsg : %s", recordText(*request).c_str());
        return -1;
    }
    // A zero byte behind the record: a handler that reads the text up to its NUL
    // stops there even when the service filled the field without one.
    struct {
        stIPCHEADER_t record;
        char end;
    } guarded;
    std::memset(&guarded, 0, sizeof(guarded));
    stIPCHEADER_t& answer = guarded.record;
    const int received = m_pIpcSender->recvMsg(&answer);
    if (received < 0) {
        // The service that took the record may have run it before it went: sending it
        // again could run it twice. A poll carries nothing, and the next tick queues a new one.
        if ((request->id & IPC_POLL_FLAG) == 0) {
            LOG_WARN("Dropped message %d: no answer, not sent again", request->id);
        }
        return -1;
    }
    if (answer.id != IPC_NOTHING_TO_SEND) {
        if (s_bStopping.load() && !m_bReportsOnly) {
            // Its requester hears at once that it was not carried out.
            LOG_WARN("Message %d came while the hub stops: answered as not carried out", answer.id);
            if (m_lateAnswer) {
                m_lateAnswer(answer);
            }
            return 0;
        }
        if (m_lateAnswer && ipcDeadlinePassed(answer.result)) {
            // Too late to be served in its requester's time: answered, never carried out.
            LOG_WARN("Message %d came past its start deadline: answered as not carried out", answer.id);
            m_lateAnswer(answer);
            return 0;
        }
    }
    m_bDispatching.store(true);
    const int result = recvMsgProcess(answer);
    m_bDispatching.store(false);
    return result;
}

int clSvcConnection::recvMsgProcess(stIPCHEADER_t& answer)
{
    // Tested first: nothing-to-send has every bit set, the poll bit included.
    if (answer.id == IPC_NOTHING_TO_SEND) {
        return 0;
    }
    const auto entry = m_msgMap.find(answer.id);
    if (entry == m_msgMap.end()) {
        LOG_WARN("Not found message : %d", answer.id);
        return -2;
    }
    if (entry->second == nullptr) {
        return -3;
    }
    if (m_recvHook) {
        m_recvHook(&answer);
    }
    return entry->second(&answer, static_cast<int>(sizeof(stIPCHEADER_t)), nullptr, 0);
}
