// Child processes for tests: the system's real programs started with an argv, watched and stopped.
#pragma once

#include "wait.h"

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace am::testkit {

// The threads of a process by id, each with the name it runs under (15 characters at most); empty
// when the process is gone.
std::map<pid_t, std::string> threadNames(pid_t pid);

// Starts argv (argv[0] a path) with its standard output on a pipe and returns its pid once it has
// written its first byte there (the moment a power-cut test kills it after); -1 when it did not start.
// The caller reaps it.
pid_t spawnWhenReady(const std::vector<std::string>& argv);

// Starts argv[0] (a bare name is looked up on PATH) with the test's environment plus
// the given additions, standard input from /dev/null (or a file) and standard output and error
// into files. The child leads a process group of its own and dies with the thread
// that started it; the destructor kills the group and reaps it if it still runs.
class ChildProcess {
public:
    struct Options {
        std::vector<std::pair<std::string, std::string>> env;  // added or replacing
        std::vector<std::string> unsetEnv;
        std::string stdoutPath;  // default: a file in a folder of the child's own
        std::string stderrPath;
        std::string workingDirectory;  // default: the test's
        std::string stdinPath;         // default: /dev/null
        bool inputPipe = false;        // standard input (instead of stdinPath) from a pipe fed by writeInput
    };

    explicit ChildProcess(std::vector<std::string> argv);
    ChildProcess(std::vector<std::string> argv, Options options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program could not be started; error() says why.
    bool start();
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }

    // True while the child has not been reaped.
    bool running();
    // True while every thread of the child is stopped (SIGSTOP, its own or another's).
    bool stopped();
    // Sends sig to the child (group: to its whole process group).
    bool signal(int sig, bool group = false);
    // True once the child has ended within timeout.
    bool waitForExit(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // Sends sig and waits; on time-out kills the group. True when it ended by itself.
    bool stop(int sig = SIGTERM, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    // After the end: how it ended.
    bool exitedNormally() const { return ended_ && WIFEXITED(status_); }
    int exitStatus() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    bool signalled() const { return ended_ && WIFSIGNALED(status_); }
    int termSignal() const { return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

    // With inputPipe: bytes to the child's standard input; closeInput ends it.
    bool writeInput(const std::string& bytes);
    void closeInput();

    const std::string& stdoutPath() const { return options_.stdoutPath; }
    const std::string& stderrPath() const { return options_.stderrPath; }
    std::string stdoutText() const;
    std::string stderrText() const;
    // True once the captured standard error (or output) holds text.
    bool waitForStderr(const std::string& text, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT) const;
    bool waitForStdout(const std::string& text, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT) const;

private:
    bool reap(bool block);

    std::vector<std::string> argv_;
    Options options_;
    std::string captureDir_;  // made for default capture files, removed at the end
    std::string error_;
    pid_t pid_ = -1;
    int input_ = -1;  // write end of the input pipe
    bool ended_ = false;
    int status_ = 0;
};

// Runs argv to its end (killed after timeout) and gives the exit status, -1 otherwise.
int runToEnd(const std::vector<std::string>& argv, std::string* output = nullptr,
             std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

}  // namespace am::testkit
