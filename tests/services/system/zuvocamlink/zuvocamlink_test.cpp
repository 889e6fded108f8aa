// Camera-link client against the simulated RTOS: answers, refusals, time-outs, faults and stray answers.
#include "camlink_rtos_fixture.h"

#include "am_log_spell.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using camlinktest::CamlinkRtosTest;
using camlinktest::ClientLog;
using camlinktest::json;
using camlinktest::messagesFrom;

using namespace std::chrono_literals;

// Registration has to happen before the tests run, and initialising a namespace-scope constant
// does that without a main of its own. GoogleTest takes ownership of the environment, so nothing
// here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new camlinktest::SimulatedRtosEnvironment);

// A value no rule below answers with, so it separates results never written from results that were
// zeroed.
constexpr unsigned int kUntouched = 0xA5A5A5A5u;

// The four result words every command takes. They start as kUntouched, so each test can tell "left
// alone", "zeroed" and "filled" apart.
struct Results {
    unsigned int w[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    bool all(unsigned int v) const { return w[0] == v && w[1] == v && w[2] == v && w[3] == v; }
};

TEST_F(CamlinkRtosTest, ASettingAcceptedReturnsZeroAfterOneFrame)
{
    Results r;
    EXPECT_EQ(client->setRotate(2, r.w), 0);
    // Zero is what an accepted setting answers: a first result word other than 0 would be a
    // refusal.
    EXPECT_TRUE(r.all(0));

    const auto frames = received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].code, 0x5555AAAAu);
    EXPECT_EQ(frames[0].version, 1u);
    EXPECT_EQ(frames[0].main, 0x10E00u);
    EXPECT_EQ(frames[0].sub, 0x100u);
    EXPECT_EQ(frames[0].params[0], 2u);
    EXPECT_EQ(frames[0].params[3], 0u);
    // The method's name is logged only on failure, so its absence confirms the quiet path.
    EXPECT_FALSE(logged("setRotate"));
}

TEST_F(CamlinkRtosTest, ASettingRefusedReturnsMinusOneAfterTheRefusalLines)
{
    // The refusal code 5 comes back as the first result word, and the client turns any such
    // refusal into -1 while leaving the code in r.w[0] for the caller.
    rule({{"main", 0x10100}, {"sub", 0xF00}, {"action", "refuse"}, {"code", 5}});
    Results r;
    EXPECT_EQ(client->setFreeze(6, 0, r.w), -1);
    EXPECT_EQ(r.w[0], 5u);
    EXPECT_EQ(messagesFrom(messages(), "set main command:0x10100,sub command:0xf00", 7),
              (std::vector<std::string>{"set main command:0x10100,sub command:0xf00",
                                        "set param1:0x6, param2:0x0, param3:0x0, param4:0x0",
                                        "return param1(uiParam[0]):5", "return param2(uiParam[1]):0",
                                        "return param3(uiParam[2]):0", "return param4(uiParam[3]):0", "setFreeze"}));
    // A refusal and a failed send both return -1. Only the failed send writes this line, which
    // makes the log the place to tell them apart.
    EXPECT_FALSE(logged("ERROR:zodo send proc. error = -1"));
}

TEST_F(CamlinkRtosTest, AQueryHandsOverTheFourResultWords)
{
    rule({{"main", 0x800E0600u}, {"sub", 0x300}, {"action", "answer"}, {"result", {5, 2, 3, 4}}});
    Results r;
    // A first result word of 5 refuses a setting, not a query.
    EXPECT_EQ(client->getZuvoTilt(r.w), 0);
    EXPECT_EQ(r.w[0], 5u);
    EXPECT_EQ(r.w[1], 2u);
    EXPECT_EQ(r.w[2], 3u);
    EXPECT_EQ(r.w[3], 4u);
    EXPECT_TRUE(logged("get param1:5,param2:2,param3:3,param4:4"));
    const auto frames = received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].main, 0x800E0600u);
}

