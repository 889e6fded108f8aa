// The hub-side connection against real reply sockets: queue rules, dispatch order, and a service that goes away and comes back.
#include "clsvcconnection.h"
#include "ipc_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace ipc_test;

namespace {

constexpr int ID_ANSWERED = 77;  // what the bare peer answers with
constexpr int ID_COMMAND = 306;
constexpr int POLL = IPC_SYSTEM_TO_SCREEN_SOMETHING;

std::mutex g_orderMutex;
std::vector<std::string> g_order;
std::atomic<int> g_lastLength{0};
std::atomic<int> g_lastResponseLength{-1};
std::atomic<bool> g_responseWasNull{false};

void note(const std::string& what)
{
    std::lock_guard<std::mutex> lock(g_orderMutex);
    g_order.push_back(what);
}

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
    return 7;
}

int ON_COMMAND(void*, int, void*, int)
{
    note("command");
    return 42;
}

const stMSGHANDLER_t HUB_MAP[] = {{ID_ANSWERED, ON_ANSWERED}, {ID_COMMAND, ON_COMMAND}, {500, nullptr}};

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
        takeOrder();
    }
    int send(int id, const std::string& text = {})
    {
        stIPCHEADER_t message = record(id, text);
        return connection.sender(&message);
    }
    // Runs exchanges until the queue is empty; the ids the service saw.
    std::vector<int> drain()
    {
        for (int i = 0; i < 100 && connection.receiver() != 0; ++i) {
        }
        return peer.receivedIds();
    }

    RawServicePeer peer{answerWithId77};
    clSvcConnection connection;
};

TEST_F(Connection, ARecordReachesTheServiceAsItsWhole1548Bytes)
{
    ASSERT_EQ(send(IPC_SYSTEM_TO_NETWORK_SOMETHING), 0);
    stIPCHEADER_t command = record(ID_COMMAND, "{\"dest\": \"network\"}");
    command.result = 0x01020304;
    ASSERT_EQ(connection.sender(&command), 0);
    command.id = 1;  // the queue holds a copy; the caller's record is free at once
    drain();
    const auto received = peer.received();
    ASSERT_EQ(received.size(), 2u);
    std::vector<unsigned char> poll(sizeof(stIPCHEADER_t), 0);
    poll[0] = 0x10;
    poll[2] = 0x01;
    EXPECT_EQ(received[0], poll);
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
    EXPECT_EQ(send(IPC_SYSTEM_SHARED_MEMORY, "{}"), 0);  // behind a command: queued
    expected.push_back(IPC_SYSTEM_SHARED_MEMORY);
    const std::string log = LogCapture::instance().since(mark);
    EXPECT_NE(log.find("Buffer is full for message! :21"), std::string::npos) << log;
    EXPECT_NE(log.find("Buffer is full for message! :23"), std::string::npos) << log;
    EXPECT_NE(log.find("Ignored message: {\"shared memory\": \"update\"}"), std::string::npos) << log;
    EXPECT_EQ(drain(), expected);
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
    EXPECT_EQ(g_lastLength.load(), 1548);
    EXPECT_EQ(g_lastResponseLength.load(), 0);
    EXPECT_TRUE(g_responseWasNull.load());
}

