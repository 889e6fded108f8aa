// UVC gadget port on the sandbox's USB host: the gadget's requests as packets on a Unix socket.
#include "uvcGadgetPort.h"

#include "uvchost_proto.h"

#include "cmfwk.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace {

using uvchost::stPACKET_t;

constexpr int kReplyTimeoutMs = 2000;

// A connected socket to the host's gadget socket at path; -1 when no host listens there.
int connectHost(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(addr.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The device node stays while USB hosts come and go, as the kernel's gadget does: a host that
// vanishes is a disconnect event, and the next host to listen at the path gets the same open
// device (its subscriptions included).
class ClUvcSandboxPort : public ClUvcGadgetPort {
public:
    ClUvcSandboxPort(std::string path, int fd)
        : m_path(std::move(path)),
          m_folder(m_path.substr(0, m_path.rfind('/'))),
          m_name(m_path.substr(m_path.rfind('/') + 1)),
          m_fd(fd),
          m_pending(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }
    ~ClUvcSandboxPort() override
    {
        closeHost();
        closeWatch();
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
        if (request(p, nullptr) != 0) {
            return -1;
        }
        m_subscribed.push_back(type);
        return 0;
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
        const int link = m_fd >= 0 ? m_fd : m_watch;
        if (link >= 0) {
            FD_SET(link, readFds);
        }
        FD_SET(m_pending, readFds);
        *maxFd = std::max(*maxFd, std::max(link, m_pending));
    }

    void woke(const fd_set* readFds, const fd_set*, const fd_set*, bool* event, bool* bufferDone) override
    {
        if (m_fd < 0 && m_watch >= 0 && FD_ISSET(m_watch, readFds) && hostAppeared()) {
            attach();
        }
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

    bool send(const stPACKET_t& p)
    {
        if (m_fd < 0) {
            return false;
        }
        if (::send(m_fd, &p, sizeof(p), MSG_NOSIGNAL) == sizeof(p)) {
            return true;
        }
        lost();
        return false;
    }

    // Keeps what the host sent on its own; gives true when the packet was a reply.
    bool take(const stPACKET_t& p)
    {
        switch (p.kind) {
        case uvchost::PACKET_EVENT:
            if (p.event.type == UVC_EVENT_CONNECT || p.event.type == UVC_EVENT_DISCONNECT) {
                m_hostConnected = p.event.type == UVC_EVENT_CONNECT;
            }
            m_events.push_back(p.event);
            return false;
        case uvchost::PACKET_BUFFER_DONE: m_done.push_back(p); return false;
        case uvchost::PACKET_REPLY: return true;
        default: return false;
        }
    }

    void drain()
    {
        stPACKET_t p{};
        while (m_fd >= 0) {
            const ssize_t n = recv(m_fd, &p, sizeof(p), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                lost();
            }
            if (n != sizeof(p)) {
                break;
            }
            take(p);
        }
        refreshPending();
    }

    // The host went away without a word (killed, a computer rebooting): what it held is gone, a
    // host that was connected is a disconnect, and the wait watches for the next host.
    void lost()
    {
        closeHost();
        m_done.clear();
        m_dataOpen = false;
        if (m_hostConnected && subscribed(UVC_EVENT_DISCONNECT)) {
            v4l2_event disconnect{};
            disconnect.type = UVC_EVENT_DISCONNECT;
            m_events.push_back(disconnect);
        }
        m_hostConnected = false;
        refreshPending();
        if (m_attaching) {
            return;  // the host went while it was being attached: the watch stays
        }
        closeWatch();
        m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // A host binds its socket under a name of its own and moves it to the path once it listens.
        if (m_watch >= 0 && inotify_add_watch(m_watch, m_folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
            closeWatch();
        }
        // A host that came before the watch was set.
        attach();
    }

    bool subscribed(uint32_t type) const
    {
        return std::find(m_subscribed.begin(), m_subscribed.end(), type) != m_subscribed.end();
    }

    // The watch's events name the device path.
    bool hostAppeared()
    {
        alignas(inotify_event) char buffer[4096];
        bool named = false;
        ssize_t n;
        while ((n = read(m_watch, buffer, sizeof(buffer))) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                named = named || (e->len > 0 && m_name == e->name) || (e->mask & IN_Q_OVERFLOW);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return named;
    }

    // The next host: it learns what the open device subscribed to.
    void attach()
    {
        m_fd = connectHost(m_path);
        if (m_fd < 0) {
            return;
        }
        m_attaching = true;
        for (uint32_t type : m_subscribed) {
            stPACKET_t p = packet(uvchost::PACKET_SUBSCRIBE);
            p.a[0] = type;
            if (request(p, nullptr) != 0 && m_fd < 0) {
                break;
            }
        }
        m_attaching = false;
        if (m_fd >= 0) {
            closeWatch();
        }
    }

    void closeHost()
    {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }

    void closeWatch()
    {
        if (m_watch >= 0) {
            close(m_watch);
            m_watch = -1;
        }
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
                lost();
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

    const std::string m_path;
    const std::string m_folder;  // the socket's, and its name there: what the watch looks for
    const std::string m_name;
    int m_fd;            // the host's link; -1 while no host is there
    int m_pending;
    int m_watch = -1;  // the socket's folder while no host is there
    bool m_dataOpen = false;
    bool m_waitBuffers = false;
    bool m_hostConnected = false;  // a connect event came, no disconnect since
    bool m_attaching = false;
    std::vector<uint32_t> m_subscribed;
    std::deque<v4l2_event> m_events;
    std::deque<stPACKET_t> m_done;
};

}  // namespace

std::unique_ptr<ClUvcGadgetPort> openUvcSandboxPort(const std::string& path)
{
    const int fd = connectHost(path);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<ClUvcSandboxPort>(path, fd);
}
