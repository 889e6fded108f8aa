// scripts/device.sh as a user runs it, twice on one sandbox: the second names the running device and
// starts nothing; Ctrl-C stops everything the first started; a device whose programs are gone stops.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
    void TearDown() override { am::testkit::runToEnd({"rm", "-rf", m_stubs}); }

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

    ::testing::AssertionResult startDevice(ChildProcess& device)
    {
        if (!device.start()) {
            return ::testing::AssertionFailure() << device.error();
        }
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

    // Ctrl-C: the terminal's SIGINT to the script's process group.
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

// A program running on the sandbox without a script (started by hand), or left by a script that was
// killed, holds it too: the start names it with the command that stops it and starts nothing.
TEST_F(DeviceScript, AProgramStartedByHandOrLeftByAKilledScriptHoldsTheSandbox)
{
    struct Case {
        const char* name;
        const char* pidFile;
        std::string content;  // "%d": the program's pid
    };
    const std::vector<Case> cases = {
        {"lanward", "/run/lanward.pid", "%d\n"},
        {"socat", "/run/device.pid", "999999999\nXvfb 999999998\nsocat %d\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        am::testkit::TwinProcess program(sandbox, c.name);
        ASSERT_TRUE(program.start());
        std::string content = c.content;
        content.replace(content.find("%d"), 2, std::to_string(program.pid()));
        ASSERT_TRUE(sandbox.writeFile(c.pidFile, content));
        ChildProcess start(script(), options());
        ASSERT_TRUE(start.start()) << start.error();
        ASSERT_TRUE(start.waitForExit(30s));
        EXPECT_EQ(start.exitStatus(), 1);
        const std::string pid = std::to_string(program.pid());
        EXPECT_EQ(start.stderrText(), "scripts/device.sh: a simulated device already runs in " + sandbox.path() + ": " +
                                          c.name + " (pid " + pid + ")\nstop it with: kill " + pid + "\n");
        EXPECT_EQ(start.stdoutText(), "");
        EXPECT_TRUE(program.running());
        EXPECT_EQ(sandbox.readFile(c.pidFile), content);
        sandbox.remove(c.pidFile);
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
