// The hub-side connection against real reply sockets: queue rules, dispatch order, and a service that goes away and comes back.
#include "clsvcconnection.h"
#include "ipc_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "wait.h"

using namespace ipc_test;

namespace {

constexpr int ID_ANSWERED = 77;  // what the bare peer answers with
constexpr int ID_COMMAND = 306;
constexpr int POLL = IPC_SYSTEM_TO_SCREEN_SOMETHING;

// Guards g_order, because handlers run on whichever thread calls receiver(), which in one test is
// a separate polling thread.
std::mutex g_orderMutex;
std::vector<std::string> g_order;
std::atomic<int> g_lastLength{0};
// Starts at -1 because the tests expect 0 here; a handler that never ran would otherwise pass the
// check. The null flag below likewise starts at the value that fails.
std::atomic<int> g_lastResponseLength{-1};
std::atomic<bool> g_responseWasNull{false};

void note(const std::string& what)
{
    std::lock_guard<std::mutex> lock(g_orderMutex);
    g_order.push_back(what);
}

// Moves the list out and leaves it empty under one lock, so a note is returned once. The list is
// global and outlives a test, so fixtures also call this to discard what an earlier test left.
std::vector<std::string> takeOrder()
{
    std::lock_guard<std::mutex> lock(g_orderMutex);
    return std::exchange(g_order, {});
}

int ON_ANSWERED(void* message, int length, void* response, int responseLength)
{
    g_lastLength = length;
    g_lastResponseLength = responseLength;
    g_responseWasNull = response == nullptr;
    note("handler " + text(*static_cast<stIPCHEADER_t*>(message)));
    // Neither zero nor negative, so a test can tell a handled answer from "nothing done" (0) and
    // from the error results when receiver() passes this value through.
    return 7;
}

int ON_COMMAND(void*, int, void*, int)
{
    note("command");
    return 42;
}

// The entry for 500 has an id but no function: looking it up gives -3, whereas an id that is not
// in the table gives -2.
const stMSGHANDLER_t HUB_MAP[] = {{ID_ANSWERED, ON_ANSWERED}, {ID_COMMAND, ON_COMMAND}, {500, nullptr}};

// Returning true makes the peer send the filled answer; a callback that returns false leaves the
// request unanswered, which a recovery test uses to imitate a hung service.
bool answerWithId77(const stIPCHEADER_t&, stIPCHEADER_t& answer)
{
    answer = record(ID_ANSWERED, "{}");
    return true;
}

class Connection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(connection.registerMsgmap(HUB_MAP, sizeof(HUB_MAP) / sizeof(HUB_MAP[0])), 0);
        ASSERT_EQ(connection.initialize(peer.endpoint()), 0);
        // Records wait in the queue while the service is not connected, and receiver() then
        // returns 0. Without this wait a test could take that 0 for an empty queue.
        ASSERT_TRUE(am::testkit::waitUntil([&] { return connection.serviceConnected(); }));
        takeOrder();
    }
    int send(int id, const std::string& text = {})
    {
        // The record is a local that dies on return, which works because sender() queues a copy.
        stIPCHEADER_t message = record(id, text);
        return connection.sender(&message);
    }
    // Runs exchanges until the queue is empty; the ids the service saw.
    std::vector<int> drain()
    {
        // The peer answers with id 77, whose handler returns 7, so 0 here means that the queue is
        // empty. The cap of 100 rounds keeps a connection that fails repeatedly from looping
        // forever; a test must not leave more records than that.
        for (int i = 0; i < 100 && connection.receiver() != 0; ++i) {
        }
        return peer.receivedIds();
    }

    // Declared before the connection, so it is destroyed after it: the connection never outlives
    // the peer it talks to.
    RawServicePeer peer{answerWithId77};
    clSvcConnection connection;
};

