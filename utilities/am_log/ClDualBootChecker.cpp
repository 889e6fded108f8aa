// Single-instance check: a pid file per process name tells whether a live twin already runs.
#include "ClDualBootChecker.h"

#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The kernel's command name from the first line of a status file ("Name:\t%s").
bool readOwnName(FILE* status, std::string& name)
{
    char line[256];
    if (fgets(line, sizeof(line), status) == nullptr) {
        return false;
    }
    const char* word = line;
    if (std::strncmp(word, "Name:", 5) == 0) {
        word += 5;
    }
    word += std::strspn(word, " \t");
    name.assign(word, std::strcspn(word, " \t\r\n"));
    return true;
}

// The command name in parentheses of "/proc/%d/stat"; false when the process does not
// exist or has ended: a zombie (state Z) or a dead task (X) keeps its entry until it is
// reaped, but runs no more.
bool readLiveProcessName(long pid, std::string& name)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/%ld/stat", pid);
    FILE* file = fopen(path, "r");
    if (file == nullptr) {
        return false;
    }
    char text[512];
    const size_t n = fread(text, 1, sizeof(text) - 1, file);
    fclose(file);
    text[n] = '\0';
    // The name may itself hold parentheses: it ends at the last ')'.
    const char* open = std::strchr(text, '(');
    const char* close = std::strrchr(text, ')');
    if (open == nullptr || close == nullptr || close < open) {
        return false;
    }
    // ") S ...": the state follows the name.
    const char state = close[1] == ' ' ? close[2] : '\0';
    if (state == 'Z' || state == 'X' || state == 'x') {
        return false;
    }
    name.assign(open + 1, static_cast<size_t>(close - open - 1));
    return true;
}

}  // namespace

bool ClDualBootChecker::processRuns(long pid, const std::string& name)
{
    std::string running;
    return pid > 0 && readLiveProcessName(pid, running) && running == name;
}

std::string ClDualBootChecker::ownName()
{
    std::string name;
    if (FILE* status = fopen("/proc/self/status", "r")) {
        readOwnName(status, name);
        fclose(status);
    }
    return name;
}

namespace {

bool writePid(const std::string& path, pid_t pid)
{
    // Made anew: what stood at the name (a FIFO, a socket, a link) is unlinked, never waited on or written through.
    return am::writeNewFile(am::devicePath(path), std::to_string(pid) + "\n", 0644);
}

// The pid file's folder locked while the file is read and written: of starts checking at once one
// writes its id first, and the others find it running. The lock is waited for at most waitMs: another
// process that holds it longer (any process may lock the folder, and one stopped or hung keeps it)
// holds no start, which checks without it, as a check without the lock would, and says so.
class ClPidFolderLock {
public:
    ClPidFolderLock(const std::string& pidPath, int waitMs)
    {
        const std::string folder = am::devicePath(am::folderOf(pidPath));
        m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Without the folder no pid file is written either: the check fails as it would.
        if (m_fd >= 0 && !am::lockWithin(m_fd, waitMs)) {
            m_held = false;
            if (waitMs > 0) {
                LOG_WARN("%s is locked by another process for more than %d ms: checked without its lock",
                         folder.c_str(), waitMs);
            }
        }
    }
    ~ClPidFolderLock()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    ClPidFolderLock(const ClPidFolderLock&) = delete;
    ClPidFolderLock& operator=(const ClPidFolderLock&) = delete;

    // False when another process held the lock past the wait.
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = true;
};

}  // namespace

int ClDualBootChecker::trycheck()
{
    const pid_t self = getpid();
    const std::string name = ownName();
    if (name.empty()) {
        LOG_ERROR("Failed to open file ");
        return -1;
    }
    m_strPidPath = "/run/" + name + ".pid";

    // A holder that kept the lock past one wait is not waited for again by this check's next call.
    const ClPidFolderLock lock(m_strPidPath, m_folderLockHeldElsewhere ? 0 : kFolderLockWaitMs);
    m_folderLockHeldElsewhere = !lock.held();
    const int pidFile = am::openRegularFile(am::devicePath(m_strPidPath));
    if (pidFile >= 0) {
        char text[32];
        const ssize_t got = read(pidFile, text, sizeof(text) - 1);
        close(pidFile);
        text[got > 0 ? got : 0] = '\0';
        const long other = std::strtol(text, nullptr, 10);
        // Only a positive id can name a twin: no group or broadcast signal is ever sent.
        if (other > 0 && other != self && other <= 0x7fffffffL && processRuns(other, name)) {
            return static_cast<int>(other);
        }
    }
    if (!writePid(m_strPidPath, self)) {
        LOG_ERROR("Failed to create pid file");
        return -1;
    }
    return 0;
}

int ClDualBootChecker::ensureSingleInstance(int waitMs)
{
    if (runStartSequence(waitMs, [] { return false; }) == 0) {
        return 0;
    }
    LOG_ERROR("This process is already exist");
    return 1;
}

int ClDualBootChecker::ensureSingleInstance(int waitMs, const std::function<bool()>& interrupted)
{
    const int result = runStartSequence(waitMs, interrupted);
    if (result == 0 || result == kInterrupted) {
        return result;
    }
    LOG_ERROR("This process is already exist");
    return 1;
}

int ClDualBootChecker::runStartSequence(int waitMs, const std::function<bool()>& interrupted)
{
    ClDualBootChecker checker;
    int result = checker.trycheck();
    if (result == 0) {
        return 0;
    }
    if (result > 0) {
        kill(result, SIGINT);
    }
    constexpr int kStepMs = 10;
    for (int waited = 0; waited < waitMs; waited += kStepMs) {
        if (interrupted()) {
            return kInterrupted;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kStepMs, waitMs - waited)));
    }
    if (interrupted()) {
        return kInterrupted;
    }
    return checker.trycheck() == 0 ? 0 : 1;
}
