// RTOS link library channels against a running rtossim: camera-link exchange, faults, pieces, events.
#include "child_process.h"
#include "cmfwk.h"
#include "zodo_inbox.h"
#include "rtossim_testkit.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

using am::testkit::bytesWords;
using am::testkit::ChildProcess;
using am::testkit::camlinkRequest;
using am::testkit::Inbox;
using am::testkit::RtosSim;
using am::testkit::RtosSimEnvironment;
using am::testkit::stPIECE_t;
using am::testkit::wordBytes;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Exercises the library's message channels from the program's side while the simulator plays the
// RTOS. A frame given to CM_ZODO_Send is logged and, on the camera link, answered by the
// simulator; a thread of the library hands what arrives to the registered callback, usually the
// Inbox, where the tests read it as pieces. Simulator and Inbox are shared by the whole process,
// so both fixtures reset them before each test. The last test instead runs a separate sender
// program, because it has to stop that program's reader thread.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new RtosSimEnvironment);

RtosSim& sim()
{
    return RtosSimEnvironment::sim();
}

// The first word of an answer frame; camera events begin with 0x7777CCCC instead, so a receiver
// can tell the two apart.
constexpr uint32_t kResponseMagic = 0x6666BBBBu;

// The two camera-link channels as the hub holds them: 1 to send, 0 to receive with the inbox.
class CamlinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim().reset();
        Inbox::instance().clear();
        ASSERT_EQ(CM_ZODO_Open(1, &send_), 0);
        ASSERT_EQ(CM_ZODO_Open(0, &receive_), 0);
        ASSERT_EQ(CM_ZODO_SetReceiverCB(receive_, &Inbox::callback), 0);
    }
    void TearDown() override
    {
        // EXPECT rather than ASSERT, so that a failed close still lets the other handle be closed
        // and the simulator be reset.
        EXPECT_EQ(CM_ZODO_Close(receive_), 0);
        EXPECT_EQ(CM_ZODO_Close(send_), 0);
        sim().reset();
    }

    // The last argument, 1, makes the send synchronous; with 0 the callback is told of the
    // completion, as the asynchronous test shows.
    int send(const std::string& frame) { return CM_ZODO_Send(send_, frame.data(), static_cast<uint32_t>(frame.size()), 1); }

    uint8_t send_ = CM_ZODO_INVALID_HANDLE;
    uint8_t receive_ = CM_ZODO_INVALID_HANDLE;
};

