// umcmon: the shell, the register window and the common group, driven through standard input and output.
#include "umcmon_support.h"

#include <fcntl.h>
#include <unistd.h>

using namespace umctest;

namespace {

// Uses the physical address as the file offset, so the result is the word a program mapping that
// address would see, in host byte order. A failed read fails the test but doesn't end it.
uint32_t fileWord(const std::string& path, uint32_t address)
{
    uint32_t value = 0;
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, &value, 4, address), 4);
    ::close(fd);
    return value;
}

// Reports failure through the result instead of an expectation, so a test can assert on it before
// the program starts. The file isn't created here: if it is missing, the write fails and the
// result is false.
bool fileWrite(const std::string& path, uint32_t address, uint32_t value)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    const bool ok = ::pwrite(fd, &value, 4, address) == 4;
    ::close(fd);
    return ok;
}

}  // namespace

// The empty variant keeps run() from putting its own chip line first, so these lines meet the
// shell with no chip chosen.
TEST_F(UmcmonTest, beforeTheChipIsChosenOnlyTheExactVersionLineCounts)
{
    // The first four lines are dropped without an answer or an error, even the near misses tz100b
    // and "tz100c extra". The fifth chooses the chip, the sixth is answered although its first
    // word is "x", and the seventh is refused because the choice can't be made twice.
    const Session r = run({"umc common help", "umc common set version tz100b", "umc common set version tz100c extra",
                       "umc common get version", "umc common set version tz100c", "x common get version",
                       "umc common set version tz100a"},
                      Model(), "");
    // Eight prompts for seven lines: the shell prompts once more before it meets the end of its
    // input.
    EXPECT_EQ(r.out, "$ $ $ $ $ $ @olvane:common:version:TZ100C:v1.0.0\n$ $ ");
    EXPECT_EQ(r.err, "[UMC COMMON]ERROR:version is an illegal argument.\n");
    EXPECT_EQ(r.status, 0);
}

// Each case is a session of its own on tz100a, so a mode set in one doesn't reach the next. Only
// the last command's output is compared, but standard error is that of the whole session: with
// "set mode Console" the error comes from the first command and "olvane mode" from the second.
TEST_F(UmcmonTest, commonGroupFormsAndTheirAnswers)
{
    struct Case {
        std::vector<std::string> commands;
        std::string out;  // of the last command
        std::string err;
    } const cases[] = {
        {{"umc common get version"}, "@olvane:common:version:TZ100A:v1.0.0\n", ""},
        {{"umc common set mode console", "umc common get version"}, "[olvane driver version] : TZ100A : v1.0.0\n", ""},
        {{"umc common set mode Console", "umc common get mode"}, "olvane mode\n", "ERROR:Console is illegal.\n"},
        {{"umc common set mode console"}, "console mode\n", ""},
        {{"umc common get print llffail"}, "@olvane:common:print:llffail:1\n", ""},
        {{"umc common set mode console", "umc common set print latency off", "umc common get print latency"},
         "[latency print mode ] : 0\n", ""},
        {{"umc common set print llffail off"}, "llffail print off\n", ""},
        {{"umc common set print llffail maybe"}, "", "[UMC COMMON]ERROR:maybe is an illegal argument.\n"},
        {{"umc common set print speed on"}, "", "ERROR:speed is illegal.\n"},
        {{"umc common get print speed"}, "", "ERROR:speed is illegal.\n"},
        {{"umc common set funcsel 7"}, "", ""},
        {{"umc common get funcsel"}, "", ""},
        {{"umc common get print"}, "", "[UMC COMMON]ERROR:print is an illegal argument.\n"},
        {{"umc common set print llffail"}, "", "[UMC COMMON]ERROR:print is an illegal argument.\n"},
        {{"umc common set print llffail on x"}, "", "[UMC COMMON]ERROR:There are too many arguments.\n"},
        {{"umc common put mode"}, "", "[UMC COMMON]ERROR:put is an illegal argument.\n"},
        {{"umc"}, "", "[UMC]ERROR:There are too few arguments.\n"},
        {{"umc memory help"}, "", "[UMC]ERROR:memory is an illegal argument.\n"},
        {{"umc regacs rd"}, "", "[UMC COMMON]ERROR:rd is an illegal argument.\n"},
        {{"umc common set version tz100c", "umc common get version"}, "@olvane:common:version:TZ100A:v1.0.0\n",
         "[UMC COMMON]ERROR:version is an illegal argument.\n"},
    };
    for (const auto& c : cases) {
        const Session r = run(c.commands);
        ASSERT_GE(r.outputs.size(), c.commands.size()) << r.out;
        // The element after this one is what followed the last prompt, so the last command is at
        // size() - 1 and not at the back of the list.
        EXPECT_EQ(r.outputs[c.commands.size() - 1], c.out) << c.commands.back();
        EXPECT_EQ(r.err, c.err) << c.commands.back();
    }
}