TEST_F(Connection, DispatchResultsAndTheHookRunOnlyBeforeAHandler)
{
    std::vector<int> hooked;
    connection.setRecvHook([&](stIPCHEADER_t* answer) { hooked.push_back(answer->id); });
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
    polling = false;
    poller.join();
    drain();
    // Every command arrives once, each thread's in its own order.
    std::vector<int> last(4, -1);
    int commands = 0;
    for (int id : peer.receivedIds()) {
        if (id == POLL) {
            continue;
        }
        ++commands;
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
    EXPECT_EQ(connection.initialize("nonsense"), 0);
    EXPECT_EQ(connection.sender(nullptr), -1);
    EXPECT_EQ(connection.sender(&message), 0);
    EXPECT_EQ(connection.receiver(), 0);  // answered with nothing to send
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
    const ClSvcException bare("m");
    EXPECT_STREQ(bare.what(), "");
    EXPECT_EQ(bare.m_iCode, -1);
    EXPECT_EQ(bare.m_iLine, 0);
    EXPECT_EQ(bare.m_pFile, nullptr);
}

// A real service loop that notes the commands it serves; one id is slow to handle.
constexpr int ID_SLOW = 320;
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

const stMSGHANDLER_t SERVICE_MAP[] = {
    {POLL, ON_SERVICE_POLL}, {ID_COMMAND, ON_SERVICE_COMMAND}, {ID_SLOW, ON_SERVICE_SLOW}};

class Service : public apps_service::AbstService {
public:
    Service() : AbstService(ZMQ_REP) {}
};

// Binds a service on endpoint, retrying while the port is being released.
std::unique_ptr<ServiceThread<Service>> startService(const std::string& endpoint)
{
    auto loop = std::make_unique<ServiceThread<Service>>();
    for (int i = 0; i < 50 && loop->service().initialize(endpoint, "panelward") != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(loop->service().isTerminated()) << "could not bind " << endpoint;
    loop->service().registerMsgmap(SERVICE_MAP, sizeof(SERVICE_MAP) / sizeof(SERVICE_MAP[0]));
    loop->start();
    return loop;
}

constexpr int TEST_TIMEOUT_MS = 600;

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

// A handler slower than the connection's wait: its record goes out once, is
// dropped with one line, and the records queued behind it follow in order.
void expectSlowRecordSentOnceAndTheRestInOrder(int timeoutMs, int handlerMs)
{
    traceCapture();
    g_slowServed = 0;
    g_slowHandlerMs = handlerMs;
    takeServed();
    auto service = startService("tcp://127.0.0.1:*");
    clSvcConnection connection;
    if (timeoutMs != ClIpcSender::DEFAULT_RECV_TIMEOUT_MS) {
        connection.setRecvTimeout(timeoutMs);
    }
    ASSERT_EQ(connection.registerMsgmap(HUB_MAP, 2), 0);
    ASSERT_EQ(connection.initialize(service->service().boundEndpoint()), 0);

    stIPCHEADER_t slow = record(ID_SLOW, "{\"stream\": \"start\"}");
    ASSERT_EQ(connection.sender(&slow), 0);
    for (const char* text : {"1", "2", "3"}) {
        stIPCHEADER_t command = record(ID_COMMAND, text);
        ASSERT_EQ(connection.sender(&command), 0);
    }
    const size_t mark = LogCapture::instance().mark();
    EXPECT_EQ(connection.receiver(), -1);  // no answer within the wait
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(connection.receiver(), 42) << i;
    }
    stIPCHEADER_t poll = record(POLL);
    ASSERT_EQ(connection.sender(&poll), 0);
    EXPECT_EQ(connection.receiver(), 0);  // nothing left to send: the slow record came back to nobody
    EXPECT_EQ(connection.receiver(), 0);  // the queue is empty

    EXPECT_EQ(g_slowServed.load(), 1);
    EXPECT_EQ(takeServed(), (std::vector<std::string>{"1", "2", "3"}));
    const std::string log = LogCapture::instance().since(mark);
    EXPECT_EQ(count(log, droppedLine(ID_SLOW)), 1u) << log;
    EXPECT_EQ(count(log, "Dropped message"), 1u) << log;
    EXPECT_EQ(service->stop(), 0);
}

TEST(ConnectionRecovery, ARecordWhoseHandlerOutlastsTheWaitIsSentOnceAndTheRestFollowInOrder)
{
    expectSlowRecordSentOnceAndTheRestInOrder(500, 650);
}

// The device's own times: 3 s of waiting, a handler of 4 s (its own ctest entry, labelled slow).
TEST(SlowConnectionRecovery, AHandlerOfFourSecondsGetsItsRecordExactlyOnce)
{
    expectSlowRecordSentOnceAndTheRestInOrder(ClIpcSender::DEFAULT_RECV_TIMEOUT_MS, 4000);
}

TEST(ConnectionRecovery, ServiceThatDiesAndComesBackIsServedAgainWithoutTheLostRecord)
{
    traceCapture();
    g_commandsServed = 0;
    takeServed();
    auto service = startService("tcp://127.0.0.1:*");
    const std::string endpoint = service->service().boundEndpoint();

    clSvcConnection connection;
    connection.setRecvTimeout(TEST_TIMEOUT_MS);
    ASSERT_EQ(connection.registerMsgmap(HUB_MAP, 2), 0);
    ASSERT_EQ(connection.initialize(endpoint), 0);
    stIPCHEADER_t poll = record(POLL);
    stIPCHEADER_t lost = record(ID_COMMAND, "{\"zoom\": {\"tele\": 3}}");
    stIPCHEADER_t later = record(ID_COMMAND, "{\"zoom\": {\"wide\": 1}}");
    ASSERT_EQ(connection.sender(&poll), 0);
    EXPECT_EQ(connection.receiver(), 0);

    // The service goes away; the command in flight gets no answer in time and is lost.
    EXPECT_EQ(service->stop(), 0);
    service.reset();
    ASSERT_EQ(connection.sender(&lost), 0);
    ASSERT_EQ(connection.sender(&later), 0);
    size_t mark = LogCapture::instance().mark();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(connection.receiver(), -1);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, std::chrono::milliseconds(TEST_TIMEOUT_MS - 50));
    EXPECT_LT(waited, std::chrono::milliseconds(TEST_TIMEOUT_MS + 1000));
    std::string log = LogCapture::instance().since(mark);
    EXPECT_NE(log.find("Failed receive_raw: no answer from " + endpoint + " within 600 ms"), std::string::npos) << log;
    EXPECT_EQ(count(log, droppedLine(ID_COMMAND)), 1u) << log;

    // A poll that gets no answer is not worth a line: the next tick sends a new one.
    ASSERT_EQ(connection.sender(&poll), 0);
    service = startService(endpoint);
    mark = LogCapture::instance().mark();
    EXPECT_EQ(connection.receiver(), 42);  // the later command
    EXPECT_EQ(connection.receiver(), 0);   // the poll, answered with nothing to send
    EXPECT_EQ(connection.receiver(), 0);   // empty queue
    EXPECT_EQ(takeServed(), std::vector<std::string>{"{\"zoom\": {\"wide\": 1}}"});
    EXPECT_EQ(g_commandsServed.load(), 1);
    EXPECT_EQ(LogCapture::instance().since(mark).find("Dropped message"), std::string::npos);
    EXPECT_EQ(service->stop(), 0);
}

