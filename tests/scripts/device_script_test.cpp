// scripts/device.sh as a user runs it, twice on one sandbox: the second names the running device and
// starts nothing; Ctrl-C stops everything the first started, the hub first; a device whose programs
// are gone stops; a script killed by -9 leaves its programs named at the next start; of two starts at
// once one runs.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using am::testkit::ChildProcess;
using am::testkit::SandboxRoot;
using am::testkit::waitUntil;

// A start builds nothing here: the programs are this build's.
constexpr auto kStart = 120s;
constexpr auto kStop = 60s;

std::string text(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The process's command name while it runs (not a zombie); "" otherwise.
std::string runningName(pid_t pid)
{
    const std::string stat = text("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X') {
        return "";
    }
    std::string name = text("/proc/" + std::to_string(pid) + "/comm");
    return name.substr(0, name.find('\n'));
}

// The names in a folder.
std::set<std::string> fileNames(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                names.insert(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// The programs of the device by name, in start order (scripts/device-programs).
std::vector<std::string> deviceProgramNames()
{
    std::ifstream list(std::string(std::getenv("AM_SOURCE_DIR")) + "/scripts/device-programs");
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line[0] != '#') {
            names.push_back(line.substr(line.rfind('/') + 1));
        }
    }
    return names;
}

// A program on a terminal of its own, as a user's shell runs it in the foreground: the child leads a
// session whose controlling terminal is a pty, and its process group is the terminal's foreground
// one. What it writes there is collected; typing ^C there is the terminal's Ctrl-C.
class TerminalProcess {
public:
    TerminalProcess(std::vector<std::string> argv, std::vector<std::string> environment)
        : m_argv(std::move(argv)), m_environment(std::move(environment))
    {
    }
    ~TerminalProcess()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &m_status, 0);
        }
        m_stop = true;
        if (m_reader.joinable()) {
            m_reader.join();
        }
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    bool start()
    {
        std::vector<char*> argv;
        for (auto& word : m_argv) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : m_environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        // The new pty's settings are the kernel's: ISIG on, ^C the interrupt character.
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (m_pid < 0) {
            return false;
        }
        m_reader = std::thread([this] { read(); });
        return true;
    }
    pid_t pid() const { return m_pid; }
    // The terminal's Ctrl-C: ^C typed on it.
    bool typeCtrlC() { return ::write(m_master, "\x03", 1) == 1; }
    std::string text() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    bool waitForText(const std::string& wanted, std::chrono::milliseconds timeout)
    {
        return waitUntil([&] { return text().find(wanted) != std::string::npos; }, timeout);
    }
    bool waitForExit(std::chrono::milliseconds timeout)
    {
        return waitUntil([&] { return m_reaped || (m_reaped = ::waitpid(m_pid, &m_status, WNOHANG) == m_pid); },
                         timeout, std::chrono::milliseconds(20));
    }
    int exitStatus() const { return m_reaped && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }

private:
    void read()
    {
        while (!m_stop) {
            pollfd entry{m_master, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof(buffer));
            if (n <= 0) {
                return;  // every end of the terminal closed
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_text.append(buffer, static_cast<std::size_t>(n));
        }
    }

    std::vector<std::string> m_argv;
    std::vector<std::string> m_environment;
    pid_t m_pid = -1;
    int m_master = -1;
    bool m_reaped = false;
    int m_status = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::string m_text;
};

// The serial line's controller end: one frame out, the answer frame back.
std::string serialAsk(const std::string& path, const std::string& payload)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    const std::string frame = "\x02" + payload + "\x03";
    std::string answer;
    if (::write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size())) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (answer.find('\x03') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 100) > 0) {
                char buffer[256];
                const ssize_t n = ::read(fd, buffer, sizeof(buffer));
                answer.append(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
            }
        }
    }
    ::close(fd);
    return answer;
}

class DeviceScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        char pattern[] = "/tmp/device-script-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_stubs = pattern;
        // Everything is installed, and this build's programs are the device's: nothing is built.
        std::ofstream(m_stubs + "/dpkg-query") << "#!/bin/sh\nprintf 'install ok installed'\n";
        std::ofstream(m_stubs + "/cmake") << "#!/bin/sh\nexit 0\n";
        for (const char* name : {"dpkg-query", "cmake"}) {
            ASSERT_EQ(::chmod((m_stubs + "/" + name).c_str(), 0755), 0);
        }
    }
    void TearDown() override
    {
        // Nothing a script started outlives the test, whatever ended the script: its programs run in
        // sessions of their own.
        for (const auto& [name, pid] : leftovers()) {
            ::kill(pid, SIGKILL);
        }
        am::testkit::runToEnd({"rm", "-rf", m_stubs});
    }

    ChildProcess::Options options() const
    {
        ChildProcess::Options o;
        o.env = {{"PATH", m_stubs + ":" + std::getenv("PATH")},
                 {"AM_DEVICE_BUILD", std::getenv("AM_BUILD_DIR")},
                 {"AM_CAMERA_ROOT", sandbox.path()}};
        o.unsetEnv = {"DISPLAY", "QT_QPA_PLATFORM", "AM_CAMERA_LOG_LEVEL", "AM_CAMERA_LOG_TARGET"};
        return o;
    }
    static std::vector<std::string> script() { return {"sh", std::string(std::getenv("AM_SOURCE_DIR")) + "/scripts/device.sh"}; }

    // What the script's pid file says it started: name and pid, in start order.
    std::vector<std::pair<std::string, pid_t>> started() const
    {
        std::istringstream lines(sandbox.readFile("/run/device.pid"));
        std::string first;
        std::getline(lines, first);
        std::vector<std::pair<std::string, pid_t>> all;
        std::string name;
        pid_t pid;
        while (lines >> name >> pid) {
            all.emplace_back(name, pid);
        }
        return all;
    }

    // What runs on the sandbox by the script's pid file and the programs' own: name and pid, each once.
    std::vector<std::pair<std::string, pid_t>> leftovers() const
    {
        std::vector<std::pair<std::string, pid_t>> all;
        std::set<pid_t> seen;
        auto add = [&](const std::string& name, pid_t pid) {
            if (pid > 0 && runningName(pid) == name.substr(0, 15) && seen.insert(pid).second) {
                all.emplace_back(name, pid);
            }
        };
        if (sandbox.exists("/run/device.pid")) {
            for (const auto& [name, pid] : started()) {
                add(name, pid);
            }
        }
        for (const std::string& name : deviceProgramNames()) {
            add(name, std::atoi(sandbox.readFile("/run/" + name + ".pid").c_str()));
        }
        return all;
    }

    // The environment the script gets on a terminal: the test's with options()'s changes and more.
    std::vector<std::string> terminalEnvironment(const std::vector<std::pair<std::string, std::string>>& more) const
    {
        const ChildProcess::Options base = options();
        auto changes = base.env;
        changes.insert(changes.end(), more.begin(), more.end());
        std::set<std::string> dropped(base.unsetEnv.begin(), base.unsetEnv.end());
        for (const auto& [name, value] : changes) {
            dropped.insert(name);
        }
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (dropped.count(text.substr(0, text.find('='))) == 0) {
                environment.push_back(text);
            }
        }
        for (const auto& [name, value] : changes) {
            environment.push_back(name + "=" + value);
        }
        return environment;
    }

    ::testing::AssertionResult startDevice(ChildProcess& device)
    {
        if (!device.start()) {
            return ::testing::AssertionFailure() << device.error();
        }
        return deviceRunning(device);
    }
    ::testing::AssertionResult deviceRunning(ChildProcess& device)
    {
        if (!device.waitForStdout("simulated device running in " + sandbox.path(), kStart)) {
            return ::testing::AssertionFailure() << device.stdoutText() << device.stderrText().substr(0, 4000);
        }
        return ::testing::AssertionSuccess();
    }

    SandboxRoot sandbox;
    std::string m_stubs;
};

