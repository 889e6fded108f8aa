// The service loop answers a real request socket: every request gets exactly one record, byte for byte.
#include "AbstService.h"
#include "am_log.h"
#include "ipc_peer.h"
#include "ipc_test_support.h"

#include <gtest/gtest.h>

#include "wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <set>

using namespace ipc_test;

namespace {

constexpr int ID_ANSWER = 306;
constexpr int ID_SEEN = 307;
constexpr int ID_NULL_HANDLER = 308;
constexpr int ID_TWICE = 309;
const char* const ANSWER_TEXT = "{\"dest\": \"network\", \"zoom\": \"ok\"}";

// Guards the three g_seen values, which ON_SEEN writes on the loop's thread and the test body
// reads on its own.
std::mutex g_seenMutex;
int g_seenLength = -1;
size_t g_seenTextSize = 0;
std::string g_seenText;

// Queues nothing, so the request is answered with whatever is at the head of the queue, or with
// IPC_NOTHING_TO_SEND.
int ON_POLL(void*, int, void*, int)
{
    return IPC_RESULT_NO_REPLY;
}

// Writes the text in both cases and returns -3 when the request holds "fail", so a test can see
// that a negative result does not suppress the text.
int ON_ANSWER(void* message, int, void* response, int responseLength)
{
    std::snprintf(static_cast<char*>(response), static_cast<size_t>(responseLength), "%s", ANSWER_TEXT);
    return std::strstr(static_cast<const char*>(message), "fail") ? -3 : 0;
}

// Keeps the length as the service passed it, next to the length strlen finds, because the two may
// differ. strlen needs a NUL behind the text, also when the request filled its field without one.
int ON_SEEN(void* message, int length, void*, int)
{
    std::lock_guard<std::mutex> lock(g_seenMutex);
    g_seenLength = length;
    g_seenTextSize = std::strlen(static_cast<const char*>(message));
    g_seenText = static_cast<const char*>(message);
    return IPC_RESULT_NO_REPLY;
}

// This handler and ON_TWICE_LATER differ only in their result, so the result in the answer tells
// which of the two ran.
int ON_TWICE_FIRST(void*, int, void*, int)
{
    return 1;
}

int ON_TWICE_LATER(void*, int, void*, int)
{
    return 2;
}

// The order counts for ID_TWICE, where the later entry must win. ID_NULL_HANDLER is in the table
// without a function, a case apart from an id that is not in the table.
const stMSGHANDLER_t MSG_MAP[] = {
    {IPC_SYSTEM_TO_NETWORK_SOMETHING, ON_POLL}, {ID_ANSWER, ON_ANSWER},       {ID_SEEN, ON_SEEN},
    {ID_NULL_HANDLER, nullptr},                 {ID_TWICE, ON_TWICE_FIRST}, {ID_TWICE, ON_TWICE_LATER},
};

// The smallest service that can run: it counts its idle calls and returns a result the test
// chooses. Both members are atomic because the loop's thread uses them in onIdle() while the test
// reads or sets them.
class TestService : public apps_service::AbstService {
public:
    // A ZMQ_REP socket must send one reply before it can receive again, so a request left without
    // an answer would block the ones after it.
    TestService() : AbstService(ZMQ_REP) {}
    std::atomic<int> idleResult{0};
    std::atomic<int> idleCalls{0};
    int onIdle() override
    {
        ++idleCalls;
        return idleResult;
    }
};

// A service bound on a free loopback port, its loop running, and a bare hub connected to it.
class ServiceLoop : public ::testing::Test {
protected:
    // The order matters: the port is picked by initialize(), so boundEndpoint() is of use to the
    // hub only after it, and the handler table is in place before the loop serves its first
    // request. The last take() empties the trace, so that a test counts only lines of its own.
    void SetUp() override
    {
        traceCapture();
        ASSERT_EQ(loop.service().initialize("tcp://127.0.0.1:*", "lanward"), 0);
        ASSERT_EQ(loop.service().registerMsgmap(MSG_MAP, sizeof(MSG_MAP) / sizeof(MSG_MAP[0])), 0);
        hub = std::make_unique<RawHub>(loop.service().boundEndpoint());
        loop.start();
        traceCapture().take();
    }
    void TearDown() override { EXPECT_EQ(loop.stop(), 0); }

    // Sends one request and returns the record that answers it. Which record that is depends on
    // the queue: older ones go first. A wrong size is only noted with EXPECT, since gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    stIPCHEADER_t ask(const stIPCHEADER_t& request)
    {
        const auto answer = hub->exchange(request);
        EXPECT_EQ(answer.size(), sizeof(stIPCHEADER_t));
        return asRecord(answer);
    }
    stIPCHEADER_t poll() { return ask(record(IPC_SYSTEM_TO_NETWORK_SOMETHING)); }