TEST_F(CamlinkRtosTest, NoAnswerEndsInATimeOutAndTheNextCommandStillWorks)
{
    // Shortens the wait to 50 sleeps of about a millisecond each. The setting belongs to the whole
    // process, so the test puts the default back before its last command.
    ClZuvoZodo::setAnswerWaitSleeps(50);
    // With a count of 1 the rule is used up by the first command, so the second setZuvoFocusStop
    // is answered.
    rule({{"main", 0xE0200}, {"sub", 0x100}, {"action", "drop"}, {"count", 1}});
    Results r;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(client->setZuvoFocusStop(r.w), -2);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, std::chrono::milliseconds(50));
    // The upper bound is deliberately wide: it catches a wait that ignores the setting, without
    // failing on a slow machine.
    EXPECT_LT(took, std::chrono::seconds(5));
    // A time-out clears the buffer, unlike the failed probe further down, which leaves it as it
    // was.
    EXPECT_TRUE(r.all(0));
    EXPECT_EQ(messagesFrom(messages(), "wait count over", 5),
              (std::vector<std::string>{"wait count over", "ERROR:zodo send proc. error = -2",
                                        "set main command:0xe0200,sub command:0x100",
                                        "set param1:0x0, param2:0x0, param3:0x0, param4:0x0", "setZuvoFocusStop"}));

    ClZuvoZodo::setAnswerWaitSleeps(ClZuvoZodo::kDefaultAnswerWaitSleeps);
    EXPECT_EQ(client->setZuvoFocusStop(r.w), 0);
}

// A thread with its own wait: its command holds the link only the wait's held part, the rest of the
// link's wait goes on without it; other threads' commands are served meanwhile.
class CamlinkThreadWaitTest : public CamlinkRtosTest {
protected:
    // What the asking thread saw of its query: status, first result word and duration. Read only
    // after the thread was joined.
    struct stASKED_t {
        int status = 0;
        unsigned int mode = 0;
        std::chrono::steady_clock::duration took{};
    };

    // getChangeMode on a thread whose wait holds the link 100 ms (the link's wait: 1 s); while it waits,
    // another thread's alive notify 300 ms in, which takes (its time in other).
    stASKED_t askOnItsThread(std::chrono::steady_clock::duration& other, bool stopAt400ms = false)
    {
        stASKED_t asked;
        // The lambda captures locals by reference, which is sound because the thread is joined
        // before this function returns.
        std::thread asker([&] {
            // Applies to the calling thread only, so it has to be set inside the asker, and the
            // thread that sends the alive notify keeps the ordinary wait.
            ClZuvoZodo::setThreadAnswerWait(&m_wait);
            Results r;
            const auto begin = std::chrono::steady_clock::now();
            asked.status = client->getChangeMode(r.w);
            asked.took = std::chrono::steady_clock::now() - begin;
            asked.mode = r.w[0];
            ClZuvoZodo::setThreadAnswerWait(nullptr);
        });
        // By 300 ms the asker is past its 100 ms of holding the link, so the notify meets a query
        // that still waits but no longer blocks.
        std::this_thread::sleep_for(300ms);
        const auto begin = std::chrono::steady_clock::now();
        Results r;
        EXPECT_EQ(client->setZuvoAliveNotify(r.w), 0);
        other = std::chrono::steady_clock::now() - begin;
        if (stopAt400ms) {
            std::this_thread::sleep_for(100ms);
            // The flag is set under the mutex that the wait structure points to, so the change
            // can't fall between the waiting thread's check and its sleep.
            std::lock_guard<std::mutex> gate(m_gate);
            m_stop = true;
        }
        asker.join();
        return asked;
    }

    std::mutex m_gate;
    // Nothing sets it back, so commands issued later in the same test with m_wait still find the
    // stop in force.
    std::atomic<bool> m_stop{false};
    // Holds the link for 100 ms and points at the mutex and the stop flag of this fixture, so the
    // fixture must outlive each thread that uses it.
    const ClZuvoZodo::stANSWER_WAIT_t m_wait{100, &m_gate, &m_stop};
};

