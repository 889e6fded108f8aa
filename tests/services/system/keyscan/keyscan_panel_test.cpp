// Panel SPI link and RGB-output FPGA against the sandbox's register model: frames as its log shows them.
#include "keyscan_fixture.h"

#include <algorithm>
#include <cstdio>

using namespace keyscantest;
using am::testkit::setSpiControl;
using am::testkit::spiLog;

namespace {

// Two lowercase digits with a leading zero, so 7 gives "07". The mask keeps the value to one byte,
// which with the terminator just fills the three characters.
std::string hexByte(unsigned byte)
{
    char text[3];
    std::snprintf(text, sizeof(text), "%02x", byte & 0xffu);
    return text;
}

// Log lines of FPGA writes (register, value; the model answers zeros) and reads.
std::string fpgaWrite(unsigned reg, unsigned value)
{
    // The log shows the bytes sent, a space and the bytes received: register 0x09 with value 0x03
    // reads "0903 0000".
    return hexByte(reg) + hexByte(value) + " 0000";
}
// A read sets the top bit of the register and sends a zero byte; the answer comes back in the
// second byte. Register 0x1b answering 1 reads "9b00 0001".
std::string fpgaRead(unsigned reg, unsigned answer)
{
    return hexByte(reg | 0x80) + "00 00" + hexByte(answer);
}

// Thirteen writes, compared in this order. Registers 0x1b and 0x1c are absent because the start
// sequence uses them itself, to poll for readiness and to enable the output.
const std::vector<std::string> kFhdTable = {
    fpgaWrite(0x09, 0x03), fpgaWrite(0x10, 0x58), fpgaWrite(0x11, 0x2c), fpgaWrite(0x12, 0x94), fpgaWrite(0x13, 0x80),
    fpgaWrite(0x14, 0x07), fpgaWrite(0x15, 0x04), fpgaWrite(0x16, 0x05), fpgaWrite(0x17, 0x24), fpgaWrite(0x18, 0x38),
    fpgaWrite(0x19, 0x04), fpgaWrite(0x1a, 0x03), fpgaWrite(0x1d, 0x00)};

// Sixteen reads, 0x20 to 0x2f inclusive, each answered with zero; the start sequence ends with
// them.
std::vector<std::string> debugWalk()
{
    std::vector<std::string> lines;
    for (unsigned reg = 0x20; reg <= 0x2f; ++reg) {
        lines.push_back(fpgaRead(reg, 0));
    }
    return lines;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& lines)
{
    to.insert(to.end(), lines.begin(), lines.end());
}

// Counts whole-text matches only, so a longer message containing the text does not add to the
// result.
int countOf(const std::vector<std::string>& messages, const std::string& message)
{
    int n = 0;
    for (const auto& m : messages) {
        n += m == message ? 1 : 0;
    }
    return n;
}

}  // namespace

TEST_F(ScannerTest, SetUpSendsNoFrameAndTheVersionIsReadFromRegisterSevenDown)
{
    EXPECT_TRUE(spiLog().empty());
    EXPECT_EQ(scanner->getRgbEnFpgaVersion(), ClSandboxSpiTransport::kFpgaVersion);
    std::vector<std::string> expected;
    const std::string version = ClSandboxSpiTransport::kFpgaVersion;
    // The first character comes from register 7 and the eighth from register 0. The loop must end
    // on i: reg is unsigned and wraps after 0, so a test for reg >= 0 would never stop it.
    for (unsigned reg = 7, i = 0; i < 8; --reg, ++i) {
        expected.push_back(fpgaRead(reg, static_cast<unsigned char>(version[i])));
    }
    EXPECT_EQ(spiLog(), expected);
}

TEST_F(ScannerTest, TheVersionTextEndsAtTheFirstFailedRead)
{
    // "8500" is the read of register 5. Registers 7 and 6 have already given "RG", and the failed
    // frame is the last in the log, so the lower registers are not tried.
    ASSERT_TRUE(setSpiControl(R"({"fail": [{"tx": "8500"}]})"));
    EXPECT_EQ(scanner->getRgbEnFpgaVersion(), "RG");
    EXPECT_EQ(spiLog().back(), "8500 fail");
    EXPECT_TRUE(logged("can't send spi message"));
    EXPECT_TRUE(logged("Failed transfer data on spi"));
}

TEST_F(ScannerTest, ResolutionTimingTables)
{
    EXPECT_EQ(scanner->setForResolution(4), 0);
    EXPECT_EQ(spiLog(), kFhdTable);
    EXPECT_TRUE(logged("Resolution is FHD"));
    // Codes without a table still return 0: they log the code and send nothing.
    for (int code : {2, 9}) {
        am::testkit::LogCapture::instance().mark();
        EXPECT_EQ(scanner->setForResolution(code), 0);
        EXPECT_EQ(spiLog().size(), kFhdTable.size());  // nothing more written
        EXPECT_EQ(am::testkit::LogCapture::instance().messages(),
                  std::vector<std::string>{"iReso:" + std::to_string(code)});
    }
    // The rule matches by the start of the frame, here register 0x12 with whatever value.
    // Registers 0x09, 0x10 and 0x11 go through first, so the log grows by four, from 13 lines to
    // 17.
    ASSERT_TRUE(setSpiControl(R"({"fail": [{"tx": "12"}]})"));
    EXPECT_EQ(scanner->setForResolution(3), -1);  // UXGA stops at its fourth frame
    const auto log = spiLog();
    EXPECT_EQ(log.back(), "12" + hexByte(0x16) + " fail");
    EXPECT_EQ(log.size(), kFhdTable.size() + 4);
}