TEST_F(DeviceScript, ASecondStartOnOneSandboxNamesTheRunningDeviceAndCtrlCStopsAllTheFirstStarted)
{
    ChildProcess first(script(), options());
    ASSERT_TRUE(startDevice(first));
    const auto things = started();
    // The screen's display, the simulator, the six services, the serial line's pty pair and the hub.
    ASSERT_EQ(things.size(), 11u) << sandbox.readFile("/run/device.pid");
    // Each of the nine programs in its own pid file too.
    const std::map<std::string, pid_t> byName(things.begin(), things.end());
    for (const std::string& name : deviceProgramNames()) {
        ASSERT_EQ(byName.count(name), 1u) << name;
        EXPECT_TRUE(waitUntil([&] { return sandbox.readFile("/run/" + name + ".pid") == std::to_string(byName.at(name)) + "\n"; }))
            << name << ": " << sandbox.readFile("/run/" + name + ".pid");
    }
    const std::string control = sandbox.hostPath("/dev/ttyCTL1");
    char link[256] = {};
    ASSERT_GT(::readlink(control.c_str(), link, sizeof(link) - 1), 0);

    ChildProcess second(script(), options());
    ASSERT_TRUE(second.start()) << second.error();
    ASSERT_TRUE(second.waitForExit(30s));
    EXPECT_EQ(second.exitStatus(), 1);
    const std::string words = second.stderrText();
    const std::string pid = std::to_string(first.pid());
    EXPECT_NE(words.find("scripts/device.sh: a simulated device already runs in " + sandbox.path() +
                         ": scripts/device.sh (pid " + pid + "), "),
              std::string::npos)
        << words;
    EXPECT_NE(words.find("lanward (pid "), std::string::npos) << words;
    EXPECT_NE(words.find("stop it with Ctrl-C in the terminal of its scripts/device.sh, or: kill " + pid + "\n"),
              std::string::npos)
        << words;
    EXPECT_EQ(second.stdoutText(), "");
    // The CPU measure beside it ends at once with the same words, measuring nothing.
    ChildProcess measure({"sh", std::string(std::getenv("AM_SOURCE_DIR")) + "/scripts/measure-rest.sh", "1"}, options());
    ASSERT_TRUE(measure.start()) << measure.error();
    ASSERT_TRUE(measure.waitForExit(30s));
    EXPECT_EQ(measure.exitStatus(), 1);
    EXPECT_NE(measure.stderrText().find("scripts/device.sh: a simulated device already runs in " + sandbox.path()),
              std::string::npos)
        << measure.stderrText();
    EXPECT_EQ(measure.stdoutText(), "");

    // The first runs on as it was: its script, each thing it started, its serial line.
    EXPECT_TRUE(first.running());
    EXPECT_EQ(sandbox.readFile("/run/device.pid").substr(0, pid.size() + 1), pid + "\n");
    for (const auto& [name, thing] : things) {
        EXPECT_EQ(runningName(thing), name) << name << " " << thing;
    }
    char now[256] = {};
    EXPECT_GT(::readlink(control.c_str(), now, sizeof(now) - 1), 0);
    EXPECT_STREQ(now, link);
    EXPECT_EQ(serialAsk(control, "@MNG;CTR").rfind("\x02@MNG;CTR;", 0), 0u);

    // SIGINT to the script's process group, as a terminal's Ctrl-C: the script's alone, its programs
    // run in sessions of their own.
    ASSERT_TRUE(first.signal(SIGINT, true));
    ASSERT_TRUE(first.waitForExit(kStop)) << first.stdoutText();
    EXPECT_EQ(first.exitStatus(), 0);
    std::string ended;
    for (auto thing = things.rbegin(); thing != things.rend(); ++thing) {
        ended += (ended.empty() ? "" : ", ") + thing->first;
        EXPECT_TRUE(waitUntil([&] { return runningName(thing->second) != thing->first; })) << thing->first;
    }
    EXPECT_NE(first.stdoutText().find("simulated device stopped: " + ended + " ended\n"), std::string::npos)
        << first.stdoutText();
    EXPECT_FALSE(sandbox.exists("/run/device.pid"));
    EXPECT_FALSE(sandbox.exists("/dev/ttyCTL1"));
    EXPECT_FALSE(sandbox.exists("/dev/ttyUSI1"));
}