TEST(ConnectionRecovery, HungServiceIsGivenUpAndItsSuccessorServedWithTheNextRecord)
{
    traceCapture();
    g_commandsServed = 0;
    takeServed();
    std::string endpoint;
    clSvcConnection connection;
    connection.setRecvTimeout(TEST_TIMEOUT_MS);
    ASSERT_EQ(connection.registerMsgmap(HUB_MAP, 2), 0);
    stIPCHEADER_t first = record(ID_COMMAND, "first");
    stIPCHEADER_t second = record(ID_COMMAND, "second");
    {
        // Takes the request and never answers.
        RawServicePeer hung([](const stIPCHEADER_t&, stIPCHEADER_t&) { return false; });
        endpoint = hung.endpoint();
        ASSERT_EQ(connection.initialize(endpoint), 0);
        ASSERT_EQ(connection.sender(&first), 0);
        ASSERT_EQ(connection.sender(&second), 0);
        EXPECT_EQ(connection.receiver(), -1);
        EXPECT_EQ(hung.receivedIds(), std::vector<int>{ID_COMMAND});
    }
    auto service = startService(endpoint);
    EXPECT_EQ(connection.receiver(), 42);
    EXPECT_EQ(connection.receiver(), 0);
    EXPECT_EQ(takeServed(), std::vector<std::string>{"second"});
    EXPECT_EQ(service->stop(), 0);
}

}  // namespace
