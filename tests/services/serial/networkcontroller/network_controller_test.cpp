// The network controller against the stand-in nmcli, in a private network with an eth0 of its own.
#include "ClNetworkController.h"

#include "am_file.h"
#include "ipc_test_support.h"
#include "keyfile_test_support.h"
#include "planted_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <linux/capability.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

using ipc_test::LogCapture;
using keyfile_test::kFactoryKeyfile;
using keyfile_test::kPath;
using Strings = std::vector<std::string>;

// These are whole command lines as the sandbox's log records them. The tests compare complete
// lists, so an extra, missing or reordered call fails them.
const char kListing[] = "nmcli -terse -field DEVICE,CONNECTION device";
const char kReload[] = "nmcli connection reload";
const char kUp[] = "nmcli connection up connection-eth0";
const char kDisconnect[] = "nmcli device disconnect eth0";
const char kConnect[] = "nmcli device connect eth0";
// Same text as kUp but another role: here it stands for bringing the old setting back after a
// setter has failed, there for putting the connection on eth0.
const char kConnectionUp[] = "nmcli connection up connection-eth0";
const char kMethodQuery[] = "nmcli -field ipv4.method connection show connection-eth0";
const char kOptionQuery[] = "nmcli -terse -field DHCP4.OPTION connection show connection-eth0";

// Drops the power to write where the file modes forbid it, for this process only:
// the commands it starts are root in the namespace again.
class WithoutDacOverride {
public:
    // The destructor undoes this, so the object's scope bounds the time without the capability.
    // Keep only the call under test inside that scope.
    WithoutDacOverride() { set(false); }
    ~WithoutDacOverride() { set(true); }

private:
    // The current sets are read first and written back with one bit changed, so the process's
    // other capabilities stay as they were.
    static void set(bool on)
    {
        // Version 3 of the interface uses two data structures of 32 bits each, hence the array of
        // two. A pid of 0 means the calling thread. CAP_DAC_OVERRIDE is number 1, so its bit lies
        // in the first structure.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
        if (on) {
            data[0].effective |= 1u << CAP_DAC_OVERRIDE;
        } else {
            // Only the effective set loses the bit. It stays in the permitted set, without which
            // the kernel would refuse to raise it again in the destructor.
            data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        }
        ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
    }
};

class NetworkController : public keyfile_test::Eth0SandboxTest {
protected:
    NetworkController() : Eth0SandboxTest("192.0.2.10/24") {}
    void devices(const std::string& listing) { ASSERT_TRUE(sandbox.writeFile("/tmp/nmcli/devices", listing)); }
    std::string runningOnEth0() const
    {
        const std::string listing = sandbox.readFile("/tmp/nmcli/devices");
        const size_t start = listing.find("eth0:");
        // The 5 is the length of "eth0:". For "eth0:other\n" the start is 0 and the line feed is
        // at 10, so 10 - 0 - 5 = 5 characters are taken: "other". Without a line feed the count is
        // huge and substr stops at the end of the text.
        return start == std::string::npos ? "?" : listing.substr(start + 5, listing.find('\n', start) - start - 5);
    }
    // Parses the file afresh on each call, so a check sees what a setter saved and not an earlier
    // copy.
    ClNMConfig keyfile() const { return ClNMConfig(kPath); }
};

// With connection-eth0 already on eth0, the constructor only looks: two listings, and neither a
// reload nor an up that would interrupt a working link.
TEST_F(NetworkController, ConstructionLeavesTheRightConnectionAlone)
{
    ClNetworkController controller;
    EXPECT_EQ(sandbox.commandLog(), (Strings{kListing, kListing}));
    EXPECT_EQ(controller.getInterfaceList().count("eth0"), 1u);
    EXPECT_EQ(controller.getInterfaceList().count("lo"), 1u);
}