// The script killed by -9 leaves everything it started running, each program in both lists: the next
// start names every pid with the command that stops them and exits 1; after that command a start runs,
// and after its clean stop (SIGTERM to the script alone) the next one does too.
TEST_F(DeviceScript, AStartAfterTheScriptWasKilledNamesEveryProgramItLeftWithTheStopCommand)
{
    auto first = std::make_unique<ChildProcess>(script(), options());
    ASSERT_TRUE(startDevice(*first));
    const auto things = started();
    ASSERT_EQ(things.size(), 11u) << sandbox.readFile("/run/device.pid");
    for (const std::string& name : deviceProgramNames()) {
        ASSERT_TRUE(waitUntil([&] { return sandbox.exists("/run/" + name + ".pid"); })) << name;
    }
    ASSERT_TRUE(first->signal(SIGKILL));
    ASSERT_TRUE(first->waitForExit(10s));
    first.reset();
    std::string names;
    std::string pids;
    for (const auto& [name, pid] : things) {
        EXPECT_EQ(runningName(pid), name) << "a kill -9 of the script ended " << name;
        names += (names.empty() ? "" : ", ") + name + " (pid " + std::to_string(pid) + ")";
        pids += (pids.empty() ? "" : " ") + std::to_string(pid);
    }

    ChildProcess second(script(), options());
    const auto startedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(second.start()) << second.error();
    ASSERT_TRUE(second.waitForExit(30s));
    std::printf("the start after the kill -9 ended in %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - startedAt)
                                           .count()));
    EXPECT_EQ(second.exitStatus(), 1);
    const std::string stopCommand = "kill " + pids;
    EXPECT_EQ(second.stderrText(), "scripts/device.sh: a simulated device already runs in " + sandbox.path() + ": " +
                                       names + "\nstop it with: " + stopCommand + "\n");
    EXPECT_EQ(second.stdoutText(), "");
    for (const auto& [name, pid] : things) {
        EXPECT_EQ(runningName(pid), name) << "the refused start ended " << name;
    }

    // The command it names stops them all; then the sandbox is free.
    ASSERT_EQ(am::testkit::runToEnd({"sh", "-c", stopCommand}), 0);
    for (const auto& thing : things) {
        EXPECT_TRUE(waitUntil([&] { return runningName(thing.second) != thing.first; }, kStop)) << thing.first;
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ChildProcess again(script(), options());
        ASSERT_TRUE(startDevice(again));
        EXPECT_EQ(started().size(), 11u) << sandbox.readFile("/run/device.pid");
        ASSERT_TRUE(again.signal(SIGTERM));
        ASSERT_TRUE(again.waitForExit(kStop)) << again.stdoutText();
        EXPECT_EQ(again.exitStatus(), 0);
        EXPECT_NE(again.stdoutText().find("simulated device stopped: kelvane, "), std::string::npos) << again.stdoutText();
        EXPECT_EQ(again.stderrText().find("already runs"), std::string::npos) << again.stderrText();
        EXPECT_FALSE(sandbox.exists("/run/device.pid"));
        EXPECT_TRUE(leftovers().empty());
    }
}

// Two starts at the same moment on one sandbox: one device runs, the other start names its script
// and starts nothing; after the device's stop the next pair does the same. So too when each starts
// in a user namespace of its own (`unshare -r`, a container on the checkout), where neither may read
// the other's environment: a live device.sh and programs of the names in the pid files count as
// running there, no shell error shows, and the refused start removes no pid file. Control: one
// namespace.
TEST_F(DeviceScript, OfTwoStartsAtOnceOneRunsAndTheOtherNamesIt)
{
    const struct {
        const char* name;
        bool ownNamespaces;
        int rounds;
    } cases[] = {{"one namespace", false, 3}, {"two user namespaces", true, 2}};
    for (const auto& c : cases) {
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            std::vector<std::string> argv = script();
            if (c.ownNamespaces) {
                argv.insert(argv.begin(), {"unshare", "-r"});
            }
            ChildProcess a(argv, options());
            ChildProcess b(argv, options());
            ASSERT_TRUE(a.start()) << a.error();
            ASSERT_TRUE(b.start()) << b.error();
            ASSERT_TRUE(waitUntil([&] { return !a.running() || !b.running(); }, kStart));
            const bool aRefused = !a.running();
            ChildProcess& refused = aRefused ? a : b;
            ChildProcess& device = aRefused ? b : a;
            EXPECT_EQ(refused.exitStatus(), 1) << refused.stderrText();
            const std::string pid = std::to_string(device.pid());
            EXPECT_EQ(refused.stderrText().rfind("scripts/device.sh: a simulated device already runs in " + sandbox.path() +
                                                     ": scripts/device.sh (pid " + pid + ")",
                                                 0),
                      0u)
                << refused.stderrText();
            EXPECT_NE(refused.stderrText().find("stop it with Ctrl-C in the terminal of its scripts/device.sh, or: kill " + pid +
                                                "\n"),
                      std::string::npos)
                << refused.stderrText();
            EXPECT_EQ(refused.stdoutText(), "");
            EXPECT_EQ(refused.stderrText().find("environ"), std::string::npos) << refused.stderrText();

            ASSERT_TRUE(deviceRunning(device));
            EXPECT_EQ(sandbox.readFile("/run/device.pid").substr(0, pid.size() + 1), pid + "\n");
            const auto things = started();
            EXPECT_EQ(things.size(), 11u) << sandbox.readFile("/run/device.pid");
            for (const auto& [name, thing] : things) {
                EXPECT_EQ(runningName(thing), name) << name;
            }
            const std::map<std::string, pid_t> byName(things.begin(), things.end());
            for (const std::string& name : deviceProgramNames()) {
                EXPECT_TRUE(waitUntil([&] { return sandbox.readFile("/run/" + name + ".pid") == std::to_string(byName.at(name)) + "\n"; }))
                    << name << ": " << sandbox.readFile("/run/" + name + ".pid");
            }
            EXPECT_EQ(device.stderrText().find("environ"), std::string::npos) << device.stderrText();
            EXPECT_TRUE(device.running());
            ASSERT_TRUE(device.signal(SIGTERM));
            ASSERT_TRUE(device.waitForExit(kStop)) << device.stdoutText();
            EXPECT_EQ(device.exitStatus(), 0);
            EXPECT_TRUE(leftovers().empty());
        }
    }
}

