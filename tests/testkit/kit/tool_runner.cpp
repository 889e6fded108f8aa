// Tools under test: a command-line tool run in the sandbox with lines on its standard input.
#include "tool_runner.h"

namespace am::testkit {

ToolResult toolOutput(ChildProcess& child)
{
    ToolResult result;
    result.out = child.stdoutText();
    result.err = child.stderrText();
    if (!child.running()) {
        result.status = child.exitStatus();
    }
    return result;
}

ToolResult runTool(const std::vector<std::string>& argv, const std::string& input,
                   std::vector<std::pair<std::string, std::string>> env, std::chrono::milliseconds timeout)
{
    ChildProcess::Options options;
    options.env = std::move(env);
    options.inputPipe = true;
    ChildProcess child(argv, options);
    ToolResult result;
    if (!child.start()) {
        result.err = child.error();
        return result;
    }
    child.writeInput(input);
    child.closeInput();
    const bool ended = child.waitForExit(timeout);
    if (!ended) {
        child.stop(SIGKILL);
    }
    result = toolOutput(child);
    if (!ended) {
        result.status = -1;
    }
    return result;
}

}  // namespace am::testkit
