// An X display of the test's own: Xvfb on a free display number, its DISPLAY and root-window screenshots.
#include "xvfb_display.h"

#include <cstdio>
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

}  // namespace

XvfbDisplay::XvfbDisplay(const std::string& screen) : m_screen(screen) {}

XvfbDisplay::~XvfbDisplay()
{
    if (m_server) {
        m_server->stop(SIGTERM);
    }
}

::testing::AssertionResult XvfbDisplay::start()
{
    // -displayfd: Xvfb takes the first free number and writes it once it accepts clients.
    m_server = std::make_unique<ChildProcess>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-screen", "0", m_screen, "-nolisten", "tcp", "-noreset"});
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
