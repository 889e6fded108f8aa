// Socket I/O of the tools: whole-buffer sends and reads, and the connect to a sandbox device's Unix socket.
#include "sockio.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sockio {

bool sendAll(int fd, const void* data, size_t length)
{
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
        // An interrupted call has sent nothing, so the same remainder is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // A partial send moves on by what was taken: if 4 of 10 bytes go out, the next round
        // offers the last 6.
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool readAll(int fd, void* data, size_t length)
{
    auto* p = static_cast<char*>(data);
    while (length > 0) {
        const ssize_t n = ::read(fd, p, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // End of stream is no error to read, which leaves errno stale, so it is set here
                // for callers that report it.
                errno = EPIPE;
            }
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

int connectUnix(const std::string& hostPath, int type)
{
    sockaddr_un addr{};
    // An equal length is refused too, because the terminating zero copied below needs the last
    // byte of sun_path.
    if (hostPath.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, hostPath.c_str(), hostPath.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // The connect error is kept aside because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace sockio
