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
    m_pIpcSender->setRecvTimeout(m_recvTimeoutMs);
    if (m_pIpcSender->initialize(endpoint) < 0) {
        LOG_ERROR("ClIpcSender: create msg sender failed2 \n");
        return -1;
    }
    m_bInitialized = true;
    return 0;
}

void clSvcConnection::setRecvTimeout(int milliseconds)
{
    std::lock_guard<std::mutex> lock(connectionMutex());
    m_recvTimeoutMs = milliseconds;
    if (m_pIpcSender) {
        m_pIpcSender->setRecvTimeout(milliseconds);
    }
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
        LOG_WARN("Buffer is full for message! :%d", static_cast<int>(count));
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

int clSvcConnection::receiver()
{
    std::shared_ptr<stIPCHEADER_t> request;
    {
        std::lock_guard<std::mutex> lock(connectionMutex());
        if (!m_bInitialized || !m_pIpcSender) {
            LOG_ERROR("Initialization has not been finished yet");
            return -1;
        }
        if (m_queue.empty()) {
            return 0;
        }
        request = m_queue.front();
        m_queue.pop_front();
    }
    // The send, the wait and the dispatch run without the mutex, so a slow
    // service does not hold up the threads that queue messages.
    if (m_pIpcSender->sendMsg(request.get()) < 0) {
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
        // The service may have taken the record and still be working on it:
        // sending it again would run it twice. A poll carries nothing, and the
        // next tick queues a new one.
        if ((request->id & IPC_POLL_FLAG) == 0) {
            LOG_WARN("Dropped message %d: no answer, not sent again", request->id);
        }
        return -1;
    }
    return recvMsgProcess(answer);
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
