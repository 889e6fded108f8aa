// lanward in process: client keys and the keep-alive options of an accepted socket.
#include "clTCPServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(LanwardUnitTest, IPv4TextHasNoLeadingZeros)
{
    EXPECT_EQ(convertIPv4ToText(0x7F000002u), "127.0.0.2");
    EXPECT_EQ(convertIPv4ToText(0xC0000A0Bu), "192.0.10.11");
    EXPECT_EQ(convertIPv4ToText(0u), "0.0.0.0");
    EXPECT_EQ(convertIPv4ToText(0xFFFFFFFFu), "255.255.255.255");
}

TEST(LanwardUnitTest, KeepAliveOptionsReadBackOnAnAcceptedSocket)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);

    setKeepAlive(accepted);
    auto option = [&](int level, int name) {
        int value = -1;
        socklen_t size = sizeof(value);
        getsockopt(accepted, level, name, &value, &size);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 2);
    close(accepted);
    close(client);
    close(listener);
}

}  // namespace
