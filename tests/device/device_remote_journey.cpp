// Journey 2, the LAN's other ways in: discovery from a computer of the LAN, the infrared remote through
// its daemon, and Wake-on-LAN once the hub has stopped the TCP server.
#include "journey.h"

#include "lan_client.h"
#include "unix_server.h"

#include <poll.h>
#include <sys/socket.h>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::UdpPeer;
using am::testkit::waitUntil;

TEST_F(DeviceTest, RemoteJourney)
{
    auto& sandbox = device.sandbox();
    // The remote daemon, outside the system: whatever listens on its socket when lanward starts.
    ASSERT_TRUE(sandbox.makeDirectory("/run/lirc"));
    const int daemon = am::testkit::listenUnix(sandbox.hostPath("/run/lirc/lircd"), SOCK_STREAM);
    ASSERT_GE(daemon, 0);
    // The profile as the factory leaves it, with the device's MAC address.
    const std::string mac = "0A1B2C3D4E5F";
    ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/profile.json",
                                  R"({"create day": "20240131", "destination": "JP", "mac address": ")" + mac +
                                      R"(", "massstorage": "", "pid": "0104", "serial number": "SN 0001", "vid": "1d6b"})"));
    am::testkit::Device::Options options;
    options.lanLink = true;
    ASSERT_TRUE(device.start(options));

    // Discovery: a broadcast from the LAN is answered with the device's MAC address.
    UdpPeer computer(am::testkit::kDeviceLanAddress);
    EXPECT_EQ(discoveryAnswer(computer), R"({"search": ")" + mac + R"("})") << device.log("lanward");

    // The remote's freeze key (its body as the daemon's configuration names it, the value as the hub
    // takes it from the LAN service): the picture freezes.
    pollfd entry{daemon, POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 20000), 1) << "lanward did not connect to the daemon";
    const int connection = accept4(daemon, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);
    const std::string line = am::testkit::daemonLine(R"({"dest": "system", "freeze": "action", "src": "remote"})", 0);
    ASSERT_EQ(send(connection, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    EXPECT_TRUE(waitUntil([&] { return device.lanText(R"({"freeze": "status"})") == R"({"freeze": 1})"; }, 10s))
        << device.log("lanward");

    // Standby over the LAN: the client that asked is answered, then the hub stops the TCP server and
    // every connection ends, an idle one's at once; a magic packet then reaches the hub.
    auto& rtos = device.rtos();
    const uint64_t since = rtos.logNext();
    {
        am::testkit::LanClient other(5);
        ASSERT_TRUE(other.connected());
        am::testkit::LanClient client(3);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send(R"({"power": "off"})"));
        EXPECT_EQ(client.receive(15s), lanOk("power")) << device.log("lanward");
        EXPECT_TRUE(client.closedByPeer(10s)) << "the TCP server ended the connection";
        EXPECT_TRUE(other.closedByPeer(1s));
    }
    EXPECT_FALSE(am::testkit::LanClient(4).connected()) << "no new connection once the server stopped";
    const auto modes = camlinkFrames(rtos, since, kChangeMode, 0x100);
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back().at(0), 15u) << "standby";
    ASSERT_TRUE(computer.sendTo("255.255.255.255", 9, am::testkit::magicPacket(mac)));
    EXPECT_TRUE(device.waitForLog("kelvane", "Called ON_IPC_NETWORK_WOL_NOTIFY", 5s)) << device.log("lanward");
    // In standby it shows the closing screen again and the camera stays in standby.
    EXPECT_TRUE(device.waitForLog("kelvane", "already waiting power off", 5s)) << device.log("kelvane");
    close(connection);
    close(daemon);
}

}  // namespace
