// camevents as a process against the simulated RTOS: scripts planted in the sandbox record the argv they get.
#include "tool_world.h"

#include <chrono>

namespace {

using namespace am::testkit;
using nlohmann::json;

// Each test runs the real camevents process, hands it frames on channel 4 through the simulator
// and checks two traces: what it printed and which scripts ran. SetUp empties the traces, starts
// the process and holds the test back until a probe frame has been reported, so no test frame is
// lost. output() then hides everything up to the last probe. Planted scripts write to the event
// log, while calls of the error script are read from the sandbox's command log.
constexpr const char* kEventLog = "/tmp/events.log";

class Camevents : public ToolWorld {
protected:
    void SetUp() override
    {
        // The ASSERTs below stop a test whose process isn't ready: after a fatal failure in SetUp,
        // GoogleTest skips the test body.
        ToolWorld::SetUp();
        // Scripts and records of an earlier test are gone; the sandbox's error script stays.
        for (const char* folder : {"00010100", "00010200", "00010300"}) {
            root.remove(std::string("/usr/bin/event/") + folder);
        }
        root.remove(kEventLog);
        root.remove("/tmp/go");
        root.clearCommandLog();
        tool = std::make_unique<ChildProcess>(std::vector<std::string>{toolPath("camevents")});
        ASSERT_TRUE(tool->start());
        ASSERT_TRUE(sim.waitForChannel(4));
        ASSERT_TRUE(waitUntilReceiving());
    }

    // camevents opens channel 4 before it sets its receiver, and a frame in between is lost: probe frames of
    // lengths no test uses, one each 100 ms, until it reports one. Frames are handed over in order, so once it
    // reports the last probe sent, the probes are over; what the tests check is what it prints after that.
    bool waitUntilReceiving()
    {
        // The length is printed in bytes, so 10 words give "length(40), rcv_id(". The closing
        // bracket keeps 40 from matching inside a longer number.
        const auto probeLine = [&](uint32_t words) { return "length(" + std::to_string(words * 4) + "), rcv_id("; };
        // 10 words are 40 bytes, above the 32 of an event and the 36 of the overlong frame that a
        // test sends.
        const uint32_t firstWords = 10;
        uint32_t words = firstWords;
        for (;; ++words) {
            if (sim.sendFrame(4, wordBytes(std::vector<uint32_t>(words, 0))) != 1) {
                return false;
            }
            const bool reported = waitUntil(
                [&] {
                    const std::string out = tool->stdoutText();
                    // Lines of earlier probes count too, since one may be printed only after its
                    // own 100 ms have passed.
                    for (uint32_t w = firstWords; w <= words; ++w) {
                        if (out.find(probeLine(w)) != std::string::npos) {
                            return true;
                        }
                    }
                    return false;
                },
                std::chrono::milliseconds(100));
            // The limit is 201 probes, about 20 seconds. Reaching it only ends the sending; the
            // wait below decides whether the process receives.
            if (reported || words == firstWords + 200) {
                break;
            }
        }
        const std::string last = probeLine(words);
        // Waiting for the newline as well keeps a half-printed line from being taken for the
        // whole, which would put outputStart in the wrong place.
        if (!waitUntil([&] {
                const std::string out = tool->stdoutText();
                const size_t at = out.find(last);
                return at != std::string::npos && out.find('\n', at) != std::string::npos;
            })) {
            return false;
        }
        const std::string out = tool->stdoutText();
        outputStart = out.find('\n', out.find(last)) + 1;
        return true;
    }

    // What camevents printed since it receives.
    std::string output() const { return tool->stdoutText().substr(outputStart); }
    // Searches everything since the probes, so a text that an earlier event of the same test
    // already printed matches at once.
    bool waitForOutput(const std::string& text) const
    {
        return waitUntil([&] { return output().find(text) != std::string::npos; });
    }

    // A stand-in script: appends its name and arguments to the event log, then runs extra.
    void plantScript(const std::string& devicePath, const std::string& name, const std::string& extra = "")
    {
        // The script writes its line before extra runs, so a line in the log proves that it
        // started, not that it finished. The shell expands AM_CAMERA_ROOT when the script runs. A
        // failed ASSERT leaves only this helper; the test goes on.
        ASSERT_TRUE(root.writeFile(devicePath,
                                   "#!/bin/sh\necho \"" + name + " $*\" >> \"$AM_CAMERA_ROOT" + kEventLog + "\"\n" +
                                       extra,
                                   0755));
    }

