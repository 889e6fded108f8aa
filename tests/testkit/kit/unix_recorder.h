// A local stream socket server for tests: accepts connections on a path and keeps what each one sent.
#pragma once

#include "unix_server.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace am::testkit {

class UnixRecorder {
public:
    explicit UnixRecorder(std::string hostPath);  // listens at once; ok() tells whether it does

    bool ok() const { return server_.ok(); }
    // The bytes of each connection that has ended, in the order they ended.
    std::vector<std::string> sessions() const;
    // Waits until count connections have ended; false after the time-out.
    bool waitForSessions(size_t count, int timeoutMs = 5000) const;

private:
    void run(const UnixServer& server);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> sessions_;
    UnixServer server_;  // last: its thread uses the members above
};

}  // namespace am::testkit