// The interface list is consulted before nmcli is: without an IPv4 address eth0 is missing from
// it, and not even the listing is run.
TEST_F(NetworkController, ConstructionWithoutAnAddressOnEth0RunsNothing)
{
    ASSERT_TRUE(am::testkit::setTestLinkAddress("eth0", ""));
    const size_t mark = LogCapture::instance().mark();
    ClNetworkController controller;
    EXPECT_TRUE(sandbox.commandLog().empty());
    EXPECT_NE(LogCapture::instance().since(mark).find("Not found Interface: eth0"), std::string::npos);
    EXPECT_EQ(controller.getInterfaceList().count("eth0"), 0u) << "an interface without IPv4 is not listed";
}

// The constructor escalates step by step. It reloads when eth0 runs something other than
// connection-eth0, lists again, and runs the up only if the reload did not bind it. A failing
// command ends the sequence, so the expected calls stop at the one that failed.
TEST_F(NetworkController, ConstructionPutsConnectionEth0OnEth0)
{
    const struct {
        const char* name;
        const char* listing;
        // Appended to "nmcli-" to name the plant: "connection-reload" becomes
        // "nmcli-connection-reload". The other nmcli calls of the row still succeed.
        const char* failing;  // nmcli call planted to fail, with status 3
        Strings calls;
        const char* running;  // on eth0 afterwards
        Strings logs;
    } cases[] = {
        {"no connection: the reload binds it", "eth0:\nlo:\n", nullptr, {kListing, kListing, kReload, kListing},
         "connection-eth0", {"NetworkManager not load eth0, loaded file is: ", "Load NetworkManager reload"}},
        {"another connection: brought up", "eth0:Wired connection 1\nlo:\n", nullptr,
         {kListing, kListing, kReload, kListing, kUp}, "connection-eth0",
         {"NetworkManager not load eth0, loaded file is: Wired connection 1",
          "Load NetworkManager connection file: connection-eth0"}},
        {"a device listed twice keeps its first line", "eth0:Wired connection 1\neth0:connection-eth0\n", nullptr,
         {kListing, kListing, kReload, kListing, kUp}, "connection-eth0", {}},
        {"no eth0 in the listing", "lo:\n", nullptr, {kListing, kListing}, "?", {}},
        {"the listing fails", "eth0:\n", "device", {kListing}, "", {"Failed command: \"/usr/bin/nmcli -terse -field DEVICE,CONNECTION device\" status: 3", "Failed nmcli"}},
        {"the reload fails", "eth0:\n", "connection-reload", {kListing, kListing, kReload}, "",
         {"Failed reload, status: 3"}},
        {"bringing it up fails", "eth0:other\n", "connection-up", {kListing, kListing, kReload, kListing, kUp},
         "other", {"Failed up, status: 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devices(c.listing);
        sandbox.clearCommandLog();
        if (c.failing) {
            sandbox.plantFailure(std::string("nmcli-") + c.failing, 3);
        }
        const size_t mark = LogCapture::instance().mark();
        ClNetworkController controller;
        EXPECT_EQ(sandbox.commandLog(), c.calls);
        EXPECT_EQ(runningOnEth0(), c.running);
        const std::string log = LogCapture::instance().since(mark);
        for (const auto& line : c.logs) {
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        }
        if (c.failing) {
            // A plant left in place would also fail the following rows, which expect the same
            // command to work.
            sandbox.clearPlants(std::string("nmcli-") + c.failing);
        }
    }
}

// Each row begins with the factory keyfile, so its entries show both what the setter changed and
// what it kept: switching to dhcp leaves address1 in place, and setting name servers leaves the
// method at manual.
TEST_F(NetworkController, SettersRewriteTheKeyfileAndReconnectEth0)
{
    const struct {
        const char* name;
        std::function<bool(ClNetworkController&)> set;
        // Keys are the section in brackets followed directly by the entry's name. Two name servers
        // are stored with a semicolon after each, a single one without any.
        std::map<std::string, std::string> entries;  // of the keyfile afterwards
    } cases[] = {
        {"static", [](ClNetworkController& c) { return c.setIPv4AddressStaticSetting("connection-eth0", "192.0.2.20/25", "192.0.002.001"); },
         {{"[ipv4]method", "manual"}, {"[ipv4]address1", "192.0.2.20/25,192.0.2.1"}, {"[ipv4]dns", "192.168.1.1;192.168.1.2;"}}},
        {"static, canonical form stored", [](ClNetworkController& c) { return c.setIPv4AddressStaticSetting("connection-eth0", "192.0.002.020/ 24", "192.0.2.1"); },
         {{"[ipv4]address1", "192.0.2.20/24,192.0.2.1"}}},
        {"dhcp", [](ClNetworkController& c) { return c.setIPv4AddressDynamicSetting("connection-eth0"); },
         {{"[ipv4]method", "auto"}, {"[ipv4]address1", "192.168.1.10/24,192.168.1.1"}}},
        {"two name servers", [](ClNetworkController& c) { return c.setDNSSetting("connection-eth0", "8.8.008.8", "1.1.1.1"); },
         {{"[ipv4]dns", "8.8.8.8;1.1.1.1;"}, {"[ipv4]method", "manual"}}},
        {"only the second", [](ClNetworkController& c) { return c.setDNSSetting("connection-eth0", "", "1.1.1.1"); },
         {{"[ipv4]dns", "1.1.1.1"}}},
        {"none", [](ClNetworkController& c) { return c.setDNSSetting("connection-eth0", "", ""); },
         {{"[ipv4]dns", ""}}},
    };
    // Built once, before the loop: the commands its constructor runs are dropped by the first
    // clearing of the log, which leaves only the setter's own calls to compare.
    ClNetworkController controller;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sandbox.writeFile(kPath, kFactoryKeyfile, 0600));
        sandbox.clearCommandLog();
        EXPECT_TRUE(c.set(controller));
        // A successful setter takes the device down and connects it again. No connection up is
        // expected, since that call belongs to the way back after a failure.
        EXPECT_EQ(sandbox.commandLog(), (Strings{kDisconnect, kConnect}));
        const ClNMConfig written = keyfile();
        for (const auto& [key, value] : c.entries) {
            EXPECT_EQ(written.getParam(key), value) << key;
        }
        EXPECT_EQ(written.getParam("[connection]id"), "connection-eth0");
        EXPECT_EQ(runningOnEth0(), "connection-eth0");
    }
}

