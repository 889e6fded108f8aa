// frzctl against the fake snapshot daemon in a private IPC namespace: exit codes and messages.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>

namespace {

using am::testkit::ChildProcess;
using std::chrono::steady_clock;

class Frzctl : public am::testkit::SandboxTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.writeFile("/etc/frzd.conf", "FRZ_IPC_KEY=\"/tmp/frzd_add\"\nFRZ_WAIT_TIME=2\n"));
        // The key file is there before the daemon is: only the queues are missing.
        ASSERT_TRUE(sandbox.writeFile("/tmp/frzd_add", ""));
    }

    void TearDown() override { stopDaemon(); }

    void stopDaemon()
    {
        if (daemon_) {
            daemon_->stop(SIGTERM);
            daemon_.reset();
        }
    }

    void startDaemon(const std::string& answer, const std::string& keyPath = "/tmp/frzd_add")
    {
        daemon_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{AM_FAKE_FRZD_PATH, sandbox.hostPath(keyPath), answer});
        ASSERT_TRUE(daemon_->start()) << daemon_->error();
        ASSERT_TRUE(daemon_->waitForStdout("ready\n"));
    }

    int run(std::vector<std::string> args, std::string* output)
    {
        args.insert(args.begin(), AM_FRZCTL_PATH);
        return am::testkit::runToEnd(args, output, std::chrono::seconds(20));
    }

    std::unique_ptr<ChildProcess> daemon_;
};

TEST_F(Frzctl, AnswersOfTheDaemonBecomeTheExitStatus)
{
    struct {
        const char* answer;
        int status;
        const char* output;
    } const cases[] = {
        {"w01", 0, ""},
        {"w02", 1, ""},
        {"empty", 19, "exec snapshot failed.\n"},  // a zero-byte reply is no success
        {"w0", 19, "exec snapshot failed.\n"},
        {"x01", 19, "exec snapshot failed.\n"},
        {"w011", 18, "msgrcv failed.(errono=7)\n"},  // longer than three bytes: E2BIG
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        startDaemon(c.answer);
        std::string output;
        EXPECT_EQ(run({"-p", "3", "-c", "/etc/frzd.conf"}, &output), c.status);
        EXPECT_EQ(output, c.output);
        // The request carried the process number as its type.
        EXPECT_TRUE(daemon_->waitForStdout("request 3 W01\n"));
        stopDaemon();
    }
}

TEST_F(Frzctl, ProcessNumbersAndConfigurationAreCheckedFirst)
{
    std::string output;
    EXPECT_EQ(run({"-c", "/etc/frzd.conf"}, &output), 21);
    EXPECT_EQ(output, "invalid process number '0'.\n");
    EXPECT_EQ(run({"--proc_num", "11", "--conffile", "/etc/frzd.conf"}, &output), 20);
    EXPECT_EQ(output, "process number exceeded the limit.\n");
    // The missing file is found before the number is looked at.
    EXPECT_EQ(run({"-p", "0", "-c", "/etc/none.conf"}, &output), 10);
    EXPECT_EQ(output, "Config file error.\n");
    // Without -c the device's own file is read.
    EXPECT_EQ(run({"-p", "11"}, &output), 20);
    ASSERT_TRUE(sandbox.writeFile("/etc/frzd.conf", "FRZ_PROCESSES=12\nFRZ_WAIT_TIME=1\n"));
    EXPECT_EQ(run({"-p", "12"}, &output), 12);
    EXPECT_EQ(output, "Timeout : failed to get RX message queue.(errono=2)\n");
    ASSERT_TRUE(sandbox.remove("/tmp/frzd_add"));
    EXPECT_EQ(run({"-p", "12"}, &output), 11);
    EXPECT_EQ(output, "failed to create RX System V IPC key.(errono=2)\n");

    for (const char* help : {"-h", "-?", "--help", "-x"}) {
        EXPECT_EQ(run({help}, &output), 0);
        EXPECT_EQ(output, "options:\n\t-?: show this help\n\t-p [proc_num]: process number\n"
                          "\t-c [conf_path]: specify frzd config file full path\n");
    }
}

TEST_F(Frzctl, WithoutDaemonItWaitsTheConfiguredSeconds)
{
    ASSERT_TRUE(sandbox.writeFile("/etc/frzd.conf", "FRZ_WAIT_TIME=3\n"));
    std::string output;
    const auto started = steady_clock::now();
    EXPECT_EQ(run({"-p", "1"}, &output), 12);
    const auto waited = steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::milliseconds(6000));
    EXPECT_EQ(output, "Timeout : failed to get RX message queue.(errono=2)\n");
}

TEST_F(Frzctl, OwnProjectIdsAndKeyPathFromTheFile)
{
    ASSERT_TRUE(sandbox.writeFile("/etc/other.conf", "FRZ_IPC_KEY=\"/tmp/other_key\"\nFRZ_WAIT_TIME=2\n"));
    startDaemon("w02", "/tmp/other_key");
    std::string output;
    // Only the key path is set: the built-in ids W and w stay.
    EXPECT_EQ(run({"-p", "10", "-c", "/etc/other.conf"}, &output), 1);
    EXPECT_EQ(output, "");
}

}  // namespace
