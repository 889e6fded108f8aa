// The hub's request socket against a bare reply socket: whole records, bounded copies, a bounded wait.
#include "ipc_sender.h"
#include "ipc_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wait.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ipc_test;

namespace {

// Drives ClIpcSender against RawServicePeer, whose handler fills the answer and returns true, or
// returns false to leave the request unanswered. The usual path is initialize(), a wait for
// peerConnected(), sendMsg() and then recvMsg(); the wait matters because sendMsg() refuses while
// no service is connected. The later tests break that path by a slow, vanished, stopped or silent
// service and check how the wait ends. Checks of logged text take a mark first and search only
// what came after it. The handler here answers with the id plus one and a full data field, so that
// answers and copy lengths can be told apart.
bool echoIdPlusOne(const stIPCHEADER_t& request, stIPCHEADER_t& answer)
{
    answer = record(request.id + 1, std::string(IPC_DATA_SIZE, 'r'));
    return true;
}

// A loopback endpoint nobody listens on.
std::string freeEndpoint()
{
    RawServicePeer probe;
    return probe.endpoint();
}

TEST(IpcSender, RefusesMissingSocketOrRecordAndBadEndpoints)
{
    ClIpcSender sender;
    stIPCHEADER_t message = record(5);
    size_t mark = LogCapture::instance().mark();
    // No initialize() has run, so each of the three calls finds no socket.
    EXPECT_EQ(sender.sendMsg(&message), -1);
    EXPECT_EQ(sender.recvMsg(&message), -1);
    EXPECT_EQ(sender.method_call(5, nullptr, 0, nullptr, 0), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("Failed to check the parameter"), std::string::npos);

    mark = LogCapture::instance().mark();
    EXPECT_EQ(sender.initialize(""), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("Invalid parameter"), std::string::npos);
    mark = LogCapture::instance().mark();
    // The endpoint has no transport in front, so ZeroMQ rejects it with EINVAL, which is the 22 in
    // the log.
    EXPECT_EQ(sender.initialize("nonsense"), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("Invalid argument : 22"), std::string::npos);

    RawServicePeer peer;
    // The two failed attempts leave the sender usable: the same object takes a good endpoint now.
    ASSERT_EQ(sender.initialize(peer.endpoint()), 0);
    EXPECT_EQ(sender.sendMsg(nullptr), -1);
    EXPECT_EQ(sender.recvMsg(nullptr), -1);
    // One byte more than the data field holds is refused rather than cut.
    EXPECT_EQ(sender.method_call(5, nullptr, IPC_DATA_SIZE + 1, nullptr, 0), -1);
    EXPECT_TRUE(peer.received().empty());
}

TEST(IpcSender, SendAndReceiveCarryWholeRecords)
{
    RawServicePeer peer(echoIdPlusOne);
    ClIpcSender sender;
    ASSERT_EQ(sender.initialize(peer.endpoint()), 0);
    // ZeroMQ connects in the background after initialize() returns, so sending at once could find
    // no peer.
    ASSERT_TRUE(am::testkit::waitUntil([&] { return sender.peerConnected(); }));
    stIPCHEADER_t request = record(306, "{\"a\": 1}", 8, 3);
    ASSERT_EQ(sender.sendMsg(&request), 0);
    stIPCHEADER_t answer = record(0);
    ASSERT_EQ(sender.recvMsg(&answer), 0);
    // The comparison covers the bytes of the whole record, not only the eight bytes of text.
    EXPECT_EQ(peer.received(), std::vector<std::vector<unsigned char>>{bytes(request)});
    EXPECT_EQ(answer.id, 307);
    EXPECT_EQ(text(answer), std::string(IPC_DATA_SIZE, 'r'));
}

// The threads of this process that ZeroMQ runs its I/O on.
int zmqIoThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // ZeroMQ names its I/O threads with this prefix, and rfind at position 0 tests for just
        // that. A thread that ends during the listing gives an empty name and is not counted.
        count += name.rfind("ZMQbg/IO", 0) == 0 ? 1 : 0;
    }
    return count;
}