    // Members are destroyed in reverse order, so the hub's socket goes before the service it is
    // connected to.
    ServiceThread<TestService> loop;
    std::unique_ptr<RawHub> hub;
};

// The record expected for a queued text. Its length is the whole field, not that of the text:
// "{\"a\": 1}" is pushed with 8 bytes and comes out with length 1536.
stIPCHEADER_t queued(int id, const std::string& text, int result = 0)
{
    return record(id, text, IPC_DATA_SIZE, result);
}

TEST_F(ServiceLoop, HandlerAnswerCarriesTheRequestIdTheTextAndTheHandlerResult)
{
    // The second request holds "fail", which makes ON_ANSWER return -3. The same text must come
    // back with both results.
    for (const auto& [request, result] : {std::pair<const char*, int>{"{\"zoom\": 1}", 0}, {"{\"fail\": 1}", -3}}) {
        const auto answer = hub->exchange(record(ID_ANSWER, request));
        // Text, zeros up to offset 1540, length 1536, the handler's result.
        EXPECT_EQ(answer, bytes(queued(ID_ANSWER, ANSWER_TEXT, result))) << request;
        const auto lines = traceCapture().take();
        ASSERT_EQ(lines.size(), 2u);
        // LOG_LOCAL1 is 17 << 3 = 136 and LOG_DEBUG is 7, so the 143 expected of the second line
        // is this same priority.
        EXPECT_EQ(lines[0], std::make_pair(LOG_LOCAL1 | LOG_DEBUG, "Receive ID:306 " + std::string(request)));
        EXPECT_EQ(lines[1], std::make_pair(143, "Sendmsg ID:306 " + std::string(ANSWER_TEXT)));
    }
    EXPECT_EQ(traceCapture().ident(), "lanward");
}

TEST_F(ServiceLoop, PollWithAnEmptyQueueIsAnsweredWithNothingToSendAndLeavesNoTrace)
{
    EXPECT_EQ(bytes(poll()), bytes(record(IPC_NOTHING_TO_SEND)));
    // The trace must stay empty for both directions: neither the poll nor its answer may write a
    // line.
    EXPECT_TRUE(traceCapture().take().empty());
}

TEST_F(ServiceLoop, PollCarriesTheOldestQueuedRecordAndTheRestWaits)
{
    // The last argument is the number of bytes to take from the text, and {"a": 1} has 8.
    ASSERT_EQ(loop.service().pushMessage(350, "{\"a\": 1}", 8), 0);
    ASSERT_EQ(loop.service().pushMessage(351, "{\"b\": 2}", 8), 0);
    EXPECT_EQ(bytes(poll()), bytes(queued(350, "{\"a\": 1}")));
    EXPECT_EQ(bytes(poll()), bytes(queued(351, "{\"b\": 2}")));
    EXPECT_EQ(poll().id, IPC_NOTHING_TO_SEND);
    // Two lines for three polls: only the records handed out are traced, in the order they were
    // pushed.
    const auto lines = traceCapture().take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, "Sendmsg ID:350 {\"a\": 1}");
    EXPECT_EQ(lines[1].second, "Sendmsg ID:351 {\"b\": 2}");
}

// A record leaves the queue when the socket it went to asks again. A socket of the same hub that
// asks instead (the hub renewed its socket: it does so only without the answer) gets it again; a
// socket of another hub (a restarted hub) means the one it went to took it. Each socket gets each
// record once.
TEST_F(ServiceLoop, ARecordStaysQueuedUntilTheSocketItWentToAsksAgain)
{
    const std::string endpoint = loop.service().boundEndpoint();
    const stIPCHEADER_t pollRecord = record(IPC_SYSTEM_TO_NETWORK_SOMETHING);
    ASSERT_EQ(loop.service().pushMessage(350, "{\"a\": 1}", 8), 0);
    ASSERT_EQ(loop.service().pushMessage(351, "{\"b\": 2}", 8), 0);
    {
        // The third argument names the socket. The part before the slash is the hub and the number
        // after it is the socket, so hub-1-7/0 and hub-1-7/1 are two sockets of one hub. The block
        // closes the first before the second asks.
        RawHub renewed(endpoint, 3000, "hub-1-7/0");
        EXPECT_EQ(asRecord(renewed.exchange(pollRecord)).id, 350);
    }
    // Sent, and not yet known to be taken: not waiting, and not given up either.
    EXPECT_FALSE(loop.service().isQueued(350, "{\"a\": 1}"));
    // Both count: 350, which was sent and may have to go out again, and 351, which still waits.
    EXPECT_EQ(loop.service().queuedCount(), 2u);
    RawHub next(endpoint, 3000, "hub-1-7/1");
    // The new socket of the same hub gets 350 once more. Its second request shows that 350 arrived
    // and brings 351, and its third releases 351, which leaves the count at 0.
    EXPECT_EQ(bytes(asRecord(next.exchange(pollRecord))), bytes(queued(350, "{\"a\": 1}")));
    EXPECT_EQ(bytes(asRecord(next.exchange(pollRecord))), bytes(queued(351, "{\"b\": 2}")));
    EXPECT_EQ(asRecord(next.exchange(pollRecord)).id, IPC_NOTHING_TO_SEND);
    EXPECT_EQ(loop.service().queuedCount(), 0u);

    // Another hub: the record went with the one before.
    ASSERT_EQ(loop.service().pushMessage(352, "{\"c\": 3}", 8), 0);
    ASSERT_EQ(loop.service().pushMessage(353, "{\"d\": 4}", 8), 0);
    EXPECT_EQ(asRecord(next.exchange(pollRecord)).id, 352);
    // 352 went to hub-1-7/1 and that socket never asked again. As the next request comes from
    // another hub, 352 counts as taken and 353 follows.
    RawHub restarted(endpoint, 3000, "hub-2-9/0");
    EXPECT_EQ(asRecord(restarted.exchange(pollRecord)).id, 353);
    EXPECT_EQ(asRecord(restarted.exchange(pollRecord)).id, IPC_NOTHING_TO_SEND);

    // Taken back: it never goes out again.
    ASSERT_EQ(loop.service().pushMessage(354, "{\"e\": 5}", 8), 0);
    EXPECT_EQ(asRecord(restarted.exchange(pollRecord)).id, 354);
    // Id and text must both match: the right id with another text takes nothing back.
    EXPECT_FALSE(loop.service().withdrawUntaken(354, "{\"other\": 0}"));
    EXPECT_TRUE(loop.service().withdrawUntaken(354, "{\"e\": 5}"));
    // Another socket of hub-2-9 would normally get 354 again, as 350 went out twice above, so an
    // empty answer here shows that the withdrawal also covers a record already sent.
    RawHub renewedAgain(endpoint, 3000, "hub-2-9/1");
    EXPECT_EQ(asRecord(renewedAgain.exchange(pollRecord)).id, IPC_NOTHING_TO_SEND);
}

