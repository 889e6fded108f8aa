// Record peers for tests: either end of the 1548-byte inter-service exchange over ZeroMQ.
#pragma once

#include "ipc_header.h"
#include "wait.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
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

// Every message a service has queued, oldest first, taken by polls kept in flight so that
// the service loop never idles between them; ends when a poll finds the queue empty
// (nothing may be queued meanwhile).
std::vector<stIPCHEADER_t> drainQueue(const std::string& endpoint, int pollId, int window = 256);

}  // namespace am::testkit