TEST_F(CamlinkTest, ASettingIsAnsweredOnChannelZeroBeforeTheSendReturnsOnTheLibrarysThread)
{
    // The log position is taken before the send, so the entries read from it on are this test's
    // alone.
    const uint64_t since = sim().logNext();
    ASSERT_EQ(send(camlinkRequest(0x10100, 0x100, 7, 8, 9, 10)), 0);
    // Seen without waiting: the answer's callback ran while the send was in progress.
    const std::vector<stPIECE_t> pieces = Inbox::instance().pieces();
    ASSERT_EQ(pieces.size(), 1u);
    const stPIECE_t& p = pieces[0];
    EXPECT_EQ(p.handle, receive_);
    EXPECT_EQ(p.length, 32u);
    EXPECT_EQ(p.total, 32u);
    EXPECT_EQ(p.cont, 0u);
    EXPECT_NE(p.thread, std::this_thread::get_id());
    // The answer repeats the main and sub command but not the parameters: word 4 is the status and
    // the rest are results, all zero here although 7 to 10 were sent.
    EXPECT_EQ(bytesWords(p.bytes), (std::vector<uint32_t>{kResponseMagic, 1, 0x10100, 0x100, 0, 0, 0, 0}));

    const std::vector<json> log = sim().log(since, 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["main"], 0x10100);
    EXPECT_EQ(log[0]["sub"], 0x100);
    EXPECT_EQ(log[0]["params"], json({7, 8, 9, 10}));
    EXPECT_EQ(log[0]["pid"], static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(log[0]["status"], 0);
}

TEST_F(CamlinkTest, AQueryAnswersTheStoredSettingElseTheDefaultElseZeros)
{
    ASSERT_EQ(send(camlinkRequest(0x10100, 0x200, 5, 6, 0, 0)), 0);
    // A query uses the setting's main command with the top bit set: 0x80010100 asks for what
    // 0x10100 stored under the same sub command.
    ASSERT_EQ(send(camlinkRequest(0x80010100, 0x200)), 0);
    ASSERT_EQ(send(camlinkRequest(0x80040100, 0x100)), 0);  // hardware status: the SD card is there
    ASSERT_EQ(send(camlinkRequest(0x80010100, 0x300)), 0);  // nothing stored, no default
    const auto pieces = Inbox::instance().waitFor(4);
    ASSERT_EQ(pieces.size(), 4u);
    // In a query's answer the last four words are the stored values, so word 4 holds 5 here and
    // does not mean a refusal.
    EXPECT_EQ(bytesWords(pieces[1].bytes), (std::vector<uint32_t>{kResponseMagic, 1, 0x80010100, 0x200, 5, 6, 0, 0}));
    EXPECT_EQ(pieces[2].word(4), 1u);
    EXPECT_EQ(bytesWords(pieces[3].bytes), (std::vector<uint32_t>{kResponseMagic, 1, 0x80010100, 0x300, 0, 0, 0, 0}));
}

// One row of the fault table. The rule leaves out the command it applies to, which the test adds,
// and a null check means that only the send result and the number of pieces are compared.
struct stFAULT_CASE_t {
    const char* name;
    json rule;
    int sendResult;
    size_t answers;                                           // pieces expected
    std::function<void(const std::vector<stPIECE_t>&)> check;  // on the pieces
};

TEST_F(CamlinkTest, FaultsShapeTheAnswerAsTold)
{
    // The send result and the answer are separate matters: with a dropped or refused answer the
    // send still returns 0, and only send_fail makes it return -1.
    const std::vector<stFAULT_CASE_t> cases = {
        {"refuse", {{"action", "refuse"}, {"code", 5}}, 0, 1,
         [](const auto& p) { EXPECT_EQ(p[0].word(4), 5u); }},
        {"drop", {{"action", "drop"}}, 0, 0, nullptr},
        {"long", {{"action", "malformed"}, {"form", "long"}}, 0, 1,
         [](const auto& p) {
             // One 4-byte word more than the 32 bytes of a proper frame. Total agrees with length
             // and no continuation is announced, so the size alone gives it away.
             EXPECT_EQ(p[0].length, 36u);
             EXPECT_EQ(p[0].total, 36u);
             EXPECT_EQ(p[0].cont, 0u);
         }},
        {"continuation", {{"action", "malformed"}, {"form", "cont"}}, 0, 1,
         [](const auto& p) {
             // Here the length and total are right and only the continuation flag is wrong,
             // promising a piece that never follows.
             EXPECT_EQ(p[0].length, 32u);
             EXPECT_EQ(p[0].total, 32u);
             EXPECT_EQ(p[0].cont, 1u);
         }},
        {"magic", {{"action", "malformed"}, {"form", "magic"}}, 0, 1,
         [](const auto& p) { EXPECT_NE(p[0].word(0), kResponseMagic); }},
        {"version", {{"action", "malformed"}, {"form", "version"}}, 0, 1,
         [](const auto& p) { EXPECT_EQ(p[0].word(1), 2u); }},
        {"other, then the answer", {{"action", "other"}, {"other_sub", 0x900}, {"then_answer", true}}, 0, 2,
         [](const auto& p) {
             // Word 3 is the sub command: 0x900 marks a frame that belongs to another command, and
             // the answer to the request for 0x100 comes second.
             EXPECT_EQ(p[0].word(3), 0x900u);
             EXPECT_EQ(p[1].word(3), 0x100u);
             EXPECT_EQ(p[1].word(0), kResponseMagic);
         }},
        {"scripted answer", {{"action", "answer"}, {"result", {0, 11, 12, 13}}}, 0, 1,
         [](const auto& p) { EXPECT_EQ(bytesWords(p[0].bytes)[5], 11u); }},
        {"send fails", {{"action", "send_fail"}}, -1, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same command, so without the reset the rule of the case before could
        // still shape this one's answer.
        sim().reset();
        Inbox::instance().clear();
        json rule = c.rule;
        rule["main"] = 0x10200;
        rule["sub"] = 0x100;
        sim().addRule(rule);
        EXPECT_EQ(send(camlinkRequest(0x10200, 0x100, 1)), c.sendResult);
        // Waiting for one piece more than expected lets a surplus answer show up. When the count
        // is right the wait runs its full 150 ms, also for the cases that expect no answer.
        const auto pieces = Inbox::instance().waitFor(c.answers + 1, 150ms);
        // This has to be fatal, because the checks index the pieces without looking at the size.
        ASSERT_EQ(pieces.size(), c.answers);
        if (c.check) {
            c.check(pieces);
        }
    }
}

TEST_F(CamlinkTest, ADelayedAnswerArrivesAfterTheSendReturned)
{
    sim().addRule({{"main", 0x10300}, {"sub", 0x100}, {"action", "delay"}, {"delay_ms", 150}});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(send(camlinkRequest(0x10300, 0x100)), 0);
    // An empty inbox at this point shows that the send returns once the RTOS has taken the frame,
    // without waiting for the answer.
    EXPECT_TRUE(Inbox::instance().pieces().empty());
    const auto pieces = Inbox::instance().waitFor(1);
    ASSERT_EQ(pieces.size(), 1u);
    // The clock started before the send, so the whole delay is inside the measured time; the bound
    // leaves 10 ms of room below the rule's 150 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);
    EXPECT_EQ(pieces[0].word(2), 0x10300u);
}

TEST_F(CamlinkTest, ARuleWithACountAppliesThatOftenOnly)
{
    sim().addRule({{"main", 0x10400}, {"sub", 0x100}, {"action", "refuse"}, {"count", 1}});
    ASSERT_EQ(send(camlinkRequest(0x10400, 0x100)), 0);
    ASSERT_EQ(send(camlinkRequest(0x10400, 0x100)), 0);
    const auto pieces = Inbox::instance().waitFor(2);
    ASSERT_EQ(pieces.size(), 2u);
    // The rule gives no code, and its refusal then carries status 1. The second send finds the
    // rule used up and gets the normal status 0.
    EXPECT_EQ(pieces[0].word(4), 1u);
    EXPECT_EQ(pieces[1].word(4), 0u);
}

// A channel of its own with the inbox as its callback.
class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim().reset();
        Inbox::instance().clear();
    }
    // Opens a channel and returns only once the simulator knows of it, since a frame sent earlier
    // might find no receiver. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    uint8_t openWithInbox(int channel)
    {
        uint8_t h = CM_ZODO_INVALID_HANDLE;
        EXPECT_EQ(CM_ZODO_Open(channel, &h), 0);
        EXPECT_EQ(CM_ZODO_SetReceiverCB(h, &Inbox::callback), 0);
        EXPECT_TRUE(sim().waitForChannel(channel));
        return h;
    }
};