// Shows the help by both routes, a bare "umc common" in olvane mode and "help" in console mode;
// outputs[1] is only the answer to the mode change.
TEST_F(UmcmonTest, commonHelpIsTheSameInBothModes)
{
    const Session r = run({"umc common", "umc common set mode console", "umc common help"});
    EXPECT_EQ(r.outputs[0], r.outputs[2]);
    EXPECT_TRUE(startsWith(r.outputs[0], "\n[show help]\n "));
    EXPECT_NE(r.outputs[0].find("[get print mode]\n  umc common get print llffail|latency\n\n"), std::string::npos);
}

// A tab doesn't separate words, so "umc\tcommon" is one word and "help" becomes the second, where
// a group is expected. Empty and blank lines leave no error. The long lines hold 302 and 304 words
// and are refused by the group they name, after which the shell still answers.
TEST_F(UmcmonTest, wordsAreSplitAtBlanksOnlyAndOverlongLinesAreRefused)
{
    std::string many = "umc common";
    for (int i = 0; i < 300; i++) {
        many += " w";
    }
    const Session r = run({"umc    common   get   version  ", "umc\tcommon help", "", "   ", many, "umc latency " + many,
                       "umc common get version"});
    EXPECT_EQ(r.outputs[0], "@olvane:common:version:TZ100A:v1.0.0\n");
    EXPECT_EQ(r.outputs[1], "");
    EXPECT_EQ(r.outputs[6], "@olvane:common:version:TZ100A:v1.0.0\n");
    EXPECT_EQ(r.err, "[UMC]ERROR:help is an illegal argument.\n"
                     "[UMC COMMON]ERROR:There are too many arguments.\n"
                     "[UMC LATENCY]ERROR:There are too many arguments.\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(UmcmonTest, exitEndsTheShellWhateverFollowsAndALastLineWithoutNewlineRuns)
{
    // Two prompts are the whole output: one for the chip line run() adds, one for the exit line.
    // The version query behind it is never read as a command.
    const Session exitNow = run({"exit now", "umc common get version"});
    EXPECT_EQ(exitNow.out, "$ $ ");
    EXPECT_EQ(exitNow.status, 0);

    // Calls the tool directly because lines() would end the last command with a newline, the very
    // thing this input must lack.
    const auto last = am::testkit::runTool({umcmonPath()}, "umc common set version tz100a\numc common get mode",
                                           modelEnv(Model()));
    EXPECT_EQ(last.out, "$ $ olvane mode\n$ ");
    EXPECT_EQ(last.status, 0);
}

// The window runs from 0x1D010000 to 0x2884FFFF. The test touches its last byte, the byte after
// it, the byte before it and its first word. An address inside a word reaches the whole word,
// 0x2884FFFF & ~3 = 0x2884FFFC, while the answer repeats the address as it was given.
TEST_F(UmcmonTest, registerWindowBoundsOnTheSandboxPhysicalMemory)
{
    const std::string mem = sandbox.hostPath("/dev/mem");
    // A nonzero word put in place beforehand shows that the later reads reach this file, since a
    // refused read also answers 0.
    ASSERT_TRUE(fileWrite(mem, 0x1D010000, 0xCAFE0001));
    const Session r = runOnWindow({"umc regacs wr 0x2884FFFF 12345678", "umc regacs rd 0x28850000",
                               "umc regacs wr 0x1D00FFFF 5", "umc regacs rd 0x1D010002",
                               "umc common set mode console", "umc regacs rd 1d010000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fileWord(mem, 0x2884FFFC), 0x12345678u);
    // The refused write still prints its usual answer, so only the file can show that nothing was
    // stored just below the window.
    EXPECT_EQ(fileWord(mem, 0x1D00FFFC), 0u);
    EXPECT_EQ(r.outputs[0], "@olvane:regacs:write:0x2884ffff:0x12345678\n");
    EXPECT_EQ(r.outputs[1], "@olvane:regacs:read:0x28850000:0x00000000\n");
    EXPECT_EQ(r.outputs[2], "@olvane:regacs:write:0x1d00ffff:0x5       \n");
    EXPECT_EQ(r.outputs[3], "@olvane:regacs:read:0x1d010002:0xcafe0001\n");
    EXPECT_EQ(r.outputs[5], "regacs read addr:0x1d010000 data:0xcafe0001\n");
    EXPECT_EQ(r.err, "ERROR:0x28850000 is out of bounds, return 0.\nERROR:0x1d00ffff is out of bounds, ignored.\n");
}

// A missing device doesn't end the program: the read still prints an answer with 0, and commands
// that need no register work as usual. SetUp() lays the memory out again for the next test.
TEST_F(UmcmonTest, withoutPhysicalMemoryTheShellRunsAndAccessesAreRefused)
{
    ASSERT_TRUE(sandbox.remove("/dev/mem"));
    const Session r = runOnWindow({"umc regacs rd 0x1D010000", "umc regacs wr 0x1D010000 1", "umc common get mode"});
    // This message comes before the first prompt, so it is found in out but not in outputs.
    EXPECT_TRUE(startsWith(r.out, "mmap failed\n"));
    EXPECT_EQ(r.outputs[0], "@olvane:regacs:read:0x1d010000:0x00000000\n");
    EXPECT_EQ(r.outputs[2], "olvane mode\n");
    EXPECT_EQ(r.err, "open device: No such file or directory\n"
                     "ERROR:0x1d010000 is not mapped, return 0.\n"
                     "ERROR:0x1d010000 is not mapped, ignored.\n");
    EXPECT_EQ(r.status, 0);
}

// Goes round run(), which expects status 0 and names a model inside the sandbox. The empty
// standard output shows that the program stops before its first prompt.
TEST_F(UmcmonTest, theRegisterModelIsRefusedOutsideASandboxRoot)
{
    const auto r = am::testkit::runTool({umcmonPath()}, "exit\n",
                                        {{"UMCMON_REGISTER_MODEL", "/tmp/model.json"}, {"AM_CAMERA_ROOT", ""}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR:UMCMON_REGISTER_MODEL is refused outside a sandbox root.\n");
}

// The interval is given in microseconds and split into whole seconds and the rest: 1500000 gives 1
// s and 500000 * 1000 = 500000000 ns. 999999 stays just below one second, and 4294967295 is the
// largest 32-bit value, which must not overflow on its way to nanoseconds.
TEST_F(UmcmonTest, timerIntervalsAreReportedInSecondsAndNanoseconds)
{
    struct Case {
        const char* interval;
        const char* line;
    } const cases[] = {{"1500000", "interval sec:1,nsec:500000000\n"},
                       {"999999", "interval sec:0,nsec:999999000\n"},
                       {"4294967295", "interval sec:4294,nsec:967295000\n"}};
    for (const auto& c : cases) {
        const Session r = run({"umc bandwidth set ch on 1", std::string("umc bandwidth set interval u ") + c.interval,
                           "umc bandwidth run", "umc bandwidth stop"});
        // Only the start is compared, because the timer id printed further on isn't known in
        // advance.
        EXPECT_EQ(r.outputs[2].substr(0, std::string(c.line).size()), c.line) << c.interval;
        EXPECT_NE(r.outputs[2].find("The timer started(timerid:"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}