TEST_F(Connection, ARecordReachesTheServiceAsItsWhole1548Bytes)
{
    ASSERT_EQ(send(IPC_SYSTEM_TO_NETWORK_SOMETHING), 0);
    stIPCHEADER_t command = record(ID_COMMAND, "{\"dest\": \"network\"}");
    // Four different bytes, so a swapped or shifted field would show up in the byte comparison
    // below.
    command.result = 0x01020304;
    ASSERT_EQ(connection.sender(&command), 0);
    command.id = 1;  // the queue holds a copy; the caller's record is free at once
    drain();
    const auto received = peer.received();
    ASSERT_EQ(received.size(), 2u);
    // The expected poll is all zeros except its id, which is stored little-endian at the start:
    // bytes 10 00 01 00 are 0x00010010. Unset fields and unused text must therefore go out as
    // zeros.
    std::vector<unsigned char> poll(sizeof(stIPCHEADER_t), 0);
    poll[0] = 0x10;
    poll[2] = 0x01;
    EXPECT_EQ(received[0], poll);
    // Puts the id back to what it was when the record was queued, so that the local copy can serve
    // as the expected bytes.
    command.id = ID_COMMAND;
    EXPECT_EQ(received[1], bytes(command));
}

TEST_F(Connection, PollEqualToTheNewestQueuedRecordIsDropped)
{
    send(ID_COMMAND);
    send(POLL);
    send(POLL);  // equal to the newest: dropped
    EXPECT_EQ(drain(), (std::vector<int>{ID_COMMAND, POLL}));
}

TEST_F(Connection, PollBehindACommandIsQueuedAgain)
{
    send(POLL);
    send(ID_COMMAND);
    send(POLL);  // only the newest record is compared
    send(IPC_SYSTEM_TO_SERIAL_SOMETHING);  // another poll id is not equal
    EXPECT_EQ(drain(), (std::vector<int>{POLL, ID_COMMAND, POLL, IPC_SYSTEM_TO_SERIAL_SOMETHING}));
}

TEST_F(Connection, LongQueueIsReportedAndDropsOnlyPollsAndRepeatedAnnouncements)
{
    std::vector<int> expected;
    // Fills the queue to exactly 20. The length is checked before a record is added, so the next
    // one, arriving at 20, passes silently, and the one after it, arriving at 21, triggers the
    // warning.
    for (int i = 0; i < 20; ++i) {
        send(1000 + i);
        expected.push_back(1000 + i);
    }
    size_t mark = LogCapture::instance().mark();
    send(1020);  // the 21st: no warning yet
    expected.push_back(1020);
    EXPECT_EQ(LogCapture::instance().since(mark).find("Buffer is full"), std::string::npos);

    mark = LogCapture::instance().mark();
    EXPECT_EQ(send(POLL), 0);  // dropped
    EXPECT_EQ(send(IPC_SYSTEM_SHARED_MEMORY, "{\"shared memory\": \"already\"}"), 0);  // the 22nd: queued
    expected.push_back(IPC_SYSTEM_SHARED_MEMORY);
    EXPECT_EQ(send(IPC_SYSTEM_SHARED_MEMORY, "{\"shared memory\": \"update\"}"), 0);  // behind an id 4: dropped
    EXPECT_EQ(send(ID_COMMAND), 0);  // commands are never lost
    expected.push_back(ID_COMMAND);
    // Arrives with 23 records queued, so a warning given per record instead of per episode would
    // print ":23", which the check below rules out. It is kept because the newest record is a
    // command, not another announcement.
    EXPECT_EQ(send(IPC_SYSTEM_SHARED_MEMORY, "{}"), 0);  // behind a command: queued
    expected.push_back(IPC_SYSTEM_SHARED_MEMORY);
    const std::string log = LogCapture::instance().since(mark);
    EXPECT_NE(log.find("Buffer is full for message! :21"), std::string::npos) << log;
    EXPECT_EQ(log.find("Buffer is full for message! :23"), std::string::npos) << "once an episode\n" << log;
    EXPECT_NE(log.find("Ignored message: {\"shared memory\": \"update\"}"), std::string::npos) << log;
    EXPECT_EQ(drain(), expected);
}

