// Sysfs GPIO ports against the sandbox's GPIO tree: the order of writes each operation makes.
#include "ClGpioCore.h"
#include "am_testkit.h"
#include "log_capture.h"

#include <gtest/gtest.h>

using am::testkit::gpioLog;
using Lines = std::vector<std::string>;

namespace {

// Checks which sysfs files ClGpioCore and ClGpioMultiOutput write, and in which order, by
// comparing gpioLog() with the expected lines. SetUp clears the log and the port folders, so a
// test starts with no port exported unless it plants the files itself. The log grows through a
// test, so later checks repeat the earlier lines, look at the tail or count.
class GpioTest : public am::testkit::SuiteSandboxTest {
protected:
    void SetUp() override
    {
        s_sandbox->remove("/tmp/gpio.log");
        // A folder left here would make its port look exported already, and the expected export
        // line would be missing from the next test's log.
        for (int port : {450, 451, 460, 464, 465}) {
            am::testkit::removeTree(s_sandbox->hostPath("/sys/class/gpio/gpio" + std::to_string(port)));
        }
        am::testkit::LogCapture::instance().mark();
    }
    bool logged(const std::string& m) const { return am::testkit::LogCapture::instance().contains(m); }
};

}  // namespace

TEST_F(GpioTest, AnOutputPortIsSetUpAndWrittenInsideExportFrames)
{
    // The constructor already runs a full set-up in its own export frame; edge and level are not
    // given, so only the direction is written.
    ClGpioCore port(450, GPIO_DIR_OUT, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN);
    EXPECT_EQ(gpioLog(), (Lines{"export 450", "gpio450/direction out", "unexport 450"}));
    EXPECT_FALSE(port.isExported());
    EXPECT_EQ(port << GPIO_LEVEL_HIGH, 0);
    EXPECT_EQ(gpioLog(), (Lines{"export 450", "gpio450/direction out", "unexport 450", "export 450", "gpio450/value 1",
                                "unexport 450"}));
    EXPECT_FALSE(port.isExported());
    EXPECT_EQ(port.getPort(), 450);
    EXPECT_FALSE(s_sandbox->exists("/sys/class/gpio/gpio450"));
}

TEST_F(GpioTest, NothingGivenTouchesNoFile)
{
    // With nothing to write, not even the export frame is opened, neither by the constructor nor
    // by setGpioParam().
    ClGpioCore port(451, GPIO_DIR_NOT_GIVEN, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN);
    EXPECT_EQ(port.setGpioParam(), 0);
    EXPECT_TRUE(gpioLog().empty());
}

TEST_F(GpioTest, AnExportedPortIsNotExportedAgainButStillUnexported)
{
    // Planting the port's files makes it look exported from elsewhere, without an export line in
    // the log.
    ASSERT_TRUE(s_sandbox->writeFile("/sys/class/gpio/gpio450/direction", "in\n"));
    ASSERT_TRUE(s_sandbox->writeFile("/sys/class/gpio/gpio450/value", "0\n"));
    ClGpioCore port(450, GPIO_DIR_NOT_GIVEN, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN);
    EXPECT_EQ(port.exportGpio(450), 0);
    EXPECT_TRUE(port.isExported());
    // The write reuses the existing export but closes the frame all the same, so the log has an
    // unexport with no export before it.
    EXPECT_EQ(port << GPIO_LEVEL_LOW, 0);
    EXPECT_TRUE(logged("Port 450 has been already exported."));
    EXPECT_EQ(gpioLog(), (Lines{"gpio450/value 0", "unexport 450"}));
}

TEST_F(GpioTest, AnInvalidDirectionEndsTheSetUpWithAnUnexport)
{
    // One past GPIO_DIR_NOT_GIVEN is neither a direction nor "not given". Edge and level are valid
    // here, yet the log shows neither: the set-up stops at the direction and still unexports.
    ClGpioCore port(450, static_cast<eGPIO_DIR>(GPIO_DIR_NOT_GIVEN + 1), GPIO_EDGE_RISING, GPIO_LEVEL_HIGH);
    EXPECT_TRUE(logged("Invalid parameter"));
    EXPECT_EQ(gpioLog(), (Lines{"export 450", "unexport 450"}));
    // Called directly, the setters refuse a value that is not given, where setGpioParam() skips it
    // and returns 0.
    EXPECT_EQ(port.setGpioDir(450, GPIO_DIR_NOT_GIVEN), -1);
    EXPECT_EQ(port.setGpioEdge(450, GPIO_EDGE_NOT_GIVEN), -1);
    EXPECT_EQ(port.setGpioActLvl(450, GPIO_LEVEL_NOT_GIVEN), -1);
    // A full set-up writes direction, edge and active level in this order.
    ClGpioCore input(451, GPIO_DIR_IN, GPIO_EDGE_BOTH, GPIO_LEVEL_LOW);
    EXPECT_EQ(input.setGpioParam(), 0);
    const Lines log = gpioLog();
    // Only the last five lines are compared, because the log already holds port 450's frame and
    // the one from input's constructor.
    EXPECT_EQ(Lines(log.end() - 5, log.end()), (Lines{"export 451", "gpio451/direction in", "gpio451/edge both",
                                                      "gpio451/active_low 0", "unexport 451"}));
}