// The hub talks to five services: their links share one I/O thread, which wakes once for what
// several of them do at the same moment (one each made the hub at rest half again as costly).
TEST(IpcSender, TheSendersOfAProcessShareOneIoThread)
{
    constexpr int kServices = 5;
    // Counted before any peer runs: a peer's own context starts its I/O thread when it gets to it.
    std::vector<std::string> endpoints;
    for (int i = 0; i < kServices; ++i) {
        endpoints.push_back(freeEndpoint());
    }
    const int before = zmqIoThreads();
    std::vector<std::unique_ptr<ClIpcSender>> senders;
    for (const std::string& endpoint : endpoints) {
        senders.push_back(std::make_unique<ClIpcSender>());
        // ZeroMQ lets a socket connect before anyone has bound the endpoint, so the senders can be
        // counted while no peer exists.
        ASSERT_EQ(senders.back()->initialize(endpoint), 0);
    }
    // None, when an earlier case of this process made the context.
    EXPECT_LE(zmqIoThreads() - before, 1);
    std::vector<std::unique_ptr<RawServicePeer>> peers;
    for (const std::string& endpoint : endpoints) {
        peers.push_back(std::make_unique<RawServicePeer>(echoIdPlusOne, endpoint));
    }
    std::vector<std::thread> exchanges;
    std::atomic<int> answered{0};
    for (int i = 0; i < kServices; ++i) {
        // Each thread keeps to one sender, as a ZeroMQ socket must not be used by several threads
        // at once. The index is captured by value because the loop goes on changing it.
        exchanges.emplace_back([&, i] {
            ClIpcSender& sender = *senders[static_cast<size_t>(i)];
            if (!am::testkit::waitUntil([&] { return sender.peerConnected(); })) {
                return;
            }
            for (int n = 0; n < 20; ++n) {
                // Each service has its own range of ids: service 3 sends 307 in round 7 and
                // accepts only 308, so an answer that strayed from another link would not count.
                stIPCHEADER_t request = record(100 * i + n);
                stIPCHEADER_t answer = record(0);
                if (sender.sendMsg(&request) == 0 && sender.recvMsg(&answer) == 0 && answer.id == 100 * i + n + 1) {
                    answered.fetch_add(1);
                }
            }
        });
    }
    for (auto& exchange : exchanges) {
        exchange.join();
    }
    // A thread that never connects returns early and its 20 answers are missing from the 100.
    EXPECT_EQ(answered.load(), kServices * 20);
}

TEST(IpcSender, MethodCallBuildsTheRecordAndCopiesAtMostTheField)
{
    RawServicePeer peer(echoIdPlusOne);
    ClIpcSender sender;
    ASSERT_EQ(sender.initialize(peer.endpoint()), 0);

    char text[] = "{\"x\": 2}";
    // Filled with 's', so that the first byte the copy did not touch can be seen.
    std::vector<char> response(4000, 's');
    // There is no wait for the connection here, so method_call() has to cope with one still being
    // made. Room for 10 bytes gives ten 'r' and leaves the eleventh byte an 's'.
    ASSERT_EQ(sender.method_call(40, text, 8, response.data(), 10), 0);
    EXPECT_EQ(std::string(response.data(), 11), "rrrrrrrrrrs");
    // The buffer is larger than the data field, so the field is the limit: its last byte is an 'r'
    // and the byte after it still an 's'.
    ASSERT_EQ(sender.method_call(41, nullptr, 5, response.data(), static_cast<int>(response.size())), 0);
    EXPECT_EQ(std::string(response.data() + IPC_DATA_SIZE - 1, 2), "rs");
    // Without a response buffer the exchange still takes place and nothing is copied, whatever
    // length is given.
    ASSERT_EQ(sender.method_call(42, text, 8, nullptr, 100), 0);

    const auto received = peer.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], bytes(record(40, "{\"x\": 2}", 8)));
    // A null text with length 5 goes out as an empty data field, but the record keeps the 5.
    EXPECT_EQ(received[1], bytes(record(41, "", 5)));
}

TEST(IpcSender, NothingGoesOutWhileNoServiceIsConnected)
{
    const std::string endpoint = freeEndpoint();
    ClIpcSender sender;
    ASSERT_EQ(sender.initialize(endpoint), 0);
    stIPCHEADER_t request = record(9);
    EXPECT_FALSE(sender.peerConnected());
    EXPECT_EQ(sender.sendMsg(&request), ClIpcSender::SEND_NO_PEER);
    // No connection was ever made, so a refused send does not count as a lost peer.
    EXPECT_FALSE(sender.takePeerLost());
}

