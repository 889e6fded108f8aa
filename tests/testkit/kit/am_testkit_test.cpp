// The test kit's sandbox root and child processes behave as the tests built on them expect.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using am::testkit::ChildProcess;
using am::testkit::SandboxRoot;
using namespace std::chrono_literals;

// Checks the kit against the real file system, environment and shell. The sandbox tests compare
// what the kit says with what stat, access and getenv see. The child tests run small scripts whose
// output and status are known beforehand, and wait for a script's "ready" before signalling it, so
// that its trap is in place. The record tests need no process and look at bytes and lengths alone.
bool isDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(SandboxRootLife, NamesItselfInTheEnvironmentAndLeavesNothingBehind)
{
    ::setenv("AM_CAMERA_ROOT", "/tmp/earlier-root", 1);
    // Taken before the sandbox exists, since its life changes PATH and the end of the test
    // compares against this value.
    const std::string path = std::getenv("PATH");
    std::string root;
    {
        // The enclosing block bounds the sandbox's life, so the checks after it see what the
        // destructor left.
        SandboxRoot sandbox;
        root = sandbox.path();
        EXPECT_EQ(root.rfind("/tmp/", 0), 0u);
        EXPECT_STREQ(std::getenv("AM_CAMERA_ROOT"), root.c_str());
        EXPECT_EQ(std::string(std::getenv("PATH")), root + "/bin:" + path);
        for (const char* dir : {"/run/shm", "/run/sd", "/usr/share/setting", "/tmp", "/bin", "/sbin", "/proc"}) {
            EXPECT_TRUE(isDirectory(sandbox.hostPath(dir))) << dir;
        }
        EXPECT_EQ(::access(sandbox.hostPath("/bin/mount").c_str(), X_OK), 0);
        EXPECT_EQ(::access(sandbox.hostPath("/sbin/mkfs.vfat").c_str(), X_OK), 0);
        EXPECT_EQ(::access(sandbox.hostPath("/usr/bin/nmcli").c_str(), X_OK), 0);
        // Files the test leaves unwritable are still removed.
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/locked/camera.json", "{}", 0444));
        ::chmod(sandbox.hostPath("/usr/share/setting/locked").c_str(), 0555);
    }
    // For a user other than root, a 0555 folder does not let its entries be deleted, so this holds
    // only if the removal makes the folder writable first.
    EXPECT_FALSE(isDirectory(root));
    EXPECT_STREQ(std::getenv("AM_CAMERA_ROOT"), "/tmp/earlier-root");
    EXPECT_EQ(std::string(std::getenv("PATH")), path);
    ::unsetenv("AM_CAMERA_ROOT");
}

// Gives the tests below the fixture's sandbox under a suite name of their own.
class Sandbox : public am::testkit::SandboxTest {
};

TEST_F(Sandbox, FilesGoByTheirDevicePath)
{
    ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json", "{\"a\": 1}"));
    EXPECT_EQ(sandbox.readFile("/usr/share/setting/camera.json"), "{\"a\": 1}");
    EXPECT_EQ(sandbox.hostPath("/run/x"), sandbox.path() + "/run/x");
    // A path already under the root comes back unchanged, so mapping a path twice does not put the
    // root in front twice.
    EXPECT_EQ(sandbox.hostPath(sandbox.path() + "/run/x"), sandbox.path() + "/run/x");
    struct stat st;
    ASSERT_EQ(::stat(sandbox.hostPath("/usr/share/setting/camera.json").c_str(), &st), 0);
    // The mask keeps the permission bits; 0644 is what writeFile() gives when no mode is named.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(sandbox.exists("/usr/share/setting/camera.json"));
    EXPECT_TRUE(sandbox.remove("/usr/share/setting/camera.json"));
    EXPECT_FALSE(sandbox.exists("/usr/share/setting/camera.json"));
    // A missing file reads as empty text, so only exists() tells it from an empty file.
    EXPECT_EQ(sandbox.readFile("/no/such/file"), "");
    EXPECT_TRUE(sandbox.makeDirectory("/run/sd/DCIM/100MEDIA"));
    EXPECT_TRUE(isDirectory(sandbox.hostPath("/run/sd/DCIM/100MEDIA")));
}

