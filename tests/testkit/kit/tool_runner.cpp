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

stTOOL_RUN_t runTool(const std::vector<std::string>& argv, const std::string& input,
                     std::vector<std::pair<std::string, std::string>> env, std::chrono::milliseconds timeout)
{
    ChildProcess::Options options;
    options.env = std::move(env);
    options.inputPipe = true;
    ChildProcess child(argv, options);
    stTOOL_RUN_t run;
    if (!child.start()) {
        run.err = child.error();
        return run;
    }
    child.writeInput(input);
    child.closeInput();
    run.ended = child.waitForExit(timeout);
    if (!run.ended) {
        child.stop(SIGKILL, std::chrono::milliseconds(1000));
    }
    const bool ended = run.ended;
    run = toolOutput(child);
    run.ended = ended;
    if (!ended) {
        run.status = -1;
    }
    return run;
}

stTOOL_RUN_t toolOutput(ChildProcess& child)
{
    stTOOL_RUN_t run;
    run.out = child.stdoutText();
    run.err = child.stderrText();
    run.ended = !child.running();
    if (run.ended) {
        run.status = child.exitStatus();
    }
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
