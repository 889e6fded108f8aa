// The network answers against the stand-in nmcli, in a private network with an eth0 of its own.
#include "clNwCmdExecutor.h"

#include "am_json.h"
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using am::testkit::LogCapture;
using Strings = std::vector<std::string>;

// The comma expression creates the capture during static initialisation, before a test can log,
// and its value true only gives the variable something to hold.
const bool g_logReady = (LogCapture::instance(), true);

const char kKeyfile[] = "/usr/share/setting/system-connections/connection-eth0";
const char kApplied[] = "/tmp/nmcli/applied-connection-eth0";

// A keyfile of the wired connection with the given [ipv4] lines.
std::string keyfile(const std::string& ipv4)
{
    // The [ipv6] part starts with its own newline, so the given lines may end with one or not.
    // "method=auto\n" is followed by an empty line and then [ipv6].
    return "[connection]\nid=connection-eth0\ntype=ethernet\ninterface-name=eth0\n\n[ipv4]\n" + ipv4 +
           "\n[ipv6]\nmethod=ignore\n";
}

// The sandbox is shared by the suite while the executor is new for each test, so SetUp has to put
// the files, the command log and the link back to a known state.
class NetworkAnswers : public am::testkit::SuiteSandboxTest {
protected:
    // The private network is required before eth0 is added, so the link never lands among the
    // interfaces of an ordinary network. The message mark comes last, which keeps the preparations
    // out of the log checks.
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        for (const char* folder : {"/tmp/nmcli", "/tmp/fail", "/tmp/out", "/usr/share/setting"}) {
            // Removing before making drops what an earlier test wrote, such as a lease or an
            // applied connection that would change the next answer.
            ASSERT_TRUE(s_sandbox->remove(folder) && s_sandbox->makeDirectory(folder));
        }
        ASSERT_TRUE(s_sandbox->writeFile("/usr/share/setting/profile.json", "{\"mac address\": \"0011AABBCCDD\"}"));
        s_sandbox->clearCommandLog();
        ASSERT_TRUE(am::testkit::addTestLink("eth0", "192.0.2.10/24"));
        // The flag is set only once the link exists. GoogleTest still runs TearDown after a fatal
        // failure in SetUp, and the flag then stops it from removing a link that was not added.
        linked = true;
        executor.setReadySharedMemory(true);
        LogCapture::instance().mark();
    }
    void TearDown() override
    {
        if (linked) {
            am::testkit::removeTestLink("eth0");
        }
    }
    // The comparison is on the whole text: the serialiser puts keys in alphabetical order, so
    // expected answers must be written in that order too.
    std::string ask(const std::string& request)
    {
        return am::json::dump(executor.getSettings(am::json::parse(request)));
    }
    // Mode 0600 because NetworkManager accepts a keyfile only when others cannot read it.
    void stored(const std::string& ipv4) { ASSERT_TRUE(s_sandbox->writeFile(kKeyfile, keyfile(ipv4), 0600)); }
    // What NetworkManager runs, when it differs from the stored keyfile.
    void live(const std::string& ipv4) { ASSERT_TRUE(s_sandbox->writeFile(kApplied, keyfile(ipv4), 0600)); }
    // Replaces the whole lease, so a field left out of the lines is absent from it.
    void lease(const std::string& lines) { ASSERT_TRUE(s_sandbox->writeFile("/tmp/nmcli/dhcp4", lines)); }
    static bool logged(const std::string& message) { return LogCapture::instance().contains(message); }

    ClNetworkCommandExecutor executor;
    bool linked = false;
};

// address1 holds address, prefix length and, after the comma, the gateway.
const char kManual[] = "method=manual\naddress1=192.168.0.10/24,192.168.0.1\n";

TEST_F(NetworkAnswers, StoredManualConfiguration)
{
    stored(std::string(kManual) + "dns=192.168.0.2;192.168.0.3;\n");
    EXPECT_EQ(ask(R"({"network setting": "get"})"),
              R"({"network setting": {"dns1": "192.168.0.2", "dns2": "192.168.0.3", "gateway": "192.168.0.1", )"
              R"("inet": "static", "ip": "192.168.0.10", "mac": "0011AABBCCDD", "netmask": "255.255.255.0"}})");
    EXPECT_FALSE(logged("Could not read gateway")) << "a stored configuration logs no empty value";

    // A third name server has no place in the answer and is dropped.
    stored(std::string(kManual) + "dns=192.168.0.2;192.168.0.3;192.168.0.4;\n");
    EXPECT_EQ(ask(R"({"network setting": "get"})"),
              R"({"network setting": {"dns1": "192.168.0.2", "dns2": "192.168.0.3", "gateway": "192.168.0.1", )"
              R"("inet": "static", "ip": "192.168.0.10", "mac": "0011AABBCCDD", "netmask": "255.255.255.0"}})");

    stored("method=manual\naddress1=192.168.000.010/16\ndns=192.168.0.2\n");
    EXPECT_EQ(ask(R"({"network setting": "get"})"),
              R"({"network setting": {"dns1": "192.168.0.2", "dns2": "", "gateway": "", )"
              R"("inet": "static", "ip": "192.168.0.10", "mac": "0011AABBCCDD", "netmask": "255.255.0.0"}})");
}

// Nothing is stored here and SetUp has rebuilt the settings folder, so only the mac, which comes
// from profile.json, has a value. The log line ends after the colon because the method is empty.
TEST_F(NetworkAnswers, MissingKeyfileAnswersEmptyValues)
{
    s_sandbox->remove("/tmp/nmcli/devices");
    EXPECT_EQ(ask(R"({"network setting": "get"})"),
              R"({"network setting": {"dns1": "", "dns2": "", "gateway": "", "inet": "", "ip": "", )"
              R"("mac": "0011AABBCCDD", "netmask": ""}})");
    EXPECT_TRUE(logged("unknown method: ")) << LogCapture::instance().text();
}

