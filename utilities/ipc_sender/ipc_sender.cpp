// Hub-side request socket: one record out, one record back, with a bounded wait for the answer.
#include "ipc_sender.h"

#include "am_log.h"

#include <cstring>

ClIpcSender::ClIpcSender(int socketType) : m_socketType(socketType) {}

ClIpcSender::ClIpcSender() : ClIpcSender(ZMQ_REQ) {}

ClIpcSender::~ClIpcSender()
{
    m_pSocket.reset();
}

void ClIpcSender::openSocket()
{
    m_pSocket.reset();
    auto socket = std::make_unique<zmq::socket_t>(m_context, m_socketType);
    // A request to a service that is gone must not hold up closing the socket.
    socket->set(zmq::sockopt::linger, 0);
    socket->set(zmq::sockopt::rcvtimeo, m_recvTimeoutMs < 0 ? -1 : m_recvTimeoutMs);
    socket->connect(m_strEndpoint);
    m_pSocket = std::move(socket);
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
        return -1;
    }
    return 0;
}

void ClIpcSender::setRecvTimeout(int milliseconds)
{
    m_recvTimeoutMs = milliseconds;
    if (!m_pSocket) {
        return;
    }
    try {
        m_pSocket->set(zmq::sockopt::rcvtimeo, milliseconds < 0 ? -1 : milliseconds);
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
    }
}

int ClIpcSender::sendMsg(stIPCHEADER_t* message)
{
    if (message == nullptr || !m_pSocket) {
        LOG_ERROR("Failed to check the parameter");
        return -1;
    }
    try {
        if (!m_pSocket->send(zmq::const_buffer(message, sizeof(stIPCHEADER_t)), zmq::send_flags::none)) {
            LOG_ERROR("failed send_raw");
            return -1;
        }
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
        return -1;
    }
    return 0;
}

// A request socket that has sent waits for that one answer before it may send
// again; when the answer is not coming, only a new socket can talk again.
int ClIpcSender::receiveInto(stIPCHEADER_t* message, const char* failureText)
{
    int result = 0;
    try {
        if (m_pSocket->recv(zmq::mutable_buffer(message, sizeof(stIPCHEADER_t)), zmq::recv_flags::none)) {
            return 0;
        }
        LOG_ERROR("%s: no answer from %s within %d ms, request socket renewed", failureText, m_strEndpoint.c_str(),
                  m_recvTimeoutMs);
        result = RECV_TIMED_OUT;
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
        result = -1;
    }
    try {
        openSocket();
    } catch (const zmq::error_t& e) {
        LOG_ERROR("%s : %d", e.what(), e.num());
    }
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
