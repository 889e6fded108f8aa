// Tools under test: a command-line tool run in the sandbox with lines on its standard input.
#pragma once

#include "child_process.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace am::testkit {

struct ToolResult {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status; -1 when it did not end by itself within the time-out
};

// Runs argv with input on its standard input (closed after it) and the given environment
// additions; waits for its end (killed after timeout).
ToolResult runTool(const std::vector<std::string>& argv, const std::string& input,
                   std::vector<std::pair<std::string, std::string>> env = {},
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));

// The tool's output so far, apart.
ToolResult toolOutput(ChildProcess& child);

}  // namespace am::testkit