// A real terminal's Ctrl-C while a LAN still waits for its verdict: it reaches the script alone, which
// stops the hub first; the hub sends the still's verdict before it ends and the services after it.
TEST_F(DeviceScript, CtrlCOnTheScriptsTerminalDuringALanStillAnswersItBeforeTheHubEnds)
{
    const std::string factory = sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json");
    ASSERT_FALSE(factory.empty());
    ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json", factory));
    ASSERT_TRUE(sandbox.makeDirectory("/log"));
    const std::string log = sandbox.hostPath("/log/device.log");
    TerminalProcess device({"/bin/sh", script()[1]},
                           terminalEnvironment({{"AM_CAMERA_LOG_TARGET", "file:" + log}, {"AM_CAMERA_LOG_LEVEL", "debug"}}));
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(device.waitForText("simulated device running in " + sandbox.path(), kStart)) << device.text();
    const auto logHas = [&](const char* line) { return text(log).find(line) != std::string::npos; };
    ASSERT_TRUE(waitUntil([&] { return logHas("]: ClStateCamera\n") && logHas("]: ON_IPC_SYSTEM_SHARED_MEMORY"); }, 60s))
        << device.text();
    const std::string pictures = sandbox.hostPath("/run/sd/DCIM/100_ZUVO");
    const std::set<std::string> before = fileNames(pictures);

    std::map<std::string, pid_t> pids;
    for (const auto& [name, pid] : started()) {
        pids[name] = pid;
    }
    ASSERT_EQ(pids.count("kelvane"), 1u);
    const pid_t hub = pids.at("kelvane");

    am::testkit::LanClient client(2);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(R"({"still capture": "action"})"));
    ASSERT_TRUE(waitUntil([&] { return logHas("Starting wait response..."); }, 30s));
    const auto typed = std::chrono::steady_clock::now();
    const auto since = [&] {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - typed).count());
    };
    ASSERT_TRUE(device.typeCtrlC());
    const auto answer = client.receive(30s);
    EXPECT_EQ(answer.value_or("none"), R"({"still capture": {"status": "ok"}})");
    std::printf("the still answered %lld ms after the Ctrl-C\n", since());
    EXPECT_TRUE(waitUntil([&] { return runningName(hub) != "kelvane"; }, kStop));
    std::printf("the hub ended %lld ms after the Ctrl-C\n", since());
    ASSERT_TRUE(device.waitForExit(kStop)) << device.text();
    std::printf("the script ended %lld ms after the Ctrl-C\n", since());
    EXPECT_EQ(device.exitStatus(), 0);
    EXPECT_TRUE(device.waitForText("simulated device stopped: kelvane, panelward, lanward, portward, socat, feedward, "
                                   "uvchost, probeward, noticeward, rtossim, Xvfb ended",
                                   5s))
        << device.text();
    EXPECT_EQ(fileNames(pictures).size(), before.size() + 1) << "the still saved no picture";
    EXPECT_FALSE(sandbox.exists("/run/device.pid"));
    EXPECT_TRUE(leftovers().empty());
}

