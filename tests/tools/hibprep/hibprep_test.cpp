// hibprep against rtossim's raw ZODO devices: the copies into /tmp, the daemon chosen by the answer, the failures.
#include "snapshot_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using snapshot_test::kMessage;

// Runs hibprep against a simulated RTOS and checks what it copies to /tmp, which commands it
// starts, and which notices the RTOS received. A test sets the RTOS's reply with answer() or
// breaks one step with fault(), then calls hibprep() and reads the result from the output, the
// sandbox's command log and notices(). The start argument copies first, then exchanges messages,
// and launches the daemon only after a good answer; complete does the exchange alone.
class Hibprep : public snapshot_test::SnapshotWorld {
protected:
    int hibprep(const std::vector<std::string>& args, std::string* output)
    {
        std::vector<std::string> argv{AM_HIBPREP_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, output);
    }

    bool copied() const
    {
        // True only if all the names are there: the library, the four programs, and a
        // configuration and a wrapper for each of the four variants.
        for (const char* name : {"frzhelper/libfrzhelper.so", "frzd", "frzhelper_command", "frzctl", "snapshot",
                                 "frzd_emmc_0.conf", "snapshot_wrapper_emmc_0", "frzd_emmc_1.conf",
                                 "snapshot_wrapper_emmc_1", "frzd_nf_0.conf", "snapshot_wrapper_nf_0",
                                 "frzd_nf_1.conf", "snapshot_wrapper_nf_1"}) {
            if (!world.root.exists(std::string("/tmp/") + name)) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(Hibprep, StartCopiesAndStartsTheDaemonWithTheConfigurationTheAnswerNames)
{
    // Answers 1, 2 and 3 each name a configuration of their own; 0 and the unlisted 7 both end at
    // frzd_nf_0.conf.
    const struct {
        uint32_t answer;
        const char* configuration;
    } cases[] = {
        {1, "/tmp/frzd_emmc_0.conf"}, {3, "/tmp/frzd_emmc_1.conf"}, {2, "/tmp/frzd_nf_1.conf"},
        {0, "/tmp/frzd_nf_0.conf"},   {7, "/tmp/frzd_nf_0.conf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Cleared in each round, so the exact comparison below sees the commands of one start
        // only.
        world.root.clearCommandLog();
        answer(c.answer);
        std::string output;
        EXPECT_EQ(hibprep({"start"}, &output), 0);
        EXPECT_EQ(output, "");
        EXPECT_TRUE(copied());
        // The order matters in this comparison: the daemon first, then the helper command, both
        // with the same configuration file.
        EXPECT_EQ(world.root.commandLog(),
                  (std::vector<std::string>{std::string("LD_LIBRARY_PATH=/tmp/frzhelper frzd -c ") + c.configuration,
                                            std::string("frzhelper_command 1 ") + c.configuration}));
    }
    // The daemon got the library folder of the sandbox.
    EXPECT_NE(world.root.readFile("/tmp/frzd.env").find("LD_LIBRARY_PATH=" + world.root.hostPath("/tmp/frzhelper")),
              std::string::npos);
    // Each notice: kind 2, the shared message, 36, 0, 36; the start command in it.
    const auto sent = notices();
    // One notice for each of the five starts above.
    ASSERT_EQ(sent.size(), 5u);
    for (const auto& n : sent) {
        // kMessage is 0x4E110000. The tool can only arrive at it by reading the cell address from
        // buf-addr, the base 0x4E100000 from that cell, and adding 0x10000.
        EXPECT_EQ(n["words"], nlohmann::json({2, kMessage, 36, 0, 36}));
        EXPECT_EQ(n["command"], 0x3000);
    }
}

TEST_F(Hibprep, AFailedStartKeepsTheCopiesButStartsNothing)
{
    // The first word still names a valid configuration, so it is the last one, the failure word,
    // that prevents the start.
    answer(1, 0, 0, 1);
    std::string output;
    EXPECT_EQ(hibprep({"start"}, &output), 255);
    EXPECT_EQ(output, "main NF unmount error!\n");
    EXPECT_TRUE(copied());
    EXPECT_TRUE(world.root.commandLog().empty());
}

TEST_F(Hibprep, CompleteNeverCopiesNorStarts)
{
    std::string output;
    EXPECT_EQ(hibprep({"complete"}, &output), 0);
    EXPECT_EQ(output, "");
    answer(1, 0, 0, 1);
    // The same failure word that makes start end with 255 only prints a message here, and the
    // status stays 0.
    EXPECT_EQ(hibprep({"complete"}, &output), 0);
    EXPECT_EQ(output, "main NF mount error!\n");
    EXPECT_FALSE(world.root.exists("/tmp/frzd"));
    EXPECT_TRUE(world.root.commandLog().empty());
    const auto sent = notices();
    ASSERT_EQ(sent.size(), 2u);
    // The second notice belongs to the run with the failure; its command is 0x3001, where start
    // sends 0x3000.
    EXPECT_EQ(sent[1]["command"], 0x3001);
    EXPECT_EQ(sent[1]["words"], nlohmann::json({2, kMessage, 36, 0, 36}));
}

TEST_F(Hibprep, ALinkPlantedInTmpIsReplacedNotFollowed)
{
    ASSERT_TRUE(world.root.writeFile("/usr/share/victim", "keep"));
    // The links are made by the test process itself, outside the sandbox's path mapping, so both
    // ends need host paths.
    ASSERT_EQ(::symlink(world.root.hostPath("/usr/share/victim").c_str(), world.root.hostPath("/tmp/frzd").c_str()), 0);
    ASSERT_EQ(::symlink(world.root.hostPath("/usr/share").c_str(), world.root.hostPath("/tmp/frzhelper").c_str()), 0);
    answer(1);
    std::string output;
    EXPECT_EQ(hibprep({"start"}, &output), 0);
    EXPECT_EQ(world.root.readFile("/usr/share/victim"), "keep");
    // Had the directory link been followed, the library would have landed here.
    EXPECT_FALSE(world.root.exists("/usr/share/libfrzhelper.so"));
    struct stat st{};
    // lstat examines the entry itself; stat would follow a surviving link and report its target as
    // a regular file.
    ASSERT_EQ(::lstat(world.root.hostPath("/tmp/frzd").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(::lstat(world.root.hostPath("/tmp/frzhelper").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(Hibprep, FailuresOfTheExchangeAndTheArgument)
{
    std::string output;
    // No argument, an unknown one and one too many are all refused with the same text, which has
    // no newline at its end.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"stop"}, {"start", "complete"}}) {
        EXPECT_EQ(hibprep(args, &output), 255);
        EXPECT_EQ(output, "main argument error!");
    }
    fault("send");
    EXPECT_EQ(hibprep({"complete"}, &output), 255);
    EXPECT_EQ(output, "main ZODO send Error! Input/output error\n");
    world.sim.reset();
    fault("open_send");
    EXPECT_EQ(hibprep({"complete"}, &output), 255);
    EXPECT_EQ(output, "main ZODO send ch open error! Input/output error\n");
    world.sim.reset();
    fault("receive");
    // Uses start, unlike the other faults, so that the copies made before the exchange can be
    // checked too.
    EXPECT_EQ(hibprep({"start"}, &output), 255);
    EXPECT_EQ(output, "main message receive Error! Input/output error\n");
    EXPECT_TRUE(copied());  // the copies come before the send
    world.sim.reset();
    fault("ack");
    EXPECT_EQ(hibprep({"complete"}, &output), 255);
    EXPECT_EQ(output, "main message ack send Error! Input/output error\n");
    world.sim.reset();
    ASSERT_TRUE(world.root.remove("/proc/device-tree/shared_commem/buf-addr"));
    EXPECT_EQ(hibprep({"complete"}, &output), 255);
    EXPECT_EQ(output, "main shared memory info open Error! No such file or directory\n");
    // Two bytes where a four-byte address is expected, so the file opens but the read is reported
    // as failed.
    ASSERT_TRUE(world.root.writeFile("/proc/device-tree/shared_commem/buf-addr", "ab"));
    EXPECT_EQ(hibprep({"complete"}, &output), 255);
    EXPECT_EQ(output, "main shared memory info read Error! Input/output error\n");
    world.sim.stop();
    // buf-addr still holds the two bad bytes, so getting the device message shows that the device
    // is opened before the address is read.
    EXPECT_EQ(hibprep({"complete"}, &output), 255);
    EXPECT_EQ(output, "main ZODO send device open error!\n");
}

}  // namespace
