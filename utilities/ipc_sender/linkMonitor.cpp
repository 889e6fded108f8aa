// Link events of a ZeroMQ socket: its monitor on an in-process pair socket, read one event at a time.
#include "linkMonitor.h"

#include <atomic>
#include <cstring>
#include <string>

namespace am::link_monitor {

std::unique_ptr<zmq::socket_t> open(zmq::context_t& context, zmq::socket_t& socket, int events)
{
    static std::atomic<unsigned> s_uMonitors{0};
    const std::string address = "inproc://link-monitor-" + std::to_string(s_uMonitors.fetch_add(1));
    if (zmq_socket_monitor(socket.handle(), address.c_str(), events) != 0) {
        throw zmq::error_t();
    }
    auto monitor = std::make_unique<zmq::socket_t>(context, ZMQ_PAIR);
    monitor->set(zmq::sockopt::linger, 0);
    monitor->connect(address);
    return monitor;
}

void close(zmq::socket_t& socket)
{
    zmq_socket_monitor(socket.handle(), nullptr, 0);
}

bool next(zmq::socket_t& monitor, stLINK_EVENT_t& event)
{
    // An event is two frames: number and value, then the address.
    zmq::message_t frame;
    if (!monitor.recv(frame, zmq::recv_flags::dontwait)) {
        return false;
    }
    if (monitor.get(zmq::sockopt::rcvmore)) {
        zmq::message_t address;
        (void)monitor.recv(address, zmq::recv_flags::dontwait);
    }
    event = stLINK_EVENT_t{};
    if (frame.size() >= sizeof(event.number)) {
        std::memcpy(&event.number, frame.data(), sizeof(event.number));
    }
    if (frame.size() >= sizeof(event.number) + sizeof(event.value)) {
        std::memcpy(&event.value, static_cast<const char*>(frame.data()) + sizeof(event.number), sizeof(event.value));
    }
    return true;
}

}  // namespace am::link_monitor
