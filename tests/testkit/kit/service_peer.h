// A service's end run by a thread: answers each of the hub's requests with its next queued record, and
// keeps every record it received in order.
#pragma once

#include "ipc_header.h"
#include "ipc_peer.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace am::testkit {

// One record a peer received, with its place in the order of all peers' records.
struct stRECEIVED_t {
    stIPCHEADER_t record;
    std::chrono::steady_clock::time_point at;
    long sequence;
};

class ServicePeer {
public:
    // A hung peer takes one request and never answers it.
    explicit ServicePeer(std::string endpoint, bool hung = false);
    ~ServicePeer();
    ServicePeer(const ServicePeer&) = delete;
    ServicePeer& operator=(const ServicePeer&) = delete;

    // The reply to a later request; nothing-to-send while the queue is empty.
    void queue(const stIPCHEADER_t& record);
    std::vector<stRECEIVED_t> received();
    std::vector<stRECEIVED_t> receivedWithId(int id);
    // The texts of the records of that id, oldest first.
    std::vector<std::string> textsWithId(int id);
    // Forgets what was received so far.
    void clear();

private:
    void run();

    IpcServicePeer m_peer;
    bool m_bHung;
    std::atomic<bool> m_bStop{false};
    std::mutex m_mutex;  // guards the queue and the records
    std::deque<stIPCHEADER_t> m_queue;
    std::vector<stRECEIVED_t> m_received;
    std::thread m_thread;
};

}  // namespace am::testkit