// A hub that does not end after its signal gets 15 s, more than its own 10 s for what it owes, before
// it is killed; the rest is stopped after it as usual.
TEST_F(DeviceScript, SlowAHubThatDoesNotEndIsKilledFifteenSecondsAfterItsSignal)
{
    ChildProcess device(script(), options());
    ASSERT_TRUE(startDevice(device));
    const auto things = started();
    const std::map<std::string, pid_t> pids(things.begin(), things.end());
    ASSERT_EQ(pids.count("kelvane"), 1u);
    const pid_t hub = pids.at("kelvane");
    ASSERT_EQ(::kill(hub, SIGSTOP), 0);
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.signal(SIGTERM));
    const std::string killed = "kelvane (pid " + std::to_string(hub) + ") did not end within 15 s: killed\n";
    ASSERT_TRUE(device.waitForStdout(killed, 60s)) << device.stdoutText();
    const auto waited = std::chrono::steady_clock::now() - signalled;
    std::printf("the hub was killed %lld ms after the script's signal\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    EXPECT_GE(waited, 15s);
    ASSERT_TRUE(device.waitForExit(kStop)) << device.stdoutText();
    EXPECT_EQ(device.exitStatus(), 0);
    EXPECT_NE(device.stdoutText().find(killed + "simulated device stopped: kelvane, panelward, "), std::string::npos)
        << device.stdoutText();
    EXPECT_TRUE(leftovers().empty());
}

