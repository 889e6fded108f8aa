// Single-instance check: the pid file in a sandbox, and the start sequence between two real processes.
#include "ClDualBootChecker.h"

#include "log_children.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using amtest::TempDir;

const char kTwin[] = AMLOG_TWIN;
// Short enough for the suite, long enough for a signalled probe to end and be reaped.
constexpr int kWaitMs = 600;

std::string ownName()
{
    std::string name = amtest::readFile("/proc/self/comm");
    if (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// A forked copy of this process (same name unless `name` is given) that waits to be killed.
pid_t forkSleeper(const char* name = nullptr)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (name != nullptr) {
            prctl(PR_SET_NAME, name, 0, 0, 0);
        }
        for (int i = 0; i < 600; ++i) {
            usleep(100000);
        }
        _exit(0);
    }
    return pid;
}

// Waits until a forked child's name is what it set, so the check sees it.
void waitForName(pid_t pid, const std::string& name)
{
    for (int i = 0; i < 400; ++i) {
        std::string comm = amtest::readFile("/proc/" + std::to_string(pid) + "/comm");
        if (comm == name + "\n") {
            return;
        }
        usleep(5000);
    }
}

class TrycheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("AM_CAMERA_ROOT", root.path().c_str(), 1);
        setenv("AM_CAMERA_LOG_TARGET", "null", 1);
        mkdir((root / "run").c_str(), 0755);
        pidFile = root / ("run/" + ownName() + ".pid");
    }
    void TearDown() override { unsetenv("AM_CAMERA_ROOT"); }

    TempDir root;
    std::string pidFile;
    const std::string self = std::to_string(getpid()) + "\n";
};

TEST_F(TrycheckTest, MissingPidFileIsCreatedWithTheOwnId)
{
    ClDualBootChecker checker;
    EXPECT_EQ(checker.pidFilePath(), "");
    EXPECT_EQ(checker.trycheck(), 0);
    EXPECT_EQ(checker.pidFilePath(), "/run/" + ownName() + ".pid");
    EXPECT_EQ(amtest::readFile(pidFile), self);
    // A second call repeats the check and finds its own id.
    EXPECT_EQ(checker.trycheck(), 0);
    EXPECT_EQ(amtest::readFile(pidFile), self);
}

TEST_F(TrycheckTest, StaleOrForeignPidFileIsRewritten)
{
    const pid_t dead = fork();
    if (dead == 0) {
        _exit(0);
    }
    waitpid(dead, nullptr, 0);
    const pid_t other = forkSleeper("amlog_other");
    waitForName(other, "amlog_other");
    const std::string cases[] = {
        std::to_string(dead) + "\n",   // ended process
        "garbage\n",                   // no number
        "",                            // empty
        "0\n",                         //
        "-1\n",                        // never a process group or broadcast
        std::to_string(getpid()),      // own id
        std::to_string(other) + "\n",  // live process of another name
        "99999999999999999999\n",
    };
    for (const auto& content : cases) {
        amtest::writeFile(pidFile, content);
        ClDualBootChecker checker;
        EXPECT_EQ(checker.trycheck(), 0) << "pid file \"" << content << "\"";
        EXPECT_EQ(amtest::readFile(pidFile), self) << "pid file \"" << content << "\"";
    }
    // A FIFO, which no writer opens, names no process: replaced by the pid file, never waited on. A
    // symbolic or a hard link to a file elsewhere is replaced by its name: that file is never written.
    const std::string outside = root / "outside";
    const std::map<std::string, std::function<int()>> planted = {
        {"a FIFO", [&] { return mkfifo(pidFile.c_str(), 0644); }},
        {"a symbolic link", [&] { return symlink(outside.c_str(), pidFile.c_str()); }},
        {"a hard link", [&] { return link(outside.c_str(), pidFile.c_str()); }},
    };
    for (const auto& [kind, plant] : planted) {
        SCOPED_TRACE(kind);
        amtest::writeFile(outside, "kept\n");
        remove(pidFile.c_str());
        ASSERT_EQ(plant(), 0);
        ClDualBootChecker checker;
        EXPECT_EQ(checker.trycheck(), 0);
        EXPECT_EQ(amtest::readFile(pidFile), self);
        struct stat named {};
        ASSERT_EQ(lstat(pidFile.c_str(), &named), 0);
        EXPECT_TRUE(S_ISREG(named.st_mode) && named.st_nlink == 1);
        // Created with the default permissions.
        const mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(named.st_mode & 07777, 0644 & ~mask);
        EXPECT_EQ(amtest::readFile(outside), "kept\n");
    }
    EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0) << "the foreign process was signalled";
    amtest::killChild(other);
}

