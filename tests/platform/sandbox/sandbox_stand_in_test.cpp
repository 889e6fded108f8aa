// The sandbox's stand-in commands record their calls, keep a mount table and never run outside a sandbox root.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::ChildProcess;

class StandIn : public am::testkit::SandboxTest {
protected:
    // Runs a stand-in as the device would find it, with device paths mapped into the root.
    int run(std::vector<std::string> argv, std::string* output = nullptr)
    {
        // The program and its arguments are mapped alike, by their leading slash. Bare words such
        // as "sync", "mnt" or "-ofs=8" pass unchanged, so a bare program name is left to be found
        // by name.
        for (auto& arg : argv) {
            if (!arg.empty() && arg[0] == '/') {
                arg = sandbox.hostPath(arg);
            }
        }
        return am::testkit::runToEnd(argv, output);
    }
};

TEST_F(StandIn, RefusesToRunWithoutASandboxRoot)
{
    const char* commands[] = {"mount", "umount", "mkfs.vfat", "date", "nmcli", "route", "df", "sync", "reboot", "dmesg"};
    for (const char* command : commands) {
        // "unset" is a marker, not a root: it takes the variable out of the environment, while ""
        // and "/" are passed as its value.
        for (const char* root : {"", "/", "unset"}) {
            ChildProcess::Options options;
            if (std::string(root) == "unset") {
                options.unsetEnv = {"AM_CAMERA_ROOT"};
            } else {
                options.env = {{"AM_CAMERA_ROOT", root}};
            }
            // Started directly because run() offers neither an environment nor stderr apart. The
            // arguments stay unmapped, as the refusal has to come before they matter.
            ChildProcess child({sandbox.hostPath(std::string("/bin/") + command), "-a", "/dev/sda1", "/run/usb"}, options);
            ASSERT_TRUE(child.start()) << child.error();
            ASSERT_TRUE(child.waitForExit());
            EXPECT_EQ(child.exitStatus(), 1) << command << " with root " << root;
            // Status 1 alone could be some other failure; the word on stderr shows it was the
            // refusal.
            EXPECT_NE(child.stderrText().find("refusing"), std::string::npos) << command;
        }
    }
    EXPECT_TRUE(sandbox.commandLog().empty());
}

TEST_F(StandIn, RecordsEachCallWithDevicePaths)
{
    EXPECT_EQ(run({"/sbin/mkfs.vfat", "-c", "-F", "32", "/dev/sda1"}), 0);
    ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/system-connections/Wired connection 1", "[connection]\n"));
    EXPECT_EQ(run({"/usr/bin/nmcli", "connection", "up", "Wired connection 1"}), 0);
    EXPECT_EQ(run({"sync"}), 0);
    EXPECT_EQ(run({"/sbin/reboot"}), 0);
    EXPECT_EQ(run({"route", "-n"}), 0);
    // The log holds the program's name without its folder, then the arguments joined by single
    // spaces, unquoted and with the root taken off again.
    EXPECT_EQ(sandbox.commandLog(), (std::vector<std::string>{
                                        "mkfs.vfat -c -F 32 /dev/sda1",
                                        "nmcli connection up Wired connection 1",
                                        "sync",
                                        "reboot",
                                        "route -n",
                                    }));
    sandbox.clearCommandLog();
    EXPECT_TRUE(sandbox.commandLog().empty());
}

TEST_F(StandIn, PrintsPlantedAnswersAndFailsWithPlantedStatus)
{
    sandbox.plantOutput("nmcli", "eth0:Wired connection 1\n");
    std::string output;
    EXPECT_EQ(run({"nmcli", "-terse", "-field", "DEVICE,CONNECTION", "device"}, &output), 0);
    EXPECT_EQ(output, "eth0:Wired connection 1\n");

    sandbox.plantFailure("mkfs.vfat");
    EXPECT_EQ(run({"mkfs.vfat", "/dev/sda1"}), 1);
    // A second plant replaces the first: status 32 now, where the call without a number gave 1.
    sandbox.plantFailure("mkfs.vfat", 32);
    EXPECT_EQ(run({"mkfs.vfat", "/dev/sda1"}), 32);
    sandbox.clearPlants("mkfs.vfat");
    EXPECT_EQ(run({"mkfs.vfat", "/dev/sda1"}), 0);
    // One nmcli call and three of mkfs.vfat, two of which failed.
    EXPECT_EQ(sandbox.commandLog().size(), 4u) << "failing calls are recorded too";
}