// A record withdrawn while it still waits in the queue never goes out; the hand-over hook names
// each record as it goes out to a hub socket, and nothing for an answer with nothing to send.
TEST(ServiceHandOver, AWithdrawnRecordNeverGoesOutAndTheHookNamesEachThatDoes)
{
    ServiceThread<TestService> loop;
    ASSERT_EQ(loop.service().initialize("tcp://127.0.0.1:*", "portward"), 0);
    ASSERT_EQ(loop.service().registerMsgmap(MSG_MAP, sizeof(MSG_MAP) / sizeof(MSG_MAP[0])), 0);
    // Guards the list that the hook fills and the test body reads. The hook holds both by
    // reference, so the loop has to be stopped before they go out of scope.
    std::mutex mutex;
    std::vector<std::string> handed;
    loop.service().setHandOverHook([&](int id, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        handed.push_back(std::to_string(id) + " " + text);
    });
    // Pushed and withdrawn before the loop starts, so both records are certain to be waiting
    // still.
    ASSERT_EQ(loop.service().pushMessage(360, "{\"a\": 1}", 8), 0);
    ASSERT_EQ(loop.service().pushMessage(361, "{\"b\": 2}", 8), 0);
    // In turn: a text that belongs to another id, the right pair, and the same pair once it is
    // gone. Only the second finds a record.
    EXPECT_FALSE(loop.service().withdrawUntaken(360, "{\"b\": 2}"));
    EXPECT_TRUE(loop.service().withdrawUntaken(360, "{\"a\": 1}"));
    EXPECT_FALSE(loop.service().withdrawUntaken(360, "{\"a\": 1}"));
    RawHub hub(loop.service().boundEndpoint());
    loop.start();
    const stIPCHEADER_t pollRecord = record(IPC_SYSTEM_TO_NETWORK_SOMETHING);
    EXPECT_EQ(asRecord(hub.exchange(pollRecord)).id, 361);
    EXPECT_EQ(asRecord(hub.exchange(pollRecord)).id, IPC_NOTHING_TO_SEND);
    EXPECT_EQ(loop.stop(), 0);
    std::lock_guard<std::mutex> lock(mutex);
    // Comparing the whole list shows at once that 361 was named exactly once and that 360 was
    // never named.
    EXPECT_EQ(handed, std::vector<std::string>{"361 {\"b\": 2}"});
}

// A record sent and not yet taken went over a live link while the socket it went to stays
// connected, and no longer once that socket has gone (asked on the loop's thread, as the services ask).
TEST(ServiceHandOver, ARecordWentOverALiveLinkUntilItsSocketCloses)
{
    ServiceThread<TestService> loop;
    ASSERT_EQ(loop.service().initialize("tcp://127.0.0.1:*", "lanward"), 0);
    ASSERT_EQ(loop.service().registerMsgmap(MSG_MAP, sizeof(MSG_MAP) / sizeof(MSG_MAP[0])), 0);
    ASSERT_EQ(loop.service().pushMessage(362, "{\"c\": 3}", 8), 0);
    loop.start();
    // Asks on the loop's thread and waits for the reply through a promise. The callback shares
    // ownership of the promise, so it can still set the value if this wait has given up after 5
    // seconds. No reply in that time counts as false.
    const auto live = [&] {
        auto answer = std::make_shared<std::promise<bool>>();
        auto future = answer->get_future();
        loop.service().afterWaitingRequests(
            [&loop, answer] { answer->set_value(loop.service().wentOverLiveLink(362, "{\"c\": 3}")); });
        return future.wait_for(std::chrono::seconds(5)) == std::future_status::ready && future.get();
    };
    // Held by pointer so that the test can close the socket in the middle of its run.
    auto hub = std::make_unique<RawHub>(loop.service().boundEndpoint(), 3000, "hub-1-1/0");
    EXPECT_EQ(asRecord(hub->exchange(record(IPC_SYSTEM_TO_NETWORK_SOMETHING))).id, 362);
    EXPECT_TRUE(am::testkit::waitUntil(live, std::chrono::seconds(5)));
    hub.reset();
    // The service learns of the closed connection some time after the close, so the question is
    // repeated until the answer changes.
    EXPECT_TRUE(am::testkit::waitUntil([&] { return !live(); }, std::chrono::seconds(5)));
    EXPECT_EQ(loop.stop(), 0);
}