    std::vector<std::string> eventLog() const { return textLines(root.readFile(kEventLog)); }
    // Calls of the sandbox's error script.
    std::vector<std::string> errorCalls() const { return root.commandLog(); }

    bool waitForEventLog(size_t lines)
    {
        return waitUntil([&] { return eventLog().size() >= lines; });
    }

    std::unique_ptr<ChildProcess> tool;
    // Offset into the process's whole stdout, just behind the line of the last probe; valid once
    // waitUntilReceiving has returned true.
    size_t outputStart = 0;
};

TEST_F(Camevents, AnEventRunsItsScriptWithTheFourNumbers)
{
    // The path comes from the event's two codes as eight hex digits each: 0x10300 names the folder
    // and 0x200 the file.
    plantScript("/usr/bin/event/00010300/00000200.sh", "script");
    // The last parameter has all bits set and must reach the script as -1, because the arguments
    // are signed decimals.
    EXPECT_EQ(sim.sendEvent(0x10300, 0x200, 1, 2, 3, 0xFFFFFFFFu), 1);
    ASSERT_TRUE(waitForEventLog(1));
    EXPECT_EQ(eventLog(), (std::vector<std::string>{"script 1 2 3 -1"}));
    // Stopping comes before the comparison because the list also holds the closing lines printed
    // at the end.
    ASSERT_TRUE(tool->stop(SIGTERM));
    EXPECT_EQ(tool->exitStatus(), 0);
    // This group prints only its first parameter, although the script gets all four.
    EXPECT_EQ(textLines(output()),
              (std::vector<std::string>{"Command=0x00010300 Sub-Command=0x00000200", "Parameter1=0x00000001",
                                        "event_receive", "/usr/bin/event/00010300/00000200.sh",
                                        "/usr/bin/event/00010300/00000200.sh 1 2 3 -1", "Event recive end.", ""}));
}

TEST_F(Camevents, AScriptWithoutAnInterpreterLineRunsThroughTheShell)
{
    // The kernel won't execute a script without a "#!" line by itself, so the log line appears
    // only if a shell takes the file over.
    ASSERT_TRUE(root.writeFile("/usr/bin/event/00010300/00000200.sh",
                               "echo \"plain $*\" >> \"$AM_CAMERA_ROOT" + std::string(kEventLog) + "\"\n", 0755));
    EXPECT_EQ(sim.sendEvent(0x10300, 0x200, 4, 5, 6, 7), 1);
    ASSERT_TRUE(waitForEventLog(1));
    EXPECT_EQ(eventLog(), (std::vector<std::string>{"plain 4 5 6 7"}));
    EXPECT_TRUE(errorCalls().empty());
}

TEST_F(Camevents, AMissingOrFailingScriptRunsTheErrorScriptWithSixNumbers)
{
    // SetUp removed this event's folder, so there is no script to run. The error script gets both
    // codes in decimal ahead of the parameters: 0x10300 is 66304 and 0x200 is 512.
    EXPECT_EQ(sim.sendEvent(0x10300, 0x200, 1, 2, 3, 0xFFFFFFFFu), 1);
    ASSERT_TRUE(waitUntil([&] { return errorCalls().size() == 1; }));
    EXPECT_TRUE(waitForOutput("/usr/bin/event/error.sh 66304 512 1 2 3 -1\n"));

    plantScript("/usr/bin/event/00010200/00000100.sh", "failing", "exit 3\n");
    EXPECT_EQ(sim.sendEvent(0x10200, 0x100, 7), 1);
    ASSERT_TRUE(waitUntil([&] { return errorCalls().size() == 2; }));
    // The failing script wrote its line before exit 3, so this event reached both scripts. The
    // three parameters not given to sendEvent arrive as 0.
    EXPECT_EQ(eventLog(), (std::vector<std::string>{"failing 7 0 0 0"}));
    EXPECT_EQ(errorCalls(),
              (std::vector<std::string>{"error.sh 66304 512 1 2 3 -1", "error.sh 66048 256 7 0 0 0"}));
}

TEST_F(Camevents, FramesThatFailTheChecksRunNothing)
{
    // Each frame breaks one rule: the first word is wrong, then the second word, then the length,
    // with nine words (36 bytes) instead of eight (32).
    EXPECT_EQ(sim.sendFrame(4, wordBytes({0x7777CCCDu, 1, 0x10300, 0x200, 1, 2, 3, 4})), 1);
    EXPECT_EQ(sim.sendFrame(4, wordBytes({0x7777CCCCu, 2, 0x10300, 0x200, 1, 2, 3, 4})), 1);
    EXPECT_EQ(sim.sendFrame(4, wordBytes({0x7777CCCCu, 1, 0x10300, 0x200, 1, 2, 3, 4, 5})), 1);
    // Frames are handled in order, so the line about the third one means that the first two are
    // done.
    EXPECT_TRUE(waitForOutput("size(32)!\n"));
    ASSERT_TRUE(tool->stop(SIGTERM));
    const auto lines = textLines(output());
    // One line for each frame, then the two closing lines, the last of them empty.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "event head error!");
    EXPECT_EQ(lines[1], "event head error!");
    EXPECT_EQ(lines[2].rfind("camera_event_rcv_callback error id(", 0), 0u);
    EXPECT_NE(lines[2].find("), length(36), rcv_id("), std::string::npos) << lines[2];
    EXPECT_TRUE(eventLog().empty());
    EXPECT_TRUE(errorCalls().empty());
}

TEST_F(Camevents, EachGroupPrintsItsParameterLinesAndAnUnknownOneStillRunsItsPath)
{
    // No script exists for this group, so trying its path shows up as a call of the error script,
    // with 0x10500 as 66816.
    EXPECT_EQ(sim.sendEvent(0x10500, 0x100, 5), 1);
    ASSERT_TRUE(waitUntil([&] { return errorCalls().size() == 1; }));
    EXPECT_EQ(errorCalls(), (std::vector<std::string>{"error.sh 66816 256 5 0 0 0"}));
    EXPECT_TRUE(waitForOutput("/usr/bin/event/error.sh 66816 256 5 0 0 0\n"));

    // 42 is 2a in hex. The groups differ in how many parameters they print and in padding and
    // separators, so the blanks and tabs are part of the expected text.
    const struct {
        uint32_t cmdSet, cmd;
        std::string line;
    } cases[] = {
        {0x10100, 0x100, "Parameter1=0x      2a"},
        {0x10200, 0x200, "Parameter1=0x0000002a Parameter2=0x00000002"},
        {0x10400, 0x100, "Parameter1=0x0000002a, Parameter2=0x00000002\t\t\t\tParameter3=0x00000003, Parameter4=0x00000004"},
    };
    for (const auto& c : cases) {
        // The parameter lines are printed on delivery, even while a script runs, so the loop waits
        // for them and not for the scripts.
        EXPECT_EQ(sim.sendEvent(c.cmdSet, c.cmd, 42, 2, 3, 4), 1);
        EXPECT_TRUE(waitForOutput(c.line + "\n")) << c.line;
    }
    const std::string out = output();
    EXPECT_NE(out.find("event command error!\nevent_receive\n/usr/bin/event/00010500/00000100.sh\n"), std::string::npos)
        << out;
}

TEST_F(Camevents, TwoEventsDuringOneScriptLeaveOnlyTheSecond)
{
    // The script logs its line and then loops until /tmp/go exists, which lets the test decide how
    // long it keeps camevents busy.
    plantScript("/usr/bin/event/00010100/00000100.sh", "slow",
                "while [ ! -e \"$AM_CAMERA_ROOT/tmp/go\" ]; do sleep 0.05; done\n");
    plantScript("/usr/bin/event/00010200/00000100.sh", "next");
    EXPECT_EQ(sim.sendEvent(0x10100, 0x100, 1), 1);
    // The first script must be running before the next two events go out, or the first event
    // itself could be replaced.
    ASSERT_TRUE(waitForEventLog(1));
    EXPECT_EQ(sim.sendEvent(0x10200, 0x100, 2), 1);
    EXPECT_EQ(sim.sendEvent(0x10200, 0x100, 3), 1);
    // Event 3 must have arrived before the slow script is released; otherwise event 2 could still
    // get its turn.
    EXPECT_TRUE(waitForOutput("Parameter1=0x00000003\n"));
    ASSERT_TRUE(root.writeFile("/tmp/go", ""));
    ASSERT_TRUE(waitForEventLog(2));
    ASSERT_TRUE(tool->stop(SIGINT));
    // Event 2 was overwritten while it waited, so "next" ran once, with 3.
    EXPECT_EQ(eventLog(), (std::vector<std::string>{"slow 1 0 0 0", "next 3 0 0 0"}));
}

// Uses ToolWorld directly, because the SetUp of Camevents would fail when channel 4 never opens.
TEST_F(ToolWorld, CameventsEndsWhenItsChannelCannotBeOpened)
{
    sim.setFault("open_refuse", true, {{"channel", 4}});
    const stTOOL_RUN_t r = runTool({toolPath("camevents")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "camera_event_rcv_initialize error.\n");
}

}  // namespace
