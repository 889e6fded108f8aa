// Command runner: runs a program with an argument vector, never through a shell.
#include "am_command.h"

#include "am_log.h"
#include "am_path.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with posix_spawn, optionally feeds its standard input and captures its standard
// output, and turns the way it ended into a number. The public run functions differ only in
// environment, input and how they report the result; all meet in runWithEnvironment. That one maps
// the arguments through devicePath, makes the descriptors, spawns, closes the child's ends, lets
// exchange move the data and then reaps the child. The order matters: output ends only when no
// writer is left, and a child blocked on a full pipe would never exit to be reaped.
extern char** environ;

namespace am {

namespace {

// Closes the descriptor it holds when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    // Two owners of one descriptor would close it twice, and the second close could hit a number
    // already reused elsewhere.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Spawn attributes and file actions, released at scope end.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

// Sends input and collects output until both are done; either side may be absent.
void exchange(int inFd, const std::string* input, int outFd, std::string* output)
{
    std::size_t written = 0;
    bool writing = inFd >= 0;
    bool reading = outFd >= 0;
    char buffer[4096];
    // One loop serves both directions, because a child may stop reading until its output is
    // drained; writing all the input first could leave both sides waiting. With neither descriptor
    // the loop never starts.
    while (writing || reading) {
        pollfd fds[2];
        nfds_t count = 0;
        int inIndex = -1;
        int outIndex = -1;
        if (writing) {
            inIndex = static_cast<int>(count);
            fds[count++] = {inFd, POLLOUT, 0};
        }
        if (reading) {
            outIndex = static_cast<int>(count);
            fds[count++] = {outFd, POLLIN, 0};
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Tests for any event, not just POLLOUT: a hang-up or error must reach send too, whose
        // failure then ends the writing.
        if (inIndex >= 0 && fds[inIndex].revents != 0) {
            // A socket, so a reader that went away gives EPIPE instead of SIGPIPE.
            const ssize_t n = ::send(inFd, input->data() + written, input->size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            // With 10 bytes of input, a send of 4 leaves written at 4 and the loop goes on; a send
            // of the other 6 reaches the size and ends it. Empty input ends on the first pass. The
            // shutdown gives the child its end of input.
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input->size()) {
                ::shutdown(inFd, SHUT_WR);
                writing = false;
            }
        }
        // At the end of the output poll may report POLLHUP without POLLIN; the read then returns 0
        // and ends the loop.
        if (outIndex >= 0 && fds[outIndex].revents != 0) {
            const ssize_t n = ::read(outFd, buffer, sizeof buffer);
            if (n > 0) {
                output->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                reading = false;
            }
        }
    }
}

}  // namespace

std::string commandText(const std::vector<std::string>& argv)
{
    std::string text;
    for (const auto& arg : argv) {
        // No quoting is added, so {"ls", "a b"} and {"ls", "a", "b"} give the same text: fit for
        // logs, not for running.
        if (!text.empty()) {
            text += ' ';
        }
        text += arg;
    }
    return text;
}

namespace {

// The environment of this process with the entries added or replaced; owns the texts.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const CommandEnv& extra)
    {
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            const std::string text = *entry;
            // For an entry without '=', find gives npos and the whole entry counts as the name.
            const std::string name = text.substr(0, text.find('='));
            bool replaced = false;
            for (const auto& [extraName, value] : extra) {
                replaced = replaced || extraName == name;
            }
            if (!replaced) {
                texts_.push_back(text);
            }
        }
        for (const auto& [name, value] : extra) {
            texts_.push_back(name + "=" + devicePath(value));
        }
        // Pointers are taken only once texts_ is complete: growing the vector moves the strings,
        // and a short string keeps its characters inside the object itself.
        for (auto& text : texts_) {
            pointers_.push_back(text.data());
        }
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// Returns the exit status, -1 or kNoPipe; envp must be null-terminated and stay valid during the
// call.
int runWithEnvironment(const std::vector<std::string>& argv, std::string* output, const std::string* input,
                       char** envp);

}  // namespace

int runCommandStatus(const std::vector<std::string>& argv, std::string* output, const std::string* input)
{
    return runWithEnvironment(argv, output, input, environ);
}

int runCommand(const std::vector<std::string>& argv, const CommandEnv& env, std::string* output)
{
    // Owns the strings envp points to, so it must live until the call below returns.
    ChildEnvironment environment(env);
    const int status = runWithEnvironment(argv, output, nullptr, environment.get());
    if (status > 0) {
        LOG_DEBUG("%s ended with status %d", commandText(argv).c_str(), status);
    }
    // kNoPipe also becomes -1 here; a caller that needs the difference uses runCommandStatus.
    return status == 0 ? 0 : -1;
}

namespace {

int runWithEnvironment(const std::vector<std::string>& argv, std::string* output, const std::string* input,
                       char** envp)
{
    if (argv.empty() || argv[0].empty()) {
        LOG_ERROR("Invalid parameter");
        return -1;
    }
    const std::string text = commandText(argv);

    // The mapped copies own the characters that cargs points into, so args must not change after
    // cargs is filled.
    std::vector<std::string> args;
    args.reserve(argv.size());
    for (const auto& arg : argv) {
        args.push_back(devicePath(arg));
    }
    std::vector<char*> cargs;
    cargs.reserve(args.size() + 1);
    for (auto& arg : args) {
        cargs.push_back(arg.data());
    }
    cargs.push_back(nullptr);

    // Every descriptor is close-on-exec, so a command started by another thread at
    // the same time never holds our pipe open.
    Fd outRead;
    Fd outWrite;
    if (output != nullptr) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            LOG_ERROR("Cannot run %s: pipe: %s", text.c_str(), std::strerror(errno));
            return kNoPipe;
        }
        outRead.reset(fds[0]);
        outWrite.reset(fds[1]);
    }
    Fd inParent;
    Fd inChild;
    if (input != nullptr) {
        int fds[2];
        // A socket pair rather than a pipe, since exchange relies on send with MSG_NOSIGNAL and on
        // shutdown, which work on sockets only.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            LOG_ERROR("Cannot run %s: socketpair: %s", text.c_str(), std::strerror(errno));
            return kNoPipe;
        }
        inParent.reset(fds[0]);
        inChild.reset(fds[1]);
    }

