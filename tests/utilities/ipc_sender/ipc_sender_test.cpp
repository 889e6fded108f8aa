// The hub's request socket against a bare reply socket: whole records, bounded copies, a bounded wait.
#include "ipc_sender.h"
#include "ipc_test_support.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ipc_test;

namespace {

bool echoIdPlusOne(const stIPCHEADER_t& request, stIPCHEADER_t& answer)
{
    answer = record(request.id + 1, std::string(IPC_DATA_SIZE, 'r'));
    return true;
}

TEST(IpcSender, RefusesMissingSocketOrRecordAndBadEndpoints)
{
    ClIpcSender sender;
    stIPCHEADER_t message = record(5);
    size_t mark = LogCapture::instance().mark();
    EXPECT_EQ(sender.sendMsg(&message), -1);
    EXPECT_EQ(sender.recvMsg(&message), -1);
    EXPECT_EQ(sender.method_call(5, nullptr, 0, nullptr, 0), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("Failed to check the parameter"), std::string::npos);

    mark = LogCapture::instance().mark();
    EXPECT_EQ(sender.initialize(""), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("Invalid parameter"), std::string::npos);
    mark = LogCapture::instance().mark();
    EXPECT_EQ(sender.initialize("nonsense"), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("Invalid argument : 22"), std::string::npos);

    RawServicePeer peer;
    ASSERT_EQ(sender.initialize(peer.endpoint()), 0);
    EXPECT_EQ(sender.sendMsg(nullptr), -1);
    EXPECT_EQ(sender.recvMsg(nullptr), -1);
    EXPECT_EQ(sender.method_call(5, nullptr, IPC_DATA_SIZE + 1, nullptr, 0), -1);
    EXPECT_TRUE(peer.received().empty());
}

TEST(IpcSender, SendAndReceiveCarryWholeRecords)
{
    RawServicePeer peer(echoIdPlusOne);
    ClIpcSender sender;
    ASSERT_EQ(sender.initialize(peer.endpoint()), 0);
    stIPCHEADER_t request = record(306, "{\"a\": 1}", 8, 3);
    ASSERT_EQ(sender.sendMsg(&request), 0);
    stIPCHEADER_t answer = record(0);
    ASSERT_EQ(sender.recvMsg(&answer), 0);
    EXPECT_EQ(peer.received(), std::vector<std::vector<unsigned char>>{bytes(request)});
    EXPECT_EQ(answer.id, 307);
    EXPECT_EQ(text(answer), std::string(IPC_DATA_SIZE, 'r'));
}

TEST(IpcSender, MethodCallBuildsTheRecordAndCopiesAtMostTheField)
{
    RawServicePeer peer(echoIdPlusOne);
    ClIpcSender sender;
    ASSERT_EQ(sender.initialize(peer.endpoint()), 0);

    char text[] = "{\"x\": 2}";
    std::vector<char> response(4000, 's');
    ASSERT_EQ(sender.method_call(40, text, 8, response.data(), 10), 0);
    EXPECT_EQ(std::string(response.data(), 11), "rrrrrrrrrrs");
    ASSERT_EQ(sender.method_call(41, nullptr, 5, response.data(), static_cast<int>(response.size())), 0);
    EXPECT_EQ(std::string(response.data() + IPC_DATA_SIZE - 1, 2), "rs");
    ASSERT_EQ(sender.method_call(42, text, 8, nullptr, 100), 0);

    const auto received = peer.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], bytes(record(40, "{\"x\": 2}", 8)));
    EXPECT_EQ(received[1], bytes(record(41, "", 5)));
}

TEST(IpcSender, UnansweredRequestTimesOutAndTheSocketTalksAgain)
{
    // Answers the first request only after the hub has given up on it.
    std::atomic<int> calls{0};
    RawServicePeer peer([&](const stIPCHEADER_t& request, stIPCHEADER_t& answer) {
        if (calls++ == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        answer = record(request.id);
        return true;
    });
    ClIpcSender sender;
    sender.setRecvTimeout(200);
    ASSERT_EQ(sender.initialize(peer.endpoint()), 0);
    stIPCHEADER_t first = record(1);
    stIPCHEADER_t second = record(2);
    stIPCHEADER_t answer = record(0);
    ASSERT_EQ(sender.sendMsg(&first), 0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(sender.recvMsg(&answer), ClIpcSender::RECV_TIMED_OUT);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
    // The renewed socket may send at once, and the late answer to the first request never shows up as the second's.
    ASSERT_EQ(sender.sendMsg(&second), 0);
    sender.setRecvTimeout(3000);
    ASSERT_EQ(sender.recvMsg(&answer), 0);
    EXPECT_EQ(answer.id, 2);
    EXPECT_EQ(ClIpcSender().recvTimeout(), ClIpcSender::DEFAULT_RECV_TIMEOUT_MS);
    EXPECT_EQ(ClIpcSender::DEFAULT_RECV_TIMEOUT_MS, 3000);
}

TEST(IpcSender, MethodCallGivesUpOnASilentService)
{
    RawServicePeer peer([](const stIPCHEADER_t&, stIPCHEADER_t&) { return false; });
    ClIpcSender sender;
    sender.setRecvTimeout(100);
    ASSERT_EQ(sender.initialize(peer.endpoint()), 0);
    const size_t mark = LogCapture::instance().mark();
    EXPECT_EQ(sender.method_call(7, nullptr, 0, nullptr, 0), -1);
    EXPECT_NE(LogCapture::instance().since(mark).find("failed receive_raw"), std::string::npos);
    // Not stuck in the request's wait: the next send goes out.
    stIPCHEADER_t next = record(8);
    EXPECT_EQ(sender.sendMsg(&next), 0);
}

}  // namespace
