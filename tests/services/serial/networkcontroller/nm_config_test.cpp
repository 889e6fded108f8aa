// The keyfile model reads and writes NetworkManager connection files, and NetworkManager reads back what it writes.
#include "ClNMConfig.h"

#include "ipc_test_support.h"
#include "keyfile_test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using ipc_test::LogCapture;
using keyfile_test::kFactoryKeyfile;
using keyfile_test::kFolder;
using keyfile_test::kPath;
using Strings = std::vector<std::string>;

// Fixture that gives each test a fresh folder for the connection file, plus helpers to load a text
// through a real file and to list what the folder holds.
class NMConfig : public keyfile_test::SuiteSandboxTest {
protected:
    // The old tree must go before the folder is made. A failure of either step is fatal here, and
    // googletest then skips the test body.
    void SetUp() override { ASSERT_TRUE(sandbox.remove("/usr/share/setting") && sandbox.makeDirectory(kFolder)); }

    // Overwrites kPath on each call, so a test can load several texts in turn. The check is EXPECT
    // because the ASSERT macros need a function that returns void.
    ClNMConfig load(const std::string& text)
    {
        EXPECT_TRUE(sandbox.writeFile(kPath, text));
        return ClNMConfig(kPath);
    }
    Strings folderEntries() const
    {
        Strings names;
        DIR* dir = ::opendir(sandbox.hostPath(kFolder).c_str());
        // If the folder can't be opened the condition yields nullptr at once and the list stays
        // empty. readdir promises no order, so names come back unsorted.
        while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
                names.push_back(entry->d_name);
            }
        }
        if (dir) {
            ::closedir(dir);
        }
        return names;
    }
};

