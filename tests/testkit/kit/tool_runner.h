// Tools under test: a program of the build run to its end in the test's sandbox, its output and status apart.
#pragma once

#include "child_process.h"

#include <chrono>
#include <string>
#include <vector>

namespace am::testkit {

struct stTOOL_RUN_t {
    bool ended = false;  // false: it did not end within the time-out and was killed
    int status = -1;     // exit status (0 to 255); -1 when it did not end normally
    std::string out;
    std::string err;
};

// Runs argv (argv[0] a path, or a bare name looked up on PATH) with the test's environment,
// so AM_CAMERA_ROOT names the test's sandbox and a running rtossim serves it.
stTOOL_RUN_t runTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT,
                     ChildProcess::Options options = {});

// Path of a program built from tools/<name>/ (the folder and the program share the name).
std::string toolPath(const std::string& name);

// Lines of a text, without their line ends.
std::vector<std::string> textLines(const std::string& text);

}  // namespace am::testkit