TEST_F(CamlinkThreadWaitTest, AnAnswerLaterThanTheHeldPartStillCountsAndTheLinkServesOthersMeanwhile)
{
    // Makes the link's whole wait about 1 s, longer than the 800 ms delay of the answer but short
    // enough for the lost answer below.
    ClZuvoZodo::setAnswerWaitSleeps(1000);
    // The mode 2 answered 800 ms late; the alive notify sent 300 ms in answered 700 ms late, so that the
    // late answer comes while another command is in flight (held, the notify would take 1.2 s).
    rule({{"main", 0x80020100u}, {"sub", 0x100}, {"action", "delay"}, {"delay_ms", 800}, {"count", 1}});
    rule({{"main", 0xE0900}, {"sub", 0x200}, {"action", "delay"}, {"delay_ms", 700}, {"count", 1}});
    // Stores mode 2 in the simulated device, so the value read back proves that the late answer
    // was the one used.
    control({{"op", "setting"}, {"main", 0x20100}, {"sub", 0x100}, {"params", {2, 0, 0, 0}}});
    std::chrono::steady_clock::duration other{};
    const stASKED_t asked = askOnItsThread(other);
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.mode, 2u);
    EXPECT_GE(asked.took, 800ms);
    EXPECT_LT(other, 1100ms) << "the alive notify waited for the link";
    EXPECT_TRUE(logged("get param1:2,param2:0,param3:0,param4:0"));
    EXPECT_FALSE(logged("wait count over"));
    // An answer that arrives after the link was given up must still be matched to its query.
    // Treated as a stray one, it would leave this error line.
    for (const auto& m : messages()) {
        EXPECT_EQ(m.find("Receive response error"), std::string::npos) << m;
    }
    // Closed once the late answer came.
    const json clients = control({{"op", "clients"}})["clients"];
    // The simulator may list other processes' clients, so only this process's entries are checked
    // for channels left open.
    for (const auto& c : clients) {
        if (c["pid"].get<int>() == static_cast<int>(getpid())) {
            EXPECT_TRUE(c["channels"].empty()) << c.dump();
        }
    }

    // A lost answer is a time-out at the link's own wait, as without a wait of the thread's own.
    rule({{"main", 0x80020100u}, {"sub", 0x100}, {"action", "drop"}, {"count", 1}});
    // The rule that delayed the notify is used up, so the notify is now answered at once. If the
    // query held the link for its full second, the notify would need about 700 ms, hence the limit
    // of 600 ms.
    const stASKED_t lost = askOnItsThread(other);
    EXPECT_EQ(lost.status, -2);
    EXPECT_GE(lost.took, 1000ms);
    EXPECT_LT(other, 600ms);
    EXPECT_EQ(messagesFrom(messages(), "wait count over", 5),
              (std::vector<std::string>{"wait count over", "ERROR:zodo send proc. error = -2",
                                        "set main command:0x80020100,sub command:0x100",
                                        "set param1:0x0, param2:0x0, param3:0x0, param4:0x0", "getChangeMode"}));
    // Read on the main thread: the asker's 100 ms must not have replaced the process-wide setting.
    EXPECT_EQ(ClZuvoZodo::answerWaitSleeps(), 1000u) << "this thread's wait is the process's";
}

// The thread's stop ends its wait at once, says nothing, and keeps its next command from going out.
TEST_F(CamlinkThreadWaitTest, TheThreadsStopEndsItsWaitAndSendsNothingMore)
{
    // With a 5 s wait and no answer, a return in under 2 s can only come from the stop, which is
    // set about 400 ms in.
    ClZuvoZodo::setAnswerWaitSleeps(5000);
    rule({{"main", 0x80020100u}, {"sub", 0x100}, {"action", "drop"}, {"count", 0}});
    std::chrono::steady_clock::duration other{};
    const stASKED_t asked = askOnItsThread(other, true);
    // A status of its own, apart from the time-out's -2, so a caller can tell being stopped from a
    // silent camera.
    EXPECT_EQ(asked.status, CAMLINK_STOPPED);
    EXPECT_LT(asked.took, 2000ms);
    EXPECT_FALSE(logged("wait count over"));
    EXPECT_FALSE(logged("getChangeMode"));
    const size_t sent = received().size();
    // A new thread with the same wait structure, whose stop flag is still set: its command has to
    // return before anything reaches the link, so the frame count stays as it was.
    std::thread after([&] {
        ClZuvoZodo::setThreadAnswerWait(&m_wait);
        Results r;
        EXPECT_EQ(client->setChangeMode(15, r.w), CAMLINK_STOPPED);
        ClZuvoZodo::setThreadAnswerWait(nullptr);
    });
    after.join();
    EXPECT_EQ(received().size(), sent);
}