// What another process leaves at the keyfile's temporary (a FIFO, a folder, a stopped writer's lock, a hard
// link, a folder with a mount in it): the setter still writes the keyfile whole and private within the
// lock's wait, and leaves nothing beside it but what it must not remove, untouched.
TEST_F(NetworkController, ASetterWritesTheKeyfileWhateverStandsAtItsTemporary)
{
    ClNetworkController controller;
    const std::string folder = sandbox.hostPath("/usr/share/setting/system-connections");
    const std::string temporary = "/usr/share/setting/system-connections/.connection-eth0.new";
    for (const auto& planted : am::testkit::plantedCases()) {
        SCOPED_TRACE(planted.name);
        ASSERT_TRUE(sandbox.writeFile(kPath, kFactoryKeyfile, 0600));
        {
            // The planted thing lives until the end of the inner block, so it stands in the way
            // during the setter and all the checks, and is gone before the temporary's path is
            // cleared for the next kind.
            am::testkit::PlantedFile thing(planted.kind, sandbox.hostPath(temporary), sandbox.hostPath("/tmp/outside"));
            ASSERT_TRUE(thing.planted());
            const auto begin = std::chrono::steady_clock::now();
            EXPECT_TRUE(controller.setDNSSetting("connection-eth0", "192.0.2.53", ""));
            // The setter may spend the whole lock wait on the temporary; the extra second covers
            // the rest, including the nmcli calls. The steady clock keeps a change of the system
            // time out of the measurement.
            EXPECT_LT(std::chrono::steady_clock::now() - begin,
                      std::chrono::milliseconds(am::kTemporaryLockWaitMs) + std::chrono::seconds(1));
            EXPECT_EQ(keyfile().getParam("[ipv4]dns"), "192.0.2.53");
            EXPECT_EQ(keyfile().getParam("[connection]id"), "connection-eth0");
            struct stat status {};
            ASSERT_EQ(::stat(sandbox.hostPath(kPath).c_str(), &status), 0);
            // The mask strips the file type from the mode and leaves the permission bits. The new
            // keyfile must carry 0600 itself, whatever mode the planted thing had.
            EXPECT_EQ(status.st_mode & 0777, 0600u);
            EXPECT_TRUE(thing.untouched());
            // Only a kind that must not be removed may leave the temporary's name behind. Any
            // other leftover beginning with .connection-eth0 fails the comparison.
            EXPECT_EQ(am::testkit::namesIn(folder, ".connection-eth0"),
                      am::testkit::stays(planted.kind) ? Strings{".connection-eth0.new"} : Strings{});
        }
        // For the kinds that stay, the name would otherwise still be occupied when the next case
        // plants its own.
        sandbox.remove(temporary);
    }
}

