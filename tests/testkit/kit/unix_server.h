// Local socket servers of the test kit's fakes: the listening socket, the stop pipe and the serving thread.
#pragma once

#include <poll.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace am::testkit {

// A listening local socket of the type (SOCK_STREAM, SOCK_SEQPACKET) at hostPath, an old one replaced;
// -1 on failure.
int listenUnix(const std::string& hostPath, int type);

// Listens at hostPath and runs serve on a thread of its own until the server is destroyed, which wakes the
// thread, joins it, then closes and removes the socket. A fake holds it as its last member: the thread starts
// after the fake's other members are made and ends before they go.
class UnixServer {
public:
    UnixServer(std::string hostPath, int type, std::function<void(const UnixServer&)> serve);
    ~UnixServer();
    UnixServer(const UnixServer&) = delete;
    UnixServer& operator=(const UnixServer&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }  // the listening socket
    // Polls fds with the stop pipe added: -1 once the server stops (or the poll fails), else poll's count.
    int wait(std::vector<pollfd>& fds, int timeoutMs) const;

private:
    std::string path_;
    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace am::testkit