TEST(IpcSender, AnEndpointNobodyListensOnIsAbsentUntilAServiceBindsIt)
{
    const std::string endpoint = freeEndpoint();
    ClIpcSender sender;
    ASSERT_EQ(sender.initialize(endpoint), 0);
    // The refused connection tells an absent service from one whose connection is still being made.
    EXPECT_TRUE(am::testkit::waitUntil([&] { return sender.peerAbsent(); }, std::chrono::milliseconds(2000)));
    EXPECT_FALSE(sender.peerConnected());
    // The sender is not initialized again: ZeroMQ keeps retrying the connection and finds the
    // service once it binds.
    RawServicePeer peer(echoIdPlusOne, endpoint);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return sender.peerConnected(); }));
    EXPECT_FALSE(sender.peerAbsent());
    stIPCHEADER_t request = record(3);
    ASSERT_EQ(sender.sendMsg(&request), 0);
    stIPCHEADER_t answer = record(0);
    EXPECT_EQ(sender.recvMsg(&answer), 0);
    EXPECT_EQ(answer.id, 4);
}

TEST(IpcSender, ASlowAnswerIsWaitedFor)
{
    RawServicePeer peer([](const stIPCHEADER_t& request, stIPCHEADER_t& answer) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        answer = record(request.id + 1);
        return true;
    });
    ClIpcSender sender;
    ASSERT_EQ(sender.initialize(peer.endpoint()), 0);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return sender.peerConnected(); }));
    stIPCHEADER_t request = record(1);
    ASSERT_EQ(sender.sendMsg(&request), 0);
    stIPCHEADER_t answer = record(0);
    // An answer 1.5 s late is no sign of a lost service as long as the connection stands.
    EXPECT_EQ(sender.recvMsg(&answer), 0);
    EXPECT_EQ(answer.id, 2);
    EXPECT_FALSE(sender.takePeerLost());
    EXPECT_EQ(ClIpcSender().peerTimeout(), ClIpcSender::DEFAULT_PEER_TIMEOUT_MS);
    EXPECT_GE(ClIpcSender::DEFAULT_PEER_TIMEOUT_MS, 20000);
}

TEST(IpcSender, AServiceThatGoesAwayBeforeItAnswersEndsTheWaitAndTheSocketTalksAgain)
{
    ClIpcSender sender;
    // This peer takes the request but never answers it.
    auto hung = std::make_unique<RawServicePeer>([](const stIPCHEADER_t&, stIPCHEADER_t&) { return false; });
    const std::string endpoint = hung->endpoint();
    ASSERT_EQ(sender.initialize(endpoint), 0);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return sender.peerConnected(); }));
    stIPCHEADER_t first = record(1);
    ASSERT_EQ(sender.sendMsg(&first), 0);
    std::thread leave([&] {
        // The delay lets recvMsg() begin its wait before the peer is destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        hung.reset();
    });
    stIPCHEADER_t answer = record(0);
    const size_t mark = LogCapture::instance().mark();
    EXPECT_EQ(sender.recvMsg(&answer), ClIpcSender::RECV_PEER_GONE);
    leave.join();
    EXPECT_NE(LogCapture::instance().since(mark).find("went away before it answered"), std::string::npos);
    EXPECT_TRUE(sender.takePeerLost());
    // takePeerLost() clears the mark as it reports it, so one loss is reported once.
    EXPECT_FALSE(sender.takePeerLost());

    // A new instance on the same endpoint: the renewed socket connects and talks.
    RawServicePeer successor([](const stIPCHEADER_t& request, stIPCHEADER_t& reply) {
        reply = record(request.id);
        return true;
    }, endpoint);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return sender.peerConnected(); }));
    stIPCHEADER_t second = record(2);
    // A request socket still owed an answer refuses another send, so this succeeds only because
    // the socket was renewed after the loss.
    ASSERT_EQ(sender.sendMsg(&second), 0);
    ASSERT_EQ(sender.recvMsg(&answer), 0);
    EXPECT_EQ(answer.id, 2);
    // The unanswered first request is dropped with the old socket and not sent again to the new
    // service.
    EXPECT_EQ(successor.receivedIds(), std::vector<int>{2});
}

