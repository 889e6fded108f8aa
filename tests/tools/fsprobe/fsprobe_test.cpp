// fsprobe in a sandbox whose "/mnt/sdcard" mount shows "/run/SD/mmcblk0p1": the whole run, failures and the question.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using am::testkit::ChildProcess;

// Runs the fsprobe binary as a child process inside a sandbox and checks its exit status, its
// output, the commands it issued and the files it leaves on the card. SetUp lays out the card
// directory, and a test may then plant a failure or an obstacle before it calls fsprobe(), which
// blocks until the process ends. The finished process stays in probe_, so has() and the direct
// output checks read the latest run and need one to have been made. The sandbox itself lives for
// the whole test, so its files and command log carry over from one run to the next.
class Fsprobe : public am::testkit::SandboxTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.makeDirectory("/run/SD/mmcblk0p1"));
        ASSERT_TRUE(sandbox.writeFile("/tmp/link/mount", "/run/SD/mmcblk0p1"));
        // Starts out empty, so the "3" that the first test reads back must have been written
        // during the run.
        ASSERT_TRUE(sandbox.writeFile("/proc/sys/vm/drop_caches", ""));
    }

    int fsprobe(const std::vector<std::string>& args = {}, const std::string& input = "")
    {
        ChildProcess::Options options;
        // Standard input is a file, so a question reads the given text and then meets end of file;
        // with empty input it cannot block waiting for a person.
        options.stdinPath = sandbox.hostPath("/tmp/answers");
        EXPECT_TRUE(sandbox.writeFile("/tmp/answers", input));
        std::vector<std::string> argv{AM_FSPROBE_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        probe_ = std::make_unique<ChildProcess>(argv, options);
        // EXPECT rather than ASSERT, because the fatal macros only compile in functions returning
        // void.
        EXPECT_TRUE(probe_->start());
        EXPECT_TRUE(probe_->waitForExit(std::chrono::seconds(60)));
        return probe_->exitStatus();
    }

    bool has(const std::string& text) const { return probe_->stdoutText().find(text) != std::string::npos; }

    // cp fails for one destination (a device path), as a full card would.
    void cpRefuses(const std::string& destination)
    {
        // The loop leaves the last argument, cp's destination, in $last. Only an exact match exits
        // with 1; other copies are handed to /bin/cp with their arguments unchanged. The
        // destination goes through hostPath because the script sees the path as the process passes
        // it.
        ASSERT_TRUE(sandbox.writeFile("/bin/cp", "#!/bin/sh\nfor a; do last=$a; done\n"
                                                 "[ \"$last\" = \"" + sandbox.hostPath(destination) + "\" ] && exit 1\n"
                                                 "exec /bin/cp \"$@\"\n",
                                      0755));
    }

    std::unique_ptr<ChildProcess> probe_;
};

TEST_F(Fsprobe, EveryTestPassesWhenBothViewsShowTheSameCard)
{
    // The streamed text is evaluated only after a failed comparison, when fsprobe() has already
    // set probe_, so it shows this very run.
    EXPECT_EQ(fsprobe(), 0) << probe_->stdoutText();
    for (const char* end : {"Create File end", "File comparison [OK]", "File copy end\n", "fseek using file read [OK]\n",
                            "lseek using file read [OK]\n", "lseek using file read of O_DIRECT [OK]\n",
                            "lseek using file write end\n", "File rename end\n", "Dir rename end\n",
                            "File remove end\n", "Dir remove end\n"}) {
        EXPECT_TRUE(has(end)) << end;
    }
    // The failure texts expected in the other tests all contain "NG", so this one search covers
    // them.
    EXPECT_FALSE(has("NG"));
    EXPECT_FALSE(has("Do you want to continue?"));
    EXPECT_EQ(sandbox.commandLog(),
              (std::vector<std::string>{"mount -t zodofs mnt /mnt/sdcard -ofs=8", "umount /mnt/sdcard"}));
    EXPECT_EQ(sandbox.readFile("/proc/sys/vm/drop_caches"), "3");
    // The cleanup leaves only the written files on the Linux side, and the mount point empty.
    EXPECT_TRUE(sandbox.exists("/run/SD/mmcblk0p1/write1.bin"));
    EXPECT_TRUE(sandbox.exists("/run/SD/mmcblk0p1/write2.bin"));
    EXPECT_FALSE(sandbox.exists("/run/SD/mmcblk0p1/copy.dat"));
    EXPECT_FALSE(sandbox.exists("/run/SD/mmcblk0p1/zodo_00"));
    EXPECT_FALSE(sandbox.exists("/run/SD/mmcblk0p1/zodo.bin"));
    EXPECT_FALSE(sandbox.exists("/run/SD/mmcblk0p1/rename"));
}