// A service away with a long queue: one line as the queue passes the limit, one as it is back within
// it, however many records come meanwhile; a second episode is reported again. Nothing is lost.
TEST_F(Connection, AFullQueueIsReportedOnceAnEpisodeAndOnceAsItDrains)
{
    auto count = [](const std::string& log, const std::string& word) {
        size_t n = 0;
        for (size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + 1)) {
            ++n;
        }
        return n;
    };
    std::vector<int> expected;
    size_t mark = LogCapture::instance().mark();
    // Ids run from 2000 to 2069 in the first episode and from 2100 to 2169 in the second. They are
    // all different, so the final comparison shows a lost, repeated or reordered record.
    for (int episode = 0; episode < 2; ++episode) {
        for (int i = 0; i < 60; ++i) {
            ASSERT_EQ(send(2000 + episode * 100 + i), 0);
            expected.push_back(2000 + episode * 100 + i);
        }
        std::string log = LogCapture::instance().since(mark);
        EXPECT_EQ(count(log, "Buffer is full for message!"), 1u) << log;
        EXPECT_NE(log.find("Buffer is full for message! :21"), std::string::npos) << log;
        EXPECT_EQ(count(log, "Buffer drained"), 0u) << log;
        // Down to the limit: drained once.
        for (int i = 0; i < 40; ++i) {
            ASSERT_NE(connection.receiver(), -1);
        }
        log = LogCapture::instance().since(mark);
        EXPECT_EQ(count(log, "Buffer drained for message: 20 queued"), 1u) << log;
        EXPECT_EQ(count(log, "Buffer drained"), 1u) << log;
        EXPECT_EQ(connection.queuedCount(), 20u);
        // Emptied, then a short queue: no more lines.
        drain();
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(send(2060 + episode * 100 + i), 0);
            expected.push_back(2060 + episode * 100 + i);
        }
        drain();
        // "Buffer" matches both the full and the drained line, so 2 means one of each for the
        // episode: the ten late records, well below the limit, added none.
        EXPECT_EQ(count(LogCapture::instance().since(mark), "Buffer"), 2u);
        // Moves the mark so that the second episode counts from zero. Its expected single warning
        // then proves that draining made the warning available again.
        mark = LogCapture::instance().mark();
    }
    EXPECT_EQ(peer.receivedIds(), expected);
}

TEST_F(Connection, ReceiverWithAnEmptyQueueExchangesNothing)
{
    EXPECT_EQ(connection.receiver(), 0);
    EXPECT_TRUE(peer.received().empty());
}

TEST_F(Connection, ReceiverDispatchesTheAnswerThroughHookAndHandler)
{
    int hooked = 0;
    connection.setRecvHook([&](stIPCHEADER_t* answer) {
        ++hooked;
        note("hook " + std::to_string(answer->id));
    });
    send(POLL);
    EXPECT_EQ(connection.receiver(), 7);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"hook 77", "handler {}"}));
    // The length passed to the handler is the size of the whole record, not of its text, which is
    // just "{}" here. The response is null with length 0, so a handler on this side must not write
    // to it.
    EXPECT_EQ(g_lastLength.load(), 1548);
    EXPECT_EQ(g_lastResponseLength.load(), 0);
    EXPECT_TRUE(g_responseWasNull.load());
}

