// UVC gadget port on the sandbox's USB host: the gadget's requests as packets on a Unix socket.
#include "uvcGadgetPort.h"

#include "uvchost_proto.h"

#include "cmfwk.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace {

using uvchost::stPACKET_t;

constexpr int kReplyTimeoutMs = 2000;

class ClUvcSandboxPort : public ClUvcGadgetPort {
public:
    explicit ClUvcSandboxPort(int fd) : m_fd(fd), m_pending(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~ClUvcSandboxPort() override
    {
        close(m_fd);
        close(m_pending);
    }

    int queryCapabilities(uint32_t* capabilities) override
    {
        stPACKET_t reply{};
        if (request(packet(uvchost::PACKET_QUERYCAP), &reply) != 0) {
            return -1;
        }
        *capabilities = reply.a[0];
        return 0;
    }

    int subscribeEvent(uint32_t type) override
    {
        stPACKET_t p = packet(uvchost::PACKET_SUBSCRIBE);
        p.a[0] = type;
        return request(p, nullptr);
    }

    int dequeueEvent(v4l2_event* event) override
    {
        drain();
        if (m_events.empty()) {
            errno = ENOENT;
            return -1;
        }
        *event = m_events.front();
        m_events.pop_front();
        m_dataOpen = event->type == UVC_EVENT_DATA;
        return 0;
    }

    int sendResponse(const uvc_request_data& response) override
    {
        stPACKET_t p = packet(uvchost::PACKET_RESPONSE);
        p.response = response;
        m_dataOpen = false;
        return request(p, nullptr);
    }

    int requestBuffers(uint32_t* count) override
    {
        stPACKET_t p = packet(uvchost::PACKET_REQBUFS);
        p.a[0] = *count;
        stPACKET_t reply{};
        if (request(p, &reply) != 0) {
            return -1;
        }
        *count = reply.a[0];
        return 0;
    }

    int queueBuffer(uint32_t index, uintptr_t userptr, uint32_t length, uint32_t bytesused) override
    {
        // The host reads the frame where it lies in physical memory: the gadget copies nothing.
        stPACKET_t p = packet(uvchost::PACKET_QBUF);
        p.a[0] = index;
        p.a[1] = length;
        p.a[2] = bytesused;
        p.ptr = userptr;
        p.phys = CM_MM_virt_to_phys(userptr);
        return request(p, nullptr);
    }

    int dequeueBuffer(uint32_t* index, uintptr_t* userptr, uint32_t* flags) override
    {
        drain();
        if (m_done.empty()) {
            errno = EAGAIN;
            return -1;
        }
        const stPACKET_t& p = m_done.front();
        *index = p.a[0];
        *flags = p.a[1];
        *userptr = static_cast<uintptr_t>(p.ptr);
        m_done.pop_front();
        return 0;
    }

    int streamOn() override { return request(packet(uvchost::PACKET_STREAMON), nullptr); }
    int streamOff() override { return request(packet(uvchost::PACKET_STREAMOFF), nullptr); }

    void addToWait(fd_set* readFds, fd_set*, fd_set*, bool buffers, int* maxFd) override
    {
        // A data stage the loop answered with nothing is taken: the host's status stage completes.
        if (m_dataOpen) {
            m_dataOpen = false;
            send(packet(uvchost::PACKET_DATA_DONE));
        }
        m_waitBuffers = buffers;
        refreshPending();
        if (!m_closed) {
            FD_SET(m_fd, readFds);
        }
        FD_SET(m_pending, readFds);
        *maxFd = std::max(*maxFd, std::max(m_fd, m_pending));
    }

    void woke(const fd_set*, const fd_set*, const fd_set*, bool* event, bool* bufferDone) override
    {
        drain();
        *event = !m_events.empty();
        *bufferDone = m_waitBuffers && !m_done.empty();
    }

private:
    static stPACKET_t packet(uint32_t kind)
    {
        stPACKET_t p{};
        p.kind = kind;
        return p;
    }

    bool send(const stPACKET_t& p) { return ::send(m_fd, &p, sizeof(p), MSG_NOSIGNAL) == sizeof(p); }

    // Keeps what the host sent on its own; gives true when the packet was a reply.
    bool take(const stPACKET_t& p)
    {
        switch (p.kind) {
        case uvchost::PACKET_EVENT: m_events.push_back(p.event); return false;
        case uvchost::PACKET_BUFFER_DONE: m_done.push_back(p); return false;
        case uvchost::PACKET_REPLY: return true;
        default: return false;
        }
    }

    void drain()
    {
        stPACKET_t p{};
        for (;;) {
            const ssize_t n = recv(m_fd, &p, sizeof(p), MSG_DONTWAIT);
            if (n == 0) {
                m_closed = true;  // the host went away: the socket no longer wakes the wait
            }
            if (n != sizeof(p)) {
                break;
            }
            take(p);
        }
        refreshPending();
    }

    // The pending counter is readable while packets wait in the port, so the wait wakes for them.
    void refreshPending()
    {
        uint64_t value = 0;
        if (read(m_pending, &value, sizeof(value)) < 0) {
            value = 0;
        }
        if (!m_events.empty() || (m_waitBuffers && !m_done.empty())) {
            value = 1;
            if (write(m_pending, &value, sizeof(value)) < 0) {
                value = 0;
            }
        }
    }

    int request(const stPACKET_t& p, stPACKET_t* reply)
    {
        if (!send(p)) {
            errno = EIO;
            return -1;
        }
        stPACKET_t in{};
        for (;;) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, kReplyTimeoutMs) <= 0) {
                errno = ETIMEDOUT;
                return -1;
            }
            if (recv(m_fd, &in, sizeof(in), 0) != sizeof(in)) {
                errno = EIO;
                return -1;
            }
            if (take(in)) {
                break;
            }
        }
        refreshPending();
        if (reply != nullptr) {
            *reply = in;
        }
        if (in.result != 0) {
            errno = static_cast<int>(in.a[1]);
            return -1;
        }
        return 0;
    }

    int m_fd;
    int m_pending;
    bool m_dataOpen = false;
    bool m_waitBuffers = false;
    bool m_closed = false;
    std::deque<v4l2_event> m_events;
    std::deque<stPACKET_t> m_done;
};

}  // namespace

std::unique_ptr<ClUvcGadgetPort> openUvcSandboxPort(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        close(fd);
        errno = ENAMETOOLONG;
        return nullptr;
    }
    memcpy(addr.sun_path, path.c_str(), path.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<ClUvcSandboxPort>(fd);
}
