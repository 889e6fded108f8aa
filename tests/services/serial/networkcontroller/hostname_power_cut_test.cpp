// Power cut inside a host-name write: a writer killed at random moments leaves the old or the new name
// whole and at most its one temporary, which the next write takes over and the hub's start removes.
#include "am_file.h"
#include "am_path.h"
#include "child_process.h"
#include "sandbox_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kHostName = "/usr/share/setting/hostname";
constexpr const char* kTemporary = "/usr/share/setting/.hostname.new";

// Starts the writer with its output on a pipe and waits until it is about to write.
pid_t startWriter(const std::string& first, const std::string& second)
{
    return am::testkit::spawnWhenReady({AM_HOSTNAME_WRITER_CHILD, first, second});
}

bool killed(pid_t pid)
{
    kill(pid, SIGKILL);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

// The names in the settings folder.
std::vector<std::string> settingFiles(const am::testkit::SandboxRoot& sandbox)
{
    std::vector<std::string> names;
    DIR* folder = opendir(sandbox.hostPath("/usr/share/setting").c_str());
    while (folder != nullptr) {
        const dirent* entry = readdir(folder);
        if (entry == nullptr) {
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "system-connections") {
            names.push_back(name);
        }
    }
    if (folder != nullptr) {
        closedir(folder);
    }
    return names;
}

using HostNamePowerCutTest = am::testkit::SandboxTest;

TEST_F(HostNamePowerCutTest, AWriterKilledAtAnyMomentLeavesTheNameWholeAndOneTemporaryAtMost)
{
    const std::string first = "camera-" + std::string(50, 'a');
    const std::string second = "camera-" + std::string(50, 'b');
    ASSERT_TRUE(sandbox.writeFile(kHostName, first));
    const std::size_t files = settingFiles(sandbox).size();

    std::mt19937 random(85);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    int midWrite = 0;
    int kills = 0;
    for (; kills < 40; ++kills) {
        const pid_t pid = startWriter(first, second);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_TRUE(killed(pid));
        midWrite += sandbox.exists(kTemporary) ? 1 : 0;
        const std::string name = sandbox.readFile(kHostName);
        ASSERT_TRUE(name == first || name == second) << "kill " << kills << ": " << name;
        // The fixed temporary alone: a cut write's is the next write's.
        ASSERT_LE(settingFiles(sandbox).size(), files + 1) << "kill " << kills;
    }
    std::printf("%d cuts, %d inside a write (its temporary left)\n", kills, midWrite);
    // The hub's start removes what the last cut left.
    am::removeLeftTemporaries(am::devicePath("/usr/share/setting"));
    EXPECT_FALSE(sandbox.exists(kTemporary));
    EXPECT_EQ(settingFiles(sandbox).size(), files);
}

// Two writers of the host name at once (the serial and the network service): each rename brings a
// whole name, never one of them cut by the other's write, and the start removes nothing a write holds.
TEST_F(HostNamePowerCutTest, TwoWritersAtOnceNeverTearTheName)
{
    const std::string names[] = {"camera-" + std::string(200, 'a'), "camera-" + std::string(100, 'b'),
                                 "camera-" + std::string(150, 'c'), "camera-" + std::string(120, 'd')};
    ASSERT_TRUE(sandbox.writeFile(kHostName, names[0]));
    const pid_t one = startWriter(names[0], names[1]);
    const pid_t two = startWriter(names[2], names[3]);
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    int reads = 0;
    for (; reads < 2000; ++reads) {
        const std::string name = sandbox.readFile(kHostName);
        ASSERT_TRUE(name == names[0] || name == names[1] || name == names[2] || name == names[3])
            << "read " << reads << ": " << name.size() << " bytes";
        am::removeLeftTemporaries(am::devicePath("/usr/share/setting"));
    }
    EXPECT_TRUE(killed(one));
    EXPECT_TRUE(killed(two));
}

}  // namespace