// A service's record carries its start deadline: a connection with a late answer hands one received
// after it to no handler but to the late answer (the hub answers what it does not carry out); one
// before it, or one without a deadline, is handled; a connection without a late answer handles all.
TEST(ConnectionDeadline, ARecordReceivedAfterItsStartDeadlineIsAnsweredNotHandled)
{
    // One peer serves all the cases and builds its answer when a request arrives, so the value
    // must be stored before the poll is exchanged. Being static, it can be used by the lambda
    // without a capture.
    static std::atomic<int32_t> s_result{0};
    RawServicePeer peer([](const stIPCHEADER_t&, stIPCHEADER_t& answer) {
        answer = record(ID_ANSWERED, "{}");
        answer.result = s_result.load();
        return true;
    });
    // The deadlines are computed once, when the table is built, so the "ahead" case needs enough
    // margin to outlast the case that runs before it. A result of 0 stands for no deadline.
    const struct {
        const char* name;
        bool lateAnswer;
        int32_t result;
        int dispatched;  // receiver's result: the handler's 7, or 0 for none
    } kCases[] = {
        {"passed", true, ipcDeadlineAfter(-5000), 0},
        {"ahead", true, ipcDeadlineAfter(30000), 7},
        {"none", true, 0, 7},
        {"passed, no late answer", false, ipcDeadlineAfter(-5000), 7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        clSvcConnection connection;
        std::vector<int> late;
        if (c.lateAnswer) {
            connection.setLateAnswer([&late](const stIPCHEADER_t& record) { late.push_back(record.id); });
        }
        ASSERT_EQ(connection.registerMsgmap(HUB_MAP, sizeof(HUB_MAP) / sizeof(HUB_MAP[0])), 0);
        ASSERT_EQ(connection.initialize(peer.endpoint()), 0);
        ASSERT_TRUE(am::testkit::waitUntil([&] { return connection.serviceConnected(); }));
        takeOrder();
        s_result = c.result;
        stIPCHEADER_t poll = record(POLL);
        ASSERT_EQ(connection.sender(&poll), 0);
        // Traced for "passed": the answer 77 skips ON_ANSWERED, receiver() returns 0, no note is
        // made and the late list holds 77. With the same deadline but no late answer set, the
        // handler runs and returns 7.
        EXPECT_EQ(connection.receiver(), c.dispatched);
        EXPECT_EQ(takeOrder().size(), c.dispatched == 0 ? 0u : 1u);
        EXPECT_EQ(late, c.dispatched == 0 ? std::vector<int>{ID_ANSWERED} : std::vector<int>{});
    }
}

TEST_F(Connection, DispatchResultsAndTheHookRunOnlyBeforeAHandler)
{
    std::vector<int> hooked;
    connection.setRecvHook([&](stIPCHEADER_t* answer) { hooked.push_back(answer->id); });
    // Calls the dispatch step directly, without queue or socket. Of the four ids just 306 has a
    // usable handler, so the hook must have seen that one alone, and just 999 may log "Not found
    // message".
    const struct {
        int id;
        int expected;
    } cases[] = {
        {IPC_NOTHING_TO_SEND, 0},  // all bits set, the poll bit too: never looked up
        {999, -2},
        {500, -3},
        {ID_COMMAND, 42},
    };
    for (const auto& c : cases) {
        stIPCHEADER_t answer = record(c.id);
        const size_t mark = LogCapture::instance().mark();
        EXPECT_EQ(connection.recvMsgProcess(answer), c.expected) << c.id;
        const bool notFound = LogCapture::instance().since(mark).find("Not found message : " + std::to_string(c.id)) !=
                              std::string::npos;
        EXPECT_EQ(notFound, c.expected == -2) << c.id;
    }
    EXPECT_EQ(hooked, std::vector<int>{ID_COMMAND});

    // A connection without a registered map treats an id as unknown and returns -2 instead of
    // failing on the absent table.
    clSvcConnection empty;
    stIPCHEADER_t answer = record(ID_COMMAND);
    EXPECT_EQ(empty.recvMsgProcess(answer), -2);
}

TEST_F(Connection, ManyThreadsQueueWhileThePollingThreadExchanges)
{
    std::atomic<bool> polling{true};
    std::thread poller([&] {
        while (polling) {
            stIPCHEADER_t poll = record(POLL);
            connection.sender(&poll);
            connection.receiver();
        }
    });
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                send(2000 + t * 100 + i);
            }
        });
    }
    for (auto& p : producers) {
        p.join();
    }
    // Stopped after the producers are joined, so they overlap with the exchanges. Each poller
    // round adds at most one poll and exchanges one record, so no more than the 100 commands can
    // be left, which fits the rounds drain() allows. Joining first also keeps receiver() on one
    // thread at a time.
    polling = false;
    poller.join();
    drain();
    // Every command arrives once, each thread's in its own order.
    std::vector<int> last(4, -1);
    int commands = 0;
    for (int id : peer.receivedIds()) {
        // How many polls get through depends on timing, as those equal to the newest queued record
        // are dropped, so they are left out of the count.
        if (id == POLL) {
            continue;
        }
        ++commands;
        // Recovers the producer from the id: 2317 gives (2317 - 2000) / 100 = 3, the fourth
        // thread. Within a thread ids rise, so comparing with the last one seen checks both order
        // and duplicates.
        const int t = (id - 2000) / 100;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 4);
        EXPECT_GT(id, last[t]);
        last[t] = id;
    }
    EXPECT_EQ(commands, 100);
}

