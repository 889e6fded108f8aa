#include "fake_uac_gadget.h"

#include "unix_recorder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace am::testkit {

FakeUacGadget::FakeUacGadget(std::string socketPath, uint32_t rate) : path_(std::move(socketPath)), rate_(rate)
{
    if (::pipe(stopPipe_) != 0) {
        return;
    }
    fd_ = listenUnix(path_, SOCK_SEQPACKET);
    if (fd_ >= 0) {
        thread_ = std::thread([this] { run(); });
    }
}

FakeUacGadget::~FakeUacGadget()
{
    if (thread_.joinable()) {
        (void)!::write(stopPipe_[1], "x", 1);
        thread_.join();
    }
    if (client_ >= 0) {
        ::close(client_);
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

void FakeUacGadget::run()
{
    for (;;) {
        int client;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            client = client_;
        }
        pollfd fds[3] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}, {client, POLLIN, 0}};
        if (::poll(fds, client >= 0 ? 3 : 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard<std::mutex> lock(mutex_);
            if (client_ >= 0) {
                ::close(client_);
            }
            client_ = c;
            asked_ = false;
            continue;
        }
        if (client >= 0 && fds[2].revents != 0) {
            char request[16];
            const ssize_t n = ::recv(client, request, sizeof request, 0);
            std::lock_guard<std::mutex> lock(mutex_);
            if (n <= 0) {
                ::close(client_);
                client_ = -1;
            } else if (request[0] == 'R') {
                (void)::send(client, &rate_, sizeof rate_, MSG_NOSIGNAL);
                asked_ = true;
            }
        }
    }
}

bool FakeUacGadget::waitForClient(int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (asked_) {
                return true;
            }
        }
        ::usleep(10 * 1000);
    }
    return false;
}

bool FakeUacGadget::inject(uint32_t type, uint32_t value)
{
    const uint32_t event[2] = {type, value};
    std::lock_guard<std::mutex> lock(mutex_);
    return client_ >= 0 && ::send(client_, event, sizeof event, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof event);
}

}  // namespace am::testkit
