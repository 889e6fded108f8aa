// The record peers exchange 1548-byte records on the system's fixed ports inside the private network;
// the LAN client takes the answers of its stream value by value, however they come in pieces.
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using am::testkit::IpcHubPeer;
using am::testkit::IpcServicePeer;

// Drives both ends of each connection from the test itself, so the steps are ordered: a service
// peer binds before the hub peer sends, and a request is received before it is answered. Where one
// end blocks until the other acts, or an answer has to come late, a second thread plays the other
// end. The ports are fixed, which is why each test first requires the private network.
TEST(PrivateNetwork, HasOnlyTheLoopbackAndFreeFixedPorts)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    for (const auto& row : SERVICE_ENDPOINTS) {
        const std::string endpoint = row.endpoint;
        const int port = std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
        EXPECT_TRUE(am::testkit::canBindLoopback(port)) << endpoint;
    }
}

TEST(RecordPeers, AnswerEachOtherOnTheNetworkEndpoint)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    const std::string endpoint = findServiceEndpoint("network")->endpoint;
    IpcServicePeer service(endpoint);
    IpcHubPeer hub(endpoint);
    EXPECT_FALSE(am::testkit::canBindLoopback(2005));

    // The hub's request() waits for its answer, so the service end needs a thread of its own. A
    // failed ASSERT in it leaves only the lambda.
    std::thread serviceSide([&service] {
        const auto request = service.receive();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->id, IPC_SYSTEM_TO_NETWORK_SOMETHING);
        EXPECT_EQ(request->length, 0);
        service.reply(am::testkit::makeServiceRecord(306, "{\"dest\": \"system\"}", -3));
    });
    const auto answer = hub.request(am::testkit::makeHubRecord(IPC_SYSTEM_TO_NETWORK_SOMETHING, ""));
    serviceSide.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, 306);
    // A service's record gives the size of the whole text field as its length, not the 18
    // characters of this text.
    EXPECT_EQ(answer->length, 1536);
    EXPECT_EQ(answer->result, -3);
    EXPECT_EQ(am::testkit::recordText(*answer), "{\"dest\": \"system\"}");
    EXPECT_EQ(hub.lastSize(), 1548u);
}

TEST(RecordPeers, TimeOutAndTryAgain)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    const std::string endpoint = "tcp://127.0.0.1:2002";
    IpcServicePeer service(endpoint);
    IpcHubPeer hub(endpoint);

    EXPECT_FALSE(service.receive(20ms));
    ASSERT_TRUE(hub.send(am::testkit::makeHubRecord(201, "{}")));
    const auto first = service.receive();
    ASSERT_TRUE(first);
    EXPECT_FALSE(hub.receive(20ms)) << "no answer yet";

    // The hub peer may ask again after its time-out; the late answer is dropped.
    ASSERT_TRUE(service.reply(am::testkit::makeServiceRecord(201, "late")));
    ASSERT_TRUE(hub.send(am::testkit::makeHubRecord(202, "{}")));
    const auto second = service.receive();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, 202);
    ASSERT_TRUE(service.reply(am::testkit::makeServiceRecord(202, "fresh")));
    const auto answer = hub.receive();
    ASSERT_TRUE(answer);
    // "late" was sent ahead of "fresh", so reading "fresh" first shows that the old answer was
    // discarded.
    EXPECT_EQ(am::testkit::recordText(*answer), "fresh");

    // A message of another size is no record, but its size is told.
    ASSERT_TRUE(hub.sendRaw("short"));
    EXPECT_FALSE(service.receive());
    EXPECT_EQ(service.lastSize(), 5u);
    // One byte more than a record, to try the limit from above and in the other direction.
    ASSERT_TRUE(service.sendRaw(std::string(1549, 'x')));
    EXPECT_FALSE(hub.receive());
    EXPECT_EQ(hub.lastSize(), 1549u);
}

TEST(RecordPeers, ABoundPortCannotBeBoundTwice)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    IpcServicePeer first("tcp://127.0.0.1:2003");
    // The first peer is still alive in this scope and holds the port.
    EXPECT_THROW(IpcServicePeer("tcp://127.0.0.1:2003"), zmq::error_t);
}

// Answers as a loaded lanward may send them: one in two writes, two in one, then bytes that make none.
TEST(LanClient, TakesEachAnswerWholeHoweverItComes)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(5136);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // The client can connect before accept4() is called, because the kernel completes the
    // connection into the listen queue; one thread is enough here.
    am::testkit::LanClient client(2);
    ASSERT_TRUE(client.connected());
    const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
    // MSG_NOSIGNAL turns a closed connection into a failed check, where SIGPIPE would end the
    // whole test program.
    auto write = [&](const std::string& bytes) {
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    };

    // This write stops inside the first value; the later one completes it and brings two more
    // whole values along.
    write(R"({"zoom": {"status")");
    std::thread later([&] {
        std::this_thread::sleep_for(50ms);
        write(R"(: "ok"}}{"freeze": "}{"}{"freeze": 1})");
    });
    EXPECT_EQ(client.receive(), R"({"zoom": {"status": "ok"}})");
    later.join();
    EXPECT_EQ(client.receive(), R"({"freeze": "}{"})") << "a brace in a string ends nothing";
    EXPECT_EQ(client.receiveValues(1), std::vector<std::string>{R"({"freeze": 1})"});
    EXPECT_FALSE(client.receive(20ms)) << "nothing more";
    write(R"({"brightness": )");
    EXPECT_EQ(client.receive(100ms), R"({"brightness": )") << "what came, when it makes no answer";
    close(peer);
    close(listener);
}

}  // namespace