// The bytes run 3, 10, 17 and so on modulo 256. As 7 is odd, each byte value occurs once in every
// 256 bytes, so data shifted by less than that does not compare equal.
std::string pattern(size_t length)
{
    std::string s(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        s[i] = static_cast<char>(i * 7 + 3);
    }
    return s;
}

TEST_F(ChannelTest, ALongMessageArrivesInPiecesWithContinuationAndTotalLength)
{
    const uint8_t h = openWithInbox(9);
    // 2 * 4096 + 100 is 8292 bytes: two full pieces and a rest of 100.
    const std::string message = pattern(2 * CM_ZODO_PIECE_SIZE + 100);
    ASSERT_EQ(sim().sendFrame(9, message), 1);
    const auto pieces = Inbox::instance().waitFor(3);
    ASSERT_EQ(pieces.size(), 3u);
    const uint32_t lengths[] = {4096, 4096, 100};
    const uint32_t conts[] = {1, 1, 0};
    std::string joined;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[i].length, lengths[i]);
        EXPECT_EQ(pieces[i].cont, conts[i]);
        // Each piece carries the length of the whole message, not its own, so a receiver knows
        // from the first piece how much is announced.
        EXPECT_EQ(pieces[i].total, 8292u);
        EXPECT_EQ(pieces[i].handle, h);
        joined += pieces[i].bytes;
    }
    EXPECT_EQ(joined, message);

    // Exactly one piece long: one piece, no continuation.
    Inbox::instance().clear();
    ASSERT_EQ(sim().sendFrame(9, pattern(CM_ZODO_PIECE_SIZE)), 1);
    const auto one = Inbox::instance().waitFor(1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].cont, 0u);
    EXPECT_EQ(one[0].total, CM_ZODO_PIECE_SIZE);
    EXPECT_EQ(CM_ZODO_Close(h), 0);
}