TEST_F(GpioTest, ReadingLevels)
{
    struct stCASE_t {
        const char* content;
        int result;
        eGPIO_LEVEL level;
    };
    const stCASE_t cases[] = {{"1\n", 0, GPIO_LEVEL_HIGH}, {"0", 0, GPIO_LEVEL_LOW}, {"x", -1, GPIO_LEVEL_NOT_GIVEN},
                              {"", -1, GPIO_LEVEL_NOT_GIVEN}};
    ClGpioCore port(460, GPIO_DIR_NOT_GIVEN, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN);
    for (const auto& c : cases) {
        ASSERT_TRUE(s_sandbox->writeFile("/sys/class/gpio/gpio460/value", c.content));
        // Reset for each case, so that a level left from the case before cannot pass for a
        // reading; a failed read must leave it as it is.
        eGPIO_LEVEL level = GPIO_LEVEL_NOT_GIVEN;
        EXPECT_EQ(port.getGpioValue(460, &level), c.result) << c.content;
        EXPECT_EQ(level, c.level) << c.content;
    }
    EXPECT_TRUE(logged("BUG???"));
    EXPECT_EQ(port.getGpioValue(460, nullptr), -1);
    EXPECT_TRUE(logged("Invalid parameter."));
    // The read inside its export frame.
    am::testkit::removeTree(s_sandbox->hostPath("/sys/class/gpio/gpio460"));
    // Starts high, so that the low level expected below can only come from the read.
    eGPIO_LEVEL level = GPIO_LEVEL_HIGH;
    EXPECT_EQ(port >> level, 0);
    EXPECT_EQ(level, GPIO_LEVEL_LOW);
    // The log records writes, so the read between export and unexport leaves no line.
    EXPECT_EQ(gpioLog(), (Lines{"export 460", "unexport 460"}));
}

TEST_F(GpioTest, MissingFilesAreReported)
{
    ClGpioCore port(465, GPIO_DIR_NOT_GIVEN, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN);
    // The setters open no export frame of their own, so the port's folder does not exist and the
    // open fails.
    EXPECT_EQ(port.setGpioValue(465, GPIO_LEVEL_HIGH), -1);
    EXPECT_TRUE(logged("Can't open value sys file!"));
    EXPECT_EQ(port.setGpioDir(465, GPIO_DIR_OUT), -1);
    EXPECT_TRUE(logged("Can't open direction sys file! : -1"));
    EXPECT_EQ(port.unexportGpio(465), -1);  // the tree refuses a port that is not exported
    EXPECT_TRUE(logged("Can't write _unexport sys file."));
    ASSERT_TRUE(s_sandbox->remove("/sys/class/gpio/export"));
    EXPECT_EQ(port.exportGpio(465), -1);
    EXPECT_TRUE(logged("Can't open export sys file!"));
    // Put back because SetUp does not restore it and other tests export through it.
    ASSERT_TRUE(s_sandbox->writeFile("/sys/class/gpio/export", ""));
}

TEST_F(GpioTest, AGroupIsWrittenPhaseByPhase)
{
    ClGpioMultiOutput group({464, 465});
    EXPECT_EQ(group.setGpioValues(GPIO_LEVEL_HIGH), 0);
    // Each phase covers the whole group before the next begins, so both directions are set before
    // the first value is written.
    EXPECT_EQ(gpioLog(), (Lines{"export 464", "export 465", "gpio464/direction out", "gpio465/direction out",
                                "gpio464/value 1", "gpio465/value 1", "unexport 464", "unexport 465"}));
    ClGpioMultiOutput empty({});
    EXPECT_EQ(empty.setGpioValues(GPIO_LEVEL_HIGH), 0);
    // Two ports times four phases make the eight lines from above; the empty group succeeds and
    // adds none.
    EXPECT_EQ(gpioLog().size(), 8u);
}
