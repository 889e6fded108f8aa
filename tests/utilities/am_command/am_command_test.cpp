// The command runner runs argv without a shell, inside the sandbox root, and reports only a clean exit as success.
#include "am_command.h"

#include "am_testkit.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using am::runCommand;
using am::runCommandStatus;

class RunCommand : public am::testkit::SandboxTest {
protected:
    void tool(const std::string& devicePath, const std::string& body)
    {
        ASSERT_TRUE(sandbox.writeFile(devicePath, "#!/bin/sh\n" + body, 0755));
    }
};

TEST(CommandText, JoinsTheArgumentsWithBlanks)
{
    EXPECT_EQ(am::commandText({"/bin/mount", "-t", "zodofs", "mnt", "/mnt/sdcard"}), "/bin/mount -t zodofs mnt /mnt/sdcard");
    EXPECT_EQ(am::commandText({"nmcli", "connection up", ""}), "nmcli connection up ");
    EXPECT_EQ(am::commandText({}), "");
}

TEST_F(RunCommand, OnlyACleanExitIsSuccess)
{
    tool("/usr/bin/ends", "exit \"$1\"\n");
    tool("/usr/bin/killself", "kill -TERM $$\n");
    tool("/usr/bin/abort", "kill -KILL $$\n");

    EXPECT_EQ(runCommand({"/usr/bin/ends", "0"}), 0);
    EXPECT_EQ(runCommand({"/usr/bin/ends", "1"}), -1);
    EXPECT_EQ(runCommand({"/usr/bin/ends", "255"}), -1);
    EXPECT_EQ(runCommandStatus({"/usr/bin/ends", "3"}), 3);
    EXPECT_EQ(runCommandStatus({"/usr/bin/ends", "0"}), 0);

    EXPECT_EQ(runCommand({"/usr/bin/killself"}), -1);
    EXPECT_EQ(runCommandStatus({"/usr/bin/killself"}), -1);
    EXPECT_EQ(runCommand({"/usr/bin/abort"}), -1);

    EXPECT_EQ(runCommand({"/usr/bin/no-such-tool"}), -1);
    EXPECT_EQ(runCommandStatus({"/usr/bin/no-such-tool"}), -1);
    EXPECT_EQ(runCommand({"am-no-such-command"}), -1);
    EXPECT_EQ(runCommand({}), -1);
    EXPECT_EQ(runCommand({""}), -1);

    // A file that is there but cannot be run.
    ASSERT_TRUE(sandbox.writeFile("/usr/bin/plain", "data\n", 0644));
    EXPECT_EQ(runCommand({"/usr/bin/plain"}), -1);
}

TEST_F(RunCommand, AbsolutePathsLandInTheSandbox)
{
    // Nothing of the machine's runs: the sandbox's /usr/bin/tool does.
    tool("/usr/bin/tool", "echo \"sandbox tool $0\"\n");
    std::string output;
    ASSERT_EQ(runCommand({"/usr/bin/tool"}, &output), 0);
    EXPECT_EQ(output, "sandbox tool " + sandbox.hostPath("/usr/bin/tool") + "\n");

    // The device's /bin/mount is the stand-in, which logs the device paths it was given.
    ASSERT_EQ(runCommand({"/bin/mount", "-t", "zodofs", "mnt", "/mnt/sdcard", "-ofs=8"}), 0);
    ASSERT_EQ(runCommand({"umount", "/mnt/sdcard"}), 0);
    EXPECT_EQ(sandbox.commandLog(),
              (std::vector<std::string>{"mount -t zodofs mnt /mnt/sdcard -ofs=8", "umount /mnt/sdcard"}));

    // Real tools reached by their device path work on the sandbox's files.
    ASSERT_TRUE(sandbox.writeFile("/run/sd/a.txt", "picture"));
    ASSERT_EQ(runCommand({"/bin/cp", "/run/sd/a.txt", "/usr/picture/b.txt"}), 0);
    EXPECT_EQ(sandbox.readFile("/usr/picture/b.txt"), "picture");
}