TEST_F(ChannelTest, AMalformedDeliveryAnnouncesMoreThanItCarries)
{
    const uint8_t h = openWithInbox(9);
    // 5000 bytes travel as 4096 and 904 while the total claims 9000. The second piece still has
    // cont 0, so a receiver must end the message by that flag and not wait for the announced
    // length.
    ASSERT_EQ(sim().sendFrame(9, pattern(5000), {{"total", 9000}}), 1);
    const auto pieces = Inbox::instance().waitFor(2);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].length + pieces[1].length, 5000u);
    EXPECT_EQ(pieces[1].cont, 0u);
    EXPECT_EQ(pieces[1].total, 9000u);
    EXPECT_EQ(CM_ZODO_Close(h), 0);
}

TEST_F(ChannelTest, CameraEventsArriveOnChannelFour)
{
    const uint8_t h = openWithInbox(4);
    EXPECT_EQ(sim().sendEvent(0x10100, 0x200, 1, 2, 3, 4), 1);
    const auto pieces = Inbox::instance().waitFor(1);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(bytesWords(pieces[0].bytes), (std::vector<uint32_t>{0x7777CCCC, 1, 0x10100, 0x200, 1, 2, 3, 4}));
    EXPECT_NE(pieces[0].thread, std::this_thread::get_id());
    EXPECT_EQ(CM_ZODO_Close(h), 0);
    // Closed: nobody receives it.
    EXPECT_EQ(sim().sendEvent(0x10100, 0x200), 0);
}

TEST_F(ChannelTest, AnAsynchronousSendReportsItsCompletionThroughTheCallback)
{
    const uint8_t h = openWithInbox(5);
    // Static, so the buffer outlives the call and keeps the address that the completion reports.
    static const std::string info = pattern(244);
    const uint64_t since = sim().logNext();
    ASSERT_EQ(CM_ZODO_Send(h, info.data(), 244, 0), 0);
    const auto pieces = Inbox::instance().waitFor(1);
    ASSERT_EQ(pieces.size(), 1u);
    // The completion carries the address of the sender's own buffer, which tells the sender which
    // buffer is done.
    EXPECT_EQ(pieces[0].address, reinterpret_cast<uintptr_t>(info.data()));
    EXPECT_EQ(pieces[0].length, 244u);
    EXPECT_EQ(pieces[0].cont, 0u);
    EXPECT_EQ(pieces[0].total, 244u);
    const auto log = sim().waitForLog(1, since, 5);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["hex"], RtosSim::toHex(info));
    EXPECT_EQ(CM_ZODO_Close(h), 0);
}

TEST_F(ChannelTest, HandlesAreCheckedAndARefusedOpenLeavesTheHandleAlone)
{
    uint8_t h = CM_ZODO_INVALID_HANDLE;
    EXPECT_EQ(CM_ZODO_Open(-1, &h), -1);
    EXPECT_EQ(CM_ZODO_Open(CM_ZODO_CHANNEL_MAX, &h), -1);
    EXPECT_EQ(CM_ZODO_Open(1, nullptr), -1);
    sim().setFault("open_refuse", true, {{"channel", 1}});
    EXPECT_EQ(CM_ZODO_Open(1, &h), -1);
    // One check for the refused opens above: none of those given h has written to it.
    EXPECT_EQ(h, CM_ZODO_INVALID_HANDLE);
    sim().setFault("open_refuse", false, {{"channel", 1}});
    ASSERT_EQ(CM_ZODO_Open(1, &h), 0);
    EXPECT_NE(h, CM_ZODO_INVALID_HANDLE);
    EXPECT_EQ(CM_ZODO_Close(h), 0);
    // Closed handles and handles never given out are refused.
    const char byte = 0;
    EXPECT_EQ(CM_ZODO_Close(h), -1);
    EXPECT_EQ(CM_ZODO_Send(h, &byte, 1, 1), -1);
    EXPECT_EQ(CM_ZODO_SetReceiverCB(h, &Inbox::callback), -1);
    EXPECT_EQ(CM_ZODO_Close(CM_ZODO_INVALID_HANDLE), -1);
}

