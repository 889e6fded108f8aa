// lanward end to end on UDP: discovery datagrams on 15136 and, once the hub stopped the TCP server, magic packets.
#include "lanward_test_support.h"
#include "service_process.h"

#include "am_json.h"
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::isQueuedMessage;
using am::testkit::SandboxRoot;
using am::testkit::ServiceProcess;
using am::testkit::waitUntil;
using lanward_test::LanClient;
using lanward_test::magicPacket;
using lanward_test::settingsBlock;
using lanward_test::udpPortFree;
using lanward_test::UdpPeer;

constexpr const char* kEndpoint = "tcp://127.0.0.1:2005";
constexpr int kPoll = 0x10010;
constexpr uint16_t kDiscoveryPort = 15136;
constexpr const char* kOwnAddress = "192.0.2.10";
constexpr const char* kMac = "0A1B2C3D4E5F";
const std::string kReply = R"({"search": "0A1B2C3D4E5F"})";
const std::string kWakeup = R"({"dest": "system", "src": "network", "wol": "notify"})";

class LanwardUdpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        // The camera's LAN link: limited broadcasts from its address go out of it, and come back.
        ASSERT_TRUE(am::testkit::addTestLink("eth0", std::string(kOwnAddress) + "/24"));
        factoryProfile = sandbox.readFile(kProfile);
        setMac(kMac);
        ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", settingsBlock({{240, 1}})));
        service = std::make_unique<ServiceProcess>(sandbox, LANWARD, "lanward", serviceEnv);
        ASSERT_TRUE(service->start()) << service->child().error();
        // Below debug the start writes no line: the hub's first poll shows it up.
        ASSERT_TRUE(!serviceEnv.empty() || service->waitForLog("listen start tcp port: 5136")) << service->log();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(hub->poll());
        auto reply = hub->request(4, R"({"dest": "network", "shared memory": "already", "src": "system"})");
        ASSERT_TRUE(reply);
    }

    void TearDown() override { am::testkit::removeTestLink("eth0"); }

    void setMac(const std::string& mac)
    {
        ASSERT_TRUE(sandbox.writeFile(kProfile, "{\n  \"mac address\": \"" + mac + "\",\n  \"region\": \"JP\"\n}\n"));
    }

    // The hub stops the TCP server: the magic-packet ports are bound.
    void armWakeup()
    {
        hub->request(24, "{}");
        ASSERT_TRUE(waitUntil([] { return !udpPortFree(7) && !udpPortFree(9); })) << service->log();
    }

    // Waits until text has been logged count times.
    ::testing::AssertionResult loggedTimes(const std::string& text, int count)
    {
        if (waitUntil([&] { return service->countInLog(text) >= count; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "\"" << text << "\" not logged " << count << " times\n"
                                             << service->log();
    }

    static constexpr const char* kProfile = "/usr/share/setting/profile.json";
    std::vector<std::pair<std::string, std::string>> serviceEnv;
    SandboxRoot sandbox;
    std::string factoryProfile;  // the sandbox's profile as make-root wrote it
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
};

TEST_F(LanwardUdpTest, DiscoveryAnswersTheBroadcastThatNamesIt)
{
    UdpPeer peer(kOwnAddress);
    ASSERT_TRUE(peer.bound());
    struct Case {
        std::string payload;
        bool answered;
        std::string log;  // logged once more by this request
    };
    const std::vector<Case> cases = {
        {R"({"search": "any machine"})", true, "Send response[192.0.2.10]: {\"search\": \"0A1B2C3D4E5F\"}"},
        {R"({"search": "0a1b2c3d4e5f"})", true, "Send response[192.0.2.10]: {\"search\": \"0A1B2C3D4E5F\"}"},
        {R"({"search": "ANY MACHINE"})", false, "MAC: 0A1B2C3D4E5F"},
        {R"({"search": "0A:1B:2C:3D:4E:5F"})", false, "MAC: 0A1B2C3D4E5F"},
        {R"({"search": 1})", false, "Invalid parameter: {\"search\": 1}"},
        {R"({"find": "any machine"})", false, "Unknown command: {\"find\": \"any machine\"}"},
        {"[1, 2]", false, "Unknown command: [1, 2]"},
        {"", false, "error message: "},
        {R"({"search": "any machine", "zzz": 0})", true, "ignored command zzz: 0"},
        {R"({"search": "any machine", "abc": 0})", false, "Unknown command: {\"abc\": 0}"},
        {std::string(R"({"search": "any machine"})") + '\0' + "trailing bytes", true, "Received data: "},
    };
    for (const Case& c : cases) {
        const int before = service->countInLog(c.log);
        ASSERT_TRUE(peer.sendTo("255.255.255.255", kDiscoveryPort, c.payload));
        if (c.answered) {
            auto reply = peer.receive();
            ASSERT_TRUE(reply) << c.payload << "\n" << service->log();
            EXPECT_EQ(reply->payload, kReply);
            EXPECT_EQ(reply->payload.size(), 26u);
            EXPECT_EQ(reply->sourcePort, kDiscoveryPort);
        }
        EXPECT_TRUE(loggedTimes(c.log, before + 1)) << c.payload;
        if (!c.answered) {
            EXPECT_FALSE(peer.receive(200ms)) << c.payload;
        }
    }
    EXPECT_TRUE(service->waitForLog("ignored command search: \"any machine\""));
    EXPECT_TRUE(service->waitForLog("new json command: {\"search\": \"any machine\"}"));

    // Only the limited broadcast reaches the discovery socket: not the own address, not the subnet's.
    const int received = service->countInLog("Received data: ");
    ASSERT_TRUE(peer.sendTo(kOwnAddress, kDiscoveryPort, R"({"search": "any machine"})"));
    ASSERT_TRUE(peer.sendTo("192.0.2.255", kDiscoveryPort, R"({"search": "any machine"})"));
    ASSERT_TRUE(peer.sendTo("255.255.255.255", kDiscoveryPort, R"({"search": "any machine"})"));
    auto reply = peer.receive();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(peer.receive(200ms));
    EXPECT_EQ(service->countInLog("Received data: "), received + 1);

    // Without an own MAC text the keyword finds nothing; an empty search text still matches it.
    setMac("");
    const int macs = service->countInLog("MAC: ");
    ASSERT_TRUE(peer.sendTo("255.255.255.255", kDiscoveryPort, R"({"search": "any machine"})"));
    ASSERT_TRUE(loggedTimes("MAC: ", macs + 1));
    EXPECT_FALSE(peer.receive(200ms));
    ASSERT_TRUE(peer.sendTo("255.255.255.255", kDiscoveryPort, R"({"search": ""})"));
    reply = peer.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, R"({"search": ""})");
}

TEST_F(LanwardUdpTest, MagicPacketsWakeTheHubOnceTheTcpServerHasClosed)
{
    // Nothing listens on 7 and 9 while the TCP server runs; a magic packet goes nowhere.
    EXPECT_TRUE(udpPortFree(7));
    EXPECT_TRUE(udpPortFree(9));
    UdpPeer peer(kOwnAddress);
    ASSERT_TRUE(peer.sendTo(kOwnAddress, 9, magicPacket(kMac)));
    EXPECT_FALSE(hub->nextMessage(1s));
    EXPECT_EQ(service->countInLog("readWol2PendingDatagrams"), 0);

    hub->request(24, "{}");
    ASSERT_TRUE(waitUntil([] { return !udpPortFree(7) && !udpPortFree(9); })) << service->log();
    EXPECT_FALSE(LanClient(2).connected());

    const std::string valid = magicPacket(kMac);
    std::string lastWrong = valid;
    lastWrong.back() = 0x50;
    struct Case {
        const char* name;
        uint16_t port;
        std::vector<std::string> datagrams;  // sent back to back
        bool wakes;
        std::vector<std::string> logs;
    };
    const std::vector<Case> cases = {
        {"101 bytes", 9, {valid.substr(0, 101)}, false, {"packet size error.size:101byte"}},
        {"exactly 102", 9, {valid}, true, {"Start 0xFF packet:array[0]", "Check WOL(udp port9) command OK"}},
        {"four leading bytes", 7, {magicPacket(kMac, std::string("\x00\x01\x02\x03", 4))}, true,
         {"Start 0xFF packet:array[4]", "Check WOL(udp port7) command OK"}},
        {"stray 0xFF", 9, {magicPacket(kMac, std::string("\x10\xFF\x00", 3))}, false,
         {"not a broadcast command", "get Broadcast comaand:FF0FFFFFFFF", "origin Broadcast comaand:FFFFFFFFFFFF"}},
        {"last repetition wrong", 9, {lastWrong}, false,
         {"not mac address command", "get MacAddress:0A1B2C3D4E50", "my MacAddress:0A1B2C3D4E5F"}},
        {"six bytes after the sixteenth", 7, {magicPacket(kMac, "", std::string(6, '\x42'))}, true,
         {"Check WOL(udp port7) command OK"}},
        {"at 922 of 1100", 9, {magicPacket(kMac, std::string(922, '\0'), std::string(76, '\0'))}, true,
         {"Start 0xFF packet:array[922]"}},
        {"at 923 of 1100", 9, {magicPacket(kMac, std::string(923, '\0'), std::string(75, '\0'))}, false,
         {"Broadcast packet not found", "packet size:1024byte"}},
        {"two valid", 9, {valid, valid}, true, {"Check WOL(udp port9) command OK"}},
        {"valid then invalid", 9, {valid, valid.substr(0, 101)}, true, {"packet size error.size:101byte"}},
    };
    for (const Case& c : cases) {
        std::vector<int> before;
        for (const std::string& log : c.logs) {
            before.push_back(service->countInLog(log));
        }
        // Datagrams of one case wait in the socket together, so lanward reads them in one run: it
        // is stopped while they are sent (a loaded machine may otherwise read each in a run of its own).
        am::testkit::ChildProcess& child = service->child();
        const bool together = c.datagrams.size() > 1;
        if (together) {
            ASSERT_TRUE(child.signal(SIGSTOP));
            ASSERT_TRUE(waitUntil([&] { return child.stopped(); }, 5s, 1ms));
        }
        ASSERT_TRUE(peer.sendAllTo(kOwnAddress, c.port, c.datagrams)) << c.name;
        if (together) {
            ASSERT_TRUE(child.signal(SIGCONT));
        }
        for (std::size_t i = 0; i < c.logs.size(); ++i) {
            EXPECT_TRUE(loggedTimes(c.logs[i], before[i] + 1)) << c.name;
        }
        if (c.wakes) {
            auto record = hub->nextMessage();
            EXPECT_TRUE(isQueuedMessage(record, 358, kWakeup)) << c.name;
        }
        EXPECT_FALSE(hub->nextMessage(1s)) << c.name;
    }
    EXPECT_EQ(kWakeup.size(), 53u);

    // The own MAC is read anew for every packet, and its letter case does not matter.
    setMac("0a1b2c3d4e5f");
    ASSERT_TRUE(peer.sendTo("192.0.2.255", 9, valid));
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 358, kWakeup)) << service->log();
    setMac("");
    const int refused = service->countInLog("not mac address command");
    ASSERT_TRUE(peer.sendTo("255.255.255.255", 7, valid));
    EXPECT_TRUE(loggedTimes("not mac address command", refused + 1));
    EXPECT_FALSE(hub->nextMessage(1s));

    // Discovery goes on answering.
    setMac(kMac);
    ASSERT_TRUE(peer.sendTo("255.255.255.255", kDiscoveryPort, R"({"search": "any machine"})"));
    auto reply = peer.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, kReply);
}