TEST_F(RunCommand, ArgumentsArePassedLiterally)
{
    tool("/usr/bin/args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    const std::vector<std::string> args = {
        "a b", "'single'", "\"double\"", "x; touch /tmp/am-pwned", "$(id)", "`id`", "*", "", "a|b", "&", "\\n",
        "/run/sd", "run/sd", "-o/run/usb",
    };
    std::vector<std::string> argv = {"/usr/bin/args"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    ASSERT_EQ(runCommand(argv, &output), 0);
    std::string expected;
    for (const auto& arg : args) {
        // Absolute arguments are device paths too; the others stay as they are.
        expected += "[" + (arg == "/run/sd" ? sandbox.hostPath("/run/sd") : arg) + "]\n";
    }
    EXPECT_EQ(output, expected);
    EXPECT_FALSE(sandbox.exists("/tmp/am-pwned"));
}

TEST_F(RunCommand, CapturesStandardOutputAndFeedsStandardInput)
{
    sandbox.plantOutput("nmcli", "eth0:Wired connection 1\nlo:\n");
    std::string output = "stale";
    ASSERT_EQ(runCommand({"/usr/bin/nmcli", "-terse", "-field", "DEVICE,CONNECTION", "device"}, &output), 0);
    EXPECT_EQ(output, "eth0:Wired connection 1\nlo:\n");

    // Without input the program reads an empty standard input instead of waiting.
    ASSERT_EQ(runCommandStatus({"cat"}, &output), 0);
    EXPECT_EQ(output, "");

    // A large text in and out at once does not stall on full pipes.
    std::string input;
    for (int i = 0; input.size() < 1024 * 1024; i++) {
        input += "line " + std::to_string(i) + "\n";
    }
    ASSERT_EQ(runCommandStatus({"cat"}, &output, &input), 0);
    EXPECT_EQ(output, input);

    // A program that ignores its input ends the exchange without harm.
    tool("/usr/bin/ignore", "echo done\n");
    ASSERT_EQ(runCommandStatus({"/usr/bin/ignore"}, &output, &input), 0);
    EXPECT_EQ(output, "done\n");

    // Output of a failing command is still captured.
    sandbox.plantOutput("route", "Kernel IP routing table\n");
    sandbox.plantFailure("route", 4);
    EXPECT_EQ(runCommandStatus({"route", "-n"}, &output), 4);
    EXPECT_EQ(output, "Kernel IP routing table\n");
}

TEST_F(RunCommand, ConcurrentCallersEachGetTheirOwnOutput)
{
    tool("/usr/bin/say", "echo \"$1\"\n");
    constexpr int THREADS = 4;
    constexpr int RUNS = 20;
    std::vector<int> failures(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < RUNS; i++) {
                const std::string word = "thread" + std::to_string(t) + "-" + std::to_string(i);
                std::string output;
                if (runCommand({"/usr/bin/say", word}, &output) != 0 || output != word + "\n") {
                    failures[t]++;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < THREADS; t++) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

}  // namespace

TEST_F(RunCommand, ExtraEnvironmentEntriesReachTheChildWithAbsoluteValuesMapped)
{
    tool("/usr/bin/env-show", "printf '%s|%s|%s\\n' \"$LD_LIBRARY_PATH\" \"$AM_PLAIN\" \"$AM_CAMERA_ROOT\"\n");
    std::string output;
    ASSERT_EQ(runCommand({"/usr/bin/env-show"}, {{"LD_LIBRARY_PATH", "/tmp/frzhelper"}, {"AM_PLAIN", "a b;c"}},
                         &output),
              0);
    EXPECT_EQ(output, sandbox.hostPath("/tmp/frzhelper") + "|a b;c|" + sandbox.path() + "\n");

    // An entry replaces the one the caller has.
    tool("/usr/bin/env-root", "printf '%s\\n' \"$AM_CAMERA_ROOT\"\n");
    ASSERT_EQ(runCommand({"/usr/bin/env-root"}, {{"AM_CAMERA_ROOT", "other"}}, &output), 0);
    EXPECT_EQ(output, "other\n");
}
