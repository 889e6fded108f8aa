// Child processes for tests: the system's real programs started with an argv, watched and stopped.
#include "child_process.h"

#include "sandbox_root.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program in a process group of its own with its output going to files, and follows it
// until its exit status is collected. start() prepares everything, forks and learns through a pipe
// whether the exec worked. The calls that wait, signal or stop rely on reap(), which collects the
// status once and keeps it in ended_ and status_. Output is read afresh from the files at each
// call, so it can be looked at while the child runs and after it ends, until the destructor
// removes the capture folder.
extern char** environ;

namespace am::testkit {

namespace {

// A file that cannot be opened gives empty text.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's path as execve wants it: a bare name searched on the child's PATH.
std::string resolveProgram(const std::string& program, const std::string& pathVariable)
{
    if (program.find('/') != std::string::npos) {
        return program;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = pathVariable.find(':', start);
        std::string dir = pathVariable.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry in PATH, as in "/bin::/usr/bin", stands for the current directory.
        if (dir.empty()) {
            dir = ".";
        }
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            // Nothing was found, so the bare name goes on to execve, whose failure supplies the
            // error text for start().
            return program;
        }
        start = end + 1;
    }
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv) : ChildProcess(std::move(argv), Options{}) {}

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options)
    : argv_(std::move(argv)), options_(std::move(options))
{
}

