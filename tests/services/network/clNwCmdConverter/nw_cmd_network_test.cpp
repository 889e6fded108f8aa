// "network setting" and "hostname" carried out through the network controller: a private network with its
// own eth0, a sandbox root, the stand-in nmcli and the connection's keyfile.
#include "ClNMConfig.h"
#include "clNwCmdConverter.h"

#include "am_testkit.h"
#include "keyfile_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <sys/time.h>
#include <vector>

namespace {

using Json = am::json::Json;
using Strings = std::vector<std::string>;
using keyfile_test::kFactoryKeyfile;
using keyfile_test::kPath;

// Initialised before main runs, so the log capture already exists when the first test starts. The
// comma expression drops the instance and keeps true, which merely gives the constant a value.
const bool g_logReady = (am::testkit::LogCapture::instance(), true);

// The tests compare these strings with whole entries of the sandbox's command log, so a changed
// option, its spelling or its place in the line fails them.
const char kListing[] = "nmcli -terse -field DEVICE,CONNECTION device";
const char kDisconnect[] = "nmcli device disconnect eth0";
const char kConnect[] = "nmcli device connect eth0";
const char kHostNameFile[] = "/usr/share/setting/hostname";

// Only the fields that the cases vary are parameters. Address, gateway and first DNS server stay
// fixed, so a different outcome between two requests comes from inet, netmask or dns2.
Json networkSetting(const char* inet, const char* netmask, const char* dns2)
{
    return Json::object({{"network setting", Json::object({{"inet", inet},
                                                            {"ip", "192.168.0.10"},
                                                            {"netmask", netmask},
                                                            {"gateway", "192.168.0.1"},
                                                            {"dns1", "192.168.0.1"},
                                                            {"dns2", dns2}})}});
}

class NetworkCommands : public keyfile_test::Eth0SandboxTest {
protected:
    // The interface starts with the same address that networkSetting() asks for.
    NetworkCommands() : Eth0SandboxTest("192.168.0.10/24") {}

    // The result and the answer's text.
    std::pair<int, std::string> convert(const Json& request)
    {
        // Result and answer are compared as one pair because -1000 comes back with both "ok" and
        // "ng"; only the text tells those two apart. The text must match to the character, spaces
        // and key order included.
        Json out;
        const int result = converter.convertCommand(request, out, 5, "192.168.0.20", "network");
        return {result, am::json::dump(out)};
    }
    // Each lookup builds a new ClNMConfig, so no value is carried over from a lookup made before a
    // conversion. The key is the section in brackets followed directly by the entry's name.
    std::string entry(const char* key) const { return ClNMConfig(kPath).getParam(key); }

