// The serial line of a test: a socat pty pair in the sandbox.
#include "serial_line.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace am::testkit {

// Runs socat to join two ptys and lets a test speak the controller's side of the line in frames
// from STX to ETX. The constructor starts socat, waits until both ends exist and opens the
// controller's end; a failure leaves m_fd at -1 and a reason in m_error, so ok() must be checked
// before reading or writing. read() and readFrame() share m_pending, which holds bytes that
// arrived beyond what the last call returned. waitForAnswer() combines writeFrame() and
// readFrame() to find the moment the service begins to answer.
SerialLine::SerialLine(const SandboxRoot& sandbox)
{
    sandbox.makeDirectory("/dev");
    m_servicePath = sandbox.hostPath("/dev/ttyUSI1");
    const std::string& service = m_servicePath;
    const std::string controller = sandbox.hostPath("/dev/ttyCTL1");
    m_socat = std::make_unique<ChildProcess>(std::vector<std::string>{
        "socat", "-d", "-d", "pty,raw,echo=0,link=" + service, "pty,raw,echo=0,link=" + controller});
    if (!m_socat->start()) {
        m_error = "socat: " + m_socat->error();
        return;
    }
    const bool both = waitUntil([&] {
        const std::string text = m_socat->stderrText();
        const auto first = text.find("PTY is");
        return first != std::string::npos && text.find("PTY is", first + 1) != std::string::npos;
    });
    // Two reported PTYs do not show that the links in the sandbox are there, so both paths are
    // checked before the open.
    if (!both || !waitUntil([&] { return access(controller.c_str(), F_OK) == 0 && access(service.c_str(), F_OK) == 0; })) {
        m_error = "socat gave no pty pair: " + m_socat->stderrText();
        return;
    }
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_NONBLOCK lets
    // drain() stop on an empty line instead of hanging there.
    m_fd = open(controller.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = "cannot open " + controller;
        return;
    }
    struct termios tio;
    if (tcgetattr(m_fd, &tio) == 0) {
        // Raw mode passes control bytes through as data; otherwise an ETX (0x03) could be taken as
        // the interrupt character.
        cfmakeraw(&tio);
        tcsetattr(m_fd, TCSANOW, &tio);
    }
}

SerialLine::~SerialLine()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
    if (m_socat) {
        m_socat->stop();
    }
}

bool SerialLine::write(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A full line is no error: wait up to 100 ms for room, then go on from the first byte
            // not yet written.
            if (errno == EAGAIN || errno == EINTR) {
                struct pollfd p = {m_fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Appends what one read brings before the deadline; false once the deadline has passed.
bool readBefore(int fd, std::chrono::steady_clock::time_point end, std::string& out)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // This also keeps a negative time from poll, which would take it as waiting without end.
    if (left.count() <= 0) {
        return false;
    }
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // True even when nothing arrived: the caller loops, and the deadline check above ends it.
    return true;
}

}  // namespace

std::string SerialLine::read(std::chrono::milliseconds timeout, std::size_t expected)
{
    std::string out;
    out.swap(m_pending);
    const auto end = std::chrono::steady_clock::now() + timeout;
    // With expected 0 the size is not looked at and the loop runs to the deadline. Leftover bytes
    // count, so they alone can satisfy the call without a read.
    while ((expected == 0 || out.size() < expected) && readBefore(m_fd, end, out)) {
    }
    // With 10 bytes in and expected 4, the first 4 are returned and the other 6 start the next
    // read.
    if (expected != 0 && out.size() > expected) {
        m_pending = out.substr(expected);
        out.resize(expected);
    }
    return out;
}

std::string SerialLine::readFrame(std::chrono::milliseconds timeout)
{
    std::string out;
    out.swap(m_pending);
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Looking before reading returns a frame that is already complete in the leftovers without
        // touching the line, even with a timeout of 0.
        const auto etx = out.find('\x03');
        if (etx != std::string::npos) {
            m_pending = out.substr(etx + 1);
            return out.substr(0, etx + 1);
        }
        if (!readBefore(m_fd, end, out)) {
            // A frame cut off by the deadline is kept, so the next call can complete it.
            m_pending = out;
            return "";
        }
    }
}

void SerialLine::drain()
{
    m_pending.clear();
    char buffer[512];
    while (::read(m_fd, buffer, sizeof buffer) > 0) {
    }
}

bool SerialLine::waitForAnswer(const std::string& payload, std::chrono::milliseconds timeout)
{
    // Long enough a try that a late answer is seldom taken for a lost frame; the answers of tries
    // beyond the first are waited for too, so that none comes after the return.
    constexpr std::chrono::milliseconds kTry{5000};
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Frames sent so far; the one answer that ends the loop is taken off below.
    int unanswered = 0;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < end) {
        if (!writeFrame(payload)) {
            return false;
        }
        ++unanswered;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // A try waits 5 s or what is left: a timeout of 12 s gives waits of 5, 5 and 2 s. The
        // lower bound of 0 covers an end that passes after the loop's check.
        answered = !readFrame(std::max(std::chrono::milliseconds(0), std::min(kTry, left))).empty();
    }
    // Answered on the third try, unanswered goes from 3 to 2 and two more frames are read. The
    // first silent wait ends the loop; these waits come on top of timeout.
    for (--unanswered; answered && unanswered > 0 && !readFrame(kTry).empty(); --unanswered) {
    }
    return answered;
}

bool SerialLine::openedBy(pid_t pid) const
{
    char device[PATH_MAX];
    // The links in /proc/<pid>/fd name the pty device itself, not the sandbox link to it, so the
    // link is resolved before comparing.
    if (realpath(m_servicePath.c_str(), device) == nullptr) {
        return false;
    }
    std::error_code error;
    // For a process that is gone the error code is set and the loop has no entries, so the answer
    // is false.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(fd.path(), linkError) == device) {
            return true;
        }
    }
    return false;
}

}  // namespace am::testkit
