// Test support for the network configuration: the device's keyfile and one sandbox for a whole suite.
#pragma once

#include "am_testkit.h"

#include <gtest/gtest.h>

namespace keyfile_test {

inline const char kFolder[] = "/usr/share/setting/system-connections";
inline const char kPath[] = "/usr/share/setting/system-connections/connection-eth0";

// The wired connection as the factory settings lay it down.
inline const char kFactoryKeyfile[] =
    "[connection]\n"
    "id=connection-eth0\n"
    "type=ethernet\n"
    "interface-name=eth0\n"
    "\n"
    "[ipv4]\n"
    "method=manual\n"
    "address1=192.168.1.10/24,192.168.1.1\n"
    "dns=192.168.1.1;192.168.1.2;\n"
    "\n"
    "[ipv6]\n"
    "method=ignore\n";

// A sandbox root made once for the suite (making one takes a while); each test lays
// down the files it reads.
class SuiteSandboxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { root() = new am::testkit::SandboxRoot; }
    static void TearDownTestSuite()
    {
        delete root();
        root() = nullptr;
    }
    static am::testkit::SandboxRoot*& root()
    {
        static am::testkit::SandboxRoot* instance = nullptr;
        return instance;
    }
    const am::testkit::SandboxRoot& sandbox = *root();
};

// Each test starts from a fresh nmcli state, the factory keyfile and an "eth0" holding
// the address given (needs the private network: am_add_gtest ... NAMESPACE).
class Eth0SandboxTest : public SuiteSandboxTest {
protected:
    explicit Eth0SandboxTest(const char* eth0Address) : m_eth0Address(eth0Address) {}
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        for (const char* folder : {"/tmp/nmcli", "/tmp/fail", "/tmp/out", "/usr/share/setting"}) {
            ASSERT_TRUE(sandbox.remove(folder) && sandbox.makeDirectory(folder));
        }
        sandbox.remove("/etc/resolv.conf");
        sandbox.clearCommandLog();
        ASSERT_TRUE(sandbox.writeFile(kPath, kFactoryKeyfile, 0600));
        ASSERT_TRUE(am::testkit::addTestLink("eth0", m_eth0Address));
        m_linked = true;
    }
    void TearDown() override
    {
        if (m_linked) {
            am::testkit::removeTestLink("eth0");
        }
    }

private:
    const char* m_eth0Address;
    bool m_linked = false;
};

}  // namespace keyfile_test