TEST(ConnectionSetup, UninitialisedConnectionRefusesToQueueAndToExchange)
{
    clSvcConnection connection;
    stIPCHEADER_t message = record(ID_COMMAND);
    size_t mark = LogCapture::instance().mark();
    EXPECT_EQ(connection.sender(&message), -1);
    EXPECT_EQ(connection.receiver(), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("Initialization has not been finished yet"), std::string::npos);

    mark = LogCapture::instance().mark();
    EXPECT_EQ(connection.initialize(""), -1);
    EXPECT_EQ(connection.initialize("nonsense"), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("ClIpcSender: create msg sender failed2 \n"), std::string::npos);
    EXPECT_EQ(connection.sender(&message), -1);

    // A failed initialisation may be repeated; a successful one is final.
    RawServicePeer peer;
    ASSERT_EQ(connection.initialize(peer.endpoint()), 0);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return connection.serviceConnected(); }));
    // Returns 0 without looking at the new endpoint. The record sent below still reaches the first
    // peer, which shows that the connection was left as it was.
    EXPECT_EQ(connection.initialize("nonsense"), 0);
    EXPECT_EQ(connection.sender(nullptr), -1);
    EXPECT_EQ(connection.sender(&message), 0);
    EXPECT_EQ(connection.receiver(), 0);  // answered with nothing to send
    // Needed next to the result above: receiver() also returns 0 when nothing was exchanged, so
    // the peer's list is what proves that the record went out.
    EXPECT_EQ(peer.receivedIds(), std::vector<int>{ID_COMMAND});

    mark = LogCapture::instance().mark();
    EXPECT_EQ(connection.registerMsgmap(nullptr, 2), -1);
    EXPECT_EQ(connection.registerMsgmap(HUB_MAP, 0), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("Invalid parameter"), std::string::npos);
}

TEST(SvcException, WhatReadsFileFunctionLineCodeAndMessage)
{
    const ClSvcException raised("busy", -1, "f", "g", 7);
    EXPECT_STREQ(raised.what(), "f:g(7) [-1] busy");
    EXPECT_EQ(raised.m_iCode, -1);
    EXPECT_EQ(raised.m_strMessage, "busy");
    try {
        throw ClSvcException("Failed setRotationAngle", -1, "services/system/clSerialConnecter.cpp",
                             "ON_IPC_SERIAL_ROTATIONANGLE_SET", 1234);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "services/system/clSerialConnecter.cpp:ON_IPC_SERIAL_ROTATIONANGLE_SET(1234) [-1] "
                               "Failed setRotationAngle");
    }
    // Without a file and line, what() is an empty string even though a message was given; code,
    // line and file take the defaults checked below.
    const ClSvcException bare("m");
    EXPECT_STREQ(bare.what(), "");
    EXPECT_EQ(bare.m_iCode, -1);
    EXPECT_EQ(bare.m_iLine, 0);
    EXPECT_EQ(bare.m_pFile, nullptr);
}