TEST_F(LanwardUdpTest, ANewSandboxIsFoundByItsOwnMacFromAnotherMachineAndWokenByIt)
{
    // The profile as the sandbox's factory wrote it: a locally administered MAC of its own.
    ASSERT_TRUE(sandbox.writeFile(kProfile, factoryProfile));
    const am::json::Json profile = am::json::parse(factoryProfile);
    ASSERT_TRUE(profile.is_object()) << factoryProfile;
    const std::string mac = profile.value("mac address", "");
    ASSERT_TRUE(std::regex_match(mac, std::regex("02[0-9A-F]{10}"))) << mac;

    // A computer of the LAN with an address of its own.
    ASSERT_TRUE(am::testkit::addTestLinkAddress("eth0", "192.0.2.20/24"));
    UdpPeer computer("192.0.2.20");
    ASSERT_TRUE(computer.bound());
    for (const std::string& search : {std::string("any machine"), mac}) {
        ASSERT_TRUE(computer.sendTo("255.255.255.255", kDiscoveryPort, R"({"search": ")" + search + R"("})"));
        auto reply = computer.receive();
        ASSERT_TRUE(reply) << search << "\n" << service->log();
        EXPECT_EQ(reply->payload, R"({"search": ")" + mac + R"("})");
        EXPECT_EQ(reply->sourcePort, kDiscoveryPort);
    }
    EXPECT_TRUE(service->waitForLog("Send response[192.0.2.20]: {\"search\": \"" + mac + "\"}"));

    armWakeup();
    ASSERT_TRUE(computer.sendTo("255.255.255.255", 9, magicPacket(mac)));
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 358, kWakeup)) << service->log();
}