// With a start limit a record without a result of its own carries its start deadline, set anew at
// each hand-over; a handler's reply keeps its result. The exchange clock counts a gap in the hub's
// requests as one second at most.
TEST(ServiceHandOver, ARecordCarriesItsStartDeadlineAndAStallHardlyCountsAsExchange)
{
    ServiceThread<TestService> loop;
    ASSERT_EQ(loop.service().initialize("tcp://127.0.0.1:*", "portward"), 0);
    ASSERT_EQ(loop.service().registerMsgmap(MSG_MAP, sizeof(MSG_MAP) / sizeof(MSG_MAP[0])), 0);
    loop.service().setStartLimit(15000);
    ASSERT_EQ(loop.service().pushMessage(363, "{\"a\": 1}", 8), 0);
    loop.start();
    // How many milliseconds the deadline lies ahead of now. Subtracting as unsigned and reading
    // the difference as signed stays right when the 32-bit clock wraps: a deadline of 0x10 at time
    // 0xFFFFFFF0 gives 0x20, 32 ms ahead. A deadline already passed gives a negative number.
    const auto ahead = [](const stIPCHEADER_t& sent) {
        return static_cast<int32_t>(static_cast<uint32_t>(sent.result) - static_cast<uint32_t>(ipcMonotonicMs()));
    };
    RawHub hub(loop.service().boundEndpoint(), 3000, "hub-1-1/0");
    const stIPCHEADER_t pollRecord = record(IPC_SYSTEM_TO_SERIAL_SOMETHING);
    const stIPCHEADER_t sent = asRecord(hub.exchange(pollRecord));
    EXPECT_EQ(sent.id, 363);
    // The deadline is the moment of the hand-over plus 15000 ms, and the time the answer took to
    // get here comes off it. The bounds leave just under a second for that.
    EXPECT_GT(ahead(sent), 14000);
    EXPECT_LE(ahead(sent), 15000);
    // Long enough to prove two things. A deadline kept from the first hand-over would now be at
    // most 13500 ms ahead and fail the check for 14000, and the gap between the requests is longer
    // than the clock may count.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // A renewed socket of the same hub gets it again, with the full time from there.
    RawHub renewed(loop.service().boundEndpoint(), 3000, "hub-1-1/1");
    // Read just before the request that ends the gap, so the difference taken below holds that one
    // gap.
    const int64_t before = loop.service().exchangeMs();
    const stIPCHEADER_t again = asRecord(renewed.exchange(pollRecord));
    EXPECT_EQ(again.id, 363);
    EXPECT_GT(ahead(again), 14000);
    // An exact comparison is possible because the gap is cut to the limit: at least 1500 ms went
    // by, and only EXCHANGE_GAP_MS is added.
    EXPECT_EQ(loop.service().exchangeMs() - before, apps_service::AbstService::EXCHANGE_GAP_MS);
    // This request also releases 363, so the handler's own record is at the head and comes back at
    // once. Its result is still the handler's 2 and not a deadline.
    EXPECT_EQ(asRecord(renewed.exchange(record(ID_TWICE, "{}"))).result, 2);
    EXPECT_EQ(loop.stop(), 0);
}

TEST_F(ServiceLoop, HandlerAnswerQueuesBehindOlderRecords)
{
    ASSERT_EQ(loop.service().pushMessage(350, "{}", 2), 0);
    // The handler runs, but its answer goes to the end of the queue and the request takes the
    // head, here 350. The answer to ID_ANSWER comes out with the next poll.
    EXPECT_EQ(ask(record(ID_ANSWER, "{}")).id, 350);
    EXPECT_EQ(bytes(poll()), bytes(queued(ID_ANSWER, ANSWER_TEXT, 0)));
}

TEST_F(ServiceLoop, UnknownIdIsLoggedAndAnsweredAndTheNextRequestIsServed)
{
    const size_t mark = LogCapture::instance().mark();
    ASSERT_EQ(loop.service().pushMessage(350, "{}", 2), 0);
    // An unknown id still gets a reply, and that reply carries a queued record as a poll's would.
    // With the queue empty, the next unknown id gets IPC_NOTHING_TO_SEND.
    EXPECT_EQ(ask(record(999, "{}")).id, 350);
    EXPECT_EQ(ask(record(998)).id, IPC_NOTHING_TO_SEND);
    EXPECT_EQ(ask(record(ID_NULL_HANDLER, "{}")).id, IPC_NOTHING_TO_SEND);
    EXPECT_EQ(ask(record(ID_ANSWER, "{}")).id, ID_ANSWER);
    const std::string log = LogCapture::instance().since(mark);
    EXPECT_NE(log.find("[lanward]Not found message : 999"), std::string::npos) << log;
    EXPECT_NE(log.find("[lanward]Not found message : 998"), std::string::npos) << log;
    // An entry with a null handler was found in the table, so it must not be reported as unknown,
    // although it does nothing either.
    EXPECT_EQ(log.find("Not found message : 308"), std::string::npos) << log;
    // Neither the unknown nor the null-handler request is traced as received.
    for (const auto& line : traceCapture().take()) {
        // The shortened number matches both unknown ids, 998 and 999.
        EXPECT_EQ(line.second.find("Receive ID:99"), std::string::npos) << line.second;
        EXPECT_EQ(line.second.find("Receive ID:308"), std::string::npos) << line.second;
    }
}

TEST_F(ServiceLoop, RepeatedIdInTheTableIsServedByItsLaterEntry)
{
    // A result of 1 would mean that the first entry for the id was used.
    EXPECT_EQ(ask(record(ID_TWICE, "{}")).result, 2);
}

TEST_F(ServiceLoop, HandlerSeesTheRequestLengthAndABoundedText)
{
    // Text and length are both empty here, so the handler must get 0 and not the size of the
    // field.
    ask(record(ID_SEEN, "", 0));
    {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        EXPECT_EQ(g_seenLength, 0);
        EXPECT_EQ(g_seenText, "");
    }
    // Drops the line of the first request, so that the count below covers the second alone.
    traceCapture().take();
    // A request that fills the field without a NUL, and non-zero bytes behind it.
    stIPCHEADER_t full = record(ID_SEEN);
    std::memset(full.data, 'x', IPC_DATA_SIZE);
    // The length lies right behind the text, at offset 4 + 1536 = 1540. Non-zero bytes there mean
    // that a read running past the field would pick up extra characters instead of ending at a
    // chance zero.
    full.length = 0x41414141;
    full.result = 0x41414141;
    EXPECT_EQ(ask(full).id, IPC_NOTHING_TO_SEND);
    {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        // The text must end at 1536 bytes although nothing in the request ends it, while the false
        // length reaches the handler unchanged. A handler therefore cannot take the length as a
        // bound for reading the text.
        EXPECT_EQ(g_seenTextSize, static_cast<size_t>(IPC_DATA_SIZE));
        EXPECT_EQ(g_seenLength, 0x41414141);
    }
    const auto lines = traceCapture().take();
    // One line only: the handler gives no reply and the queue is empty, so there is no Sendmsg
    // line after the Receive line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "Receive ID:307 " + std::string(IPC_DATA_SIZE, 'x'));
}

