// Tools under test: a program of the build run to its end in the test's sandbox, its output and status apart.
#include "tool_runner.h"

#include "sandbox_root.h"

namespace am::testkit {

stTOOL_RUN_t runTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                     ChildProcess::Options options)
{
    stTOOL_RUN_t run;
    ChildProcess child(argv, std::move(options));
    if (!child.start()) {
        run.err = child.error();
        return run;
    }
    run.ended = child.waitForExit(timeout);
    if (!run.ended) {
        child.stop(SIGKILL, std::chrono::milliseconds(1000));
    }
    run.status = child.exitStatus();
    run.out = child.stdoutText();
    run.err = child.stderrText();
    return run;
}

std::string toolPath(const std::string& name)
{
    return SandboxRoot::buildDir() + "/tools/" + name + "/" + name;
}

std::vector<std::string> textLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace am::testkit