ChildProcess::~ChildProcess()
{
    closeInput();
    // The group is killed as well, so that processes the child started do not outlive it. Reaping
    // comes before the capture folder is removed.
    if (pid_ > 0 && !ended_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    if (!captureDir_.empty()) {
        removeTree(captureDir_);
    }
}

bool ChildProcess::start()
{
    // One object runs one child: pid_ stays set after the child ends, and also after a failed
    // exec.
    if (pid_ > 0) {
        error_ = "already started";
        return false;
    }
    if (argv_.empty()) {
        error_ = "no program";
        return false;
    }
    // The folder is made only when at least one path was left open; files at paths the caller
    // named stay after the destructor.
    if (options_.stdoutPath.empty() || options_.stderrPath.empty()) {
        char pattern[] = "/tmp/am-child-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            error_ = std::string("mkdtemp: ") + std::strerror(errno);
            return false;
        }
        captureDir_ = pattern;
        ::chmod(captureDir_.c_str(), 0755);
        if (options_.stdoutPath.empty()) {
            options_.stdoutPath = captureDir_ + "/stdout";
        }
        if (options_.stderrPath.empty()) {
            options_.stderrPath = captureDir_ + "/stderr";
        }
    }

    // Everything the child needs is made here: between fork and exec it may only
    // make system calls, since other threads of the test may hold locks.
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; entry++) {
        const char* eq = std::strchr(*entry, '=');
        if (eq != nullptr) {
            env[std::string(*entry, static_cast<std::size_t>(eq - *entry))] = eq + 1;
        }
    }
    // Removals come before additions, so a name in both lists ends up set.
    for (const auto& name : options_.unsetEnv) {
        env.erase(name);
    }
    for (const auto& [name, value] : options_.env) {
        env[name] = value;
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) {
        envStrings.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    // The pointers lead into envStrings, so they are taken only once it is complete; a push_back
    // could move the strings and leave them dangling.
    for (auto& entry : envStrings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv_;
    std::vector<char*> cargs;
    for (auto& arg : args) {
        cargs.push_back(arg.data());
    }
    cargs.push_back(nullptr);
    const auto pathIt = env.find("PATH");
    // The PATH searched is the one the child will get, with its additions and removals, not the
    // test's own.
    const std::string program = resolveProgram(argv_[0], pathIt == env.end() ? "/usr/bin:/bin" : pathIt->second);
    const char* workingDirectory = options_.workingDirectory.empty() ? nullptr : options_.workingDirectory.c_str();

    int inputPipe[2] = {-1, -1};
    if (options_.inputPipe && ::pipe2(inputPipe, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // With neither a pipe nor a path the child reads /dev/null and meets end of file at once,
    // instead of sharing the test's input.
    const int in = options_.inputPipe
                       ? inputPipe[0]
                       : ::open(options_.stdinPath.empty() ? "/dev/null" : options_.stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(options_.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(options_.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Tells the parent how the exec went: both ends close on exec, so success shows as end of
    // file, while a failure arrives as the child's errno.
    int report[2] = {-1, -1};
    if (in < 0 || out < 0 || err < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        error_ = std::string("cannot open the child's files: ") + std::strerror(errno);
        // The read end of the input pipe is in the list as "in", so only its write end is named
        // separately.
        for (int fd : {in, out, err, report[0], report[1], inputPipe[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return false;
    }
    // This end closes on exec, so the child holds no copy of it and sees end of file once
    // closeInput() is called.
    input_ = inputPipe[1];

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, its death signal would never come; a
        // changed parent pid reveals that case.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // Blocked and ignored signals survive an exec, so both are reset. Otherwise a child would
        // inherit, for instance, the ignored SIGPIPE that writeInput() sets up.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; sig++) {
            ::sigaction(sig, &dfl, nullptr);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // A failed chdir skips the exec and is reported through the same errno.
        if (workingDirectory == nullptr || ::chdir(workingDirectory) == 0) {
            ::execve(program.c_str(), cargs.data(), envp.data());
        }
        const int failure = errno;
        ssize_t ignored = ::write(report[1], &failure, sizeof failure);
        (void)ignored;
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    ::close(report[1]);
    if (pid < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        ::close(report[0]);
        return false;
    }
    pid_ = pid;
    // Also set here, so a signal to the group right after start reaches it.
    ::setpgid(pid_, pid_);

    int failure = 0;
    ssize_t n;
    // This waits until the child has exec'd or failed. End of file can come only because the
    // parent has closed its own copy of the write end.
    do {
        n = ::read(report[0], &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        error_ = "cannot run " + program + ": " + std::strerror(failure);
        // The child exits right after its report, so this wait is short and leaves no zombie.
        reap(true);
        return false;
    }
    return true;
}

bool ChildProcess::writeInput(const std::string& bytes)
{
    // A child that has ended must fail the write, not end the test.
    static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipeSignalIgnored;
    std::size_t done = 0;
    // A pipe may take only part of the bytes, so the loop goes on from where the last write
    // stopped. On failure, earlier parts may already have reached the child.
    while (input_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Without an open input this is false even for an empty string.
    return input_ >= 0;
}

void ChildProcess::closeInput()
{
    if (input_ >= 0) {
        ::close(input_);
        // The -1 makes a second close harmless and later writes fail, and keeps a reused
        // descriptor number from being touched.
        input_ = -1;
    }
}

// With block false it only polls: waitpid gives 0 for a child still running, and ended_ stays
// false. Once the status is collected, waitpid is not called again, since the system may give the
// pid to another process.
bool ChildProcess::reap(bool block)
{
    if (pid_ <= 0 || ended_) {
        return ended_;
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid_) {
        ended_ = true;
        status_ = status;
    } else if (waited < 0) {
        // Reaped elsewhere (SIGCHLD ignored): nothing more to learn about it.
        ended_ = true;
        status_ = 0xff00;  // reads as "exited with status 255"
    }
    return ended_;
}

// Reads the names from /proc, keyed by thread id. A process that is gone gives an empty map; a
// thread that ends during the walk may stay in it with an empty name.
std::map<pid_t, std::string> threadNames(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    std::map<pid_t, std::string> names;
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            std::ifstream comm(tasks + entry->d_name + "/comm");
            std::getline(comm, names[static_cast<pid_t>(std::atol(entry->d_name))]);
        }
    }
    closedir(dir);
    return names;
}

bool ChildProcess::running()
{
    // Asking also reaps: the first call after the child's end collects its status.
    return pid_ > 0 && !reap(false);
}

// True only when every thread listed shows state T. A thread that vanishes during the walk reads
// as empty and makes the answer false.
bool ChildProcess::stopped()
{
    if (!running()) {
        return false;
    }
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool all = true;
    int seen = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        // The state follows the name in parentheses, which may itself hold spaces and parentheses.
        std::ifstream in(tasks + "/" + entry->d_name + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // In "57 (a) b) T 1" the last ")" is at 8, so the state is at 10; searching from the front
        // would stop inside the name.
        const std::size_t close = stat.rfind(')');
        all = all && close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
        ++seen;
    }
    closedir(dir);
    return all && seen > 0;
}

bool ChildProcess::signal(int sig, bool group)
{
    // Checked first so that no signal goes to a pid already reaped, which may by now belong to
    // another process.
    if (!running()) {
        return false;
    }
    return ::kill(group ? -pid_ : pid_, sig) == 0;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0) {
        return false;
    }
    // Polls every 2 ms without blocking, so that the timeout can be kept.
    return waitUntil([this] { return reap(false); }, timeout, std::chrono::milliseconds(2));
}

// True when the child ended within the timeout or had ended before; false when it had to be killed
// or was never started. The given signal goes to the child alone, the final SIGKILL to its whole
// group.
bool ChildProcess::stop(int sig, std::chrono::milliseconds timeout)
{
    if (!running()) {
        return ended_;
    }
    ::kill(pid_, sig);
    if (waitForExit(timeout)) {
        return true;
    }
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this may block without a timeout.
    reap(true);
    return false;
}

std::string ChildProcess::stdoutText() const
{
    return options_.stdoutPath.empty() ? std::string() : readAll(options_.stdoutPath);
}

std::string ChildProcess::stderrText() const
{
    return options_.stderrPath.empty() ? std::string() : readAll(options_.stderrPath);
}

bool ChildProcess::waitForStderr(const std::string& text, std::chrono::milliseconds timeout) const
{
    // The whole file is searched at each poll, so text written before the call or in several
    // pieces is found too. A child that ends without writing it is noticed only when the timeout
    // runs out.
    return waitUntil([&] { return stderrText().find(text) != std::string::npos; }, timeout);
}

bool ChildProcess::waitForStdout(const std::string& text, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return stdoutText().find(text) != std::string::npos; }, timeout);
}

// Gives -1 both when the program cannot start and when it overruns its time; output is then left
// untouched.
int runToEnd(const std::vector<std::string>& argv, std::string* output, std::chrono::milliseconds timeout)
{
    ChildProcess child(argv);
    if (!child.start()) {
        return -1;
    }
    if (!child.waitForExit(timeout)) {
        child.stop(SIGKILL, std::chrono::milliseconds(0));
        return -1;
    }
    if (output != nullptr) {
        *output = child.stdoutText();
    }
    return child.exitStatus();
}

// Returns once the program has written its first byte to stdout, whatever that byte is. No object
// keeps the pid, so reaping the process is left to the caller. The first argument has to be a
// path, as posix_spawn does not search PATH.
pid_t spawnWhenReady(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    int ready[2];
    if (argv.empty() || pipe2(ready, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on stdout stays open across the exec, while the pipe's own two descriptors close
    // there.
    posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without this the read below would wait forever on a program that ends before writing
    // anything; with it, the read returns 0.
    close(ready[1]);
    char byte = 0;
    const bool started = spawned == 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return started ? pid : -1;
}

}  // namespace am::testkit