TEST_F(LanwardUdpTest, AMalformedMacIsAnsweredAsItStandsAndNeverWakes)
{
    armWakeup();
    UdpPeer peer(kOwnAddress);
    ASSERT_TRUE(peer.bound());
    struct Case {
        std::string profile;
        std::string answer;  // the discovery answer's MAC text; "-": none
        std::string log;     // logged by the discovery request
    };
    const std::vector<Case> cases = {
        {R"({"mac address": "02:AB:CD:EF:01:23"})", "02:AB:CD:EF:01:23", "MAC: 02:AB:CD:EF:01:23"},
        {R"({"mac address": "02ABCDEF0123FF"})", "02ABCDEF0123FF", "MAC: 02ABCDEF0123FF"},
        {R"({"mac address": "ZZZZZZZZZZZZ"})", "ZZZZZZZZZZZZ", "MAC: ZZZZZZZZZZZZ"},
        {R"({"mac address": 2})", "-", "key not found: mac address"},
        {R"({"mac address": null})", "-", "key not found: mac address"},
        {R"({"mac address": "02ABCDEF0123")", "-", "Unknown json profile"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sandbox.writeFile(kProfile, c.profile + "\n"));
        const int before = service->countInLog(c.log);
        ASSERT_TRUE(peer.sendTo("255.255.255.255", kDiscoveryPort, R"({"search": "any machine"})"));
        if (c.answer != "-") {
            auto reply = peer.receive();
            ASSERT_TRUE(reply) << c.profile << "\n" << service->log();
            EXPECT_EQ(reply->payload, R"({"search": ")" + c.answer + R"("})");
        }
        EXPECT_TRUE(loggedTimes(c.log, before + 1)) << c.profile;
        if (c.answer == "-") {
            EXPECT_FALSE(peer.receive(200ms)) << c.profile;
        }
        // A magic packet of the digits that the text nearly holds finds no match.
        const int refused = service->countInLog("not mac address command");
        ASSERT_TRUE(peer.sendTo(kOwnAddress, 9, magicPacket("02ABCDEF0123")));
        EXPECT_TRUE(loggedTimes("not mac address command", refused + 1)) << c.profile;
        EXPECT_FALSE(hub->nextMessage(200ms)) << c.profile;
    }
    EXPECT_TRUE(service->child().running());
}

