#include "unix_recorder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace am::testkit {

int listenUnix(const std::string& hostPath, int type)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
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

UnixRecorder::UnixRecorder(std::string hostPath) : path_(std::move(hostPath))
{
    if (::pipe(stopPipe_) != 0) {
        return;
    }
    fd_ = listenUnix(path_, SOCK_STREAM);
    if (fd_ >= 0) {
        thread_ = std::thread([this] { run(); });
    }
}

UnixRecorder::~UnixRecorder()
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

void UnixRecorder::run()
{
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        std::string bytes;
        char buffer[4096];
        for (;;) {
            pollfd c[2] = {{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (::poll(c, 2, 5000) <= 0 || (c[1].revents & POLLIN) != 0) {
                break;
            }
            const ssize_t n = ::read(client, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<size_t>(n));
        }
        ::close(client);
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_.push_back(bytes);
        changed_.notify_all();
    }
}

std::vector<std::string> UnixRecorder::sessions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_;
}

bool UnixRecorder::waitForSessions(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return sessions_.size() >= count; });
}

}  // namespace am::testkit