TEST_F(NetworkAnswers, DhcpValuesFromTheLease)
{
    stored("method=auto\n");
    EXPECT_EQ(ask(R"({"network setting": "get"})"),
              R"({"network setting": {"dns1": "192.0.2.1", "dns2": "192.0.2.2", "gateway": "192.0.2.1", )"
              R"("inet": "dhcp", "ip": "192.0.2.50", "mac": "0011AABBCCDD", "netmask": "255.255.255.0"}})");
    EXPECT_EQ(ask(R"({"network actual": "get"})"),
              R"({"network actual": {"dns1": "192.0.2.1", "dns2": "192.0.2.2", "gateway": "192.0.2.1", )"
              R"("ip": "192.0.2.50", "netmask": "255.255.255.0"}})");

    // Without a netmask and a router the answer is still a success with those two values empty,
    // and each gap is logged. The name servers are separated by spaces and the first two are kept.
    lease("ip_address = 192.0.2.60\ndomain_name_servers = 192.0.2.7 192.0.2.8 192.0.2.9\n");
    LogCapture::instance().mark();
    EXPECT_EQ(ask(R"({"network actual": "get"})"),
              R"({"network actual": {"dns1": "192.0.2.7", "dns2": "192.0.2.8", "gateway": "", )"
              R"("ip": "192.0.2.60", "netmask": ""}})");
    EXPECT_EQ(am::testkit::messagesFrom(LogCapture::instance().messages(), "Could not read netmask", 2),
              (Strings{"Could not read netmask", "Could not read gateway"}));
    EXPECT_FALSE(logged("Could not read address"));
}

// inet follows the stored method, but the addresses are not taken from a running connection that
// is manual: they stay empty, and no read is logged as failed.
TEST_F(NetworkAnswers, StoredAutoWhileNetworkManagerRunsManual)
{
    stored("method=auto\n");
    live(kManual);
    EXPECT_EQ(ask(R"({"network setting": "get"})"),
              R"({"network setting": {"dns1": "", "dns2": "", "gateway": "", "inet": "dhcp", "ip": "", )"
              R"("mac": "0011AABBCCDD", "netmask": ""}})");
    EXPECT_FALSE(logged("Could not read address"));
}

TEST_F(NetworkAnswers, ActualOfAManualConnectionIsTheStoredOne)
{
    stored(std::string(kManual) + "dns=192.168.0.2\n");
    EXPECT_EQ(ask(R"({"network actual": "get"})"),
              R"({"network actual": {"dns1": "192.168.0.2", "dns2": "", "gateway": "192.168.0.1", )"
              R"("ip": "192.168.0.10", "netmask": "255.255.255.0"}})");

    // Running manual while the stored file has lost its method.
    live(kManual);
    // The live method sends the request to the stored file, and there the method is required: its
    // loss turns the whole answer into error -3.
    stored("address1=192.168.0.10/24\n");
    LogCapture::instance().mark();
    EXPECT_EQ(ask(R"({"network actual": "get"})"),
              R"({"network actual": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})");
    EXPECT_EQ(am::testkit::messagesFrom(LogCapture::instance().messages(), "Could not read method", 2),
              (Strings{"Could not read method", "mechanical abnormality: get"}));
}

// With no live method the stored manual values are not used as a substitute; the answer has all
// its keys, empty, and is no error.
TEST_F(NetworkAnswers, ActualWithoutALiveMethodIsAnEmptySuccess)
{
    stored(kManual);
    for (const char* how : {"no method", "connection show fails"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "no method") {
            live("address1=192.168.0.10/24\n");
        } else {
            s_sandbox->plantFailure("nmcli-connection-show", 10);
        }
        EXPECT_EQ(ask(R"({"network actual": "get"})"),
                  R"({"network actual": {"dns1": "", "dns2": "", "gateway": "", "ip": "", "netmask": ""}})");
    }
}

TEST_F(NetworkAnswers, HostNameAsTheFileHoldsIt)
{
    ASSERT_TRUE(s_sandbox->writeFile("/usr/share/setting/hostname", "camera-01\n"));
    EXPECT_EQ(ask(R"({"hostname": "get"})"), R"({"hostname": "camera-01\n"})");
    // The logged host name contains a newline, so the search is made in the whole text instead of
    // message by message.
    EXPECT_NE(LogCapture::instance().text().find("getHostName: camera-01"), std::string::npos);
    s_sandbox->remove("/usr/share/setting/hostname");
    EXPECT_EQ(ask(R"({"hostname": "get"})"), R"({"hostname": ""})");
}

TEST_F(NetworkAnswers, RefusedRequestsBuildNoController)
{
    for (const char* request : {R"({"hostname": "status"})", R"({"hostname": 1})", R"({"network setting": "GET"})",
                                R"({"network actual": " get"})"}) {
        SCOPED_TRACE(request);
        const std::string word = am::json::parse(request).begin().key();
        EXPECT_EQ(ask(request),
                  "{\"" + word + "\": {\"error\": -2, \"result\": \"invalid parameter\", \"status\": \"ng\"}}");
    }
    // SetUp cleared the command log, so its being empty shows that these refusals came before any
    // command was run.
    EXPECT_TRUE(s_sandbox->commandLog().empty());
}

}  // namespace