// A real service loop that notes the commands it serves; one id is slow to handle.
constexpr int ID_SLOW = 320;
// Service handlers run on the service's own thread while the test reads from another, hence the
// atomics here and the mutex around g_served.
std::atomic<int> g_commandsServed{0};
std::atomic<int> g_slowServed{0};
std::atomic<int> g_slowHandlerMs{0};
std::mutex g_servedMutex;
std::vector<std::string> g_served;

std::vector<std::string> takeServed()
{
    std::lock_guard<std::mutex> lock(g_servedMutex);
    return std::exchange(g_served, {});
}

int ON_SERVICE_POLL(void*, int, void*, int)
{
    return IPC_RESULT_NO_REPLY;
}

int ON_SERVICE_COMMAND(void* message, int, void* response, int responseLength)
{
    ++g_commandsServed;
    {
        std::lock_guard<std::mutex> lock(g_servedMutex);
        // A service handler gets the record's text as a C string, unlike the hub-side handlers
        // above, which get the whole record. The inner block releases the lock before the answer
        // is written.
        g_served.emplace_back(static_cast<const char*>(message));
    }
    std::snprintf(static_cast<char*>(response), static_cast<size_t>(responseLength), "{\"zoom\": \"ok\"}");
    return 0;
}

int ON_SERVICE_SLOW(void*, int, void*, int)
{
    ++g_slowServed;
    std::this_thread::sleep_for(std::chrono::milliseconds(g_slowHandlerMs.load()));
    return 0;
}

const stMSGHANDLER_t SERVICE_MAP[] = {{POLL, ON_SERVICE_POLL},
                                      {IPC_SYSTEM_SHARED_MEMORY, ON_SERVICE_COMMAND},
                                      {ID_COMMAND, ON_SERVICE_COMMAND},
                                      {ID_SLOW, ON_SERVICE_SLOW}};
// Both ids lead to the handler that returns 42, so a dispatched answer to a command or a slow
// request shows as 42 from receiver().
const stMSGHANDLER_t RECOVERY_MAP[] = {{ID_COMMAND, ON_COMMAND}, {ID_SLOW, ON_COMMAND}};

class Service : public apps_service::AbstService {
public:
    Service() : AbstService(ZMQ_REP) {}
};

