// The serial line of a test: a socat pty pair in the sandbox, the service's end at /dev/ttyUSI1 and the
// controller's end at /dev/ttyCTL1, with frame writes and timed reply reads on the controller's end.
#pragma once

#include "child_process.h"
#include "sandbox_root.h"
#include "wait.h"

#include <chrono>
#include <memory>
#include <string>

#include <sys/types.h>

namespace am::testkit {

class SerialLine {
public:
    // Starts socat and waits for its two "PTY is" lines; ok() tells whether both ends exist.
    explicit SerialLine(const SandboxRoot& sandbox);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    bool ok() const { return m_fd >= 0; }
    const std::string& error() const { return m_error; }

    // STX, payload, ETX.
    static std::string frame(const std::string& payload) { return "\x02" + payload + "\x03"; }
    bool write(const std::string& bytes);
    bool writeFrame(const std::string& payload) { return write(frame(payload)); }
    // What arrives within timeout, stopping early once `expected` bytes are in (0: wait the whole time).
    std::string read(std::chrono::milliseconds timeout, std::size_t expected = 0);
    // Bytes until one ETX-ended frame is in (more bytes before it are kept in the result); "" after timeout.
    std::string readFrame(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // Drops what is waiting.
    void drain();
    // The service answers: payload (a request answered without the hub, a GET) sent again until an
    // answer frame comes, which is dropped. A frame written between the service's opening of its end
    // and its clearing of the input there is lost; once one is answered, none is.
    bool waitForAnswer(const std::string& payload, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // True once process pid holds the service's end open.
    bool openedBy(pid_t pid) const;

private:
    std::string m_servicePath;
    std::unique_ptr<ChildProcess> m_socat;
    int m_fd = -1;
    std::string m_error;
    std::string m_pending;
};

}  // namespace am::testkit