// A program running on the sandbox without a script (started by hand), or left by a script that was
// killed, holds it too: the start names it with the command that stops it and starts nothing. So does a
// folder at a pid file, which no start removes (the program whose file it is could not start): the start
// says so and starts nothing.
TEST_F(DeviceScript, AProgramStartedByHandOrLeftByAKilledScriptHoldsTheSandbox)
{
    struct Case {
        const char* name;
        const char* pidFile;
        std::string content;  // "%d": the program's pid; empty: a folder with a file in it
    };
    const std::vector<Case> cases = {
        {"lanward", "/run/lanward.pid", "%d\n"},
        {"socat", "/run/device.pid", "999999999\nXvfb 999999998\nsocat %d\n"},
        {"a folder at device.pid", "/run/device.pid", ""},
        {"a folder at lanward.pid", "/run/lanward.pid", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        am::testkit::TwinProcess program(sandbox, c.name);
        std::string content = c.content;
        std::string words;
        if (content.empty()) {
            ASSERT_TRUE(sandbox.makeDirectory(c.pidFile));
            ASSERT_TRUE(sandbox.writeFile(std::string(c.pidFile) + "/left", "kept"));
            words = "scripts/device.sh: " + sandbox.hostPath(c.pidFile) +
                    " is a folder, not a pid file: remove it to start the device\n";
        } else {
            ASSERT_TRUE(program.start());
            const std::string pid = std::to_string(program.pid());
            content.replace(content.find("%d"), 2, pid);
            ASSERT_TRUE(sandbox.writeFile(c.pidFile, content));
            words = "scripts/device.sh: a simulated device already runs in " + sandbox.path() + ": " + c.name +
                    " (pid " + pid + ")\nstop it with: kill " + pid + "\n";
        }
        ChildProcess start(script(), options());
        ASSERT_TRUE(start.start()) << start.error();
        ASSERT_TRUE(start.waitForExit(30s));
        EXPECT_EQ(start.exitStatus(), 1);
        EXPECT_EQ(start.stderrText(), words);
        EXPECT_EQ(start.stdoutText(), "");
        if (content.empty()) {
            EXPECT_EQ(sandbox.readFile(std::string(c.pidFile) + "/left"), "kept");
        } else {
            EXPECT_TRUE(program.running());
            EXPECT_EQ(sandbox.readFile(c.pidFile), content);
        }
        sandbox.remove(c.pidFile);
    }
}

// A killed script's list, or a program's pid file, whose pids other programs of the same names hold by
// now (pids are reused, and those run on another sandbox): nobody's device, so a start runs and leaves
// them be (the program started finds no twin to stop in its pid file); its clean stop leaves no pid file.
// The script's own pid, the list's first line, is judged the same way: a shell whose command line names
// device.sh (on this sandbox) and a device.sh of another sandbox hold nothing either. Nor does what stands
// at a pid file that is no file (a FIFO no one writes, a link to a device): it is never read, and the
// script's and the program's pid files are made in its place. Nor does a FIFO at the profile, which
// the start names within seconds, or at the file the screen's display number is written to, nor
// another process's lock of the run folder held throughout, which the start and each program wait for
// a second at most and say so (the other rows their controls).
TEST_F(DeviceScript, AKilledScriptsPidsNowHeldByProgramsOfAnotherSandboxHoldNothing)
{
    enum class ePID_FILE { SHELL, OTHER_SCRIPT, PIDS, FIFO, LINK_TO_ZERO };
    const struct {
        const char* name;
        ePID_FILE script;  // at device.pid: its first line a shell's or another sandbox's script, or no file
        ePID_FILE lanward;
        bool fifoAtProfile;
        bool runFolderLocked;
    } cases[] = {
        {"a shell naming device.sh", ePID_FILE::SHELL, ePID_FILE::PIDS, false, false},
        {"another sandbox's device.sh", ePID_FILE::OTHER_SCRIPT, ePID_FILE::PIDS, false, false},
        {"a FIFO at device.pid, at the profile and at the display's file, a link to /dev/zero at lanward.pid",
         ePID_FILE::FIFO, ePID_FILE::LINK_TO_ZERO, true, false},
        {"a link to /dev/zero at device.pid, a FIFO at lanward.pid, the run folder locked", ePID_FILE::LINK_TO_ZERO,
         ePID_FILE::FIFO, false, true},
    };
    const std::string profile = sandbox.hostPath("/usr/share/setting/profile.json");
    const std::string profileSaid = "make-root: " + profile + " is not a regular file: left alone, no MAC address given "
                                    "(remove it for the factory profile)\n";
    const std::string lockSaid = "scripts/device.sh: " + sandbox.hostPath("/run") +
                                 " is locked by another process for more than 1 s: looking without its lock\n";
    const std::string kept = sandbox.readFile("/usr/share/setting/profile.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fifoAtProfile) {
            ASSERT_TRUE(sandbox.remove("/usr/share/setting/profile.json"));
            ASSERT_EQ(::mkfifo(profile.c_str(), 0644), 0);
            sandbox.remove("/tmp/screen.display");
            ASSERT_EQ(::mkfifo(sandbox.hostPath("/tmp/screen.display").c_str(), 0644), 0);
        }
        ChildProcess holder({"flock", sandbox.hostPath("/run"), "sleep", "300"});
        if (c.runFolderLocked) {
            ASSERT_TRUE(holder.start()) << holder.error();
            const int look = ::open(sandbox.hostPath("/run").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(look, 0);
            EXPECT_TRUE(waitUntil([&] { return ::flock(look, LOCK_EX | LOCK_NB) != 0 || ::flock(look, LOCK_UN) != 0; }));
            ::close(look);
        }
        ChildProcess shell({"sh", "-c", "sleep 600; : device.sh"}, options());
        am::testkit::TwinProcess otherScript(sandbox, "device.sh", "/tmp/another-sandbox");
        am::testkit::TwinProcess socat(sandbox, "socat", "/tmp/another-sandbox");
        am::testkit::TwinProcess lanward(sandbox, "lanward", "/tmp/another-sandbox");
        ASSERT_TRUE(shell.start()) << shell.error();
        ASSERT_TRUE(otherScript.start());
        ASSERT_TRUE(socat.start());
        ASSERT_TRUE(lanward.start());
        const auto plant = [&](const char* file, ePID_FILE kind, const std::string& pids) {
            const std::string path = sandbox.hostPath(file);
            if (kind == ePID_FILE::FIFO) {
                return ::mkfifo(path.c_str(), 0644) == 0;
            }
            if (kind == ePID_FILE::LINK_TO_ZERO) {
                return ::symlink("/dev/zero", path.c_str()) == 0;
            }
            return sandbox.writeFile(file, pids);
        };
        const pid_t first = c.script == ePID_FILE::SHELL ? shell.pid() : otherScript.pid();
        ASSERT_TRUE(plant("/run/device.pid", c.script, std::to_string(first) + "\nsocat " + std::to_string(socat.pid()) + "\n"));
        ASSERT_TRUE(plant("/run/lanward.pid", c.lanward, std::to_string(lanward.pid()) + "\n"));
        ChildProcess start(script(), options());
        const auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(start.start()) << start.error();
        EXPECT_TRUE(!c.fifoAtProfile || start.waitForStderr(profileSaid, 10s)) << start.stderrText();
        EXPECT_TRUE(!c.runFolderLocked || start.waitForStderr(lockSaid, 10s)) << start.stderrText();
        ASSERT_TRUE(deviceRunning(start));
        EXPECT_EQ(start.stderrText().find(profileSaid) != std::string::npos, c.fifoAtProfile) << start.stderrText();
        EXPECT_EQ(start.stderrText().find(lockSaid) != std::string::npos, c.runFolderLocked) << start.stderrText();
        std::printf("%s: the device ran %lld ms after its start\n", c.name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - began)
                                               .count()));
        EXPECT_EQ(start.stderrText().find("already runs"), std::string::npos) << start.stderrText();
        EXPECT_EQ(sandbox.readFile("/run/device.pid").rfind(std::to_string(start.pid()) + "\n", 0), 0u);
        const auto things = started();
        const std::map<std::string, pid_t> byName(things.begin(), things.end());
        ASSERT_EQ(byName.count("lanward"), 1u);
        EXPECT_TRUE(waitUntil([&] { return sandbox.readFile("/run/lanward.pid") == std::to_string(byName.at("lanward")) + "\n"; }));
        ASSERT_TRUE(start.signal(SIGTERM));
        ASSERT_TRUE(start.waitForExit(kStop)) << start.stdoutText();
        EXPECT_EQ(start.exitStatus(), 0);
        EXPECT_TRUE(shell.running());
        EXPECT_TRUE(otherScript.running());
        EXPECT_TRUE(socat.running());
        EXPECT_TRUE(lanward.running());
        EXPECT_FALSE(sandbox.exists("/run/device.pid"));
        for (const std::string& name : deviceProgramNames()) {
            EXPECT_FALSE(sandbox.exists("/run/" + name + ".pid")) << name;
        }
        if (c.fifoAtProfile) {
            struct stat named {};
            EXPECT_TRUE(::lstat(profile.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) << "the FIFO was replaced";
            ASSERT_TRUE(sandbox.remove("/usr/share/setting/profile.json"));
            ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/profile.json", kept));
        }
    }
}