    ClNetworkCommandConverter converter;
};

TEST_F(NetworkCommands, AStaticSettingIsWrittenAndPutInForce)
{
    EXPECT_EQ(convert(networkSetting("static", "255.255.255.0", "192.168.0.2")),
              std::make_pair(-1000, std::string(R"({"network setting": {"status": "ok"}})")));
    EXPECT_EQ(entry("[ipv4]address1"), "192.168.0.10/24,192.168.0.1");
    EXPECT_EQ(entry("[ipv4]method"), "manual");
    EXPECT_EQ(entry("[ipv4]dns"), "192.168.0.1;192.168.0.2;");
    // The order matters as well as the content: two listings, then two full disconnect and connect
    // rounds. The dhcp case below expects a single round.
    EXPECT_EQ(sandbox.commandLog(), (Strings{kListing, kListing, kDisconnect, kConnect, kDisconnect, kConnect}));
    EXPECT_EQ(sandbox.readFile("/tmp/nmcli/applied-connection-eth0"), sandbox.readFile(kPath));
}

TEST_F(NetworkCommands, DhcpSetsTheMethodAuto)
{
    EXPECT_EQ(convert(networkSetting("dhcp", "255.255.255.0", "192.168.0.2")),
              std::make_pair(-1000, std::string(R"({"network setting": {"status": "ok"}})")));
    EXPECT_EQ(entry("[ipv4]method"), "auto");
    EXPECT_EQ(entry("[ipv4]address1"), "192.168.1.10/24,192.168.1.1") << "dhcp keeps the static entries";
    EXPECT_EQ(sandbox.commandLog(), (Strings{kListing, kListing, kDisconnect, kConnect}));
}

TEST_F(NetworkCommands, RefusedAndUnusableSettingsChangeNothing)
{
    const struct {
        Json request;
        int result;
        const char* answer;
    } cases[] = {
        {networkSetting("static", "255.255.255.252", "192.168.0.2"), -2,
         R"({"network setting": {"error": -2, "result": "invalid parameter", "status": "ng"}})"},
        {networkSetting("static", "255.255.255.000", "192.168.0.2"), -2,
         R"({"network setting": {"error": -2, "result": "invalid parameter", "status": "ng"}})"},
        {networkSetting("static", "255.255.255.0", "2001:db8::2"), -1000, R"({"network setting": {"status": "ng"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(am::json::dump(c.request));
        EXPECT_EQ(convert(c.request), std::make_pair(c.result, std::string(c.answer)));
        EXPECT_EQ(sandbox.readFile(kPath), kFactoryKeyfile);
        // The log is not cleared between rows, so an empty log here also covers the rows before.
        EXPECT_TRUE(sandbox.commandLog().empty());
    }
}

// A setting whose reconnection fails is taken back whole: the keyfile as it was, byte for byte,
// and the old connection up again on it; the answer stays "ng".
TEST_F(NetworkCommands, AFailedReconnectionPutsTheOldSettingBack)
{
    const char* const ng = R"({"network setting": {"status": "ng"}})";
    const struct {
        const char* inet;
        const char* failing;
    } cases[] = {
        {"static", "nmcli-device-connect"},
        {"static", "nmcli-device-disconnect"},
        {"dhcp", "nmcli-device-connect"},
        {"dhcp", "nmcli-device-disconnect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.inet) + " with " + c.failing);
        // The rows share one sandbox, so keyfile, device list, applied copy and log are reset each
        // time. With the applied copy removed, the check at the end of the row cannot pass on a
        // file left by the row before.
        ASSERT_TRUE(sandbox.writeFile(kPath, kFactoryKeyfile, 0600));
        ASSERT_TRUE(sandbox.writeFile("/tmp/nmcli/devices", "eth0:connection-eth0\nlo:\n"));
        sandbox.remove("/tmp/nmcli/applied-connection-eth0");
        sandbox.clearCommandLog();
        sandbox.plantFailure(c.failing, 4);
        EXPECT_EQ(convert(networkSetting(c.inet, "255.255.255.0", "192.168.0.2")),
                  std::make_pair(-1000, std::string(ng)));
        // Without this the next row would run with two failures planted instead of one.
        sandbox.clearPlants(c.failing);
        EXPECT_EQ(sandbox.readFile(kPath), kFactoryKeyfile);
        // The way back uses "connection up", a different command from the "device connect" and
        // "device disconnect" that the rows make fail.
        EXPECT_EQ(sandbox.commandLog().back(), "nmcli connection up connection-eth0");
        EXPECT_EQ(sandbox.readFile("/tmp/nmcli/devices"), "eth0:connection-eth0\nlo:\n");
        EXPECT_EQ(sandbox.readFile("/tmp/nmcli/applied-connection-eth0"), kFactoryKeyfile);
    }
}

// The old setting is put back as a new file renamed over the failed one: what still holds the failed
// file (NetworkManager reading it) sees it whole, never rewritten under it.
TEST_F(NetworkCommands, TheOldSettingPutBackReplacesTheFailedFileWhole)
{
    ASSERT_TRUE(sandbox.writeFile(kPath, kFactoryKeyfile, 0600));
    sandbox.plantFailure("nmcli-device-connect", 4);
    // Every nmcli call waits a second: time to hold the failed file while it is in force.
    ASSERT_TRUE(sandbox.writeFile("/tmp/nmcli/delay", "1\n"));
    const std::string held = sandbox.hostPath("/tmp/held-keyfile");
    // The conversion runs in its own thread so that this one can watch the command log and act
    // while the connect is still under way.
    std::thread change([&] {
        EXPECT_EQ(convert(networkSetting("static", "255.255.255.0", "192.168.0.2")),
                  std::make_pair(-1000, std::string(R"({"network setting": {"status": "ng"}})")));
    });
    const bool connecting = am::testkit::waitUntil([&] {
        const Strings calls = sandbox.commandLog();
        return std::find(calls.begin(), calls.end(), kConnect) != calls.end();
    });
    // A hard link keeps the failed file reachable after its name is given to another file. It is
    // tried only once the connect has been logged, when the new setting is already in the keyfile.
    const bool linked = connecting && ::link(sandbox.hostPath(kPath).c_str(), held.c_str()) == 0;
    // The join comes before the ASSERT on linked: leaving the test with a joinable thread would
    // end the whole program through std::terminate.
    change.join();
    sandbox.remove("/tmp/nmcli/delay");
    sandbox.clearPlants("nmcli-device-connect");
    ASSERT_TRUE(linked) << "no connect seen";
    EXPECT_EQ(sandbox.readFile(kPath), kFactoryKeyfile);
    EXPECT_NE(sandbox.readFile("/tmp/held-keyfile"), kFactoryKeyfile);
    // Had the old text been written into the same file, the link would show the factory content
    // too instead of "manual".
    EXPECT_EQ(ClNMConfig(held).getParam("[ipv4]method"), "manual");
    struct stat status {};
    ASSERT_EQ(stat(sandbox.hostPath(kPath).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // A count of 1 shows that the path and the held link are different files; if they were the
    // same one, it would be 2.
    EXPECT_EQ(status.st_nlink, 1u);
}

// The steps build on each other: the "cam01" stored first is what the repeated, refused and
// replaced names are checked against.
TEST_F(NetworkCommands, TheHostNameIsStoredExactlyOnce)
{
    const std::string ok = R"({"hostname": {"status": "ok"}})";
    EXPECT_EQ(convert(Json::object({{"hostname", "cam01"}})), std::make_pair(-1000, ok));
    EXPECT_EQ(sandbox.readFile(kHostNameFile), "cam01");

    // Sent again, the file is not rewritten.
    const std::string file = sandbox.hostPath(kHostNameFile);
    // An old modification time serves as a marker, since any write would move it to the present.
    const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(file.c_str(), past), 0);
    EXPECT_EQ(convert(Json::object({{"hostname", "cam01"}})), std::make_pair(-1000, ok));
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1000000000);

    // A name that is no host name never reaches the file.
    for (const char* name : {"cam01\nroot", "cam 01", "-cam", "cam;reboot"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(convert(Json::object({{"hostname", name}})),
                  std::make_pair(-2, std::string(R"({"hostname": {"error": -2, "result": "invalid parameter", "status": "ng"}})")));
        EXPECT_EQ(sandbox.readFile(kHostNameFile), "cam01");
    }

    // A new name is a new file renamed over the old one: a link to the old file keeps the old name.
    const std::string kept = sandbox.hostPath("/tmp/old-hostname");
    ASSERT_EQ(::link(file.c_str(), kept.c_str()), 0);
    EXPECT_EQ(convert(Json::object({{"hostname", "cam02"}})), std::make_pair(-1000, ok));
    EXPECT_EQ(sandbox.readFile(kHostNameFile), "cam02");
    // Writing in place would have changed both names of the file, and this one would read "cam02".
    EXPECT_EQ(sandbox.readFile("/tmp/old-hostname"), "cam01");
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    std::string listing;
    EXPECT_EQ(am::testkit::runToEnd({"ls", "-A", sandbox.hostPath("/usr/share/setting")}, &listing), 0);
    // The -A option makes ls show dot files, so a leftover temporary file whose name contains
    // ".hostname" would be found. The real file has no leading dot and does not match.
    EXPECT_EQ(listing.find(".hostname"), std::string::npos) << listing;

    // An empty name is accepted, unlike the malformed ones above: it empties the file but does not
    // delete it.
    EXPECT_EQ(convert(Json::object({{"hostname", ""}})), std::make_pair(-1000, ok));
    EXPECT_TRUE(sandbox.exists(kHostNameFile));
    EXPECT_EQ(sandbox.readFile(kHostNameFile), "");
}

TEST_F(NetworkCommands, AnUnwritableHostNameFileAnswersNg)
{
    // A folder in the file's place cannot be opened for writing, even by root.
    ASSERT_TRUE(sandbox.makeDirectory(kHostNameFile));
    // The name itself is valid, so the failure to store it gives -1000 with "ng" and not the -2 of
    // a refused name.
    EXPECT_EQ(convert(Json::object({{"hostname", "cam01"}})),
              std::make_pair(-1000, std::string(R"({"hostname": {"status": "ng"}})")));
    sandbox.remove(kHostNameFile);
}

}  // namespace