TEST_F(ChannelTest, SendRefusesEmptyAndOversizedMessagesAndAFailingChannel)
{
    uint8_t h = CM_ZODO_INVALID_HANDLE;
    // No callback is set: a channel that only sends does not need one.
    ASSERT_EQ(CM_ZODO_Open(7, &h), 0);
    const char byte = 0;
    EXPECT_EQ(CM_ZODO_Send(h, &byte, 0, 1), -1);
    EXPECT_EQ(CM_ZODO_Send(h, nullptr, 4, 1), -1);
    // Only one byte stands behind the pointer, so the refusal has to come from the length, before
    // the data is read.
    EXPECT_EQ(CM_ZODO_Send(h, &byte, CM_ZODO_MESSAGE_MAX + 1, 1), -1);
    sim().setFault("send_fail", true, {{"channel", 7}});
    EXPECT_EQ(CM_ZODO_Send(h, &byte, 1, 1), -1);
    sim().setFault("send_fail", false, {{"channel", 7}});
    // The same handle works again once the fault is lifted; a failed send does not close it.
    EXPECT_EQ(CM_ZODO_Send(h, &byte, 1, 1), 0);
    EXPECT_EQ(CM_ZODO_Close(h), 0);
}

TEST_F(ChannelTest, TheNewestHandleWithACallbackReceivesAndARemovedCallbackStopsDelivery)
{
    const uint8_t older = openWithInbox(9);
    const uint8_t newer = openWithInbox(9);
    ASSERT_NE(older, newer);
    // Two handles are open on channel 9, but the frame goes to one of them: a single piece
    // arrives, at the newer handle.
    ASSERT_EQ(sim().sendFrame(9, "a"), 1);
    auto pieces = Inbox::instance().waitFor(1);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].handle, newer);

    // A null callback takes the newer handle out of the choice while it stays open, so the next
    // frame falls to the older one.
    ASSERT_EQ(CM_ZODO_SetReceiverCB(newer, nullptr), 0);
    ASSERT_EQ(sim().sendFrame(9, "b"), 1);
    pieces = Inbox::instance().waitFor(2);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].handle, older);

    ASSERT_EQ(CM_ZODO_SetReceiverCB(older, nullptr), 0);
    // The result is still 1 because the channel is open, though no callback is left. It does not
    // prove delivery; the piece count staying at two shows that nothing was delivered.
    ASSERT_EQ(sim().sendFrame(9, "c"), 1);
    EXPECT_EQ(Inbox::instance().waitFor(3, 100ms).size(), 2u);
    EXPECT_EQ(CM_ZODO_Close(older), 0);
    EXPECT_EQ(CM_ZODO_Close(newer), 0);
}

// The stream receivers give every buffer back from inside their callback.
uint8_t g_releaseHandle = CM_ZODO_INVALID_HANDLE;
// Starts at 1, which is neither the 0 nor the -1 that a send returns, so reading 0 proves that the
// callback's send finished. It is atomic because the callback runs on a thread of the library.
std::atomic<int> g_releaseResult{1};

// Answers a notice with a nine-word release: four header words of its own, then words 4 to 8 of
// the notice. The notice must therefore hold at least nine words. The synchronous send runs inside
// the callback, so the library has to be able to complete it while that callback is still busy.
void releaseFromCallback(uint8_t, uintptr_t data, uint32_t, uint32_t, uint32_t)
{
    uint32_t release[9] = {0xAAAAFFFFu, 1, 0x10100, 0, 0, 0, 0, 0, 0};
    std::memcpy(&release[4], reinterpret_cast<const uint32_t*>(data) + 4, 5 * 4);
    g_releaseResult = CM_ZODO_Send(g_releaseHandle, release, sizeof release, 1);
}