// A key is the header text followed directly by the entry name, as in "[ipv4]method". getParam
// gives "" both for an absent key and for an empty value, so a "" row covers either.
TEST_F(NMConfig, ReadsEntriesUnderTheirSectionHeaders)
{
    const struct {
        const char* name;
        const char* text;
        std::map<std::string, std::string> entries;  // "" for an absent key
    } cases[] = {
        {"static", kFactoryKeyfile,
         {{"[connection]id", "connection-eth0"},
          {"[ipv4]method", "manual"},
          {"[ipv4]address1", "192.168.1.10/24,192.168.1.1"},
          {"[ipv6]method", "ignore"}}},
        {"dhcp without a final line feed", "[connection]\nid=c\n[ipv4]\nmethod=auto", {{"[ipv4]method", "auto"}}},
        {"carriage returns anywhere", "[ip\rv4]\r\nmet\rhod=au\rto\r\n", {{"[ipv4]method", "auto"}}},
        {"values kept as they stand", "[ipv4]\nmethod = auto\ndns==a=b\nempty=\n",
         {{"[ipv4]method ", " auto"}, {"[ipv4]method", ""}, {"[ipv4]dns", "=a=b"}, {"[ipv4]empty", ""}}},
        {"header text through its first ]", "  [ipv4] # note ]\nmethod=auto\n[broken\nx=1\n",
         {{"  [ipv4]method", "auto"}, {"  [ipv4]x", "1"}, {"[ipv4]method", ""}}},
        {"the first of two entries wins", "[ipv4]\nmethod=auto\nmethod=manual\n[ipv4]\nmethod=x\n",
         {{"[ipv4]method", "auto"}}},
        {"entries before the first header", "lonely=1\n[a]\nb=2\n", {{"lonely", "1"}, {"[a]b", "2"}}},
        {"a line with [ and ] is a header", "[a]\nx=[1]\ny=2\n", {{"[a]x", ""}, {"x=[1]y", "2"}, {"[a]y", ""}}},
        {"lines without =", "[a]\njust text\n\n#comment\nz=3\n", {{"[a]z", "3"}, {"[a]just text", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClNMConfig config = load(c.text);
        // Keys and values split at the first = with spaces kept: "method = auto" is found under
        // "[ipv4]method " with value " auto", and "dns==a=b" gives "=a=b". "[broken" has no ], so
        // it opens no section and x=1 still belongs to the "  [ipv4]" header before it.
        for (const auto& [key, value] : c.entries) {
            EXPECT_EQ(config.getParam(key), value) << key;
        }
    }
}

TEST_F(NMConfig, AddressGatewayAndNameServers)
{
    const struct {
        const char* address1;  // nullptr: no entry
        const char* dns;
        const char* address;
        const char* gateway;
        Strings servers;
    } cases[] = {
        {"192.168.1.10/24,192.168.1.1", "192.168.1.1;192.168.1.2;", "192.168.1.10/24", "192.168.1.1",
         {"192.168.1.1", "192.168.1.2"}},
        {"10.0.0.2/8", "10.0.0.1", "10.0.0.2/8", "", {"10.0.0.1"}},
        {"10.0.0.2/8,a,b", "a;;b", "10.0.0.2/8", "a,b", {"a", "", "b"}},
        {"", "", "", "", {}},
        {nullptr, nullptr, "", "", {}},
        {"x", ";a;", "x", "", {"", "a"}},
        {"x", "a;b", "x", "", {"a", "b"}},
    };
    for (const auto& c : cases) {
        std::string text = "[ipv4]\n";
        // nullptr leaves the line out, while "" writes "address1=" with no value; both must read
        // back as empty.
        if (c.address1) {
            text += std::string("address1=") + c.address1 + "\n";
        }
        if (c.dns) {
            text += std::string("dns=") + c.dns + "\n";
        }
        // These cases have no name, so the file text itself identifies a failing one.
        SCOPED_TRACE(text);
        const ClNMConfig config = load(text);
        EXPECT_EQ(config.getAddressIpv4(), c.address);
        EXPECT_EQ(config.getGatewayIpv4(), c.gateway);
        EXPECT_EQ(config.getDnsIpv4(), c.servers);
    }
}

// Address and gateway share the one address1 value, so each setter must rebuild it around the half
// it does not own.
TEST_F(NMConfig, SettersChangeOnlyTheirPart)
{
    ClNMConfig config = load("[ipv4]\naddress1=10.0.0.2/8,10.0.0.1\n");
    config.setAddressIpv4("10.0.0.3/16");
    EXPECT_EQ(config.getParam("[ipv4]address1"), "10.0.0.3/16,10.0.0.1") << "the gateway stays";
    config.setGatewayIpv4("10.0.0.254");
    EXPECT_EQ(config.getParam("[ipv4]address1"), "10.0.0.3/16,10.0.0.254");
    // Stores an address with no comma, so the next setAddressIpv4 has no gateway to keep and must
    // not leave a dangling comma behind.
    config.setParam("[ipv4]address1", "10.0.0.4/8");
    config.setAddressIpv4("10.0.0.5/8");
    EXPECT_EQ(config.getParam("[ipv4]address1"), "10.0.0.5/8");
    config.setGatewayIpv4("10.0.0.1");
    EXPECT_EQ(config.getParam("[ipv4]address1"), "10.0.0.5/8,10.0.0.1");

    config.setDnsIpv4({"1.1.1.1", "8.8.8.8"});
    EXPECT_EQ(config.getParam("[ipv4]dns"), "1.1.1.1;8.8.8.8;");
    config.setDnsIpv4({"1.1.1.1"});
    EXPECT_EQ(config.getParam("[ipv4]dns"), "1.1.1.1");
    config.setDnsIpv4({});
    EXPECT_EQ(config.getParam("[ipv4]dns"), "");

    ClNMConfig bare = load("[connection]\nid=x\n");
    // The mark is taken before the call, so since(mark) holds only what was logged from here on.
    size_t mark = LogCapture::instance().mark();
    // The gateway lives after the comma in address1. With no address to put in front of it, the
    // call logs and stores nothing.
    bare.setGatewayIpv4("10.0.0.1");
    EXPECT_NE(LogCapture::instance().since(mark).find("address not set"), std::string::npos);
    EXPECT_EQ(bare.getParam("[ipv4]address1"), "") << "no gateway without an address";
    mark = LogCapture::instance().mark();
    bare.setAddressIpv4("10.0.0.9/8");
    bare.setParam("[ipv4]method", "manual");
    bare.setParam("[ipv4]method", "auto");
    const std::string log = LogCapture::instance().since(mark);
    EXPECT_NE(log.find("setting key not found, make new key: \"[ipv4]address1\""), std::string::npos) << log;
    // Equal first and last positions mean the message does not occur twice: the second setParam
    // finds the key and just replaces its value.
    EXPECT_EQ(log.find("make new key: \"[ipv4]method\""), log.rfind("make new key: \"[ipv4]method\"")) << log;
}

// Each section is written as its header, its entries in sorted order and one blank line. In
// "[a]\nb]c=1" the section still ends at the first ], so the name "b]c" survives. An entry with no
// header, like top=1, has no section to go under and is dropped.
TEST_F(NMConfig, WritesEverySectionWithItsEntries)
{
    const struct {
        const char* name;
        const char* text;
        const char* written;
    } cases[] = {
        {"sections and entries sorted", kFactoryKeyfile,
         "[connection]\nid=connection-eth0\ninterface-name=eth0\ntype=ethernet\n\n"
         "[ipv4]\naddress1=192.168.1.10/24,192.168.1.1\ndns=192.168.1.1;192.168.1.2;\nmethod=manual\n\n"
         "[ipv6]\nmethod=ignore\n\n"},
        {"unknown sections and odd spacing kept", "  [ipv4]\r\nmethod = auto\n[x-vendor]\nflag=\n",
         "  [ipv4]\nmethod = auto\n\n[x-vendor]\nflag=\n\n"},
        {"names holding ]", "[a]\nb]c=1\n", "[a]\nb]c=1\n\n"},
        {"lost: lines without entries, empty sections, entries before the first header",
         "top=1\n[empty]\n# note\n[a]\n\nb=2\n", "[a]\nb=2\n\n"},
        {"nothing to write", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClNMConfig config = load(c.text);
        // A text with nothing to write still saves successfully and leaves an empty file.
        ASSERT_TRUE(config.saveConfig(kPath));
        EXPECT_EQ(sandbox.readFile(kPath), c.written);
        // Written once more, it stays the same.
        ASSERT_TRUE(ClNMConfig(kPath).saveConfig(kPath));
        EXPECT_EQ(sandbox.readFile(kPath), c.written);
    }
}

TEST_F(NMConfig, ReplacesTheFileWholeAndOwnerOnly)
{
    ClNMConfig config = load(kFactoryKeyfile);
    config.setParam("[ipv4]method", "auto");
    ASSERT_TRUE(config.saveConfig(kPath));
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat info {};
    ASSERT_EQ(::stat(sandbox.hostPath(kPath).c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky,
    // so 0600 means owner read and write and nothing else.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(folderEntries(), Strings{"connection-eth0"}) << "no temporary file left";
    // A new object reads the file from disk, so this checks what was saved and not what config
    // still holds in memory.
    EXPECT_EQ(ClNMConfig(kPath).getParam("[ipv4]method"), "auto");

    // A folder that is not there: refused with the log line, nothing made.
    const size_t mark = LogCapture::instance().mark();
    EXPECT_FALSE(config.saveConfig("/usr/share/setting/missing/connection-eth0"));
    EXPECT_NE(LogCapture::instance().since(mark).find(
                  "Failed to save connection file: /usr/share/setting/missing/connection-eth0"),
              std::string::npos);
    EXPECT_FALSE(sandbox.exists("/usr/share/setting/missing"));
}

TEST_F(NMConfig, AMissingFileGivesNoEntries)
{
    // Taken before the constructor, so the log checked below covers both the constructor's load
    // and the explicit loadConfig.
    const size_t mark = LogCapture::instance().mark();
    ClNMConfig config("/usr/share/setting/system-connections/none");
    // The constructor reports no failure itself; a missing file shows only as an empty object,
    // while loadConfig returns false.
    EXPECT_TRUE(config.empty());
    EXPECT_FALSE(config.loadConfig("/usr/share/setting/system-connections/none"));
    const std::string log = LogCapture::instance().since(mark);
    EXPECT_NE(log.find("Failed to open config file: /usr/share/setting/system-connections/none"), std::string::npos);
    EXPECT_NE(log.find("Couldn't load file: /usr/share/setting/system-connections/none"), std::string::npos);

    // loadConfig adds to what is held; a held key keeps its value.
    ASSERT_TRUE(sandbox.writeFile("/tmp/a", "[a]\nx=1\n"));
    ASSERT_TRUE(sandbox.writeFile("/tmp/b", "[a]\nx=2\ny=3\n"));
    ClNMConfig merged("/tmp/a");
    // A key that is already held does not make the load fail: x is skipped, y is added and the
    // result is true.
    EXPECT_TRUE(merged.loadConfig("/tmp/b"));
    EXPECT_EQ(merged.getParam("[a]x"), "1");
    EXPECT_EQ(merged.getParam("[a]y"), "3");
}

// NetworkManager's own keyfile parser, without its daemon: it reads the file and prints it normalised.
std::string readByNetworkManager(const std::string& file, int* status)
{
    // The path follows the script as its own argument, so the shell sees it as $0 and, being
    // quoted, never parses its characters. exec replaces the shell, so the status is nmcli's own.
    // Setting the id to connection-eth0 is there because modify needs some change to apply.
    std::string output;
    *status = am::testkit::runToEnd(
        {"/bin/sh", "-c", "exec /usr/bin/nmcli --offline connection modify connection.id connection-eth0 < \"$0\"",
         file},
        &output);
    return output;
}

TEST_F(NMConfig, NetworkManagerReadsWhatTheWriterProduces)
{
    // Without nmcli the test fails instead of passing with nothing compared.
    ASSERT_EQ(::access("/usr/bin/nmcli", X_OK), 0) << "Debian's network-manager (scripts/install-deps.sh)";
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one edits a
        // freshly loaded factory file, so cases don't build on each other.
        void (*change)(ClNMConfig&);
    } cases[] = {
        {"factory static", [](ClNMConfig&) {}},
        {"dhcp",
         [](ClNMConfig& c) {
             c.setParam("[ipv4]method", "auto");
             c.setDnsIpv4({});
         }},
        {"static, one name server",
         [](ClNMConfig& c) {
             c.setAddressIpv4("10.1.2.3/16");
             c.setGatewayIpv4("10.1.0.1");
             c.setDnsIpv4({"10.1.0.53"});
         }},
        {"static, no name server, prefix 29",
         [](ClNMConfig& c) {
             c.setAddressIpv4("192.0.2.9/29");
             c.setGatewayIpv4("192.0.2.14");
             c.setDnsIpv4({});
         }},
        {"dhcp keeps a stored address",
         [](ClNMConfig& c) {
             c.setParam("[ipv4]method", "auto");
             c.setDnsIpv4({"192.0.2.1", "192.0.2.2"});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClNMConfig config = load(kFactoryKeyfile);
        c.change(config);
        ASSERT_TRUE(config.saveConfig(kPath));

        // Starts as a failure value, so the check for 0 cannot pass unless the run really set it.
        int status = -1;
        const std::string normalised = readByNetworkManager(sandbox.hostPath(kPath), &status);
        ASSERT_EQ(status, 0) << normalised;
        // The printed text may be laid out differently from the saved file, so it goes through a
        // second file and the values are compared through the getters, not as text.
        ASSERT_TRUE(sandbox.writeFile("/tmp/normalised", normalised));
        const ClNMConfig read("/tmp/normalised");
        EXPECT_EQ(read.getParam("[connection]id"), "connection-eth0");
        EXPECT_EQ(read.getParam("[ipv4]method"), config.getParam("[ipv4]method"));
        EXPECT_EQ(read.getAddressIpv4(), config.getAddressIpv4());
        EXPECT_EQ(read.getGatewayIpv4(), config.getGatewayIpv4());
        EXPECT_EQ(read.getDnsIpv4(), config.getDnsIpv4());
    }

    // And it refuses what it cannot read, so the comparison above means something.
    ASSERT_TRUE(sandbox.writeFile(kPath, "[connection]\nid=connection-eth0\ntype=ethernet\n[ipv4]\nmethod=manual\n"
                                         "address1=192.168.001.010/24\n"));
    // Starts at 0, the opposite of the loop above, so that the check passes only if the run
    // reports a failure.
    int status = 0;
    readByNetworkManager(sandbox.hostPath(kPath), &status);
    EXPECT_NE(status, 0);
}

}  // namespace
