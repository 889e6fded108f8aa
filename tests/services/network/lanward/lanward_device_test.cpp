// The LAN's network setting on the whole device: a reconnection that fails takes the setting back,
// the keyfile as it was and the old connection up on it.
#include "device.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using am::testkit::DeviceTest;

constexpr const char* kKeyfile = "/usr/share/setting/system-connections/connection-eth0";

TEST_F(DeviceTest, AFailedReconnectionLeavesTheOldNetworkSettingUp)
{
    am::testkit::Device::Options options;
    options.lanLink = true;
    ASSERT_TRUE(device.start(options));
    am::testkit::SandboxRoot& sandbox = device.sandbox();
    ASSERT_TRUE(sandbox.exists(kKeyfile));
    const std::string before = sandbox.readFile(kKeyfile);

    sandbox.plantFailure("nmcli-device-connect", 4);
    const auto answer = device.lanText(R"({"network setting": {"inet": "static", "ip": "192.0.2.20",)"
                                       R"( "netmask": "255.255.255.0", "gateway": "192.0.2.1",)"
                                       R"( "dns1": "192.0.2.1", "dns2": "192.0.2.2"}})",
                                       30s);
    sandbox.clearPlants("nmcli-device-connect");
    EXPECT_EQ(answer, R"({"network setting": {"status": "ng"}})") << device.log("lanward");
    EXPECT_EQ(sandbox.readFile(kKeyfile), before);
    EXPECT_NE(sandbox.readFile("/tmp/nmcli/devices").find("eth0:connection-eth0\n"), std::string::npos);
    EXPECT_EQ(sandbox.readFile("/tmp/nmcli/applied-connection-eth0"), before);
    EXPECT_TRUE(device.running("lanward"));
}

}  // namespace