// Under a spell a silent camera's lines, the link's and the catalogue's, are written once and counted
// when the spell ends; outside it they are runs: the catalogue's line is written once and its repeats
// counted (it came with every failure: a LAN flood of sets with the camera away wrote one a set).
TEST_F(CamlinkRtosTest, UnderASpellASilentCamerasLinesAreWrittenOnceAndCountedAtItsEnd)
{
    ClZuvoZodo::setAnswerWaitSleeps(20);
    // A count of 0 puts no limit on the rule: all five notifies below time out, and all five mode
    // settings are refused.
    rule({{"main", 0xE0900}, {"sub", 0x200}, {"action", "drop"}, {"count", 0}});
    rule({{"main", 0x20100}, {"sub", 0x100}, {"action", "refuse"}, {"count", 0}});
    Results r;
    {
        ClLogSpell spell;
        // Declared after the spell and therefore destroyed before it, so the scope ends while the
        // spell it refers to still exists.
        const ClLogSpell::Scope lines(spell);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(client->setZuvoAliveNotify(r.w), -2);
            EXPECT_EQ(client->setChangeMode(1, r.w), -1);
        }
        // Ten failures leave twelve lines: five for the time-out and seven for the refusal, each
        // in the order of its first appearance.
        const std::vector<std::string> once = {"wait count over", "ERROR:zodo send proc. error = -2",
                                               "set main command:0xe0900,sub command:0x200",
                                               "set param1:0x0, param2:0x0, param3:0x0, param4:0x0",
                                               "setZuvoAliveNotify", "set main command:0x20100,sub command:0x100",
                                               "set param1:0x1, param2:0x0, param3:0x0, param4:0x0",
                                               "return param1(uiParam[0]):1", "return param2(uiParam[1]):0",
                                               "return param3(uiParam[2]):0", "return param4(uiParam[3]):0",
                                               "setChangeMode"};
        EXPECT_EQ(messages(), once);
        // Marked inside the block, so that what follows holds only the lines written when the
        // spell ends.
        ClientLog::instance().mark();
    }
    const std::vector<std::string> counted = messages();
    for (const char* text : {"wait count over (4 more times)", "setZuvoAliveNotify (4 more times)",
                             "return param1(uiParam[0]):1 (4 more times)", "setChangeMode (4 more times)"}) {
        EXPECT_NE(std::find(counted.begin(), counted.end(), text), counted.end()) << text;
    }
    // Each of the twelve lines came five times, once written and four times counted, so the end of
    // the spell adds exactly twelve count lines.
    EXPECT_EQ(counted.size(), 12u);

    // Without a spell the catalogue's line is a run's.
    ClientLog::instance().mark();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client->setZuvoAliveNotify(r.w), -2);
    }
    // Repeats of a run are counted silently, so the run has to be ended before its count can be
    // read.
    endLogRuns();
    const std::vector<std::string> plain = messages();
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "setZuvoAliveNotify"), 1);
    // Three failures give one written line and a count of two.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "setZuvoAliveNotify (2 more times)"), 1);
    ClZuvoZodo::setAnswerWaitSleeps(ClZuvoZodo::kDefaultAnswerWaitSleeps);
}

TEST_F(CamlinkRtosTest, AnUnmappedProbeSendsNothingAndLeavesTheResultsAlone)
{
    // Makes the mapping check ahead of the send fail. The command then ends with -3, no frame goes
    // out, and the results are not even cleared.
    fault("probe", true);
    Results r;
    EXPECT_EQ(client->setRotate(0, r.w), -3);
    EXPECT_TRUE(r.all(kUntouched));
    EXPECT_EQ(messagesFrom(messages(), "CM_MM_phys_to_virt error", 5),
              (std::vector<std::string>{"CM_MM_phys_to_virt error", "ERROR:zodo send proc. error = -3",
                                        "set main command:0x10e00,sub command:0x100",
                                        "set param1:0x0, param2:0x0, param3:0x0, param4:0x0", "setRotate"}));
    EXPECT_TRUE(received().empty());

    // The same client must recover by itself, which shows that the failure isn't remembered.
    fault("probe", false);
    EXPECT_EQ(client->setRotate(0, r.w), 0);
    EXPECT_EQ(received().size(), 1u);
}