// Binds a service on endpoint, retrying while the port is being released.
std::unique_ptr<ServiceThread<Service>> startService(const std::string& endpoint)
{
    auto loop = std::make_unique<ServiceThread<Service>>();
    // Up to 50 tries, 20 ms apart, give the port about a second to become free. The map is
    // registered before the loop starts, so no request can be dispatched without its handlers.
    for (int i = 0; i < 50 && loop->service().initialize(endpoint, "panelward") != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(loop->service().isTerminated()) << "could not bind " << endpoint;
    loop->service().registerMsgmap(SERVICE_MAP, sizeof(SERVICE_MAP) / sizeof(SERVICE_MAP[0]));
    loop->start();
    return loop;
}

std::string droppedLine(int id)
{
    return "Dropped message " + std::to_string(id) + ": no answer, not sent again";
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// A free loopback endpoint nobody listens on.
std::string freeEndpoint()
{
    RawServicePeer probe;
    return probe.endpoint();
}

// Exchanges until the queue is empty (at most 50 rounds), waiting for the service to connect.
void drainConnected(clSvcConnection& connection)
{
    ASSERT_TRUE(am::testkit::waitUntil([&] { return connection.serviceConnected(); }));
    // Uses the queue length, not receiver()'s result, because receiver() can return 0 with records
    // still waiting.
    for (int i = 0; i < 50 && connection.queuedCount() > 0; ++i) {
        connection.receiver();
    }
}

class ConnectionRecovery : public ::testing::Test {
protected:
    // Leaves the connection uninitialised, since the tests differ in when the service exists. The
    // counters and the served list are global and must be cleared for each test.
    void SetUp() override
    {
        traceCapture();
        g_commandsServed = 0;
        g_slowServed = 0;
        takeServed();
        ASSERT_EQ(connection.registerMsgmap(RECOVERY_MAP, 2), 0);
    }
    int send(int id, const std::string& text = {})
    {
        stIPCHEADER_t message = record(id, text);
        return connection.sender(&message);
    }
    clSvcConnection connection;
};

// Adds nothing to the fixture; the separate suite name lets its long test be selected or skipped
// on its own.
class SlowConnectionRecovery : public ConnectionRecovery {};

// A handler that takes its time keeps its record: the answer is waited for and dispatched,
// and the records behind it follow in order.
void expectSlowHandlerWaitedFor(clSvcConnection& connection, int handlerMs)
{
    g_slowHandlerMs = handlerMs;
    // The "*" lets ZeroMQ choose a free port, so the address to connect to must be read back from
    // the bound service.
    auto service = startService("tcp://127.0.0.1:*");
    ASSERT_EQ(connection.initialize(service->service().boundEndpoint()), 0);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return connection.serviceConnected(); }));
    stIPCHEADER_t slow = record(ID_SLOW, "{\"stream\": \"start\"}");
    ASSERT_EQ(connection.sender(&slow), 0);
    for (const char* text : {"1", "2"}) {
        stIPCHEADER_t command = record(ID_COMMAND, text);
        ASSERT_EQ(connection.sender(&command), 0);
    }
    const size_t mark = LogCapture::instance().mark();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.receiver(), 42);  // the slow answer
    // Allows 50 ms of tolerance: for a handler of 1500 ms, receiver() must have blocked for at
    // least 1450 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(handlerMs - 50));
    EXPECT_EQ(connection.receiver(), 42);
    EXPECT_EQ(connection.receiver(), 42);
    EXPECT_EQ(connection.receiver(), 0);
    // Exactly one run proves that the slow request was not sent a second time while its answer was
    // outstanding.
    EXPECT_EQ(g_slowServed.load(), 1);
    EXPECT_EQ(takeServed(), (std::vector<std::string>{"1", "2"}));
    const std::string log = LogCapture::instance().since(mark);
    EXPECT_EQ(log.find("Dropped message"), std::string::npos) << log;
    EXPECT_EQ(log.find("missing"), std::string::npos) << log;
    EXPECT_EQ(service->stop(), 0);
}

TEST_F(ConnectionRecovery, AHandlerOfSecondsIsWaitedForAndNothingIsLost)
{
    expectSlowHandlerWaitedFor(connection, 1500);
}

// A 20 s stall costs nothing (its own ctest entry, labelled slow).
TEST_F(SlowConnectionRecovery, AHandlerOfTwentySecondsIsWaitedForAndNothingIsLost)
{
    expectSlowHandlerWaitedFor(connection, 20000);
}

