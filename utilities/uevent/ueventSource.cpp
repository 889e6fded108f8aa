// Uevent source: the kernel's netlink socket and the sandbox's datagram socket.
#include "ueventSource.h"

#include "am_log.h"
#include "am_path.h"

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The sandbox socket's address; false when its path does not fit.
bool sandboxAddress(struct sockaddr_un* address)
{
    const std::string path = am::devicePath(ClSandboxUeventSource::kSocketPath);
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused too, because the copy below needs one more
    // byte for the NUL.
    if (path.size() >= sizeof(address->sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

ClNetlinkUeventSource::~ClNetlinkUeventSource()
{
    closeSocket();
}

int ClNetlinkUeventSource::openSocket()
{
    m_iSocket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    return m_iSocket < 0 ? -1 : 0;
}

int ClNetlinkUeventSource::bindSocket()
{
    struct sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    // The port id must be unique among the netlink sockets of its protocol, so a second socket
    // bound this way in the same process fails.
    address.nl_pid = static_cast<__u32>(::getpid());
    address.nl_groups = 1;
    return ::bind(m_iSocket, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) < 0 ? -1 : 0;
}

void ClNetlinkUeventSource::closeSocket()
{
    if (m_iSocket >= 0) {
        ::close(m_iSocket);
        // With -1 stored, a repeated call, such as the destructor's after an explicit close, does
        // nothing.
        m_iSocket = -1;
    }
}

// Uses recvmsg because the sender's address decides whether the datagram counts. A datagram longer
// than size is cut to size bytes and the rest is lost.
ssize_t ClNetlinkUeventSource::receive(char* buffer, size_t size)
{
    struct sockaddr_nl sender {};
    struct iovec io {buffer, size};
    struct msghdr message {};
    message.msg_name = &sender;
    // In: the room for the address; recvmsg overwrites it with the length received, which the
    // check below compares.
    message.msg_namelen = sizeof(sender);
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    const ssize_t got = ::recvmsg(m_iSocket, &message, MSG_DONTWAIT);
    if (got < 0) {
        return -1;
    }
    // Any process may send to our port id; only the kernel's port id 0 carries uevents.
    if (message.msg_namelen != sizeof(sender) || sender.nl_family != AF_NETLINK || sender.nl_pid != 0) {
        LOG_WARN("Refused uevent from port %u", static_cast<unsigned>(sender.nl_pid));
        // Wipes the refused text, so it does not stay in the caller's buffer.
        std::memset(buffer, 0, size);
        return kRefusedSender;
    }
    return got;
}

ClSandboxUeventSource::~ClSandboxUeventSource()
{
    closeSocket();
}

int ClSandboxUeventSource::openSocket()
{
    m_iSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return m_iSocket < 0 ? -1 : 0;
}

int ClSandboxUeventSource::bindSocket()
{
    struct sockaddr_un address {};
    if (!sandboxAddress(&address)) {
        return -1;
    }
    ::unlink(address.sun_path);  // left by an earlier run
    if (::bind(m_iSocket, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) < 0) {
        return -1;
    }
    // Set only after a successful bind, so that closeSocket leaves the path alone when this object
    // did not create it.
    m_bBound = true;
    return 0;
}

void ClSandboxUeventSource::closeSocket()
{
    if (m_iSocket >= 0) {
        ::close(m_iSocket);
        m_iSocket = -1;
    }
    // Closing a Unix socket leaves its path in the file system, so the path is removed separately.
    if (m_bBound) {
        ::unlink(am::devicePath(kSocketPath).c_str());
        m_bBound = false;
    }
}

ssize_t ClSandboxUeventSource::receive(char* buffer, size_t size)
{
    return ::recv(m_iSocket, buffer, size, MSG_DONTWAIT);
}

// Sends from a temporary unbound socket, so it needs no source object. With no socket bound at the
// path, sendto fails and the result is false; with a full receive queue, the call waits, since no
// MSG_DONTWAIT is given.
bool ClSandboxUeventSource::inject(const std::string& datagram)
{
    struct sockaddr_un address {};
    if (!sandboxAddress(&address)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool sent = ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<struct sockaddr*>(&address),
                               sizeof(address)) == static_cast<ssize_t>(datagram.size());
    ::close(fd);
    return sent;
}

std::unique_ptr<AbstUeventSource> makeUeventSource()
{
    // An empty device root selects the netlink socket. The returned source is still closed:
    // openSocket and then bindSocket must succeed before it can receive.
    if (am::deviceRoot().empty()) {
        return std::make_unique<ClNetlinkUeventSource>();
    }
    return std::make_unique<ClSandboxUeventSource>();
}
