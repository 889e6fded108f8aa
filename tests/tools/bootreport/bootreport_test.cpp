// bootreport against rtossim's raw ZODO devices: the result word, the exit status and the bf_addr file.
#include "../hibprep/snapshot_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Runs the bootreport program against prepared answers and checks its exit status, its exact
// output and the file /tmp/frz_bf_address. Each case sets a result word, an error value and an
// address with answer, then starts the program through the fixture. kW5BF leads to status 0 and a
// written file, kERRO to a status made from the error value and a written file, and another word
// to status 1 with the file untouched. The last tests cover a link in the file's place and
// failures of the exchange itself.
constexpr uint32_t kW5BF = 0x46423557u;
constexpr uint32_t kERRO = 0x4F525245u;

class Bootreport : public snapshot_test::SnapshotWorld {
protected:
    int bootreport(std::string* output) { return run({AM_BOOTREPORT_PATH}, output); }
};

TEST_F(Bootreport, SnapshotBootStoresBfAddrAsEightBytesOfDecimalText)
{
    answer(kW5BF, 0, 0x12345);
    std::string output;
    EXPECT_EQ(bootreport(&output), 0);
    EXPECT_EQ(output, "Hibernation boot OK! result = 0, bf_addr = 0x12345\nwrite bf_addr path = /tmp/frz_bf_address\n");
    const std::string file = world.root.readFile("/tmp/frz_bf_address");
    ASSERT_EQ(file.size(), 8u);
    // 0x12345 is 74565 in decimal. The explicit length of 6 takes the ending zero byte into the
    // comparison; the two bytes after it are not checked.
    EXPECT_EQ(file.substr(0, 6), std::string("74565\0", 6));

    answer(kW5BF, 0, 123456789);
    EXPECT_EQ(bootreport(&output), 0);
    // Nine digits do not fit: the file keeps the first eight and has no ending zero byte, so a
    // reader cannot count on one.
    EXPECT_EQ(world.root.readFile("/tmp/frz_bf_address"), "12345678");
    // Signed decimal, as the device's readers take it.
    answer(kW5BF, 0, 0xFFFFFFFEu);
    // 0xFFFFFFFE is -2 as a signed 32-bit number.
    EXPECT_EQ(bootreport(&output), 0);
    EXPECT_EQ(world.root.readFile("/tmp/frz_bf_address").substr(0, 3), std::string("-2\0", 3));

    const auto sent = notices();
    // Three runs so far, one notice from each.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["command"], 0x3002);
    EXPECT_EQ(sent[0]["words"], nlohmann::json({2, snapshot_test::kMessage, 36, 0, 36}));
}

TEST_F(Bootreport, FailedSnapshotBootExitsWithTheErrorNumber)
{
    // Errors from -2 to -254 come out negated, -5 as status 5. The rest give 255: zero, positive
    // values, those below -254, and -1, whose negation would be the status 1 of a normal boot.
    const struct {
        int32_t error;
        int status;
    } cases[] = {{-5, 5}, {-2, 2}, {-254, 254}, {0, 255}, {-1, 255}, {-255, 255}, {-300, 255}, {7, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        answer(kERRO, static_cast<uint32_t>(c.error), 0x40);
        std::string output;
        EXPECT_EQ(bootreport(&output), c.status);
        // Searching back from position 0 can only match at the start, so this checks the prefix;
        // the error text after it differs from case to case.
        EXPECT_EQ(output.rfind("Hibernation boot NG! ", 0), 0u) << output;
        EXPECT_NE(output.find("bf_addr = 0x40\n"), std::string::npos);
        EXPECT_EQ(world.root.readFile("/tmp/frz_bf_address").substr(0, 3), std::string("64\0", 3));
    }
    std::string output;
    answer(kERRO, static_cast<uint32_t>(-5), 0x40);
    EXPECT_EQ(bootreport(&output), 5);
    EXPECT_EQ(output, "Hibernation boot NG! Input/output error, bf_addr = 0x40\nwrite bf_addr path = /tmp/frz_bf_address\n");
}

TEST_F(Bootreport, NormalBootLeavesAnOlderFile)
{
    ASSERT_TRUE(world.root.writeFile("/tmp/frz_bf_address", "older"));
    answer(0x12345678u, 0, 0x99);
    std::string output;
    EXPECT_EQ(bootreport(&output), 1);
    EXPECT_EQ(output, "Normal boot result = 1\n");
    EXPECT_EQ(world.root.readFile("/tmp/frz_bf_address"), "older");

    // The word is the one of a good snapshot boot, but with the last argument 1 the run must still
    // fail with 255 and leave the file alone.
    answer(kW5BF, 0, 1, 1);
    EXPECT_EQ(bootreport(&output), 255);
    EXPECT_EQ(output, "Get result error!");
    EXPECT_EQ(world.root.readFile("/tmp/frz_bf_address"), "older");
}

TEST_F(Bootreport, TheFileIsNeverWrittenThroughALink)
{
    ASSERT_TRUE(world.root.writeFile("/etc/victim", "keep"));
    // Both ends are host paths, so the link resolves to the sandbox's own file.
    ASSERT_EQ(::symlink(world.root.hostPath("/etc/victim").c_str(), world.root.hostPath("/tmp/frz_bf_address").c_str()),
              0);
    answer(kW5BF, 0, 0x10);
    std::string output;
    // The status tells the boot result only: it stays 0 although the file could not be opened.
    EXPECT_EQ(bootreport(&output), 0);
    EXPECT_EQ(output, "Hibernation boot OK! result = 0, bf_addr = 0x10\n"
                      "bf_address write file open NG! Too many levels of symbolic links\n");
    EXPECT_EQ(world.root.readFile("/etc/victim"), "keep");
}

TEST_F(Bootreport, ExchangeFailuresCarryTheErrorText)
{
    std::string output;
    fault("open_receive");
    EXPECT_EQ(bootreport(&output), 255);
    EXPECT_EQ(output, "ZODO recv ch open error! Input/output error\n");
    // Kept for last, as the simulator is gone for the rest of the test; the error is now that of
    // the send device.
    world.sim.stop();
    EXPECT_EQ(bootreport(&output), 255);
    EXPECT_EQ(output, "ZODO send device open error! No such file or directory\n");
}

}  // namespace