// Arguments are tested before the file or the device is touched. The row with line feeds shows why
// that matters: written as given, the text would add a [connection] section with another id to the
// keyfile.
TEST_F(NetworkController, RefusedArgumentsWriteAndRunNothing)
{
    const struct {
        const char* name;
        std::function<bool(ClNetworkController&)> set;
        const char* log;  // nullptr: refused without a line
    } cases[] = {
        {"address without a prefix", [](ClNetworkController& c) { return c.setIPv4AddressStaticSetting("connection-eth0", "", "192.0.2.1"); }, nullptr},
        {"prefix out of range", [](ClNetworkController& c) { return c.setIPv4AddressStaticSetting("connection-eth0", "192.0.2.20/31", "192.0.2.1"); }, "Invalid address: 192.0.2.20/31"},
        {"text after the address", [](ClNetworkController& c) { return c.setIPv4AddressStaticSetting("connection-eth0", "192.0.2.20\n[connection]\nid=x/24", "192.0.2.1"); }, "Invalid address: "},
        {"empty gateway", [](ClNetworkController& c) { return c.setIPv4AddressStaticSetting("connection-eth0", "192.0.2.20/24", ""); }, "Invalid gateway address: "},
        {"gateway out of range", [](ClNetworkController& c) { return c.setIPv4AddressStaticSetting("connection-eth0", "192.0.2.20/24", "192.0.2.300"); }, "Invalid gateway address: 192.0.2.300"},
        {"first name server", [](ClNetworkController& c) { return c.setDNSSetting("connection-eth0", "1.2.3", "1.1.1.1"); }, "Invalid dns1 address: 1.2.3"},
        {"second name server", [](ClNetworkController& c) { return c.setDNSSetting("connection-eth0", "1.1.1.1", "1.1.1.1;evil"); }, "Invalid dns2 address: 1.1.1.1;evil"},
    };
    ClNetworkController controller;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.clearCommandLog();
        const size_t mark = LogCapture::instance().mark();
        EXPECT_FALSE(c.set(controller));
        EXPECT_TRUE(sandbox.commandLog().empty());
        // No row restores the file, so this comparison of the whole text also catches a change
        // made by any earlier row.
        EXPECT_EQ(sandbox.readFile(kPath), kFactoryKeyfile);
        if (c.log) {
            EXPECT_NE(LogCapture::instance().since(mark).find(c.log), std::string::npos) << c.log;
        }
    }
}

