// Journey 3b, what the serial line is told is what the device does: commands written while the hub
// is stopped or gone past portward's answer timer are either carried out and answered "OK", or
// answered with a failure and never carried out.
#include "journey.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;
using Clock = std::chrono::steady_clock;

// One command of the line and the block word that shows it carried out.
struct stLINE_COMMAND_t {
    const char* payload;  // "@BTN;LSW;ON"
    const char* ok;       // its "OK" reply
    std::size_t offset;   // the word that turns 1 when carried out
};

const stLINE_COMMAND_t kCommands[] = {
    {"@BTN;LSW;ON", "@BTN;LSW;OK", offsetof(stAllSettingValue_t, iLightingState)},
    {"@BTN;REC;ON", "@BTN;REC;OK", offsetof(stAllSettingValue_t, iRecordState)},
};

class SerialAnswers : public DeviceTest {
protected:
    void TearDown() override
    {
        unsetenv("AM_PORTWARD_WAITS_MS");
        unsetenv("AM_LINK_HEARTBEAT_MS");
    }

    // The hub taken away by away(), the commands written, the first answered by the timer while
    // the hub is away, the hub back by back() no earlier than `held` after it went; then each reply
    // agrees with the device.
    void expectAnswersAgreeAcross(const std::function<bool()>& away, const std::function<bool()>& back,
                                  std::chrono::milliseconds held, std::chrono::milliseconds answerWait)
    {
        ASSERT_TRUE(device.start());
        for (const auto& command : kCommands) {
            ASSERT_EQ(device.block(command.offset), 0) << command.payload;
        }
        SerialLine& line = device.serial();
        line.drain();
        const auto wentAt = Clock::now();
        ASSERT_TRUE(away());
        for (const auto& command : kCommands) {
            ASSERT_TRUE(line.writeFrame(command.payload));
        }
        std::string replies = line.readFrame(answerWait + 5s);
        ASSERT_FALSE(replies.empty()) << "no answer while the hub is away\n" << device.log("portward");
        std::this_thread::sleep_until(wentAt + held);
        ASSERT_TRUE(back()) << device.log("kelvane");
        // The second starts when the first has ended, with what is left of its time from its arrival:
        // carried out by the hub back in time, or answered "ERR3" and never handed on.
        replies += line.readFrame(answerWait + 20s);

        ASSERT_TRUE(device.waitForLiveCamera(1, 90s, false));
        for (const auto& command : kCommands) {
            SCOPED_TRACE(command.payload);
            const std::string ok = SerialLine::frame(command.ok);
            const std::string failed = SerialLine::frame(std::string(command.payload).substr(0, 8) + ";ERR3");
            const bool answeredOk = replies.find(ok) != std::string::npos;
            std::printf("%s answered %s\n", command.payload, answeredOk ? "OK" : "with a failure");
            if (answeredOk) {
                EXPECT_TRUE(waitUntil([&] { return device.block(command.offset) == 1; }, 10s))
                    << "answered OK and not carried out\n" << device.log("kelvane");
            } else {
                EXPECT_NE(replies.find(failed), std::string::npos) << replies << "\n" << device.log("portward");
                EXPECT_FALSE(waitUntil([&] { return device.block(command.offset) != 0; }, 3s))
                    << "answered with a failure and carried out\n" << device.log("portward");
            }
        }
        EXPECT_EQ(line.read(1s), "") << "answered more";
    }
};

// The hub stopped past portward's answer timer (3 s) and its own heartbeat (2 s): the first command,
// never taken, is answered "ERR3" and withdrawn; the second, whose time ran out behind it, too.
TEST_F(SerialAnswers, TheHubStoppedPastTheAnswerTimer)
{
    setenv("AM_PORTWARD_WAITS_MS", "3000,10000", 1);
    setenv("AM_LINK_HEARTBEAT_MS", "2000", 1);
    expectAnswersAgreeAcross([&] { return device.pause("kelvane"); }, [&] { return device.resume("kelvane"); }, 4s, 3s);
}

// The hub killed, and a new one started past the answer timer: the new hub never gets what the line
// was told had failed.
TEST_F(SerialAnswers, TheHubKilledAndStartedAgainPastTheAnswerTimer)
{
    setenv("AM_PORTWARD_WAITS_MS", "3000,10000", 1);
    setenv("AM_LINK_HEARTBEAT_MS", "2000", 1);
    expectAnswersAgreeAcross(
        [&] { return device.kill("kelvane") && device.waitForExit("kelvane"); },
        [&] { return device.startProgram("kelvane") && device.waitForLiveCamera(2, 90s, false); }, 4s, 3s);
}

// The hub stopped 36 s with the real timers (waited out once: labelled slow).
TEST_F(SerialAnswers, TheHubStoppedThirtySixSeconds)
{
    expectAnswersAgreeAcross([&] { return device.pause("kelvane"); }, [&] { return device.resume("kelvane"); }, 36s, 30s);
}

}  // namespace
