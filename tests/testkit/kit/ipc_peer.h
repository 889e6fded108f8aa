// Record peers for tests: either end of the 1548-byte inter-service exchange over ZeroMQ.
#pragma once

#include "ipc_header.h"
#include "wait.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <zmq.hpp>

namespace am::testkit {

// A record from 1548 zero bytes with id, text (cut to leave its NUL), length and result.
stIPCHEADER_t makeRecord(int id, const std::string& text, int length, int result = 0);
// As the hub builds it: length is the text's length.
stIPCHEADER_t makeHubRecord(int id, const std::string& text);
// As a service queues it: length 1536; a text of 1536 bytes fills the field without a NUL.
stIPCHEADER_t makeServiceRecord(int id, const std::string& text, int result = 0);
// The text of a record's data field, read up to its NUL or the field's end.
std::string recordText(const stIPCHEADER_t& record);
// The record's bytes as they travel.
std::string recordBytes(const stIPCHEADER_t& record);

// One ZeroMQ socket with sends and timed receives of raw messages and records.
class IpcPeer {
public:
    IpcPeer(const IpcPeer&) = delete;
    IpcPeer& operator=(const IpcPeer&) = delete;
    virtual ~IpcPeer();

    bool send(const stIPCHEADER_t& record);
    bool sendRaw(const std::string& bytes);
    // The next message, or nothing after timeout.
    std::optional<std::string> receiveRaw(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // The next message as a record; nothing after timeout or when it is not 1548
    // bytes long (lastSize() tells its size).
    std::optional<stIPCHEADER_t> receive(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    std::size_t lastSize() const { return lastSize_; }
    const std::string& endpoint() const { return endpoint_; }

protected:
    IpcPeer(zmq::socket_type type, std::string endpoint);

    zmq::context_t context_;
    zmq::socket_t socket_;
    std::string endpoint_;
    std::size_t lastSize_ = 0;
};

// The hub's side: a REQ socket connected to a service's endpoint. It may send
// again after a receive timed out (a late answer to the earlier request is dropped).
class IpcHubPeer : public IpcPeer {
public:
    explicit IpcHubPeer(const std::string& endpoint);
    // send, then receive.
    std::optional<stIPCHEADER_t> request(const stIPCHEADER_t& record,
                                         std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
};

// A service's side: a REP socket bound to the endpoint (throws zmq::error_t when
// it cannot bind). After each receive exactly one reply is due.
class IpcServicePeer : public IpcPeer {
public:
    explicit IpcServicePeer(const std::string& endpoint);
    bool reply(const stIPCHEADER_t& record) { return send(record); }
};

// One record a scripted peer received, with its place in the order of every peer's records.
struct stRECEIVED_RECORD_t {
    stIPCHEADER_t record;
    std::chrono::steady_clock::time_point at;
    long sequence;
};

// A service's end on a thread of its own, bound to the endpoint: it answers each request with
// the next scripted record, or with nothing-to-send (id -1) when none is left, and keeps every
// request it got. A hung peer takes one request and never answers.
class ScriptedServicePeer {
public:
    explicit ScriptedServicePeer(std::string endpoint, bool hung = false);
    ~ScriptedServicePeer();
    ScriptedServicePeer(const ScriptedServicePeer&) = delete;
    ScriptedServicePeer& operator=(const ScriptedServicePeer&) = delete;

    // The answer to a later request, after the ones queued before.
    void queue(const stIPCHEADER_t& record);
    // Scripted answers not sent yet.
    std::size_t pending();
    // Every request so far, oldest first; those with one id; those that are no polls.
    std::vector<stRECEIVED_RECORD_t> received();
    std::vector<stRECEIVED_RECORD_t> receivedWithId(int id);
    std::vector<stRECEIVED_RECORD_t> receivedMessages();
    // The texts of the requests of that id, oldest first.
    std::vector<std::string> textsWithId(int id);
    // Each answer from now on goes out that long after its request came (a service on a busy core).
    void delayAnswers(std::chrono::milliseconds delay) { m_answerDelayMs = static_cast<int>(delay.count()); }
    // Forgets the script and the requests; answers go out at once again.
    void clear();
    const std::string& endpoint() const { return m_peer.endpoint(); }

private:
    void run();

    IpcServicePeer m_peer;  // used by the peer's thread only
    bool m_bHung;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_answerDelayMs{0};
    std::mutex m_mutex;  // guards the script and the requests
    std::deque<stIPCHEADER_t> m_script;
    std::vector<stRECEIVED_RECORD_t> m_received;
    std::thread m_thread;
};

// Every message a service has queued, oldest first, taken by polls kept in flight so that
// the service loop never idles between them; ends when a poll finds the queue empty
// (nothing may be queued meanwhile).
std::vector<stIPCHEADER_t> drainQueue(const std::string& endpoint, int pollId, int window = 256);

}  // namespace am::testkit
