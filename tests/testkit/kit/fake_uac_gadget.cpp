// A fake USB audio-class gadget for tests: answers the rate request and sends injected events.
#include "fake_uac_gadget.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace am::testkit {

// Serves one program at a time: the serving thread accepts it, answers its rate request and notes
// that it asked, while the test's thread waits for that note and then injects events. The client
// descriptor and the note are shared under the mutex, and the descriptor is closed on the serving
// thread alone.
FakeUacGadget::FakeUacGadget(std::string socketPath, uint32_t rate)
    : rate_(rate), server_(std::move(socketPath), SOCK_SEQPACKET, [this](const UnixServer& server) { run(server); })
{
}

void FakeUacGadget::run(const UnixServer& server)
{
    for (;;) {
        int client;
        {
            // Copied so that the lock is not held during the wait below, which has no time limit
            // and would block inject.
            std::lock_guard<std::mutex> lock(mutex_);
            client = client_;
        }
        std::vector<pollfd> fds = {{server.fd(), POLLIN, 0}};
        if (client >= 0) {
            fds.push_back({client, POLLIN, 0});
        }
        if (server.wait(fds, -1) < 0) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const int c = ::accept4(server.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard<std::mutex> lock(mutex_);
            // A new connection replaces the old one and has to ask for the rate again.
            if (client_ >= 0) {
                ::close(client_);
            }
            client_ = c;
            asked_ = false;
            // fds still names the client just replaced, so the list is built afresh before
            // anything is read.
            continue;
        }
        if (client >= 0 && fds[1].revents != 0) {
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
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ >= 0) {
        ::close(client_);
        client_ = -1;
    }
}

// Looks every 10 ms; a timeout of 0 gives false without looking.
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
    // Held across the send, so the serving thread cannot close the descriptor in between.
    std::lock_guard<std::mutex> lock(mutex_);
    return client_ >= 0 && ::send(client_, event, sizeof event, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof event);
}

}  // namespace am::testkit