    SpawnSetup setup;
    // The child starts with default signal handling and nothing blocked, whatever
    // the calling thread has set up for itself.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&setup.attr, &signals);
    sigfillset(&signals);
    // The action of these two signals cannot be changed, so they are left out of the set to reset.
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&setup.attr, &signals);
    // Without these flags the mask and the default set stored above would be ignored.
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (inChild.get() >= 0) {
        // The duplicate made by dup2 is not close-on-exec, so the child keeps the standard stream
        // while the original descriptor closes at exec.
        posix_spawn_file_actions_adddup2(&setup.actions, inChild.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (outWrite.get() >= 0) {
        // Without output the child shares this process's standard output; standard error is shared
        // in either case.
        posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), STDOUT_FILENO);
    }

    pid_t pid = -1;
    const bool searchPath = args[0].find('/') == std::string::npos;
    const int spawnError = searchPath
        ? ::posix_spawnp(&pid, args[0].c_str(), &setup.actions, &setup.attr, cargs.data(), envp)
        : ::posix_spawn(&pid, args[0].c_str(), &setup.actions, &setup.attr, cargs.data(), envp);
    // The parent's copies must go before exchange: its own write end would keep the output from
    // ever ending, and its copy of the child's socket would hide that the reader has gone.
    outWrite.reset();
    inChild.reset();
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawnError != 0) {
        LOG_ERROR("Cannot run %s: %s", text.c_str(), std::strerror(spawnError));
        // No process, or no descriptor for its standard streams: nothing was tried of the program.
        const bool exhausted = spawnError == EAGAIN || spawnError == ENOMEM || spawnError == EMFILE || spawnError == ENFILE;
        return exhausted ? kNoPipe : -1;
    }

    if (output != nullptr) {
        // Cleared only after a successful start; when the start fails, the caller's string keeps
        // its old text.
        output->clear();
    }
    exchange(inParent.get(), input, outRead.get(), output);
    // Closed before the wait, so that if exchange gave up early, a child still writing gets
    // SIGPIPE or an error instead of blocking on a full pipe while waitpid waits for it.
    inParent.reset();
    outRead.reset();

    int status = 0;
    pid_t waited;
    // A signal handler may interrupt the wait; giving up then would leave the child unreaped and
    // its status lost.
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        LOG_ERROR("Cannot wait for %s: %s", text.c_str(), std::strerror(errno));
        return -1;
    }
    if (WIFSIGNALED(status)) {
        LOG_ERROR("%s ended by signal %d", text.c_str(), WTERMSIG(status));
        return -1;
    }
    if (!WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

int runCommand(const std::vector<std::string>& argv, std::string* output)
{
    const int status = runCommandStatus(argv, output);
    if (status > 0) {
        LOG_DEBUG("%s ended with status %d", commandText(argv).c_str(), status);
    }
    return status == 0 ? 0 : -1;
}

std::vector<std::string> shellScriptArgv(const std::vector<std::string>& scriptArgv)
{
    // {"/x/run.sh", "a b"} becomes {"/bin/sh", "/x/run.sh", "a b"}: each argument stays one
    // element, blanks included.
    std::vector<std::string> argv{"/bin/sh"};
    argv.insert(argv.end(), scriptArgv.begin(), scriptArgv.end());
    return argv;
}

}  // namespace am
