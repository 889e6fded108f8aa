// Local socket servers of the test kit's fakes: the listening socket, the stop pipe and the serving thread.
#include "unix_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace am::testkit {

// Runs a serving function on its own thread beside a listening local socket and ends it through a
// pipe. The constructor makes the pipe, then the socket, then the thread. The serving function
// blocks in wait(), which watches the pipe next to the caller's descriptors, so the destructor's
// one byte wakes it before the join.
int listenUnix(const std::string& hostPath, int type)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that just fills sun_path is refused as well, since the copy below includes the
    // terminating zero.
    if (hostPath.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, hostPath.c_str(), hostPath.size() + 1);
    ::unlink(hostPath.c_str());
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

UnixServer::UnixServer(std::string hostPath, int type, std::function<void(const UnixServer&)> serve)
    : path_(std::move(hostPath))
{
    if (::pipe(stopPipe_) != 0) {
        return;
    }
    fd_ = listenUnix(path_, type);
    if (fd_ >= 0) {
        thread_ = std::thread([this, serve = std::move(serve)] { serve(*this); });
    }
}

UnixServer::~UnixServer()
{
    if (thread_.joinable()) {
        (void)!::write(stopPipe_[1], "x", 1);
        thread_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    for (int p : stopPipe_) {
        if (p >= 0) {
            ::close(p);
        }
    }
}

int UnixServer::wait(std::vector<pollfd>& fds, int timeoutMs) const
{
    // The byte is not read out of the pipe, so every wait after the stop returns -1 too.
    fds.push_back({stopPipe_[0], POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    const bool stopping = (fds.back().revents & POLLIN) != 0;
    fds.pop_back();
    return ready < 0 || stopping ? -1 : ready;
}

}  // namespace am::testkit
