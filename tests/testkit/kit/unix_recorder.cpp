// A local stream socket server for tests: accepts connections on a path and keeps what each one sent.
#include "unix_recorder.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace am::testkit {

// Records what clients send to a local stream socket, serving one connection at a time. The
// server's thread accepts a client, gathers its bytes until it closes, fails or stays silent for
// five seconds, and then appends them as one session under the mutex. Test threads take copies of
// the sessions or sleep on the condition variable until enough have ended.
UnixRecorder::UnixRecorder(std::string hostPath)
    : server_(std::move(hostPath), SOCK_STREAM, [this](const UnixServer& server) { run(server); })
{
}

void UnixRecorder::run(const UnixServer& server)
{
    for (;;) {
        std::vector<pollfd> fds = {{server.fd(), POLLIN, 0}};
        if (server.wait(fds, -1) < 0) {
            return;
        }
        const int client = ::accept(server.fd(), nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        std::string bytes;
        char buffer[4096];
        for (;;) {
            std::vector<pollfd> c = {{client, POLLIN, 0}};
            // A stop ends this loop too: the bytes read so far still become a session, and the
            // outer wait then returns.
            if (server.wait(c, 5000) <= 0) {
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