TEST_F(ScannerTest, ARejectingBusGivesTheFailureValues)
{
    ASSERT_TRUE(setSpiControl(R"({"fail": [{"tx": ""}]})"));
    // The cast makes the check independent of whether char is signed; 0xff would otherwise compare
    // as -1 on some platforms.
    EXPECT_EQ(static_cast<unsigned char>(scanner->getBacklight()), 0xffu);
    EXPECT_EQ(static_cast<unsigned char>(scanner->getPowerLED()), 0xffu);
    EXPECT_EQ(scanner->setRgbEn(1), -1);
    EXPECT_EQ(scanner->setRgbInit(0), -1);
    EXPECT_EQ(scanner->getRgbEnFpgaVersion(), "");
    std::vector<char> tx(17, 0), rx;
    EXPECT_EQ(scanner->transdata(tx, rx), -1);  // longer than a frame: refused before the bus
    EXPECT_TRUE(rx.empty());
}

TEST_F(ScannerTest, LedAndBacklightFrames)
{
    // Mode 3 sends no frame, while modes 1 and 2 write 0x20 and 0x02 to register 4. These frames
    // are three bytes long, against two for the FPGA, and the final read returns the 0x02 written
    // last.
    scanner->setPowerLEDMode(3);
    EXPECT_TRUE(spiLog().empty());
    scanner->setPowerLEDMode(1);
    scanner->setPowerLEDMode(2);
    scanner->setBacklightOn(true);
    scanner->setBacklightOn(false);
    EXPECT_EQ(static_cast<unsigned char>(scanner->getPowerLED()), 0x02u);
    EXPECT_EQ(spiLog(), (std::vector<std::string>{"000420 000000", "000402 000000", "00090f 000000", "000900 000000",
                                                  "008400 000002"}));
}

TEST_F(ScannerTest, StartUpSequenceRetriesAfterAFailedStep)
{
    // The first "initialisation done" write fails: the whole attempt starts again.
    ASSERT_TRUE(setSpiControl(R"({"fail": [{"tx": "0801", "count": 1}]})"));
    EXPECT_EQ(scanner->atStartupRgbSequence(4), 0);
    // The retry goes back to clearing register 0x08 and writes the whole table again, not just the
    // failed step. Only then follow the ready poll, the enable and the debug reads.
    std::vector<std::string> expected{fpgaWrite(0x08, 0)};
    append(expected, kFhdTable);
    expected.push_back("0801 fail");
    expected.push_back(fpgaWrite(0x08, 0));
    append(expected, kFhdTable);
    expected.push_back(fpgaWrite(0x08, 1));
    expected.push_back(fpgaRead(0x1b, 1));
    expected.push_back(fpgaWrite(0x1c, 1));
    append(expected, debugWalk());
    EXPECT_EQ(spiLog(), expected);
    const auto messages = am::testkit::LogCapture::instance().messages();
    // Register 0x08 is written four times here but fails once, and the message appears once.
    EXPECT_EQ(countOf(messages, "setRgbInit"), 1);
    EXPECT_EQ(countOf(messages, "Addr:0xa0[0x0]"), 1);
}

TEST_F(ScannerTest, AnOutputNeverReadyCostsFivePollsForTheWholeSequence)
{
    // Register 0x1b always answers 0, so the output never reports ready. The sequence still goes
    // on to the enable after five polls, and the first enable is made to fail to force a second
    // attempt.
    ASSERT_TRUE(setSpiControl(R"({"read": {"fpga:1b": 0}, "fail": [{"tx": "1c01", "count": 1}]})"));
    EXPECT_EQ(scanner->afterStartingRgbSequence(1), 0);
    const auto log = spiLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), fpgaRead(0x1b, 0)), 5);
    // The second attempt enables the output without polling again.
    const auto failed = std::find(log.begin(), log.end(), "1c01 fail");
    ASSERT_NE(failed, log.end());
    // Searching from the failed enable onwards shows that the five polls are not repeated in the
    // second attempt.
    EXPECT_EQ(std::find(failed, log.end(), fpgaRead(0x1b, 0)), log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), fpgaWrite(0x1c, 1)), 1);
    const auto messages = am::testkit::LogCapture::instance().messages();
    EXPECT_EQ(countOf(messages, "getRgbOutReady():0x0"), 5);
    EXPECT_EQ(countOf(messages, "setRgbEn"), 1);
}

TEST_F(ScannerTest, WaitRgbInitTriesThreeTimes)
{
    ASSERT_TRUE(setSpiControl(R"({"fail": [{"tx": "08"}]})"));
    // The result is 0 even though all three attempts failed, so a caller cannot tell failure from
    // success by it.
    EXPECT_EQ(scanner->waitRgbInit(1), 0);
    EXPECT_EQ(spiLog(), (std::vector<std::string>{"0801 fail", "0801 fail", "0801 fail"}));
    ASSERT_TRUE(setSpiControl(R"({"fail": [{"tx": "08", "count": 1}]})"));
    EXPECT_EQ(scanner->waitRgbInit(1), 0);
    // The log carries on from the three failures above: one more failure and one success make
    // five.
    EXPECT_EQ(spiLog().size(), 5u);
}