TEST_F(Sandbox, WritingAFileReplacesALinkInsteadOfWritingThroughIt)
{
    char outside[] = "/tmp/am-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(outside), nullptr);
    const std::string target = std::string(outside) + "/real";
    FILE* file = std::fopen(target.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("machine", file);
    std::fclose(file);
    // The link leads out of the sandbox, so a write that followed it would change the outside
    // file, which is read back below.
    ASSERT_EQ(::symlink(target.c_str(), sandbox.hostPath("/usr/bin/tool").c_str()), 0);

    ASSERT_TRUE(sandbox.writeFile("/usr/bin/tool", "sandbox", 0755));
    EXPECT_EQ(sandbox.readFile("/usr/bin/tool"), "sandbox");
    std::string content(16, '\0');
    file = std::fopen(target.c_str(), "r");
    ASSERT_NE(file, nullptr);
    // Cuts the 16-byte buffer to what was read, 7 bytes for "machine", so the comparison sees no
    // trailing NULs.
    content.resize(std::fread(content.data(), 1, content.size(), file));
    std::fclose(file);
    EXPECT_EQ(content, "machine");
    am::testkit::removeTree(outside);
}

TEST(Child, ReportsHowItEnded)
{
    ChildProcess ok({"sh", "-c", "echo out; echo err >&2; exit 3"});
    ASSERT_TRUE(ok.start()) << ok.error();
    ASSERT_TRUE(ok.waitForExit());
    // Normal means ended by exit and not by a signal; a status other than 0 still counts.
    EXPECT_TRUE(ok.exitedNormally());
    EXPECT_EQ(ok.exitStatus(), 3);
    EXPECT_FALSE(ok.signalled());
    EXPECT_EQ(ok.stdoutText(), "out\n");
    EXPECT_EQ(ok.stderrText(), "err\n");
    EXPECT_FALSE(ok.running());

    ChildProcess missing({"/no/such/program"});
    // A program that cannot be run is reported by start() itself, not as an exit status later.
    EXPECT_FALSE(missing.start());
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

TEST(Child, TakesEnvironmentAdditionsAndRemovals)
{
    ::setenv("AM_KIT_GONE", "here", 1);
    ChildProcess::Options options;
    options.env = {{"AM_KIT_ADDED", "a b"}, {"HOME", "/tmp"}};
    options.unsetEnv = {"AM_KIT_GONE"};
    // "${AM_KIT_GONE-unset}" prints "unset" only when the variable is absent, so a variable merely
    // set to empty would not pass.
    ChildProcess child({"sh", "-c", "echo \"$AM_KIT_ADDED|$HOME|${AM_KIT_GONE-unset}\""}, options);
    ASSERT_TRUE(child.start()) << child.error();
    ASSERT_TRUE(child.waitForExit());
    EXPECT_EQ(child.stdoutText(), "a b|/tmp|unset\n");
    ::unsetenv("AM_KIT_GONE");
}

TEST(Child, IsSignalledWaitedForAndKilledAtTheEnd)
{
    // The shell runs a trap only after its foreground command ends, so the short sleeps let it
    // answer TERM within about 50 ms.
    ChildProcess child({"sh", "-c", "trap 'echo term >&2; exit 7' TERM; echo ready >&2; while :; do sleep 0.05; done"});
    ASSERT_TRUE(child.start()) << child.error();
    ASSERT_TRUE(child.waitForStderr("ready"));
    EXPECT_FALSE(child.waitForExit(20ms));
    EXPECT_TRUE(child.stop(SIGTERM));
    EXPECT_EQ(child.exitStatus(), 7);
    EXPECT_NE(child.stderrText().find("term"), std::string::npos);

    // An empty trap makes the shell ignore TERM, which forces stop() to run out its 50 ms and fall
    // back to SIGKILL.
    ChildProcess stubborn({"sh", "-c", "trap '' TERM; echo ready >&2; while :; do sleep 0.05; done"});
    ASSERT_TRUE(stubborn.start());
    ASSERT_TRUE(stubborn.waitForStderr("ready"));
    EXPECT_FALSE(stubborn.stop(SIGTERM, 50ms));
    EXPECT_TRUE(stubborn.signalled());
    EXPECT_EQ(stubborn.termSignal(), SIGKILL);

    pid_t pid;
    {
        ChildProcess left({"sleep", "30"});
        ASSERT_TRUE(left.start());
        // Kept outside the block because the object is gone when the pid is looked up.
        pid = left.pid();
        EXPECT_TRUE(left.running());
    }
    // Signal 0 only asks whether the pid exists. A killed but unreaped child would still be found,
    // so the failure shows that it was reaped too.
    EXPECT_NE(::kill(pid, 0), 0) << "the destructor reaps what it killed";
}

TEST(Child, RunToEndGivesStatusAndOutput)
{
    std::string output;
    EXPECT_EQ(am::testkit::runToEnd({"sh", "-c", "printf hi"}, &output), 0);
    EXPECT_EQ(output, "hi");
    // A child that outlasts its time gives -1, which no exit status can be.
    EXPECT_EQ(am::testkit::runToEnd({"sleep", "5"}, nullptr, 20ms), -1);
}

TEST(Records, StartFromZeroBytes)
{
    const stIPCHEADER_t poll = am::testkit::makeHubRecord(IPC_SYSTEM_TO_NETWORK_SOMETHING, "");
    const std::string bytes = am::testkit::recordBytes(poll);
    ASSERT_EQ(bytes.size(), 1548u);
    // The length 4 is passed because the literal holds NUL bytes and would otherwise end at the
    // first. In little-endian order the bytes read 0x00010010.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x10\x00\x01\x00", 4));
    EXPECT_EQ(bytes.find_first_not_of('\0', 4), std::string::npos);

    const stIPCHEADER_t answer = am::testkit::makeServiceRecord(306, "{\"a\": 1}", -3);
    EXPECT_EQ(answer.id, 306);
    EXPECT_EQ(answer.length, 1536);
    EXPECT_EQ(answer.result, -3);
    EXPECT_EQ(am::testkit::recordText(answer), "{\"a\": 1}");
    // A hub's record counts its text, 8 characters here, where the service's record above gives
    // the full 1536.
    EXPECT_EQ(am::testkit::makeHubRecord(3, "{\"a\": 1}").length, 8);

    // A service's record may fill the field without a NUL; a hub's keeps its NUL.
    const std::string filling(1536, 'y');
    EXPECT_EQ(am::testkit::recordText(am::testkit::makeServiceRecord(501, filling)), filling);
    EXPECT_EQ(am::testkit::recordText(am::testkit::makeHubRecord(3, filling)), std::string(1535, 'y'));

    const stIPCHEADER_t full = am::testkit::makeRecord(1, std::string(2000, 'x'), 7, 0);
    EXPECT_EQ(am::testkit::recordText(full), std::string(1535, 'x'));
    // The length is stored as given, even though the text was cut from 2000 characters to 1535.
    EXPECT_EQ(full.length, 7);
}

}  // namespace