TEST_F(Fsprobe, AFailingMountEndsAfterTheCleanup)
{
    sandbox.plantFailure("mount");
    EXPECT_EQ(fsprobe(), 255);
    // Compares the whole output: after a failed mount no test starts and no question is asked.
    EXPECT_EQ(probe_->stdoutText(), "[NG] Mount zodofs\n");
    // The umount is issued although the mount failed.
    EXPECT_EQ(sandbox.commandLog(),
              (std::vector<std::string>{"mount -t zodofs mnt /mnt/sdcard -ofs=8", "umount /mnt/sdcard"}));
}

TEST_F(Fsprobe, YesAfterAFailureRunsTheRest)
{
    cpRefuses("/run/SD/mmcblk0p1/write1.bin");
    EXPECT_EQ(fsprobe({}, "y\n"), 0) << probe_->stdoutText();
    // The refused copy never created write1.bin, so opening it gives error 2, ENOENT.
    EXPECT_TRUE(has("Write file open NG\nerror 2 : No such file or directory\n"
                    "[NG] Write seek with file descriptor\nDo you want to continue? (Y/N)\n"));
    EXPECT_TRUE(has("Dir remove end\n"));

    // No answer at all is a no.
    EXPECT_EQ(fsprobe({}, ""), 255);
    EXPECT_TRUE(has("Do you want to continue? (Y/N)\n"));
    EXPECT_FALSE(has("File rename start"));
    // The log holds both runs by now, so only its last entry is checked: a run ended by "no" still
    // unmounts.
    EXPECT_EQ(sandbox.commandLog().back(), "umount /mnt/sdcard");
}

TEST_F(Fsprobe, ShortNamesListUpperCaseButRenameLowerCase)
{
    EXPECT_EQ(fsprobe({"s"}), 255);
    EXPECT_NE(probe_->stderrText().find("/mnt/sdcard/zodo/ZODO_*"), std::string::npos) << probe_->stderrText();
    // The renames of the lower-case names worked; removing the upper-case ones cannot on this card.
    EXPECT_TRUE(has("File rename end\n"));
    EXPECT_FALSE(has("[NG] Rename File and Dir"));
    EXPECT_TRUE(has("[NG] Remove File and Dir\n"));
    // The file has its new lower-case name, which shows that the rename took place and the removal
    // did not.
    EXPECT_TRUE(sandbox.exists("/run/SD/mmcblk0p1/rename/re_09"));
}

TEST_F(Fsprobe, TheBaseFileIsTheSameOnEveryRun)
{
    // A copy that cannot be made stops the run after the base file is written.
    ASSERT_TRUE(sandbox.makeDirectory("/run/SD/mmcblk0p1/copy.dat"));
    EXPECT_EQ(fsprobe(), 255);
    EXPECT_TRUE(has("Copy File open NG\n"));
    EXPECT_TRUE(has("[NG] File Copy from RTOS\n"));
    std::string expected;
    // The same seed gives the same rand() sequence, so the expected file can be rebuilt here
    // instead of being stored.
    std::srand(1024);
    char record[64];
    for (int i = 0; i < 100000; ++i) {
        // One call per statement fixes the order of the draws; as arguments of a single call they
        // could be evaluated in any order.
        const int a = std::rand();
        const int b = std::rand();
        const int c = std::rand();
        const int d = std::rand();
        // The widths are minimums, not limits. A 31-bit value such as 0x7fffffff prints eight
        // digits even under %05x, so a record has 16 to 32 characters and fits the 64-byte buffer
        // with its terminator.
        std::snprintf(record, sizeof record, "%05x%05x%05x%01x", a, b, c, d);
        expected += record;
    }
    expected += "\n";
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of more than 1.6
    // million characters each.
    EXPECT_TRUE(sandbox.readFile("/run/SD/mmcblk0p1/zodo/base.dat") == expected);
}

}  // namespace
