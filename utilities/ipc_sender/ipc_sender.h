// Hub-side request socket: one record out, one record back, with a bounded wait for the answer.
#pragma once

#include "ipc_header.h"

#include <zmq.hpp>

#include <memory>
#include <string>

class ClIpcSender {
public:
    // How long recvMsg waits for an answer before it gives the exchange up.
    static constexpr int DEFAULT_RECV_TIMEOUT_MS = 3000;
    // recvMsg's result when no answer came in time (the socket has been renewed).
    static constexpr int RECV_TIMED_OUT = -2;

    // Creates the context; a context that cannot be created throws zmq::error_t.
    explicit ClIpcSender(int socketType);
    ClIpcSender();
    virtual ~ClIpcSender();

    ClIpcSender(const ClIpcSender&) = delete;
    ClIpcSender& operator=(const ClIpcSender&) = delete;

    // Creates the socket and connects it to endpoint. 0, or -1.
    virtual int initialize(zmqpp::endpoint_t endpoint);
    // One-shot exchange: id with len bytes of data out, the answer's data (at
    // most responseLength, at most 1536 bytes) into response. 0, or -1.
    virtual int method_call(int id, void* data, int len, void* response, int responseLength);
    // Sends the 1548 bytes of message. 0, or -1.
    virtual int sendMsg(stIPCHEADER_t* message);
    // Receives one answer into message, waiting at most the receive time-out.
    // 0; RECV_TIMED_OUT when no answer came (the request socket is then closed and
    // connected anew, since a request socket stays stuck waiting for that answer); -1 otherwise.
    virtual int recvMsg(stIPCHEADER_t* message);

    // Milliseconds recvMsg waits; negative waits without limit. Applies from the next receive.
    void setRecvTimeout(int milliseconds);
    int recvTimeout() const { return m_recvTimeoutMs; }

private:
    // Creates the socket of the stored type and connects it; throws zmq::error_t.
    void openSocket();
    int receiveInto(stIPCHEADER_t* message, const char* failureText);

    zmq::context_t m_context;
    int m_socketType;
    std::unique_ptr<zmq::socket_t> m_pSocket;
    std::string m_strEndpoint;
    int m_recvTimeoutMs = DEFAULT_RECV_TIMEOUT_MS;
};