// When a step fails, the setter puts the old keyfile back and brings the connection up from it. It
// still returns false, even though that last up succeeds. After a failed disconnect the connect is
// not tried.
TEST_F(NetworkController, AChangeNotPutIntoEffectIsAFailure)
{
    // Dhcp suits this test because it really changes the factory keyfile, from manual to auto, so
    // finding the factory text afterwards proves that it was put back.
    const auto setDhcp = [](ClNetworkController& c) { return c.setIPv4AddressDynamicSetting("connection-eth0"); };
    const struct {
        const char* name;
        const char* failing;
        int status;
        Strings calls;
        const char* log;
    } cases[] = {
        {"disconnect fails", "device-disconnect", 4, {kDisconnect, kConnectionUp}, "Failed disconnect, status: 4"},
        {"connect fails", "device-connect", 5, {kDisconnect, kConnect, kConnectionUp}, "Failed up, status: 5"},
    };
    ClNetworkController controller;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sandbox.writeFile(kPath, kFactoryKeyfile, 0600));
        sandbox.clearCommandLog();
        sandbox.plantFailure(std::string("nmcli-") + c.failing, c.status);
        const size_t mark = LogCapture::instance().mark();
        EXPECT_FALSE(setDhcp(controller));
        EXPECT_EQ(sandbox.commandLog(), c.calls);
        EXPECT_NE(LogCapture::instance().since(mark).find(c.log), std::string::npos);
        EXPECT_EQ(sandbox.readFile(kPath), kFactoryKeyfile) << "the old keyfile is put back";
        sandbox.clearPlants(std::string("nmcli-") + c.failing);
    }

    // eth0 lost its address: nothing can be reconnected, and the old keyfile is put back.
    ASSERT_TRUE(am::testkit::setTestLinkAddress("eth0", ""));
    // The controller was built while eth0 still had its address, yet the setter finds the
    // interface gone: it looks at the interfaces when called. Neither disconnect nor connect runs,
    // only the up that follows the restored file.
    sandbox.clearCommandLog();
    EXPECT_FALSE(controller.setDNSSetting("connection-eth0", "192.0.2.1", ""));
    EXPECT_EQ(sandbox.commandLog(), (Strings{kConnectionUp}));
    EXPECT_EQ(sandbox.readFile(kPath), kFactoryKeyfile);
}