TEST_F(ConnectionRecovery, RecordsQueuedBeforeTheServiceStartsWaitForItAndTheLogSaysSoOnce)
{
    const std::string endpoint = freeEndpoint();
    ASSERT_EQ(connection.initialize(endpoint), 0);
    ASSERT_EQ(send(IPC_SYSTEM_SHARED_MEMORY, "{\"shared memory\": \"already\"}"), 0);
    ASSERT_EQ(send(ID_COMMAND, "late"), 0);
    size_t mark = LogCapture::instance().mark();
    // Keeps going 700 ms past the delay with a call about every 100 ms, so a line repeated on each
    // call would be counted more than once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(clSvcConnection::MISSING_LOG_DELAY_MS + 700);
    while (std::chrono::steady_clock::now() < until) {
        EXPECT_EQ(connection.receiver(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(connection.queuedCount(), 2u);
    std::string log = LogCapture::instance().since(mark);
    EXPECT_EQ(count(log, "Service " + endpoint + " is missing: its messages wait for it"), 1u) << log;

    mark = LogCapture::instance().mark();
    auto service = startService(endpoint);
    drainConnected(connection);
    EXPECT_EQ(takeServed(), (std::vector<std::string>{"{\"shared memory\": \"already\"}", "late"}));
    log = LogCapture::instance().since(mark);
    EXPECT_EQ(count(log, "Service " + endpoint + " is back"), 1u) << log;
    EXPECT_EQ(count(log, "start messages sent again"), 0u) << log;  // the first connection: nothing to repeat
    EXPECT_EQ(service->stop(), 0);
}

TEST_F(ConnectionRecovery, ANewInstanceGetsTheStartMessagesAheadOfWhatWasQueued)
{
    int hooked = 0;
    connection.setReconnectHook([&] {
        ++hooked;
        return std::vector<stIPCHEADER_t>{record(IPC_SYSTEM_SHARED_MEMORY, "start")};
    });
    auto service = startService("tcp://127.0.0.1:*");
    const std::string endpoint = service->service().boundEndpoint();
    ASSERT_EQ(connection.initialize(endpoint), 0);
    ASSERT_EQ(send(ID_COMMAND, "first"), 0);
    drainConnected(connection);
    EXPECT_EQ(takeServed(), std::vector<std::string>{"first"});

    // The service ends while idle; a command queued meanwhile waits, the log says so at once.
    EXPECT_EQ(service->stop(), 0);
    service.reset();
    // The connection learns of the loss asynchronously. Without this wait, receiver() could run
    // while it still counts as connected, and "second" might not stay queued.
    ASSERT_TRUE(am::testkit::waitUntil([&] { return !connection.serviceConnected(); }));
    ASSERT_EQ(send(ID_COMMAND, "second"), 0);
    size_t mark = LogCapture::instance().mark();
    EXPECT_EQ(connection.receiver(), 0);
    EXPECT_NE(LogCapture::instance().since(mark).find("Service " + endpoint + " is missing"), std::string::npos);

    service = startService(endpoint);
    mark = LogCapture::instance().mark();
    drainConnected(connection);
    EXPECT_EQ(takeServed(), (std::vector<std::string>{"start", "second"}));
    // One call in total: the first connection did not trigger the hook, just the reconnection did.
    EXPECT_EQ(hooked, 1);
    const std::string log = LogCapture::instance().since(mark);
    EXPECT_EQ(count(log, "Service " + endpoint + " is back: 1 start messages sent again"), 1u) << log;
    EXPECT_EQ(service->stop(), 0);
}

TEST_F(ConnectionRecovery, AServiceThatGoesAwayHoldingARecordCostsThatRecordOnlyAndItsSuccessorIsServed)
{
    connection.setReconnectHook([] { return std::vector<stIPCHEADER_t>{record(IPC_SYSTEM_SHARED_MEMORY, "start")}; });
    // Takes the request and never answers, then goes.
    auto hung = std::make_unique<RawServicePeer>([](const stIPCHEADER_t&, stIPCHEADER_t&) { return false; });
    const std::string endpoint = hung->endpoint();
    ASSERT_EQ(connection.initialize(endpoint), 0);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return connection.serviceConnected(); }));
    ASSERT_EQ(send(ID_COMMAND, "taken"), 0);
    ASSERT_EQ(send(ID_COMMAND, "next"), 0);
    // receiver() blocks on the main thread until the peer is gone, so another thread has to remove
    // it. The 300 ms let the first record arrive, which the check before the reset confirms.
    std::thread leave([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(hung->receivedIds(), std::vector<int>{ID_COMMAND});
        hung.reset();
    });
    const size_t mark = LogCapture::instance().mark();
    EXPECT_EQ(connection.receiver(), -1);
    // The peer must be gone before a successor can bind the same endpoint; joining also makes sure
    // that hung is no longer in use.
    leave.join();
    EXPECT_EQ(count(LogCapture::instance().since(mark), droppedLine(ID_COMMAND)), 1u);

    auto service = startService(endpoint);
    drainConnected(connection);
    EXPECT_EQ(takeServed(), (std::vector<std::string>{"start", "next"}));
    // The start message and "next" share one counting handler, which gives 2; a resent "taken"
    // would make it 3.
    EXPECT_EQ(g_commandsServed.load(), 2);
    EXPECT_EQ(service->stop(), 0);
}

}  // namespace