// Datagrams of anyone on the LAN for ten seconds, at the device's log level: the log grows by the first
// line of each text and the line that counts its repeats, a few KB (it grew by megabytes a second).
class LanwardUdpLogBoundTest : public LanwardUdpTest {
protected:
    LanwardUdpLogBoundTest() { serviceEnv = {{"AM_CAMERA_LOG_LEVEL", "info"}}; }

    static std::chrono::seconds length()
    {
        const char* text = std::getenv("LANWARD_LOG_SECONDS");
        return std::chrono::seconds(text != nullptr ? std::atoi(text) : 10);
    }

    // The payloads in turn to address:port for the flood's length (five million at most); the number sent.
    long flood(const std::string& address, uint16_t port, const std::vector<std::string>& payloads)
    {
        UdpPeer peer(kOwnAddress);
        EXPECT_TRUE(peer.bound());
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + length();
        long sent = 0;
        while (std::chrono::steady_clock::now() < end && sent < 5000000) {
            for (const std::string& payload : payloads) {
                sent += peer.sendTo(address, port, payload) ? 1 : 0;
            }
        }
        m_floodMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        return sent;
    }

    // What the flood added to the log once each text's run has been counted.
    std::size_t grownBy(std::size_t before, int counts, long sent)
    {
        EXPECT_TRUE(waitUntil([&] { return service->countInLog(" more times)") >= counts; }, 20s))
            << service->log().substr(before, 6000);
        const std::size_t grown = service->log().size() - before;
        std::printf("%ld datagrams sent in %lld ms: log %zu bytes before, %zu bytes added\n%s", sent, m_floodMs,
                    before, grown, service->log().substr(before, 6000).c_str());
        return grown;
    }