// Saving fails here while every nmcli call works, so the false result can come only from the file.
TEST_F(NetworkController, AKeyfileThatCannotBeSavedIsAFailure)
{
    ClNetworkController controller;
    sandbox.clearCommandLog();
    const std::string folder = sandbox.hostPath("/usr/share/setting/system-connections");
    // With mode 0555 nobody can create or rename a file in the folder without the capability to
    // override modes. Root normally holds it, so the mode alone would not stop the setter.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    bool result = true;
    const size_t mark = LogCapture::instance().mark();
    {
        // The block gives the capability back as soon as the setter returns, before the mode is
        // restored and the results are checked.
        WithoutDacOverride readOnly;
        result = controller.setIPv4AddressDynamicSetting("connection-eth0");
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_FALSE(result);
    const std::string log = LogCapture::instance().since(mark);
    const size_t first = log.find("Coludn't save file: connection-eth0");
    ASSERT_NE(first, std::string::npos) << log;
    // The search resumes one character past the first hit, so it cannot find the same line again:
    // two separate lines are required.
    EXPECT_NE(log.find("Coludn't save file: connection-eth0", first + 1), std::string::npos) << "controller and setter";
    EXPECT_EQ(sandbox.commandLog(), (Strings{kDisconnect, kConnect, kConnectionUp}))
        << "eth0 is reconnected all the same, and the old setting brought up";
    EXPECT_EQ(sandbox.readFile(kPath), kFactoryKeyfile);

    // No keyfile to change: refused before anything runs.
    ASSERT_TRUE(sandbox.remove(kPath));
    sandbox.clearCommandLog();
    // The arguments of these three calls are all acceptable, even the two empty name servers, so
    // the missing keyfile is the only ground for refusal. None of the calls may create it.
    EXPECT_FALSE(controller.setIPv4AddressStaticSetting("connection-eth0", "192.0.2.20/24", "192.0.2.1"));
    EXPECT_FALSE(controller.setIPv4AddressDynamicSetting("connection-eth0"));
    EXPECT_FALSE(controller.setDNSSetting("connection-eth0", "", ""));
    EXPECT_TRUE(sandbox.commandLog().empty());
    EXPECT_FALSE(sandbox.exists(kPath));
}

// The method is asked for first, and its answer decides on the second query: auto leads to the
// lease options, while manual or an empty answer ends there.
TEST_F(NetworkController, TheLiveConnectionAndItsLease)
{
    ClNetworkController controller;

    // The keyfile says manual: no lease is asked for.
    sandbox.clearCommandLog();
    ClNMConnection manual = controller.getConnection("connection-eth0");
    EXPECT_EQ(manual.getParam("ipv4.method"), "manual");
    EXPECT_EQ(sandbox.commandLog(), (Strings{kMethodQuery}));

    ASSERT_TRUE(controller.setIPv4AddressDynamicSetting("connection-eth0"));
    // The lease text mixes what the parser must cope with: blanks around the equals sign or none,
    // two blanks between the name servers, a line without an equals sign, and an option given
    // twice.
    ASSERT_TRUE(sandbox.writeFile("/tmp/nmcli/dhcp4", "ip_address = 192.0.2.77\nsubnet_mask=255.255.255.0\n"
                                                      "routers = 192.0.2.1\ndomain_name_servers = 192.0.2.1  192.0.2.2\n"
                                                      "no equals sign\nip_address = 192.0.2.99\n"));
    sandbox.clearCommandLog();
    ClNMConnection dhcp = controller.getConnection("connection-eth0");
    EXPECT_EQ(sandbox.commandLog(), (Strings{kMethodQuery, kOptionQuery}));
    EXPECT_EQ(dhcp.getParam("ipv4.method"), "auto");
    EXPECT_EQ(dhcp.getParam("ip_address"), "192.0.2.77") << "the first line of an option wins";
    EXPECT_EQ(dhcp.getParam("subnet_mask"), "255.255.255.0") << "with and without blanks alike";
    EXPECT_EQ(dhcp.getParam("routers"), "192.0.2.1");
    // The name servers are split at each single blank, so the two blanks between them yield an
    // empty entry in the middle. A caller must expect empty strings and cannot take the second
    // place for the second server.
    EXPECT_EQ(dhcp.getDnsIpv4(), (Strings{"192.0.2.1", "", "192.0.2.2"}));
    EXPECT_EQ(dhcp.getParam("no equals sign"), "");

    // Not connected: the method is there, the lease is not.
    sandbox.plantFailure("nmcli-device-connect");
    EXPECT_FALSE(controller.reloadInterface("eth0"));
    sandbox.clearPlants("nmcli-device-connect");
    ClNMConnection down = controller.getConnection("connection-eth0");
    EXPECT_EQ(down.getParam("ipv4.method"), "auto");
    EXPECT_EQ(down.getParam("ip_address"), "");

    // An unknown connection: the method query prints nothing, no lease is asked for.
    sandbox.clearCommandLog();
    ClNMConnection unknown = controller.getConnection("connection-eth1");
    EXPECT_EQ(unknown.getParam("ipv4.method"), "");
    // Only the count is compared: one call is the method query, and a second would be the lease
    // query.
    EXPECT_EQ(sandbox.commandLog().size(), 1u);
}

// The listing chooses the path. If the interface already runs the connection, it is taken down and
// up; otherwise the files are reloaded, the devices listed again and the connection brought up if
// the reload did not bind it.
TEST_F(NetworkController, ReloadingAConnection)
{
    const char kDown[] = "nmcli connection down connection-eth0";
    ClNetworkController controller;
    sandbox.clearCommandLog();
    EXPECT_TRUE(controller.reloadConnection("eth0", "connection-eth0"));
    EXPECT_EQ(sandbox.commandLog(), (Strings{kListing, kDown, kUp})) << "running it already: down and up";

    devices("eth0:other\n");
    sandbox.clearCommandLog();
    EXPECT_TRUE(controller.reloadConnection("eth0", "connection-eth0"));
    EXPECT_EQ(sandbox.commandLog(), (Strings{kListing, kReload, kListing, kUp}));
    EXPECT_EQ(runningOnEth0(), "connection-eth0");

    // The step before left connection-eth0 on eth0, so this call takes the down path and meets the
    // planted failure. The up is then not attempted.
    sandbox.plantFailure("nmcli-connection-down", 10);
    sandbox.clearCommandLog();
    const size_t mark = LogCapture::instance().mark();
    EXPECT_FALSE(controller.reloadConnection("eth0", "connection-eth0"));
    EXPECT_EQ(sandbox.commandLog(), (Strings{kListing, kDown}));
    EXPECT_NE(LogCapture::instance().since(mark).find("Failed disconnect, status: 10"), std::string::npos);
    EXPECT_FALSE(controller.reloadConnection("eth9", "connection-eth0")) << "no such interface";
}

// The fixture makes the settings folder anew, so the first read finds no file: the result is an
// empty name and a log line.
TEST_F(NetworkController, HostNameFile)
{
    ClNetworkController controller;
    size_t mark = LogCapture::instance().mark();
    EXPECT_EQ(controller.getHostName(), "");
    EXPECT_NE(LogCapture::instance().since(mark).find("Failed to open hostname file: /usr/share/setting/hostname"),
              std::string::npos);

    EXPECT_TRUE(controller.setHostName("camera-1"));
    EXPECT_EQ(sandbox.readFile("/usr/share/setting/hostname"), "camera-1");
    mark = LogCapture::instance().mark();
    EXPECT_TRUE(controller.setHostName("camera-1"));
    EXPECT_NE(LogCapture::instance().since(mark).find("Hostname has already set: camera-1"), std::string::npos);

    // The comparison with the stored name is exact. The line feed makes "camera-1\n" a different
    // name, so the setter writes instead of reporting that it is already set.
    ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/hostname", "camera-1\n"));
    EXPECT_EQ(controller.getHostName(), "camera-1\n");
    EXPECT_TRUE(controller.setHostName("camera-1"));
    EXPECT_EQ(sandbox.readFile("/usr/share/setting/hostname"), "camera-1") << "rewritten without the line feed";

    // The length of 7 is needed to get the NUL into the string; built from the literal alone, it
    // would already end after "cam" and the setter would never see the rest.
    EXPECT_TRUE(controller.setHostName(std::string("cam\0era", 7)));
    EXPECT_EQ(sandbox.readFile("/usr/share/setting/hostname"), "cam") << "up to the first NUL";

    // The setter does not create a missing settings folder; it reports failure.
    ASSERT_TRUE(sandbox.remove("/usr/share/setting"));
    EXPECT_FALSE(controller.setHostName("camera-2"));
}

TEST_F(NetworkController, ValuesOfTheRunningInterface)
{
    ClNetworkController controller;
    EXPECT_EQ(controller.getAddressIpv4Actual(), "192.0.2.10");
    EXPECT_EQ(controller.getNetmaskIpv4Actual(), "255.255.255.0");

    sandbox.plantOutput("route", "Kernel IP routing table\n"
                                 "Destination     Gateway         Genmask         Flags Metric Ref    Use Iface\n"
                                 "0.0.0.0         192.0.2.1       0.0.0.0         UG    100    0        0 eth0\n"
                                 "192.0.2.0       0.0.0.0         255.255.255.0   U     100    0        0 eth0\n");
    ASSERT_TRUE(sandbox.writeFile("/etc/resolv.conf", "# by NetworkManager\nnameserver 192.0.2.53\nnameserver 192.0.2.54\n"));
    EXPECT_EQ(controller.getGatewayIpv4Actual(), "192.0.2.1");
    EXPECT_EQ(controller.getDnsIpv4Actual(), (Strings{"192.0.2.1", "192.0.2.54"}));

    // The same controller now returns an empty address, so the getter looks the interface up at
    // each call and does not answer from what the constructor found.
    ASSERT_TRUE(am::testkit::setTestLinkAddress("eth0", ""));
    const size_t mark = LogCapture::instance().mark();
    EXPECT_EQ(controller.getAddressIpv4Actual(), "");
    EXPECT_NE(LogCapture::instance().since(mark).find("Not found Interface: eth0"), std::string::npos);
}

}  // namespace