TEST_F(TrycheckTest, AZombieOfTheSameNameIsNoTwin)
{
    // Ended but not reaped: its stat file stays, with state Z and the same name.
    const pid_t zombie = fork();
    if (zombie == 0) {
        _exit(0);
    }
    ASSERT_TRUE([&] {
        for (int i = 0; i < 400; ++i) {
            const std::string stat = amtest::readFile("/proc/" + std::to_string(zombie) + "/stat");
            if (stat.find(") Z ") != std::string::npos) {
                return true;
            }
            usleep(5000);
        }
        return false;
    }());
    amtest::writeFile(pidFile, std::to_string(zombie) + "\n");
    ClDualBootChecker checker;
    EXPECT_EQ(checker.trycheck(), 0);
    EXPECT_EQ(amtest::readFile(pidFile), self);
    waitpid(zombie, nullptr, 0);
}

TEST_F(TrycheckTest, LiveTwinIsReportedAndItsFileKept)
{
    const pid_t twin = forkSleeper();
    amtest::writeFile(pidFile, std::to_string(twin) + "\n");
    ClDualBootChecker checker;
    EXPECT_EQ(checker.trycheck(), twin);
    EXPECT_EQ(amtest::readFile(pidFile), std::to_string(twin) + "\n");
    amtest::killChild(twin);
    // Once it has ended the file is stale.
    EXPECT_EQ(checker.trycheck(), 0);
    EXPECT_EQ(amtest::readFile(pidFile), self);
}

TEST_F(TrycheckTest, UnwritablePidFileCannotBeChecked)
{
    // Unwritable for root as well: "run" is a plain file, or the pid file is a folder.
    rmdir((root / "run").c_str());
    amtest::writeFile(root / "run", "");
    ClDualBootChecker checker;
    EXPECT_EQ(checker.trycheck(), -1);
    EXPECT_EQ(checker.pidFilePath(), "/run/" + ownName() + ".pid");

    remove((root / "run").c_str());
    mkdir((root / "run").c_str(), 0755);
    mkdir(pidFile.c_str(), 0755);
    EXPECT_EQ(checker.trycheck(), -1);
}

// A pid is a run of a program only while that program holds it: not once it has ended (a zombie
// included), nor when another program has the number.
TEST(ProcessRunsTest, APidIsAProgramsRunOnlyWhileThatProgramHoldsIt)
{
    EXPECT_EQ(ClDualBootChecker::ownName(), ownName());
    EXPECT_TRUE(ClDualBootChecker::processRuns(getpid(), ownName()));
    EXPECT_FALSE(ClDualBootChecker::processRuns(getpid(), "kelvane"));
    const pid_t other = forkSleeper("amlog_other");
    waitForName(other, "amlog_other");
    EXPECT_TRUE(ClDualBootChecker::processRuns(other, "amlog_other"));
    EXPECT_FALSE(ClDualBootChecker::processRuns(other, ownName())) << "another program's number";
    kill(other, SIGKILL);
    ASSERT_TRUE([&] {
        for (int i = 0; i < 400; ++i) {
            if (amtest::readFile("/proc/" + std::to_string(other) + "/stat").find(") Z ") != std::string::npos) {
                return true;
            }
            usleep(5000);
        }
        return false;
    }());
    EXPECT_FALSE(ClDualBootChecker::processRuns(other, "amlog_other")) << "a zombie";
    waitpid(other, nullptr, 0);
    EXPECT_FALSE(ClDualBootChecker::processRuns(other, "amlog_other")) << "ended";
    EXPECT_FALSE(ClDualBootChecker::processRuns(0, ownName()));
}

// Two probe programs in one sandbox, as a second start of a program meets the first.
class StartSequenceTest : public ::testing::Test {
protected:
    void SetUp() override { mkdir((root / "run").c_str(), 0755); }
    void TearDown() override
    {
        for (pid_t pid : started) {
            amtest::killChild(pid);
        }
        for (int fd : pipes) {
            close(fd);
        }
    }

    // startAt: the CLOCK_MONOTONIC nanoseconds its start sequence waits for (0: none).
    pid_t start(const std::string& name, bool ignoreSigint = false, long long startAt = 0)
    {
        std::vector<std::string> argv{kTwin, std::to_string(kWaitMs)};
        if (ignoreSigint) {
            argv.emplace_back("ignore");
        }
        amtest::EnvVars env{{"AM_CAMERA_ROOT", root.path()}, {"AM_CAMERA_LOG_TARGET", "file:" + (root / (name + ".log"))}};
        if (startAt != 0) {
            env.push_back({"AMLOG_TWIN_AT", std::to_string(startAt)});
        }
        return spawn(argv, env, root / (name + ".err"));
    }

