// Record peers for tests: either end of the 1548-byte inter-service exchange over ZeroMQ.
#include "ipc_peer.h"

#include <algorithm>
#include <cstring>

namespace am::testkit {

stIPCHEADER_t makeRecord(int id, const std::string& text, int length, int result)
{
    stIPCHEADER_t record;
    std::memset(&record, 0, sizeof record);
    record.id = id;
    std::memcpy(record.data, text.data(), std::min(text.size(), sizeof record.data - 1));
    record.length = length;
    record.result = result;
    return record;
}

stIPCHEADER_t makeHubRecord(int id, const std::string& text)
{
    return makeRecord(id, text, static_cast<int>(text.size()));
}

stIPCHEADER_t makeServiceRecord(int id, const std::string& text, int result)
{
    return makeRecord(id, text, IPC_DATA_SIZE, result);
}

std::string recordText(const stIPCHEADER_t& record)
{
    return std::string(record.data, strnlen(record.data, sizeof record.data));
}

std::string recordBytes(const stIPCHEADER_t& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

IpcPeer::IpcPeer(zmq::socket_type type, std::string endpoint)
    : context_(1), socket_(context_, type), endpoint_(std::move(endpoint))
{
    socket_.set(zmq::sockopt::linger, 0);
}

IpcPeer::~IpcPeer() = default;

bool IpcPeer::send(const stIPCHEADER_t& record)
{
    return sendRaw(recordBytes(record));
}

bool IpcPeer::sendRaw(const std::string& bytes)
{
    try {
        return socket_.send(zmq::buffer(bytes), zmq::send_flags::none).has_value();
    } catch (const zmq::error_t&) {
        return false;
    }
}

std::optional<std::string> IpcPeer::receiveRaw(std::chrono::milliseconds timeout)
{
    try {
        socket_.set(zmq::sockopt::rcvtimeo, static_cast<int>(timeout.count()));
        zmq::message_t message;
        if (!socket_.recv(message, zmq::recv_flags::none)) {
            return std::nullopt;
        }
        lastSize_ = message.size();
        return message.to_string();
    } catch (const zmq::error_t&) {
        return std::nullopt;
    }
}

std::optional<stIPCHEADER_t> IpcPeer::receive(std::chrono::milliseconds timeout)
{
    const auto bytes = receiveRaw(timeout);
    if (!bytes || bytes->size() != sizeof(stIPCHEADER_t)) {
        return std::nullopt;
    }
    stIPCHEADER_t record;
    std::memcpy(&record, bytes->data(), sizeof record);
    return record;
}

IpcHubPeer::IpcHubPeer(const std::string& endpoint) : IpcPeer(zmq::socket_type::req, endpoint)
{
    socket_.set(zmq::sockopt::req_relaxed, 1);
    socket_.set(zmq::sockopt::req_correlate, 1);
    socket_.connect(endpoint_);
}

std::optional<stIPCHEADER_t> IpcHubPeer::request(const stIPCHEADER_t& record, std::chrono::milliseconds timeout)
{
    if (!send(record)) {
        return std::nullopt;
    }
    return receive(timeout);
}

IpcServicePeer::IpcServicePeer(const std::string& endpoint) : IpcPeer(zmq::socket_type::rep, endpoint)
{
    socket_.bind(endpoint_);
}

}  // namespace am::testkit
