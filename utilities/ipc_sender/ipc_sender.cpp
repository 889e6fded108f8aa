// Hub-side request socket: one record out to a connected service, its answer back, the link watched.
#include "ipc_sender.h"

#include "ClDualBootChecker.h"
#include "am_log.h"
#include "linkMonitor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// How long the answer is waited for by the receive alone.
constexpr int kFirstWaitMs = 20;

// A routing id no other request socket of this or another hub has: the service tells by it
// whether the socket that asks got its last answer.
std::string newRoutingId()
{
    static std::atomic<unsigned> s_uSockets{0};
    static const unsigned s_uProcess = std::random_device{}();
    // The program holding the pid: a service tells this hub's end from another program's that got the
    // number since.
    static const std::string s_strProgram = ClDualBootChecker::ownName();
    // "<process>/<socket>": a service tells a renewed socket of this hub from another hub.
    return "hub-" + std::to_string(getpid()) + "-" + std::to_string(s_uProcess) + "-" + s_strProgram + "/" +
           std::to_string(s_uSockets.fetch_add(1));
}

// Every sender of the process on one context: one I/O thread serves all the links, and wakes once
// for what several of them do at the same moment. Never destroyed: a sender left at exit would
// hold up the context's end.
zmq::context_t& linkContext()
{
    static auto* s_pContext = new zmq::context_t;
    return *s_pContext;
}

}  // namespace

int ClIpcSender::configuredPeerTimeout()
{
    const char* text = std::getenv("AM_LINK_HEARTBEAT_MS");
    if (text == nullptr || *text == '\0') {
        return DEFAULT_PEER_TIMEOUT_MS;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1000 || value > DEFAULT_PEER_TIMEOUT_MS) {
        return DEFAULT_PEER_TIMEOUT_MS;
    }
    return static_cast<int>(value);
}

ClIpcSender::ClIpcSender(int socketType) : m_context(linkContext()), m_socketType(socketType)
{
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0) {
        throw zmq::error_t();
    }
}

ClIpcSender::ClIpcSender() : ClIpcSender(ZMQ_REQ) {}

ClIpcSender::~ClIpcSender()
{
    closeSocket();
    ::close(m_stopFd);
}

void ClIpcSender::stopWaiting()
{
    m_bStopWaiting.store(true);
    const uint64_t one = 1;
    // Stays readable: every later wait ends at once too.
    (void)!::write(m_stopFd, &one, sizeof(one));
}

void ClIpcSender::resumeWaiting()
{
    uint64_t count = 0;
    (void)!::read(m_stopFd, &count, sizeof(count));
    m_bStopWaiting.store(false);
}

void ClIpcSender::closeSocket()
{
    if (m_pSocket) {
        am::link_monitor::close(*m_pSocket);
    }
    m_pMonitor.reset();
    m_pSocket.reset();
}

void ClIpcSender::openSocket()
{
    closeSocket();
    auto socket = std::make_unique<zmq::socket_t>(m_context, m_socketType);
    // A request to a service that is gone must not hold up closing the socket.
    socket->set(zmq::sockopt::linger, 0);
    // Records go out only over a connection whose handshake is done: while the service is
    // not there they stay in the connection's queue instead of a socket that may be renewed.
    socket->set(zmq::sockopt::immediate, 1);
    // The heartbeat tells a service that is gone (its process stopped or unreachable) from
    // one that takes its time; an ended process closes its connection at once anyway.
    socket->set(zmq::sockopt::heartbeat_ivl, m_peerTimeoutMs / HEARTBEATS_PER_TIMEOUT);
    socket->set(zmq::sockopt::heartbeat_timeout, m_peerTimeoutMs);
    socket->set(zmq::sockopt::heartbeat_ttl, m_peerTimeoutMs);
    // The first, short wait for an answer; a longer one goes on in a poll that also sees the
    // link's events and the stop.
    socket->set(zmq::sockopt::rcvtimeo, kFirstWaitMs);
    // Kept across reconnections of this socket, new for a renewed one.
    socket->set(zmq::sockopt::routing_id, newRoutingId());
    auto monitor = am::link_monitor::open(m_context, *socket, ZMQ_EVENT_DISCONNECTED | ZMQ_EVENT_CONNECT_RETRIED);
    socket->connect(m_strEndpoint);
    m_pSocket = std::move(socket);
    m_pMonitor = std::move(monitor);
    m_bConnectRetried = false;
}

int ClIpcSender::initialize(zmqpp::endpoint_t endpoint)
{
    if (endpoint.empty()) {
        LOG_ERROR("Invalid parameter");
        return -1;
    }
    try {
        m_strEndpoint = endpoint;
        openSocket();
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
        closeSocket();
        return -1;
    }
    return 0;
}

bool ClIpcSender::readLinkEvents(int timeoutMs)
{
    bool disconnected = false;
    if (!m_pMonitor) {
        return false;
    }
    zmq::pollitem_t item = {m_pMonitor->handle(), 0, ZMQ_POLLIN, 0};
    int wait = timeoutMs;
    while (zmq::poll(&item, 1, std::chrono::milliseconds(wait)) > 0 && (item.revents & ZMQ_POLLIN) != 0) {
        am::link_monitor::stLINK_EVENT_t event;
        if (!am::link_monitor::next(*m_pMonitor, event)) {
            break;
        }
        disconnected = disconnected || event.number == ZMQ_EVENT_DISCONNECTED;
        m_bConnectRetried = m_bConnectRetried || event.number == ZMQ_EVENT_CONNECT_RETRIED;
        wait = 0;
    }
    return disconnected;
}