TEST_F(ServiceLoop, ShortAndLongRequestsAreReadIntoOneRecord)
{
    // Four bytes: an id alone; the rest of the record reads as zero.
    const int32_t id = ID_ANSWER;
    // The handler sees an empty text and answers as usual, so bytes left over from an earlier
    // request must not show in a short one.
    EXPECT_EQ(asRecord(hub->exchange(&id, sizeof(id))).id, ID_ANSWER);
    // Far longer than a record. Only the leading part is used, and the rest must neither be
    // written past the record nor be read as another request.
    std::vector<char> longer(4000, 0);
    std::memcpy(longer.data(), &id, sizeof(id));
    EXPECT_EQ(asRecord(hub->exchange(longer.data(), longer.size())).id, ID_ANSWER);
}

TEST_F(ServiceLoop, PushMessageKeepsATextThatFillsTheFieldAndRefusesLongerOnesSilently)
{
    // One byte more than the field holds, so that the same buffer serves every length tried below.
    const std::string text(1537, 'a');
    const size_t mark = LogCapture::instance().mark();
    const struct {
        int len;
        int expected;
    } cases[] = {{1537, -1}, {1536, 0}, {-1, -1}, {1535, 0}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(loop.service().pushMessage(360, text.data(), c.len), c.expected) << c.len;
        // Each accepted call replaces the 361 before it, so of the lengths 1536, 1535 and 0 only
        // the last, an empty text, stays queued.
        EXPECT_EQ(loop.service().pushUniqueMessage(361, text.data(), c.len), c.expected) << c.len;
    }
    // A null text with a length above zero is refused as well, and the log must stay empty for all
    // refusals.
    EXPECT_EQ(loop.service().pushMessage(362, nullptr, 5), -1);
    EXPECT_EQ(LogCapture::instance().since(mark), "");
    // The 1536-byte text fills the field without a NUL; the others end inside it.
    std::vector<stIPCHEADER_t> answers;
    // Polls until the service has nothing more to send, which also releases the last record.
    for (auto a = poll(); a.id != IPC_NOTHING_TO_SEND; a = poll()) {
        answers.push_back(a);
    }
    // Three records of 360, one for each accepted length, and the single 361 that was left at the
    // end.
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(bytes(answers[0]), bytes(queued(360, std::string(1536, 'a'))));
    EXPECT_EQ(bytes(answers[1]), bytes(queued(360, std::string(1535, 'a'))));
    EXPECT_EQ(bytes(answers[2]), bytes(queued(360, "")));
    EXPECT_EQ(bytes(answers[3]), bytes(queued(361, "")));
    // The trace reads the full record no further than its field.
    bool traced = false;
    for (const auto& [priority, line] : traceCapture().take()) {
        // The whole line is compared, so a trace that ran on into the length field behind the text
        // would not match.
        traced = traced || line == "Sendmsg ID:360 " + std::string(1536, 'a');
    }
    EXPECT_TRUE(traced);
}

TEST_F(ServiceLoop, AFullQueueDropsItsOldestRecordsWithOneWarningPerOverflow)
{
    // With a limit of 1000 this pushes 1500 records, so m0 to m499 are dropped and m500 is the
    // oldest one kept.
    constexpr int kPushed = static_cast<int>(apps_service::AbstService::QUEUE_LIMIT) + 500;
    const auto push = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const std::string text = "m" + std::to_string(i);
            ASSERT_EQ(loop.service().pushMessage(401, text.data(), static_cast<int>(text.size())), 0);
        }
    };
    // Empties the queue and returns the texts as a set, so the comparison is about which records
    // survived and not about their order.
    const auto drainedTexts = [&] {
        std::set<std::string> texts;
        for (const auto& message : am::testkit::drainQueue(loop.service().boundEndpoint(), IPC_SYSTEM_TO_NETWORK_SOMETHING)) {
            texts.insert(text(message));
        }
        return texts;
    };
    // The texts from m<from> up to, but not including, m<to>.
    const auto newest = [](int from, int to) {
        std::set<std::string> texts;
        for (int i = from; i < to; ++i) {
            texts.insert("m" + std::to_string(i));
        }
        return texts;
    };
    const std::string warning = "[lanward]Outgoing queue full (1000 records): the oldest are dropped";
    size_t mark = LogCapture::instance().mark();
    push(0, kPushed);
    EXPECT_EQ(poll().id, 401);  // the oldest kept: m500
    // A request of the hub is answered from the head of the queue; its answer queues at the end.
    EXPECT_EQ(ask(record(ID_ANSWER, "{}")).id, 401);
    // The poll took m500 and the request took m501, so m502 to m1499 remain, which is 998 records,
    // and the handler's answer makes 999.
    std::set<std::string> expected = newest(502, kPushed);
    expected.insert(ANSWER_TEXT);
    EXPECT_EQ(drainedTexts(), expected);
    std::string log = LogCapture::instance().since(mark);
    // Counts the warning in log as it stands at the call: log is captured by reference, so the
    // same lambda serves again after log is reassigned.
    const auto warnings = [&] {
        size_t n = 0;
        for (size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1)) {
            ++n;
        }
        return n;
    };
    // 500 records were dropped one after another, yet the log has a single line for them.
    EXPECT_EQ(warnings(), 1u) << log;

    // Once the hub has taken everything, the next overflow is reported again.
    mark = LogCapture::instance().mark();
    // The queue was drained in between, so this is a new overflow with a warning of its own. No
    // request came before the drain this time, so m500 to m1499 are all there.
    push(0, kPushed);
    EXPECT_EQ(drainedTexts(), newest(500, kPushed));
    log = LogCapture::instance().since(mark);
    EXPECT_EQ(warnings(), 1u) << log;
}