TEST_F(CamlinkRtosTest, ALateAnswerToAnEarlierCommandIsIgnoredAndTheRightOneCounts)
{
    // The simulator first answers as if for 0x10E00/0x100 and then sends the right answer. The
    // client has to log the first, keep waiting and take the second.
    rule({{"main", 0x10100},
          {"sub", 0xE00},
          {"action", "other"},
          {"other_main", 0x10E00},
          {"other_sub", 0x100},
          {"then_answer", true}});
    Results r;
    EXPECT_EQ(client->setContrast(7, r.w), 0);
    EXPECT_TRUE(r.all(0));
    EXPECT_TRUE(logged("Receive response error. code=0x6666BBBB, version=0x00000001, cmd_set=0x00010E00, "
                       "cmd=0x00000100"));
    EXPECT_FALSE(logged("setContrast"));
}

TEST_F(CamlinkRtosTest, AStrayAnswerAloneEndsInATimeOut)
{
    ClZuvoZodo::setAnswerWaitSleeps(50);
    // Here only the sub command differs, 0xF00 against 0xE00, so matching the main command alone
    // would wrongly accept the answer. As no right answer follows, the wait runs out.
    rule({{"main", 0x10100}, {"sub", 0xE00}, {"action", "other"}, {"other_main", 0x10100}, {"other_sub", 0xF00}});
    Results r;
    EXPECT_EQ(client->setContrast(7, r.w), -2);
    EXPECT_TRUE(logged("Receive response error. code=0x6666BBBB, version=0x00000001, cmd_set=0x00010100, "
                       "cmd=0x00000F00"));
}

// One way to spoil an answer: the word that tells the simulator which, also used as the test's
// name, and the text the client must log for it.
struct MalformedCase {
    const char* form;
    const char* logLine;
};

class CamlinkMalformedTest : public CamlinkRtosTest, public ::testing::WithParamInterface<MalformedCase> {};

// A malformed answer is rejected; the valid answer that follows still ends the wait.
TEST_P(CamlinkMalformedTest, AMalformedAnswerIsRejected)
{
    // First half: the bad answer is followed by a valid one, so success together with the error
    // line proves it was rejected without ending the wait.
    rule({{"main", 0x80010E00u}, {"sub", 0x100}, {"action", "malformed"}, {"form", GetParam().form},
          {"then_answer", true}});
    Results r;
    EXPECT_EQ(client->getRotate(r.w), 0);
    EXPECT_TRUE(logged(GetParam().logLine)) << camlinktest::ClientLog::instance().text();

    ClZuvoZodo::setAnswerWaitSleeps(50);
    // The earlier rule would still match this query and send its valid answer, so it is removed
    // before the form is tried alone.
    control({{"op", "clear_rules"}});
    rule({{"main", 0x80010E00u}, {"sub", 0x100}, {"action", "malformed"}, {"form", GetParam().form}});
    // The bad answer alone counts as no answer: the status is the time-out's -2, and none of its
    // words reach the results.
    EXPECT_EQ(client->getRotate(r.w), -2);
    EXPECT_TRUE(r.all(0));
}

// For "magic" and "version" the expected line shows the one wrong field: 0xDEADBEEF in place of
// 0x6666BBBB, or version 2 in place of 1. The other two forms check only the start of the line.
INSTANTIATE_TEST_SUITE_P(
    Forms, CamlinkMalformedTest,
    ::testing::Values(MalformedCase{"long", "Receive response error"}, MalformedCase{"cont", "Receive response error"},
                      MalformedCase{"magic", "Receive response error. code=0xDEADBEEF, version=0x00000001, "
                                             "cmd_set=0x80010E00, cmd=0x00000100"},
                      MalformedCase{"version", "Receive response error. code=0x6666BBBB, version=0x00000002, "
                                               "cmd_set=0x80010E00, cmd=0x00000100"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.form); });

TEST_F(CamlinkRtosTest, AFailedSendIsMinusOneWithZeroedResults)
{
    rule({{"main", 0x20100}, {"sub", 0x100}, {"action", "send_fail"}});
    Results r;
    EXPECT_EQ(client->setChangeMode(2, r.w), -1);
    // The buffer is cleared although no answer came, so a caller that ignores the status reads
    // zeros, not leftovers.
    EXPECT_TRUE(r.all(0));
    EXPECT_EQ(messagesFrom(messages(), "CM_ZODO_Send()", 2),
              (std::vector<std::string>{"CM_ZODO_Send()", "ERROR:zodo send proc. error = -1"}));
    EXPECT_TRUE(logged("setChangeMode"));
}