bool ClIpcSender::peerConnected()
{
    if (!m_pSocket) {
        return false;
    }
    try {
        // The socket's own state: a record would go out now (a handshake done, no answer awaited).
        return (m_pSocket->get(zmq::sockopt::events) & ZMQ_POLLOUT) != 0;
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
        return false;
    }
}

void ClIpcSender::collectLinkEvents()
{
    try {
        if (m_pMonitor && (m_pMonitor->get(zmq::sockopt::events) & ZMQ_POLLIN) != 0 && readLinkEvents(0)) {
            m_bPeerLost = true;
        }
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
    }
}

bool ClIpcSender::takeLinkState(bool& lost)
{
    lost = takePeerLost();
    return peerConnected();
}

bool ClIpcSender::peerAbsent()
{
    collectLinkEvents();
    if (peerConnected()) {
        m_bConnectRetried = false;
        return false;
    }
    return m_bConnectRetried;
}

bool ClIpcSender::takePeerLost()
{
    collectLinkEvents();
    const bool lost = m_bPeerLost;
    m_bPeerLost = false;
    return lost;
}

int ClIpcSender::sendMsg(stIPCHEADER_t* message)
{
    if (message == nullptr || !m_pSocket) {
        LOG_ERROR("Failed to check the parameter");
        return -1;
    }
    try {
        if (!m_pSocket->send(zmq::const_buffer(message, sizeof(stIPCHEADER_t)), zmq::send_flags::dontwait)) {
            return SEND_NO_PEER;
        }
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
        return -1;
    }
    return 0;
}

// A request socket that has sent waits for that one answer before it may send
// again; when the service that took it has gone, only a new socket can talk again.
int ClIpcSender::receiveInto(stIPCHEADER_t* message, const char* failureText)
{
    int result = 0;
    try {
        // Most answers come within a millisecond: the receive waits for them itself.
        if (m_pSocket->recv(zmq::mutable_buffer(message, sizeof(stIPCHEADER_t)), zmq::recv_flags::none)) {
            return 0;
        }
        // A slow one is waited for until the answer, a link event or the stop; nothing else wakes it.
        zmq::pollitem_t items[] = {{m_pSocket->handle(), 0, ZMQ_POLLIN, 0},
                                   {m_pMonitor->handle(), 0, ZMQ_POLLIN, 0},
                                   {nullptr, m_stopFd, ZMQ_POLLIN, 0}};
        for (;;) {
            zmq::poll(items, 3, std::chrono::milliseconds(-1));
            if ((items[0].revents & ZMQ_POLLIN) != 0 &&
                m_pSocket->recv(zmq::mutable_buffer(message, sizeof(stIPCHEADER_t)), zmq::recv_flags::dontwait)) {
                return 0;
            }
            if ((items[1].revents & ZMQ_POLLIN) != 0 && readLinkEvents(0)) {
                LOG_ERROR("%s: %s went away before it answered, request socket renewed", failureText,
                          m_strEndpoint.c_str());
                break;
            }
            if (m_bStopWaiting.load()) {
                LOG_ERROR("%s: the wait for %s was ended", failureText, m_strEndpoint.c_str());
                break;
            }
        }
        result = RECV_PEER_GONE;
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
        result = -1;
    }
    try {
        openSocket();
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
    }
    m_bPeerLost = true;
    return result;
}

int ClIpcSender::recvMsg(stIPCHEADER_t* message)
{
    if (message == nullptr || !m_pSocket) {
        LOG_ERROR("Failed to check the parameter");
        return -1;
    }
    return receiveInto(message, "Failed receive_raw");
}

int ClIpcSender::method_call(int id, void* data, int len, void* response, int responseLength)
{
    if (!m_pSocket || len > IPC_DATA_SIZE) {
        LOG_ERROR("Failed to check the parameter");
        return -1;
    }
    stIPCHEADER_t request;
    std::memset(&request, 0, sizeof(request));
    request.id = id;
    if (data != nullptr && len > 0) {
        std::memcpy(request.data, data, static_cast<size_t>(len));
    }
    request.length = len;
    try {
        // The one-shot exchange waits for its service to connect.
        if (!m_pSocket->send(zmq::const_buffer(&request, sizeof(request)), zmq::send_flags::none)) {
            LOG_ERROR("failed send_raw");
            return -1;
        }
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
        return -1;
    }
    stIPCHEADER_t answer;
    std::memset(&answer, 0, sizeof(answer));
    if (receiveInto(&answer, "failed receive_raw") != 0) {
        return -1;
    }
    if (response != nullptr && responseLength > 0) {
        std::memcpy(response, answer.data, static_cast<size_t>(responseLength < IPC_DATA_SIZE ? responseLength : IPC_DATA_SIZE));
    }
    return 0;
}