    // A probe whose output the fixture watches and which it ends with the test.
    pid_t spawn(const std::vector<std::string>& argv, const amtest::EnvVars& env, const std::string& errPath)
    {
        int out = -1;
        const pid_t pid = amtest::spawnChild(argv, env, errPath, "", &out);
        started.push_back(pid);
        pipes.push_back(out);
        outputs[pid] = out;
        return pid;
    }

    // Starts "second" and waits for its end: it gives up with 1, and not before the probes' wait.
    void expectSecondGivesUpAfterTheWait()
    {
        const auto began = std::chrono::steady_clock::now();
        const pid_t second = start("second");
        const int status = amtest::waitChild(second, std::chrono::milliseconds(10000));
        const auto took = std::chrono::steady_clock::now() - began;
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_GE(took, std::chrono::milliseconds(kWaitMs));
    }

    // True when the probe has passed its start sequence.
    bool running(pid_t pid, int timeoutMs = 10000)
    {
        pollfd p{outputs[pid], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) {
            return false;
        }
        char text[16] = {};
        return read(outputs[pid], text, sizeof(text) - 1) > 0 && std::string(text) == "running\n";
    }

    std::string pidFile() { return amtest::readFile(root / "run/amlog_twin.pid"); }

    TempDir root;
    std::vector<pid_t> started;
    std::vector<int> pipes;
    std::map<pid_t, int> outputs;
};

TEST_F(StartSequenceTest, SecondStartReplacesTheFirst)
{
    const pid_t first = start("first");
    ASSERT_TRUE(running(first));
    EXPECT_EQ(pidFile(), std::to_string(first) + "\n");

    const pid_t second = start("second");
    // The first ends by the SIGINT of the second and is reaped here at once,
    // so the second's check after its wait finds the file stale.
    const int status = amtest::waitChild(first, std::chrono::milliseconds(5000));
    ASSERT_NE(status, -1) << "the first was not stopped";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(running(second));
    EXPECT_EQ(pidFile(), std::to_string(second) + "\n");
    EXPECT_EQ(amtest::readFile(root / "second.log"), "");
}

// Starts at the same instant (a restart by hand typed twice, a script that starts the program twice),
// with a twin running and without: however they meet, one runs, the pid file names it, the others end
// with 1, and the next start replaces that one. Checked and written as two steps, two of them could
// both find the file stale and both run, the pid file naming the one that lost.
TEST_F(StartSequenceTest, StartsAtOnceLeaveOneRunningThatThePidFileNamesAndTheNextReplaces)
{
    constexpr int kAtOnce = 4;
    for (const bool twinRunning : {true, false}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(twinRunning ? "a twin running" : "none running") + ", round " + std::to_string(round));
            if (twinRunning) {
                const pid_t twin = start("twin");
                ASSERT_TRUE(running(twin));
            }
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long at = (now.tv_sec * 1000000000LL + now.tv_nsec) + 300000000LL;
            std::vector<pid_t> starts;
            for (int i = 0; i < kAtOnce; ++i) {
                starts.push_back(start("at_once_" + std::to_string(i), false, at));
            }
            std::vector<pid_t> alive;
            const auto settled = [&] {
                alive.clear();
                for (pid_t pid : starts) {
                    if (waitpid(pid, nullptr, WNOHANG) == 0) {
                        alive.push_back(pid);
                    }
                }
                return alive.size() <= 1;
            };
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!settled() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_EQ(alive.size(), 1u) << "starts left running";
            EXPECT_TRUE(running(alive.front()));
            EXPECT_EQ(pidFile(), std::to_string(alive.front()) + "\n") << "the pid file names one that ended";

            const pid_t next = start("next");
            EXPECT_NE(amtest::waitChild(alive.front(), std::chrono::milliseconds(5000)), -1) << "not replaced";
            EXPECT_TRUE(running(next));
            EXPECT_EQ(pidFile(), std::to_string(next) + "\n");
            amtest::killChild(next);
        }
    }
}