TEST_F(ServiceLoop, PushUniqueMessageReplacesEveryQueuedRecordOfItsIdAtTheEnd)
{
    const std::pair<int, const char*> pushed[] = {{401, "a"}, {402, "b"}, {401, "c"}, {403, "d"}, {401, "e"}};
    for (const auto& [id, text] : pushed) {
        ASSERT_EQ(loop.service().pushMessage(id, text, 1), 0);
    }
    // Removes a, c and e, the three records of 401, and puts f at the end. b and d keep their
    // order, which leaves b, d, f.
    ASSERT_EQ(loop.service().pushUniqueMessage(401, "f", 1), 0);
    std::vector<std::pair<int, std::string>> order;
    for (auto a = poll(); a.id != IPC_NOTHING_TO_SEND; a = poll()) {
        order.emplace_back(a.id, text(a));
    }
    const std::vector<std::pair<int, std::string>> expected = {{402, "b"}, {403, "d"}, {401, "f"}};
    EXPECT_EQ(order, expected);
}

TEST_F(ServiceLoop, MultipartRequestIsAnsweredOnceAndTheLoopGoesOn)
{
    // A bare REQ socket is used because the request has to be sent as two frames.
    zmq::context_t context;
    zmq::socket_t req(context, zmq::socket_type::req);
    // No linger, so closing the context does not wait for unsent data. The receive timeout turns a
    // lost answer into a failed check instead of a hang.
    req.set(zmq::sockopt::linger, 0);
    req.set(zmq::sockopt::rcvtimeo, 3000);
    req.connect(loop.service().boundEndpoint());
    const stIPCHEADER_t first = record(ID_ANSWER, "{}");
    // The first frame is a whole valid request by itself, and sndmore ties the tail to it as a
    // second frame of the same message.
    req.send(zmq::const_buffer(&first, sizeof(first)), zmq::send_flags::sndmore);
    req.send(zmq::str_buffer("tail"), zmq::send_flags::none);
    zmq::message_t answer;
    ASSERT_TRUE(req.recv(answer));
    EXPECT_EQ(asRecord(std::vector<unsigned char>(answer.data<unsigned char>(), answer.data<unsigned char>() + answer.size())).id,
              ID_ANSWER);
    // Had the tail been served as a request or the handler run twice, there would be a second
    // record in the queue, and this poll would bring it.
    EXPECT_EQ(poll().id, IPC_NOTHING_TO_SEND);
}