TEST_F(ChannelTest, ACallbackMaySendSynchronously)
{
    uint8_t notices = CM_ZODO_INVALID_HANDLE;
    ASSERT_EQ(CM_ZODO_Open(6, &notices), 0);
    // Opened before the callback is registered, because the callback sends on this handle as soon
    // as a notice arrives.
    ASSERT_EQ(CM_ZODO_Open(7, &g_releaseHandle), 0);
    ASSERT_EQ(CM_ZODO_SetReceiverCB(notices, &releaseFromCallback), 0);
    ASSERT_TRUE(sim().waitForChannel(6));
    const uint64_t since = sim().logNext();
    std::vector<uint32_t> notice(53, 0);
    notice[0] = 0x9999EEEE;
    notice[3] = 0x100;
    // Words 4 and 8 are the two ends of the range the callback copies, so a copy shifted by one
    // word would lose one of the values.
    notice[4] = 0x11;
    notice[8] = 0x55;
    ASSERT_EQ(sim().sendFrame(6, wordBytes(notice)), 1);
    const auto log = sim().waitForLog(1, since, 7);
    ASSERT_EQ(log.size(), 1u);
    const auto words = bytesWords(RtosSim::fromHex(log[0]["hex"].get<std::string>()));
    ASSERT_EQ(words.size(), 9u);
    EXPECT_EQ(words[0], 0xAAAAFFFFu);
    EXPECT_EQ(words[4], 0x11u);
    EXPECT_EQ(words[8], 0x55u);
    // The simulator can log the release before the callback's send has returned and stored its
    // result, so the result is waited for.
    EXPECT_TRUE(am::testkit::waitUntil([] { return g_releaseResult == 0; }));
    EXPECT_EQ(CM_ZODO_Close(notices), 0);
    EXPECT_EQ(CM_ZODO_Close(g_releaseHandle), 0);
}

// A synchronous send whose Ack came in time is taken even when the library's reader handles it only
// past the send's deadline (a process stopped past it, a reader kept off the processor): a program's
// reader thread held still (ptrace) from before its send until 0.3 s past the deadline. The control:
// held 2 s past it, the send fails about a second after its deadline.
TEST(LateReaderTest, SlowAnAckThatCameInTimeIsTakenWhenTheReaderHandlesItPastTheDeadline)
{
    sim().reset();
    for (const auto& [pastDeadline, taken] : {std::pair{300ms, true}, std::pair{2000ms, false}}) {
        SCOPED_TRACE(taken ? "held 0.3 s past the deadline" : "held 2 s past the deadline");
        ChildProcess::Options options;
        options.inputPipe = true;
        ChildProcess sender({CMFWK_SEND_ONCE}, options);
        ASSERT_TRUE(sender.start()) << sender.error();
        ASSERT_TRUE(sender.waitForStdout("ready\n")) << sender.stderrText();
        pid_t reader = -1;
        // The reader is found by its thread name and stays -1 when no thread has it, which the
        // ASSERT below turns into a failure.
        for (const auto& [thread, name] : am::testkit::threadNames(sender.pid())) {
            reader = name == "zodo-reader" ? thread : reader;
        }
        ASSERT_GT(reader, 0);
        // PTRACE_SEIZE attaches without stopping the thread and PTRACE_INTERRUPT then stops this
        // one alone, so the sender's main thread can still send. waitpid confirms the stop before
        // the go line is written, and needs __WALL because the target is a thread, not an ordinary
        // child.
        ASSERT_EQ(::ptrace(PTRACE_SEIZE, reader, nullptr, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(::ptrace(PTRACE_INTERRUPT, reader, nullptr, nullptr), 0) << std::strerror(errno);
        int status = 0;
        ASSERT_EQ(::waitpid(reader, &status, __WALL), reader);
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(sender.writeInput("go\n"));
        // Counted from just before the go line, so the hold ends at the request timeout plus 300
        // or 2000 ms, however long the steps between took.
        std::this_thread::sleep_until(asked + std::chrono::milliseconds(CM_ZODO_REQUEST_TIMEOUT_MS) + pastDeadline);
        // Let go; a sender that gave up has ended meanwhile, its held thread then reaped here.
        if (::ptrace(PTRACE_DETACH, reader, nullptr, nullptr) != 0) {
            // Detaching fails when the thread is already gone, which is acceptable only in the 2 s
            // case, where the sender has given up and exited before the hold ends.
            EXPECT_FALSE(taken) << std::strerror(errno);
            ::waitpid(reader, &status, __WALL);
        }
        ASSERT_TRUE(sender.waitForExit(10s));
        const std::string said = sender.stdoutText();
        std::printf("%s", said.substr(said.find("sent")).c_str());
        // The sender's exit status is the verdict: 0 when its send was taken, 1 when it failed.
        EXPECT_EQ(sender.exitStatus(), taken ? 0 : 1) << said;
        // Answered past its deadline, not before it.
        EXPECT_GE(std::stol(said.substr(said.find("after ") + 6)), CM_ZODO_REQUEST_TIMEOUT_MS) << said;
    }
}

}  // namespace
