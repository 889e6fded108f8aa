// A local stream socket server for tests: accepts connections on a path and keeps what each one sent.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace am::testkit {

// A listening local socket of the type (SOCK_STREAM, SOCK_SEQPACKET) at hostPath, an old one replaced;
// -1 on failure.
int listenUnix(const std::string& hostPath, int type);

class UnixRecorder {
public:
    explicit UnixRecorder(std::string hostPath);  // listens at once; ok() tells whether it does
    ~UnixRecorder();
    UnixRecorder(const UnixRecorder&) = delete;
    UnixRecorder& operator=(const UnixRecorder&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The bytes of each connection that has ended, in the order they ended.
    std::vector<std::string> sessions() const;
    // Waits until count connections have ended; false after the time-out.
    bool waitForSessions(size_t count, int timeoutMs = 5000) const;

private:
    void run();

    std::string path_;
    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> sessions_;
    std::thread thread_;
};

}  // namespace am::testkit
