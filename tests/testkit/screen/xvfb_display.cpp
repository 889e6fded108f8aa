// An X display of the test's own: Xvfb on a free display number, its DISPLAY and root-window screenshots.
#include "xvfb_display.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace am::testkit {

namespace {

// The ImageMagick tool itself, not a look-alike earlier on PATH.
const char* const kConvert = "/usr/bin/convert";

::testing::AssertionResult runTool(std::vector<std::string> argv, ChildProcess::Options options)
{
    const std::string name = argv.front();
    ChildProcess tool(std::move(argv), std::move(options));
    if (!tool.start()) {
        return ::testing::AssertionFailure() << name << ": " << tool.error();
    }
    if (!tool.waitForExit() || !tool.exitedNormally() || tool.exitStatus() != 0) {
        return ::testing::AssertionFailure() << name << " failed: " << tool.stderrText();
    }
    return ::testing::AssertionSuccess();
}

// Display numbers the kit hands out, above those a desktop or xvfb-run takes.
constexpr int kFirstNumber = 100;
constexpr int kNumbers = 1000;

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

XvfbDisplay::XvfbDisplay(const std::string& screen) : m_screen(screen) {}

XvfbDisplay::~XvfbDisplay()
{
    if (m_server) {
        m_server->stop(SIGTERM);
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
}

bool XvfbDisplay::takeNumber()
{
    if (m_lockFd >= 0) {
        return true;
    }
    // Xvfb picking a free number itself looks only at its own network namespace: servers of
    // tests in other namespaces would share one number, and with it the socket file and the
    // keymap Xvfb compiles to "/tmp/server-N.xkm". A number is the kit's while it holds the
    // number's file lock (gone with the process); one with a server's files is left alone.
    for (int number = kFirstNumber; number < kFirstNumber + kNumbers; ++number) {
        const std::string lock = "/tmp/am-xvfb-" + std::to_string(number) + ".lock";
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0444);
        if (fd < 0) {
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || exists("/tmp/.X" + std::to_string(number) + "-lock") ||
            exists("/tmp/.X11-unix/X" + std::to_string(number))) {
            ::close(fd);
            continue;
        }
        m_lockFd = fd;
        m_number = number;
        return true;
    }
    return false;
}

::testing::AssertionResult XvfbDisplay::startOnce()
{
    // -displayfd: Xvfb writes the number once it accepts clients.
    m_server = std::make_unique<ChildProcess>(std::vector<std::string>{
        "Xvfb", ":" + std::to_string(m_number), "-displayfd", "1", "-screen", "0", m_screen, "-nolisten", "tcp",
        "-noreset"});
    if (!m_server->start()) {
        return ::testing::AssertionFailure() << "Xvfb: " << m_server->error();
    }
    if (!waitUntil([this] { return m_server->stdoutText().find('\n') != std::string::npos || !m_server->running(); })) {
        return ::testing::AssertionFailure() << "Xvfb gave no display: " << m_server->stderrText();
    }
    const std::string number = m_server->stdoutText().substr(0, m_server->stdoutText().find('\n'));
    if (!m_server->running() || number.empty()) {
        return ::testing::AssertionFailure() << "Xvfb ended: " << m_server->stderrText();
    }
    m_display = ":" + number;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult XvfbDisplay::start()
{
    // A server started again replaces the one before on the same number, once that has ended.
    if (m_server) {
        m_server->stop(SIGTERM);
        m_server.reset();
        m_display.clear();
    }
    if (!takeNumber()) {
        return ::testing::AssertionFailure() << "no free display number from " << kFirstNumber;
    }
    auto started = startOnce();
    if (!started) {
        // A start that fails on a loaded machine is tried once more.
        const std::string first = started.message();
        started = startOnce();
        if (!started) {
            return ::testing::AssertionFailure() << first << "\nagain: " << started.message();
        }
    }
    return started;
}

::testing::AssertionResult XvfbDisplay::screenshot(const std::string& pngPath) const
{
    if (m_display.empty()) {
        return ::testing::AssertionFailure() << "no display";
    }
    const std::string dump = pngPath + ".xwd";
    ChildProcess::Options dumpOptions;
    dumpOptions.stdoutPath = dump;
    auto result = runTool({"xwd", "-root", "-silent", "-display", m_display}, dumpOptions);
    if (result) {
        result = runTool({kConvert, "xwd:" + dump, "png:" + pngPath}, {});
    }
    ::unlink(dump.c_str());
    return result;
}

}  // namespace am::testkit