// Another process holding the run folder's lock (a program stopped or hung in its check, a user's
// flock) holds no start: a restart by hand waits for it about a second, then checks without it, says so
// naming the folder, and takes over with the program's own 2 s wait, within about 3 s. A holder that
// lets go within that second costs its time alone and no line. Control: no holder.
TEST_F(StartSequenceTest, ARunFolderLockHeldByAnotherProcessHoldsNoRestart)
{
    using namespace std::chrono_literals;
    const struct {
        const char* name;
        const char* heldFor;  // the holder's sleep; nullptr: no holder
        bool said;
    } cases[] = {
        {"no holder", nullptr, false},
        {"a holder for 0.5 s", "0.5", false},
        {"a holder for 15 s", "15", true},
    };
    const std::string folder = root / "run";
    const std::string said = folder + " is locked by another process for more than " +
                             std::to_string(ClDualBootChecker::kFolderLockWaitMs) + " ms: checked without its lock\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t first = start("first");
        ASSERT_TRUE(running(first));
        pid_t holder = -1;
        if (c.heldFor != nullptr) {
            holder = spawn({"/usr/bin/flock", folder, "sleep", c.heldFor}, {}, root / "holder.err");
            const int look = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(look, 0);
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (flock(look, LOCK_EX | LOCK_NB) == 0 && std::chrono::steady_clock::now() < until) {
                flock(look, LOCK_UN);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            close(look);
        }
        const auto began = std::chrono::steady_clock::now();
        // With the programs' own wait for the twin, its warnings written.
        const pid_t second = spawn({kTwin, std::to_string(ClDualBootChecker::kTwinWaitMs)},
                                   {{"AM_CAMERA_ROOT", root.path()},
                                    {"AM_CAMERA_LOG_TARGET", "file:" + (root / "second.log")},
                                    {"AM_CAMERA_LOG_LEVEL", "warn"}},
                                   root / "second.err");
        EXPECT_NE(amtest::waitChild(first, 10s), -1) << "the first was not stopped";
        ASSERT_TRUE(running(second)) << amtest::readFile(root / "second.log");
        const auto took = std::chrono::steady_clock::now() - began;
        std::printf("%s: the restart took over in %lld ms\n", c.name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_LT(took, c.said ? 5s : 4s);
        EXPECT_EQ(pidFile(), std::to_string(second) + "\n");
        const std::string log = amtest::readFile(root / "second.log");
        EXPECT_EQ(log.find(said) != std::string::npos, c.said) << log;
        EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << "said twice: " << log;
        if (holder > 0) {
            EXPECT_EQ(waitpid(holder, nullptr, WNOHANG), c.said ? 0 : holder) << "the holder's end";
        }
        amtest::killChild(second);
        amtest::killChild(holder);
    }
}

TEST_F(StartSequenceTest, TwinThatIgnoresSigintMakesTheSecondExitWith1)
{
    const pid_t first = start("first", true);
    ASSERT_TRUE(running(first));

    ASSERT_NO_FATAL_FAILURE(expectSecondGivesUpAfterTheWait());
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the twin has gone";
    EXPECT_EQ(pidFile(), std::to_string(first) + "\n");
    const std::string log = amtest::readFile(root / "second.log");
    EXPECT_NE(log.find("[   ClDualBootChecker][ ERROR][ClDualBootChecker.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find(": ensureSingleInstance(int)]: This process is already exist\n"), std::string::npos) << log;
}

TEST_F(StartSequenceTest, UnwritableRunEndsWith1WithoutSignalling)
{
    // A live program of the same name in another sandbox must not be touched.
    TempDir other;
    mkdir((other / "run").c_str(), 0755);
    const pid_t bystander = spawn({kTwin, std::to_string(kWaitMs)},
                                  {{"AM_CAMERA_ROOT", other.path()}, {"AM_CAMERA_LOG_TARGET", "null"}}, other / "err");
    ASSERT_TRUE(running(bystander));

    rmdir((root / "run").c_str());
    amtest::writeFile(root / "run", "");
    ASSERT_NO_FATAL_FAILURE(expectSecondGivesUpAfterTheWait());
    EXPECT_EQ(waitpid(bystander, nullptr, WNOHANG), 0) << "the other sandbox's program was signalled";

    const std::string log = amtest::readFile(root / "second.log");
    const std::string failed = ": trycheck()]: Failed to create pid file\n";
    const size_t once = log.find(failed);
    ASSERT_NE(once, std::string::npos) << log;
    EXPECT_NE(log.find(failed, once + 1), std::string::npos) << "checked only once: " << log;
    EXPECT_NE(log.find("This process is already exist\n"), std::string::npos) << log;
}

}  // namespace