// Writes bytes to a TCP endpoint "tcp://127.0.0.1:PORT" and closes, as a stray client would.
void writeAndClose(const std::string& endpoint, const std::string& bytes)
{
    const int port = std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

TEST_F(ServiceLoop, GarbageWrittenToThePortAndDroppedDoesNotCostTheNextHubItsAnswer)
{
    // Byte streams that read as whole messages of the old unversioned framing.
    const std::string streams[] = {
        std::string("\x02\x00\xf1\x06\x00\xd4\x74\x2b\x86\xcd", 10),
        std::string("\x05\x02\xfe\x65\x92\xd4\x05\x00\xea\x9c\x9d\x8e", 12),
        std::string("\x03\x02\xec\xdc\x03\x00\x0a\xb6\x02\x00\x52\x07\x00", 13),
        std::string("GET / HTTP/1.0\r\n\r\n"),
        std::string("\xff\x00\x00\x00\x00\x00\x00\x00\x01\x7f\x03\x00NULL", 16),
    };
    // The streams hold zero bytes, which is why each of those is built with an explicit length:
    // without it the string would end at its first zero.
    for (const auto& bytes : streams) {
        writeAndClose(loop.service().boundEndpoint(), bytes);
        // Gives the service time to read the bytes and see the connection close before a proper
        // hub connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A new hub for each stream, with a timeout of its own, so a failure points to the stream
        // just written.
        RawHub next(loop.service().boundEndpoint(), 2000);
        const auto answer = next.exchange(record(ID_ANSWER, "{}"));
        ASSERT_EQ(answer.size(), sizeof(stIPCHEADER_t)) << "unanswered after a stream of " << bytes.size() << " bytes";
        EXPECT_EQ(asRecord(answer).id, ID_ANSWER);
    }
}

TEST(ServiceLifecycle, SetTerminateEndsTheIdleLoopWithinItsSleep)
{
    traceCapture();
    ServiceThread<TestService> loop;
    ASSERT_EQ(loop.service().initialize("tcp://127.0.0.1:*", "probeward"), 0);
    EXPECT_FALSE(loop.service().isTerminated());
    loop.start();
    // Several idle periods of about 100 ms, so at least one idle call must have been made by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_GT(loop.service().idleCalls.load(), 0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(loop.stop(), 0);
    // stop() has to return within 300 ms, which is room for the sleep the loop may be in when the
    // flag is set.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    EXPECT_TRUE(loop.service().isTerminated());
}

TEST_F(ServiceLoop, ARequestIsServedAsItArrivesAndTheIdleWorkKeepsItsPeriod)
{
    // Back-to-back exchanges do not wait for the idle period.
    const auto start = std::chrono::steady_clock::now();
    // A baseline, because the loop has been running since SetUp and has idle calls behind it.
    const int idleBefore = loop.service().idleCalls.load();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(poll().id, IPC_NOTHING_TO_SEND);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // If each exchange waited for the idle period, 20 of them would take about 2000 ms, far above
    // this limit.
    EXPECT_LT(took, std::chrono::milliseconds(600)) << "20 exchanges";
    // Meanwhile the idle work ran about once per 100 ms, not once per request.
    const int idled = loop.service().idleCalls.load() - idleBefore;
    const int periods = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 100);
    // If the exchanges took 250 ms, that is 2 whole periods and up to 4 idle calls pass. The 2
    // extra allow for a period begun before the first exchange and one not yet complete.
    EXPECT_LE(idled, periods + 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Counts only the idle calls made after the exchanges. About 5 fit into 500 ms, and asking for
    // 3 leaves room for a slow machine.
    EXPECT_GE(loop.service().idleCalls.load() - idleBefore - idled, 3);
}

TEST(ServiceLink, TheHookRunsWhenAHubsConnectionEndsAndNotForAStrayConnection)
{
    traceCapture();
    ServiceThread<TestService> loop;
    std::atomic<int> ended{0};
    // Set before the loop runs, so no connection can end unnoticed. The counter is atomic because
    // the hook and the test body may run on different threads.
    loop.service().setHubLinkLostHook([&](const std::vector<std::string>&) { ++ended; });
    ASSERT_EQ(loop.service().initialize("tcp://127.0.0.1:*", "lanward"), 0);
    ASSERT_EQ(loop.service().registerMsgmap(MSG_MAP, sizeof(MSG_MAP) / sizeof(MSG_MAP[0])), 0);
    loop.start();
    const std::string endpoint = loop.service().boundEndpoint();
    {
        RawHub hub(endpoint);
        // The hub completes an exchange before its socket closes at the end of the block, so this
        // is a link that really served requests.
        EXPECT_EQ(asRecord(hub.exchange(record(IPC_SYSTEM_TO_NETWORK_SOMETHING))).id, IPC_NOTHING_TO_SEND);
    }
    EXPECT_TRUE(am::testkit::waitUntil([&] { return ended.load() == 1; }, std::chrono::seconds(5)));

    // Something else knocks at the port and goes: no hub link ended.
    const int port = std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    (void)write(fd, "GET / HTTP/1.0\r\n\r\n", 18);
    // The first pause lets the service read the bytes while the connection is open, the second
    // gives a wrong call of the hook time to arrive. There is no event to wait for when nothing is
    // to happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ended.load(), 1);
    EXPECT_EQ(loop.stop(), 0);
}

TEST(ServiceLifecycle, NegativeIdleResultEndsTheLoop)
{
    traceCapture();
    TestService service;
    ASSERT_EQ(service.initialize("tcp://127.0.0.1:*", "probeward"), 0);
    // Set before exec(), which runs on the test's own thread here: the first idle call ends the
    // loop, so nobody has to stop it from outside.
    service.idleResult = -1;
    const size_t mark = LogCapture::instance().mark();
    EXPECT_EQ(service.exec(), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("Failed Idle"), std::string::npos);
}

TEST(ServiceLifecycle, ExecBeforeInitializeFails)
{
    TestService service;
    // A service starts out as terminated, but without initialize() exec() reports -1, not the 0 of
    // a loop that was told to stop.
    EXPECT_TRUE(service.isTerminated());
    const size_t mark = LogCapture::instance().mark();
    EXPECT_EQ(service.exec(), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("Failed to check the parameter"), std::string::npos);
}

TEST(ServiceLifecycle, FailedInitializeLeavesTheStopFlagSoExecReturnsAtOnce)
{
    traceCapture();
    TestService first;
    // This service keeps its port for the whole test, so that the second one finds it in use.
    ASSERT_EQ(first.initialize("tcp://127.0.0.1:*", "portward"), 0);
    const std::string taken = first.boundEndpoint();

    const struct {
        std::string endpoint;
        const char* logged;
    } cases[] = {
        {"", "Invalid parameter"},
        {taken, "Address already in use : 98"},
        {"tcp://127.0.0.1", "Invalid argument : 22"},
        {"nonsense", "Invalid argument : 22"},
    };
    for (const auto& c : cases) {
        TestService second;
        const size_t mark = LogCapture::instance().mark();
        EXPECT_EQ(second.initialize(c.endpoint, "portward"), -1) << c.endpoint;
        EXPECT_TRUE(second.isTerminated());
        const auto before = std::chrono::steady_clock::now();
        const int result = second.exec();
        // Without a socket the loop refuses; with an unbound one it stops at once.
        EXPECT_EQ(result, c.endpoint.empty() ? -1 : 0) << c.endpoint;
        // Shorter than one idle period of about 100 ms, so the loop cannot have slept even once.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(90));
        EXPECT_NE(LogCapture::instance().since(mark).find(c.logged), std::string::npos)
            << c.endpoint << ": " << LogCapture::instance().since(mark);
    }
}

TEST(ServiceLifecycle, RegisterMsgmapRefusesAnEmptyTable)
{
    TestService service;
    const size_t mark = LogCapture::instance().mark();
    // Either fault is enough for a refusal: no table with a count of 3, or a table with a count of
    // 0. A count of 1 is accepted, and none of this needs initialize().
    EXPECT_EQ(service.registerMsgmap(nullptr, 3), -1);
    EXPECT_EQ(service.registerMsgmap(MSG_MAP, 0), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("Invalid parameter"), std::string::npos);
    EXPECT_EQ(service.registerMsgmap(MSG_MAP, 1), 0);
}

// The shared-settings block, read from a sandbox root.
class SharedSetting : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/ipc-root-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        ASSERT_EQ(mkdir((root + "/run").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/run/shm").c_str(), 0777), 0);
        // The environment belongs to the whole process, so TearDown() has to remove this again or
        // later tests would read from the sandbox as well.
        setenv("AM_CAMERA_ROOT", root.c_str(), 1);
    }
    // Removes what a test may have left in the file's place, then the folders from the innermost
    // outwards, because rmdir takes only empty ones. A test that makes other files has to remove
    // them itself.
    void TearDown() override
    {
        unsetenv("AM_CAMERA_ROOT");
        std::remove(file().c_str());
        rmdir(file().c_str());
        rmdir((root + "/run/shm").c_str());
        rmdir((root + "/run").c_str());
        rmdir(root.c_str());
    }
    std::string file() const { return root + "/run/shm/camera.conf"; }
    // The block's lines are runs: each case's lines are its own.
    static size_t markLog()
    {
        endLogRuns();
        return LogCapture::instance().mark();
    }
    std::string root;
};

TEST_F(SharedSetting, CopiesTheBlockFromTheMappedFile)
{
    std::string content(4097, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        // The values step by 7 and wrap at 256: 1, 8, 15 and so on to 253, then 4. As 7 is odd
        // they repeat only after 256 bytes, so a copy shifted by a few bytes would not match.
        content[i] = static_cast<char>(i * 7 + 1);
    }
    // The unnamed stream closes at the end of the statement, so the content is in the file before
    // it is read.
    std::ofstream(file(), std::ios::binary) << content;
    stAllSettingValue_t value;
    std::memset(&value, 0, sizeof(value));
    ASSERT_TRUE(apps_service::getSharedSetting(&value));
    EXPECT_EQ(std::memcmp(&value, content.data(), sizeof(value)), 0);
}

TEST_F(SharedSetting, FollowsTheFileAtThePathWrittenInPlaceCutShortOrMadeAnew)
{
    auto block = [](char fill) { return std::string(4096, fill); };
    std::ofstream(file(), std::ios::binary) << block('a');
    stAllSettingValue_t value;
    ASSERT_TRUE(apps_service::getSharedSetting(&value));
    EXPECT_EQ(reinterpret_cast<const char*>(&value)[0], 'a');

    // Written in place, as the hub does through its own mapping.
    {
        // Opening for both input and output keeps the content and the file itself, and the end of
        // the block flushes the byte. The offset is the last byte that gets copied.
        std::fstream in(file(), std::ios::binary | std::ios::in | std::ios::out);
        in.seekp(sizeof(value) - 1);
        in.put('b');
    }
    ASSERT_TRUE(apps_service::getSharedSetting(&value));
    // A block remembered from the first read would still show 'a' here.
    EXPECT_EQ(reinterpret_cast<const char*>(&value)[sizeof(value) - 1], 'b');

    // Cut short in place: refused, not read past its end.
    std::ofstream(file(), std::ios::binary | std::ios::trunc).close();
    EXPECT_FALSE(apps_service::getSharedSetting(&value));
    // Fills the same file again, without replacing it. The refusal before must not stick: the next
    // read has to succeed.
    std::ofstream(file(), std::ios::binary | std::ios::in | std::ios::out) << block('e');
    ASSERT_TRUE(apps_service::getSharedSetting(&value));
    EXPECT_EQ(reinterpret_cast<const char*>(&value)[0], 'e');

    // Removed: refused, as before it was ever read.
    std::remove(file().c_str());
    EXPECT_FALSE(apps_service::getSharedSetting(&value));

    // Made anew, and renamed into place over the last one.
    std::ofstream(file(), std::ios::binary) << block('c');
    ASSERT_TRUE(apps_service::getSharedSetting(&value));
    EXPECT_EQ(reinterpret_cast<const char*>(&value)[0], 'c');
    const std::string next = root + "/run/shm/next";
    std::ofstream(next, std::ios::binary) << block('d');
    // rename puts a different file under the same path. A mapping kept from the earlier file would
    // still show 'c', so 'd' proves that the path is looked up again.
    ASSERT_EQ(std::rename(next.c_str(), file().c_str()), 0);
    ASSERT_TRUE(apps_service::getSharedSetting(&value));
    EXPECT_EQ(reinterpret_cast<const char*>(&value)[0], 'd');
}

TEST_F(SharedSetting, ALinkInTheFilesPlaceIsNotFollowed)
{
    const std::string target = root + "/run/elsewhere";
    // The target is a full block that would be accepted at the real path, so the link is the only
    // reason left to refuse.
    std::ofstream(target, std::ios::binary) << std::string(4096, 'x');
    ASSERT_EQ(symlink(target.c_str(), file().c_str()), 0);
    stAllSettingValue_t value;
    const size_t mark = markLog();
    EXPECT_FALSE(apps_service::getSharedSetting(&value));
    EXPECT_NE(LogCapture::instance().since(mark).find("Couldn't open shared file!: /run/shm/camera.conf"),
              std::string::npos);
    // TearDown() does not know this file, and the run folder could not be removed with it inside.
    std::remove(target.c_str());
}

TEST_F(SharedSetting, RefusesWhatItCannotCopyAndLogsTheDevicePath)
{
    stAllSettingValue_t value;
    size_t mark = markLog();
    EXPECT_FALSE(apps_service::getSharedSetting(nullptr));
    EXPECT_NE(LogCapture::instance().since(mark).find("Invalid parameter"), std::string::npos);

    mark = markLog();
    // No file has been made yet. The logged path is the one on the device, without the sandbox
    // root in front.
    EXPECT_FALSE(apps_service::getSharedSetting(&value));
    EXPECT_NE(LogCapture::instance().since(mark).find("Couldn't open shared file!: /run/shm/camera.conf"),
              std::string::npos);

    // Makes a file of zero bytes, which gets a message of its own, different from that for a file
    // that is not there.
    std::ofstream(file()).close();
    mark = markLog();
    EXPECT_FALSE(apps_service::getSharedSetting(&value));
    EXPECT_NE(LogCapture::instance().since(mark).find("Empty file: /run/shm/camera.conf"), std::string::npos);
    std::remove(file().c_str());

    // A folder or a FIFO is no file to map: never opened, never waited on.
    ASSERT_EQ(mkdir(file().c_str(), 0755), 0);
    mark = markLog();
    EXPECT_FALSE(apps_service::getSharedSetting(&value));
    EXPECT_NE(LogCapture::instance().since(mark).find("Couldn't open shared file!: /run/shm/camera.conf"),
              std::string::npos);
    ASSERT_EQ(rmdir(file().c_str()), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(file().c_str(), 0644), 0);
    mark = markLog();
    EXPECT_FALSE(apps_service::getSharedSetting(&value));
    EXPECT_NE(LogCapture::instance().since(mark).find("Couldn't open shared file!: /run/shm/camera.conf"),
              std::string::npos);
    std::remove(file().c_str());
}

}  // namespace