TEST_F(CamlinkRtosTest, ARefusedChannelIsLoggedAndTheNextCommandOpensAgain)
{
    // Refuses only the command channel, so the error line has to be the sender's. The command
    // fails with -1 and nothing arrives at the RTOS.
    fault("open_refuse", true, {{"channel", ZODO_CH_CAMLINK_COMMAND}});
    Results r;
    EXPECT_EQ(client->setZuvoAliveNotify(r.w), -1);
    EXPECT_TRUE(logged("Failed open the ZODO for sender"));
    EXPECT_TRUE(received().empty());

    fault("open_refuse", false, {{"channel", ZODO_CH_CAMLINK_COMMAND}});
    // Channels are opened for each command, so the next one succeeds as soon as the refusal is
    // lifted, with no reset of the client.
    EXPECT_EQ(client->setZuvoAliveNotify(r.w), 0);
    EXPECT_EQ(received().size(), 1u);
}

TEST_F(CamlinkRtosTest, TheChannelsAreClosedBetweenCommands)
{
    Results r;
    ASSERT_EQ(client->setZuvoAliveNotify(r.w), 0);
    // Asks the simulator, not the client, which channels are still open after a successful
    // command.
    const json clients = control({{"op", "clients"}})["clients"];
    for (const auto& c : clients) {
        if (c["pid"].get<int>() == static_cast<int>(getpid())) {
            EXPECT_TRUE(c["channels"].empty()) << c.dump();
        }
    }
}

// What the hub asks at start-up gets the values of a device as it comes up.
TEST_F(CamlinkRtosTest, TheStartUpQueriesGetTheDevicesValues)
{
    Results r;
    ASSERT_EQ(client->getCmosBridgeFpgaVersion(r.w), 0);
    std::string version;
    for (int i = 0; i < 2; ++i) {
        // Each word packs four characters, highest byte first: 0x56312E30 gives "V1.0" and
        // 0x322E3030 gives "2.00". The shift binds tighter than the mask, so no parentheses are
        // needed.
        for (int shift = 24; shift >= 0; shift -= 8) {
            version += static_cast<char>(r.w[i] >> shift & 0xFF);
        }
    }
    EXPECT_EQ(version, "V1.02.00");
    ASSERT_EQ(client->getPreviewConfUsecase(r.w), 0);
    // The value of a device that has just come up, before the setting further down changes it to
    // 7.
    EXPECT_EQ(r.w[0], 1u);
    ASSERT_EQ(client->getHardwareStatus(0x100, r.w), 0);
    EXPECT_EQ(r.w[0], 1u);
    // A stored setting is what its query reads back.
    ASSERT_EQ(client->setPreviewConfUsecase(7, r.w), 0);
    ASSERT_EQ(client->getPreviewConfUsecase(r.w), 0);
    EXPECT_EQ(r.w[0], 7u);
}

TEST_F(CamlinkRtosTest, CommandsOfSeveralThreadsEachGetTheirOwnAnswer)
{
    // Both queries share the main command and differ only in the sub command, and their results
    // have no value in common, so an answer handed to the wrong thread can't go unnoticed.
    rule({{"main", 0x800E0600u}, {"sub", 0x100}, {"action", "answer"}, {"result", {1, 2, 3, 4}}});
    rule({{"main", 0x800E0600u}, {"sub", 0x300}, {"action", "answer"}, {"result", {5, 6, 7, 8}}});
    // The threads only count errors here and the main thread does the asserting after both have
    // ended. The counter is atomic because both may raise it at once.
    std::atomic<int> wrong{0};
    auto run = [&](bool tilt) {
        for (int i = 0; i < 40; ++i) {
            Results r;
            const int status = tilt ? client->getZuvoTilt(r.w) : client->getZuvoAdjustBackFocus(r.w);
            const unsigned int first = tilt ? 5 : 1;
            // The last word is the first plus 3 in both answers, 5 to 8 and 1 to 4, so one test
            // covers both ends of the results for either query.
            if (status != 0 || r.w[0] != first || r.w[3] != first + 3) {
                ++wrong;
            }
        }
    };
    std::thread a(run, true);
    std::thread b(run, false);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    // Two threads with 40 queries each make 80 frames: none was lost and none was sent twice.
    EXPECT_EQ(received().size(), 80u);
}

}  // namespace