TEST_F(StandIn, HangsAndDiesByPlantedSignalsAfterRecordingTheCall)
{
    using Clock = std::chrono::steady_clock;
    sandbox.plantDelay("mkfs.vfat", 300ms);
    auto start = Clock::now();
    EXPECT_EQ(run({"/sbin/mkfs.vfat", "-c", "/dev/sda1"}), 0);
    // Only a lower bound, since a busy machine may take longer than the planted delay.
    EXPECT_GE(Clock::now() - start, 300ms);

    // With the hang still planted: it hangs, then dies.
    for (const auto& [planted, number] : {std::pair<std::string, int>{"", SIGKILL}, {"TERM", SIGTERM}}) {
        // The empty name stands for plantSignal's default, which has to turn out as SIGKILL.
        if (planted.empty()) {
            sandbox.plantSignal("mkfs.vfat");
        } else {
            sandbox.plantSignal("mkfs.vfat", planted);
        }
        // run() returns only a number, so the child is held here to ask which signal ended it; its
        // paths are therefore mapped by hand.
        ChildProcess child({sandbox.hostPath("/sbin/mkfs.vfat"), "-F", "32", sandbox.hostPath("/dev/sda1")});
        start = Clock::now();
        ASSERT_TRUE(child.start()) << child.error();
        ASSERT_TRUE(child.waitForExit());
        EXPECT_GE(Clock::now() - start, 300ms);
        EXPECT_TRUE(child.signalled()) << planted;
        EXPECT_EQ(child.termSignal(), number) << planted;
    }

    // Cleared, a delay far longer than a busy machine's slowest run is not waited out.
    sandbox.plantDelay("mkfs.vfat", 60s);
    sandbox.clearPlants("mkfs.vfat");
    start = Clock::now();
    // Status 0 shows that clearPlants took away the signal as well as the delay.
    EXPECT_EQ(run({"/sbin/mkfs.vfat", "/dev/sda1"}), 0);
    EXPECT_LT(Clock::now() - start, am::testkit::DEFAULT_TIMEOUT);
    // Both killed calls are listed, so the record is written before the signal strikes.
    EXPECT_EQ(sandbox.commandLog(),
              (std::vector<std::string>{"mkfs.vfat -c /dev/sda1", "mkfs.vfat -F 32 /dev/sda1", "mkfs.vfat -F 32 /dev/sda1",
                                        "mkfs.vfat /dev/sda1"}));
}

TEST_F(StandIn, MountUmountAndDfKeepTheMountTable)
{
    EXPECT_EQ(run({"/bin/mount", "-o", "relatime,users,noexec", "/dev/sda1", "/run/usb"}), 0);
    // Options may follow the operands and be glued to their flag: "-ofs=8" ends up as "fs=8" in
    // the table. Without -t, as above, the type reads "auto".
    EXPECT_EQ(run({"/bin/mount", "-t", "zodofs", "mnt", "/mnt/sdcard", "-ofs=8"}), 0);
    EXPECT_EQ(sandbox.readFile("/proc/mounts"),
              "/dev/sda1 /run/usb auto relatime,users,noexec 0 0\n"
              "mnt /mnt/sdcard zodofs fs=8 0 0\n");
    // Mounted again (a hub started again with the memory still in): the point keeps one line, the latest.
    EXPECT_EQ(run({"/bin/mount", "-o", "relatime", "/dev/sda1", "/run/usb"}), 0);
    // The old line is dropped and the new one added at the end, so the order changes too.
    EXPECT_EQ(sandbox.readFile("/proc/mounts"),
              "mnt /mnt/sdcard zodofs fs=8 0 0\n"
              "/dev/sda1 /run/usb auto relatime 0 0\n");

    std::string output;
    EXPECT_EQ(run({"/bin/df", "/run/usb"}, &output), 0);
    EXPECT_NE(output.find("/dev/sda1"), std::string::npos) << output;
    // The last ten characters are a space, the eight of "/run/usb" and the newline: the mount
    // point closes the line.
    EXPECT_EQ(output.substr(output.size() - 10), " /run/usb\n") << output;
    EXPECT_EQ(run({"/bin/df", "/run/sd"}, &output), 0);
    EXPECT_EQ(output.substr(output.size() - 3), " /\n") << "not mounted: reported on the root";

    // The planted line gives mount point, size, used and available; 250 used of 1000 makes the 25%
    // expected below.
    sandbox.writeFile("/tmp/df", "/run/usb 1000 250 750\n");
    EXPECT_EQ(run({"/bin/df", "/run/usb"}, &output), 0);
    EXPECT_NE(output.find("1000"), std::string::npos) << output;
    EXPECT_NE(output.find(" 750 "), std::string::npos) << output;
    EXPECT_NE(output.find("25%"), std::string::npos) << output;

    EXPECT_EQ(run({"/bin/umount", "/run/usb"}), 0);
    EXPECT_EQ(sandbox.readFile("/proc/mounts"), "mnt /mnt/sdcard zodofs fs=8 0 0\n");
    // Without arguments mount prints the table. The output string still held df's text, so the
    // exact match also needs runToEnd to replace it.
    EXPECT_EQ(run({"/bin/mount"}, &output), 0);
    EXPECT_EQ(output, "mnt /mnt/sdcard zodofs fs=8 0 0\n");

    sandbox.plantFailure("mount");
    EXPECT_EQ(run({"/bin/mount", "/dev/mmcblk0p1", "/run/sd"}), 1);
    EXPECT_EQ(sandbox.readFile("/proc/mounts"), "mnt /mnt/sdcard zodofs fs=8 0 0\n") << "a failed mount mounts nothing";
}

TEST_F(StandIn, DateSetsNothingButReadsTheClock)
{
    std::string output;
    EXPECT_EQ(run({"/bin/date", "-s", "2024-05-06 10:20:30"}, &output), 0);
    EXPECT_EQ(output, "");
    // The same moment as above in date's other form: month, day, hour, minute, year, then seconds
    // after the dot.
    EXPECT_EQ(run({"/bin/date", "050610202024.30"}, &output), 0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(run({"/bin/date", "+%Y"}, &output), 0);
    // Four digits of the year and the newline.
    ASSERT_EQ(output.size(), 5u) << output;
    EXPECT_EQ(sandbox.commandLog(),
              (std::vector<std::string>{"date -s 2024-05-06 10:20:30", "date 050610202024.30", "date +%Y"}));
}

}  // namespace
