// Single-instance check: a pid file per process name tells whether a live twin already runs.
#pragma once

#include <functional>
#include <string>

class ClDualBootChecker {
public:
    // How long the start sequence gives a signalled twin to end.
    static constexpr int kTwinWaitMs = 2000;
    // How long a check waits for another process's lock of the pid files' folder before it checks
    // without it.
    static constexpr int kFolderLockWaitMs = 1000;

    ClDualBootChecker() = default;
    virtual ~ClDualBootChecker() = default;

    // 0: this process may run and the pid file holds its id; > 0: the id of a
    // live twin holding the pid file; -1: the check cannot be made. Each call
    // repeats the whole check.
    int trycheck();

    // Whether the process runs under that name: it exists, has not ended (a zombie waiting to be
    // reaped has) and its command name is name. A pid that another program holds since (the kernel
    // gives an ended process's number out again) is no run of it.
    static bool processRuns(long pid, const std::string& name);
    // This process's command name ("/proc/self/status"); empty when it cannot be read.
    static std::string ownName();

    // The device path of the pid file ("/run/<name>.pid"); empty before trycheck().
    const std::string& pidFilePath() const { return m_strPidPath; }

    // The start sequence of every program: check, SIGINT to a live twin, wait,
    // check again. Returns 0 when the program goes on; otherwise it has logged
    // "This process is already exist" and returns 1, the exit code the caller
    // ends the process with. Run it before the program starts any thread.
    static int ensureSingleInstance(int waitMs = kTwinWaitMs);
    // The same, the wait ending early with kInterrupted (nothing logged) once interrupted()
    // holds; it is asked every few milliseconds.
    static int ensureSingleInstance(int waitMs, const std::function<bool()>& interrupted);
    static constexpr int kInterrupted = -1;

private:
    // The sequence without its log line: 0, 1 (a twin stays) or kInterrupted.
    static int runStartSequence(int waitMs, const std::function<bool()>& interrupted);

    std::string m_strPidPath;
    // The last call found the folder's lock held past its wait.
    bool m_folderLockHeldElsewhere = false;
};
