// Link events of a ZeroMQ socket: its monitor on an in-process pair socket, read one event at a time.
#pragma once

#include <zmq.hpp>

#include <cstdint>
#include <memory>

namespace am::link_monitor {

struct stLINK_EVENT_t {
    uint16_t number = 0;  // ZMQ_EVENT_...
    int32_t value = -1;   // the event's value: for connection events the connection's descriptor
};

// Starts the monitor of socket for the events and returns the pair socket that receives them;
// throws zmq::error_t when the monitor cannot be started.
std::unique_ptr<zmq::socket_t> open(zmq::context_t& context, zmq::socket_t& socket, int events);
// Stops the monitor of socket; nothing when it has none.
void close(zmq::socket_t& socket);
// The next pending event without waiting; false when none is pending.
bool next(zmq::socket_t& monitor, stLINK_EVENT_t& event);

}  // namespace am::link_monitor