// A service process that stops (SIGSTOP) past the heartbeat's time-out is taken for gone; one
// that resumes within it is waited for.
TEST(IpcSender, AStoppedServiceIsWaitedForWithinTheHeartbeatAndGivenUpAfterIt)
{
    std::string endpoint;
    {
        // The probe must be gone before the fork, or the child could not bind the same endpoint.
        RawServicePeer probe;
        endpoint = probe.endpoint();
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child makes its own context, as one made before a fork must not be used after it. Its
    // loop never ends, so it cannot run on into the parent's test code.
    if (child == 0) {
        // A bare service of its own: answers every request with its id.
        zmq::context_t context;
        zmq::socket_t socket(context, zmq::socket_type::rep);
        socket.bind(endpoint);
        for (;;) {
            stIPCHEADER_t request;
            if (socket.recv(zmq::mutable_buffer(&request, sizeof(request)), zmq::recv_flags::none)) {
                socket.send(zmq::const_buffer(&request, sizeof(request)), zmq::send_flags::none);
            }
        }
    }
    // Cleans up also when an ASSERT leaves the test early. SIGKILL ends even a stopped process,
    // and waitpid() then keeps it from staying a zombie.
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{child};
    ClIpcSender sender;
    // Set before the connection is made. 1500 ms leaves room for the 1000 ms stop below and keeps
    // the final wait short.
    sender.setPeerTimeout(1500);
    ASSERT_EQ(sender.initialize(endpoint), 0);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return sender.peerConnected(); }));
    stIPCHEADER_t answer = record(0);

    // Stopped for 1 s: the answer comes when it resumes.
    kill(child, SIGSTOP);
    stIPCHEADER_t first = record(1);
    // The send succeeds although the service is stopped: its connection stays open, and only
    // missing heartbeats can show that it no longer runs.
    ASSERT_EQ(sender.sendMsg(&first), 0);
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        kill(child, SIGCONT);
    });
    EXPECT_EQ(sender.recvMsg(&answer), 0);
    resume.join();
    EXPECT_EQ(answer.id, 1);

    // Stopped for good: given up after the heartbeat's time-out.
    kill(child, SIGSTOP);
    stIPCHEADER_t second = record(2);
    ASSERT_EQ(sender.sendMsg(&second), 0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(sender.recvMsg(&answer), ClIpcSender::RECV_PEER_GONE);
    const auto waited = std::chrono::steady_clock::now() - before;
    // The bound is 100 ms under the time-out, since the heartbeat's clock may have started a
    // little before this one. The upper bound is wide, to allow for a loaded machine.
    EXPECT_GE(waited, std::chrono::milliseconds(1400));
    EXPECT_LT(waited, std::chrono::milliseconds(6000));
}

TEST(IpcSender, AWaitCanBeEndedFromAnotherThread)
{
    // The peer stays connected and silent, so within the default time-out only stopWaiting() can
    // end the wait.
    RawServicePeer hung([](const stIPCHEADER_t&, stIPCHEADER_t&) { return false; });
    ClIpcSender sender;
    ASSERT_EQ(sender.initialize(hung.endpoint()), 0);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return sender.peerConnected(); }));
    stIPCHEADER_t request = record(1);
    ASSERT_EQ(sender.sendMsg(&request), 0);
    std::thread stop([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sender.stopWaiting();
    });
    stIPCHEADER_t answer = record(0);
    // The result is the same as for a vanished service, so a caller cannot tell the two apart by
    // it.
    EXPECT_EQ(sender.recvMsg(&answer), ClIpcSender::RECV_PEER_GONE);
    stop.join();
}

TEST(IpcSender, MethodCallGivesUpWhenItsServiceGoesAway)
{
    auto hung = std::make_unique<RawServicePeer>([](const stIPCHEADER_t&, stIPCHEADER_t&) { return false; });
    ClIpcSender sender;
    ASSERT_EQ(sender.initialize(hung->endpoint()), 0);
    std::thread leave([&] {
        // Long enough for the call to connect and send, so that the failure falls into the
        // receive, as the log check expects.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        hung.reset();
    });
    const size_t mark = LogCapture::instance().mark();
    // method_call() does not pass RECV_PEER_GONE on: its caller sees -1, and only the log tells
    // which step failed.
    EXPECT_EQ(sender.method_call(7, nullptr, 0, nullptr, 0), -1);
    leave.join();
    EXPECT_NE(LogCapture::instance().since(mark).find("failed receive_raw"), std::string::npos);
}

}  // namespace
