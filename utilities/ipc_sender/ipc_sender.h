// Hub-side request socket: one record out to a connected service, its answer back, the link watched.
#pragma once

#include "ipc_header.h"

#include <zmq.hpp>

#include <atomic>
#include <memory>
#include <string>

class ClIpcSender {
public:
    // A connected service that stops answering ZeroMQ's heartbeats for this long is taken
    // for gone; a service that is only slow (a handler of many seconds, a stopped process
    // resumed within it) is waited for.
    static constexpr int DEFAULT_PEER_TIMEOUT_MS = 30000;
    // The heartbeat's time-out the hub uses: DEFAULT_PEER_TIMEOUT_MS, or the milliseconds in
    // AM_LINK_HEARTBEAT_MS (1000 to DEFAULT_PEER_TIMEOUT_MS; a seam for tests of long stalls).
    static int configuredPeerTimeout();
    // The heartbeat asks the service whether it is there this many times a time-out (every 5 s at
    // 30 s): a stopped service is seen within 7/6 of the time-out, and an idle link, which the
    // 100 ms polls keep busy anyway, is not woken every second for it.
    static constexpr int HEARTBEATS_PER_TIMEOUT = 6;
    // sendMsg's result when no service is connected (nothing was sent).
    static constexpr int SEND_NO_PEER = -3;
    // recvMsg's result when the service went away before it answered (the socket has been renewed).
    static constexpr int RECV_PEER_GONE = -2;

    // Joins the process's one link context (made by the first sender); a context (or the stop's
    // event descriptor) that cannot be created throws zmq::error_t.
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
    // Sends the 1548 bytes of message to the connected service. 0; SEND_NO_PEER when no
    // service is connected (the record stays the caller's); -1 otherwise.
    virtual int sendMsg(stIPCHEADER_t* message);
    // Waits for the answer to the request sent, as long as the service stays connected.
    // 0; RECV_PEER_GONE when the service went away or stopWaiting() was called (the socket
    // is then closed and connected anew, since a request socket stays stuck waiting for
    // that answer); -1 otherwise.
    virtual int recvMsg(stIPCHEADER_t* message);

    // A service has its connection up (a record would go out now).
    bool peerConnected();
    // peerConnected and takePeerLost in one look at the socket and its link events.
    bool takeLinkState(bool& lost);
    // No service is listening: the last try to connect was refused and none is up since.
    bool peerAbsent();
    // True once after the connection to a service ended (it went away, was renewed, or its
    // heartbeat stopped); reads the link's events.
    bool takePeerLost();
    // Ends a wait in recvMsg from another thread (the hub stopping). Sticky: a wait begun after
    // the call ends at once too, until resumeWaiting.
    void stopWaiting();
    // Answers are waited for again; for the thread that exchanges next, once the one that
    // stopWaiting ended has gone.
    void resumeWaiting();

    // The heartbeat's time-out; applies to the connections made from the next socket on.
    void setPeerTimeout(int milliseconds) { m_peerTimeoutMs = milliseconds; }
    int peerTimeout() const { return m_peerTimeoutMs; }
    const std::string& endpoint() const { return m_strEndpoint; }

private:
    // Creates the socket of the stored type with its link monitor and connects it; throws zmq::error_t.
    void openSocket();
    void closeSocket();
    // Reads the monitor's pending events (waiting at most timeoutMs for the first); true
    // when one of them was a disconnect.
    bool readLinkEvents(int timeoutMs);
    // Reads the link's waiting events, if any; a disconnect among them is kept for takePeerLost.
    void collectLinkEvents();
    int receiveInto(stIPCHEADER_t* message, const char* failureText);

    zmq::context_t& m_context;  // the process's, shared by every sender: one I/O thread for all links
    int m_socketType;
    std::unique_ptr<zmq::socket_t> m_pSocket;
    std::unique_ptr<zmq::socket_t> m_pMonitor;  // the socket's connect and disconnect events
    std::string m_strEndpoint;
    int m_peerTimeoutMs = configuredPeerTimeout();
    bool m_bPeerLost = false;  // a disconnect not yet taken; the exchanging thread only
    bool m_bConnectRetried = false;  // a try to connect failed and is repeated; the exchanging thread only
    std::atomic<bool> m_bStopWaiting{false};
    int m_stopFd = -1;  // readable once stopWaiting was called: ends a wait without slicing it
};