    static constexpr std::size_t kBound = 8 * 1024;
    long long m_floodMs = 0;
};

TEST_F(LanwardUdpLogBoundTest, DiscoveryDatagramsOfEveryKind)
{
    const std::vector<std::string> payloads = {
        R"({"search": "any machine"})", R"({"search": "0A1B2C3D4E60"})", R"({"find": "any machine"})",
        R"({"search": 1})", "[1, 2]", "not json",
    };
    const std::size_t before = service->log().size();
    const long sent = flood("255.255.255.255", kDiscoveryPort, payloads);
    EXPECT_GT(sent, 1000);
    const std::size_t grown = grownBy(before, 4, sent);
    EXPECT_LT(grown, kBound);
    // The first line of each text is there, as the Part writes it, and its count.
    for (const char* text : {"MAC: 0A1B2C3D4E5F", "Unknown command: {\"find\": \"any machine\"}",
                             "Unknown command: [1, 2]", "Invalid parameter: {\"search\": 1}", "error message: "}) {
        EXPECT_TRUE(service->waitForLog(std::string("]: ") + text)) << text;
        EXPECT_LE(service->countInLog(std::string("]: ") + text), 2) << text;
    }
    // Discovery goes on answering, and the next request after the quiet is written again.
    UdpPeer peer(kOwnAddress);
    const int macs = service->countInLog("]: MAC: 0A1B2C3D4E5F\n");
    ASSERT_TRUE(peer.sendTo("255.255.255.255", kDiscoveryPort, R"({"search": "any machine"})"));
    auto reply = peer.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, kReply);
    EXPECT_TRUE(loggedTimes("]: MAC: 0A1B2C3D4E5F\n", macs + 1));
}

TEST_F(LanwardUdpLogBoundTest, JunkAndOtherMachinesMagicPacketsInStandby)
{
    armWakeup();
    std::string strayFF = magicPacket(kMac, std::string("\x10\xFF\x00", 3));
    const std::vector<std::string> payloads = {
        std::string(50, 'j'), std::string(300, 'k'), magicPacket("0A1B2C3D4E60"), magicPacket("02FFEEDDCCBB"), strayFF,
    };
    const std::size_t before = service->log().size();
    const long sent = flood(kOwnAddress, 9, payloads);
    EXPECT_GT(sent, 1000);
    const std::size_t grown = grownBy(before, 5, sent);
    EXPECT_LT(grown, kBound);
    for (const char* text : {"packet size error.size:50byte", "Broadcast packet not found", "packet size:300byte",
                             "not a broadcast command", "not mac address command", "get MacAddress:0A1B2C3D4E60",
                             "get MacAddress:02FFEEDDCCBB", "my MacAddress:0A1B2C3D4E5F", "MAC: 0A1B2C3D4E5F"}) {
        EXPECT_TRUE(service->waitForLog(std::string("]: ") + text)) << text;
        EXPECT_LE(service->countInLog(std::string("]: ") + text), 2) << text;
    }
    EXPECT_FALSE(hub->nextMessage(100ms));
    // Its own magic packet still wakes the hub.
    UdpPeer peer(kOwnAddress);
    ASSERT_TRUE(peer.sendTo(kOwnAddress, 9, magicPacket(kMac)));
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 358, kWakeup)) << service->log().substr(before);
}

}  // namespace