// A program of the device restarted by hand takes its twin's place and the script says so; once every
// program it started has ended, the script stops the rest and names the one started by hand.
TEST_F(DeviceScript, ADeviceWhoseProgramsHaveEndedStopsTheRest)
{
    ChildProcess device(script(), options());
    ASSERT_TRUE(startDevice(device));
    const auto things = started();
    std::map<std::string, pid_t> pids(things.begin(), things.end());
    ASSERT_EQ(pids.size(), 11u);

    ChildProcess::Options byHand = options();
    byHand.env.emplace_back("QT_QPA_PLATFORM", "offscreen");
    byHand.env.emplace_back("AM_CAMERA_LOG_TARGET", "null");
    ChildProcess lanward({std::string(std::getenv("AM_BUILD_DIR")) + "/services/network/lanward/lanward"}, byHand);
    ASSERT_TRUE(lanward.start()) << lanward.error();
    const std::string replaced = "lanward (pid " + std::to_string(pids.at("lanward")) + ") has ended\nlanward (pid " +
                                 std::to_string(lanward.pid()) + "), started by hand, runs in its place\n";
    EXPECT_TRUE(device.waitForStdout(replaced, 30s)) << device.stdoutText();

    for (const auto& [name, pid] : things) {
        if (name != "Xvfb" && name != "socat" && name != "lanward") {
            ::kill(pid, SIGKILL);
        }
    }
    ASSERT_TRUE(device.waitForExit(kStop)) << device.stdoutText();
    EXPECT_EQ(device.exitStatus(), 1);
    const std::string words = device.stdoutText();
    EXPECT_NE(words.find("kelvane (pid " + std::to_string(pids.at("kelvane")) + ") has ended\n"), std::string::npos)
        << words;
    EXPECT_NE(words.find("every program of the device has ended\nsimulated device stopped: socat, Xvfb ended\n"
                         "lanward (pid " + std::to_string(lanward.pid()) +
                         "), started by hand, still runs: stop it in its terminal or with: kill " +
                         std::to_string(lanward.pid()) + "\n"),
              std::string::npos)
        << words;
    EXPECT_TRUE(waitUntil([&] { return runningName(pids.at("Xvfb")).empty() && runningName(pids.at("socat")).empty(); }));
    EXPECT_TRUE(lanward.running());
    EXPECT_FALSE(sandbox.exists("/run/device.pid"));
}

}  // namespace
