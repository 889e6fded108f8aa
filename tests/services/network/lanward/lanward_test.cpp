// lanward end to end: LAN clients on TCP 5136, the fake hub on the service's endpoint, a settings block on disk.
#include "am_file.h"
#include "am_regular_file.h"
#include "lanward_test_support.h"
#include "planted_file.h"
#include "service_process.h"

#include "am_json.h"
#include "am_testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <tuple>
#include <poll.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::isQueuedMessage;
using am::testkit::recordText;
using am::testkit::SandboxRoot;
using am::testkit::ServiceProcess;
using am::testkit::waitUntil;
using lanward_test::LanClient;
using lanward_test::settingsBlock;

constexpr const char* kEndpoint = "tcp://127.0.0.1:2005";
constexpr int kPoll = 0x10010;
// The connections lanward holds at a time.
constexpr int kHeldConnections = 64;

const std::string kAlready = R"({"dest": "network", "shared memory": "already", "src": "system"})";

std::string busy(const std::string& word)
{
    return "{\"" + word + "\": {\"error\": -1, \"result\": \"busy\", \"status\": \"ng\"}}";
}

std::string hubAnswer(const std::string& word, const std::string& result, const std::string& addr, int id,
                      const std::string& extra = "")
{
    return "{\"addr\": \"" + addr + "\", \"dest\": \"network\", \"id\": " + std::to_string(id) + extra +
           ", \"src\": \"system\", \"" + word + "\": \"" + result + "\"}";
}

// The request id a command of the service carries (each process starts its ids afresh).
int requestId(const std::optional<stIPCHEADER_t>& command)
{
    return command ? am::json::parse(recordText(*command)).value("id", -1) : -1;
}

// The lines of the log holding text, one "... (N more times)" counting the N lines it stands for too.
int linesLogged(const ServiceProcess& service, const std::string& text)
{
    return lanward_test::linesLogged(service.log(), text);
}

int envNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::atoi(text) : fallback;
}

// The test's own eth0 while it lives, 192.0.2.10/24 (lanward asks nmcli about eth0 only when it is there).
class Eth0Link {
public:
    Eth0Link()
    {
        am::testkit::removeTestLink("eth0");
        m_added = am::testkit::addTestLink("eth0", "192.0.2.10/24");
    }
    ~Eth0Link() { am::testkit::removeTestLink("eth0"); }
    Eth0Link(const Eth0Link&) = delete;
    Eth0Link& operator=(const Eth0Link&) = delete;
    bool added() const { return m_added; }

private:
    bool m_added = false;
};

class LanwardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", settingsBlock({{4, 1}, {240, 1}, {128, 1},
                                                                              {132, 32}, {136, 32}, {140, 64},
                                                                              {144, 64}})));
        // AM_LANWARD_PROGRAM: another build of lanward (the one without sanitizers).
        const char* program = std::getenv("AM_LANWARD_PROGRAM");
        service = std::make_unique<ServiceProcess>(sandbox, program != nullptr ? program : LANWARD, "lanward",
                                                   serviceEnv());
        ASSERT_TRUE(service->start()) << service->child().error();
        ASSERT_TRUE(waitUntil([&] { return LanClient(200).connected(); })) << service->log();
        // lanward's start is over, each thread it makes running its loop: what a test counts at idle is there.
        ASSERT_TRUE(waitUntil([&] { return lanward_test::lanwardThreadsStarted(service->child().pid()); }))
            << ::testing::PrintToString(am::testkit::threadNames(service->child().pid()));
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(hub->poll());
    }

    virtual std::vector<std::pair<std::string, std::string>> serviceEnv() const { return {}; }

    void announce()
    {
        auto reply = hub->request(4, kAlready);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->id, IPC_NOTHING_TO_SEND);
    }

    void setBlock(const std::map<std::size_t, int32_t>& words)
    {
        ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", settingsBlock(words)));
    }

    // held filled up to kHeldConnections clients of 127.0.0.10; true once the server has taken each.
    bool fillConnections(std::vector<std::unique_ptr<LanClient>>& held)
    {
        const int accepted = service->countInLog("]: slotNewConnetion[127.0.0.10]");
        const int adding = kHeldConnections - static_cast<int>(held.size());
        while (held.size() < static_cast<std::size_t>(kHeldConnections)) {
            held.push_back(std::make_unique<LanClient>(10));
        }
        return waitUntil(
            [&] { return service->countInLog("]: slotNewConnetion[127.0.0.10]") == accepted + adding; });
    }

    // The next command the service queued for the hub.
    std::optional<stIPCHEADER_t> nextCommand(std::chrono::milliseconds timeout = 3s)
    {
        return hub->nextMessage(timeout);
    }

    // The client's next answer while the hub polls every 100 ms, as the hub does (the verdict
    // wait counts the hub's exchange time).
    std::optional<std::string> receiveWhilePolling(LanClient& client, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            EXPECT_TRUE(hub->poll());
            if (auto answer = client.receive(100ms)) {
                return answer;
            }
        }
        return std::nullopt;
    }

    SandboxRoot sandbox;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
};

TEST_F(LanwardTest, RequestsBeforeTheAnnouncement)
{
    LanClient client(2);
    ASSERT_TRUE(client.connected());
    struct Case {
        std::string request;
        std::optional<std::string> answer;  // none: no answer within 1 s
    };
    const std::vector<Case> cases = {
        {R"({"contrast": "get"})", busy("contrast")},
        {R"({"foo": "get"})", R"({"foo": {"error": -4, "result": "not found", "status": "ng"}})"},
        {R"({"a+b": "get"})", R"({"a+b": {"error": -4, "result": "not found", "status": "ng"}})"},
        {R"({"zoom":)", R"({"error": -4, "result": "not found", "status": "ng"})"},
        {"[1, 2]", std::nullopt},
        {"{}", R"({"error": -3, "result": "mechanical abnormality", "status": "ng"})"},
        {R"({"zoom": "status", "focus": "near"})", busy("focus")},
    };
    // Each request as it stands and percent-encoded.
    for (const Case& c : cases) {
        for (const std::string& request : {c.request, lanward_test::percentEncoded(c.request)}) {
            ASSERT_TRUE(client.send(request));
            EXPECT_EQ(client.receive(c.answer ? 5000ms : 1000ms), c.answer) << request;
        }
    }
    EXPECT_TRUE(service->waitForLog("ignored command zoom: \"status\""));
    EXPECT_TRUE(service->waitForLog("empty json"));
}

TEST_F(LanwardTest, GetAndStatusAnswerFromTheBlock)
{
    announce();
    LanClient client(2);
    EXPECT_EQ(client.ask(R"({"freeze": "status"})"), R"({"freeze": 1})");
    EXPECT_EQ(client.ask(R"({"image mask": "get"})"),
              R"({"image mask": {"draw": "on", "position": [32, 32, 96, 96]}})");
}

// What another process leaves at the host name's temporary (a FIFO, a folder, a stopped writer's lock, a
// hard link, a folder with a mount in it) holds no LAN client: the set is answered within the lock's wait
// with the name written, and another client asking meanwhile is answered as soon. What the write did not
// make is removed by its name alone or left standing, and what it leads to is untouched.
TEST_F(LanwardTest, AHostNameSetIsAnsweredWhateverStandsAtItsTemporary)
{
    announce();
    constexpr const char* kTemporary = "/usr/share/setting/.hostname.new";
    const auto bound = std::chrono::milliseconds(am::kTemporaryLockWaitMs) + 1s;
    int n = 0;
    for (const auto& planted : am::testkit::plantedCases()) {
        SCOPED_TRACE(planted.name);
        const std::string name = "camera-" + std::to_string(++n);
        {
            am::testkit::PlantedFile thing(planted.kind, sandbox.hostPath(kTemporary), sandbox.hostPath("/tmp/outside"));
            ASSERT_TRUE(thing.planted());
            LanClient setter(2);
            LanClient other(3);
            const auto begin = std::chrono::steady_clock::now();
            ASSERT_TRUE(setter.send(R"({"hostname": ")" + name + R"("})"));
            EXPECT_EQ(other.ask(R"({"freeze": "status"})"), R"({"freeze": 1})");
            EXPECT_LT(std::chrono::steady_clock::now() - begin, bound);
            EXPECT_EQ(setter.receive(), R"({"hostname": {"status": "ok"}})");
            EXPECT_LT(std::chrono::steady_clock::now() - begin, bound);
            EXPECT_EQ(sandbox.readFile("/usr/share/setting/hostname"), name);
            EXPECT_TRUE(thing.untouched());
            EXPECT_EQ(am::testkit::namesIn(sandbox.hostPath("/usr/share/setting"), ".hostname"),
                      am::testkit::stays(planted.kind) ? std::vector<std::string>{".hostname.new"}
                                                       : std::vector<std::string>{});
        }
        sandbox.remove(kTemporary);
    }
    EXPECT_EQ(service->countInLog(".hostname.new held by another process for"), 1) << service->log();
}

// A stuck holder of a temporary and six clients sending five host-name sets or two network settings each:
// the holder is waited for once, not at every set, so another client's get behind them is answered about
// as soon as behind one client's one set (the control, with a holder of its own) and the sets' own work
// (timed without a holder), and every set is answered ok. The same behind a holder that keeps writing its
// file (a slow writer, not a stopped one): its changes make it no new holder; and behind holders in turn
// (a new locked file renamed over the temporary every 500 ms): the name is waited for once, not each file.
TEST_F(LanwardTest, SetsBehindAHeldTemporaryWaitForItOnce)
{
    const Eth0Link link;
    ASSERT_TRUE(link.added());
    announce();
    struct Kind {
        const char* name;
        const char* temporary;
        int sets;  // of each of the six clients
        std::function<std::string(int client, int n)> set;
        std::string ok;
        std::string get;
        std::string got;  // how the get's answer begins
    };
    const Kind kinds[] = {
        {"host names", "/usr/share/setting/.hostname.new", 5,
         [](int c, int n) { return R"({"hostname": "camera-)" + std::to_string(c) + "-" + std::to_string(n) + R"("})"; },
         R"({"hostname": {"status": "ok"}})", R"({"hostname": "get"})", R"({"hostname": "camera-)"},
        {"network settings", "/usr/share/setting/system-connections/.connection-eth0.new", 2,
         [](int c, int n) {
             return R"({"network setting": {"inet": "static", "ip": "192.0.2.)" + std::to_string(20 + 2 * c + n) +
                    R"(", "netmask": "255.255.255.0", "gateway": "192.0.2.1", "dns1": "192.0.2.1", "dns2": "192.0.2.2"}})";
         },
         R"({"network setting": {"status": "ok"}})", R"({"network setting": "get"})", R"({"network setting": {)"},
    };
    for (const Kind& kind : kinds) {
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/system-connections/connection-eth0",
                                      sandbox.readFile("/usr/share/factorysettings/default_connection-eth0"), 0600));
        std::map<std::string, long long> tookMs;
        // The second round without a holder makes the temporary again, so the holders in turn are met afresh.
        const std::pair<int, const char*> rounds[] = {{1, "behind a held lock"},     {6, "without a holder"},
                                                      {6, "behind a held lock"},     {6, "behind a writing holder"},
                                                      {6, "without a holder"},       {6, "behind holders in turn"}};
        for (const auto& [clients, behind] : rounds) {
            const std::string round = std::to_string(clients) + " " + behind;
            SCOPED_TRACE(std::string(kind.name) + ", " + round);
            const int sets = clients == 1 ? 1 : kind.sets;
            const bool held = std::strcmp(behind, "without a holder") != 0;
            const bool writing = std::strcmp(behind, "behind a writing holder") == 0;
            const bool inTurn = std::strcmp(behind, "behind holders in turn") == 0;
            const std::string heldLine = std::string(std::strrchr(kind.temporary, '/') + 1) + " held by another process for";
            const int heldLines = service->countInLog(heldLine);
            std::optional<am::testkit::PlantedFile> holder;
            if (held) {
                holder.emplace(writing  ? am::testkit::ePLANTED::WRITING_LOCK
                               : inTurn ? am::testkit::ePLANTED::HOLDERS_IN_TURN
                                        : am::testkit::ePLANTED::HELD_LOCK,
                               sandbox.hostPath(kind.temporary), sandbox.hostPath("/tmp/outside"));
                ASSERT_TRUE(holder->planted());
            }
            std::vector<std::unique_ptr<LanClient>> setters;
            for (int c = 0; c < clients; ++c) {
                setters.push_back(std::make_unique<LanClient>(10 + c));
                for (int n = 0; n < sets; ++n) {
                    ASSERT_TRUE(setters.back()->send(kind.set(c, n)));
                }
            }
            ASSERT_TRUE(service->waitForLog("parseCommand: " + kind.set(0, 0)));
            LanClient getter(30);
            const auto begin = std::chrono::steady_clock::now();
            const auto got = getter.ask(kind.get, 60s);
            const auto took = std::chrono::steady_clock::now() - begin;
            ASSERT_TRUE(got) << service->log();
            EXPECT_EQ(got->rfind(kind.got, 0), 0u) << *got;
            tookMs[round] = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
            std::printf("%s, %d client(s) x %d set(s) %s: another client's get in %lld ms\n", kind.name, clients, sets,
                        behind, tookMs[round]);
            for (auto& setter : setters) {
                EXPECT_EQ(setter->receiveValues(sets, 60s), std::vector<std::string>(sets, kind.ok)) << service->log();
            }
            // Logged once a holder, and not at all for the writing one when its file took the inode the
            // stopped one's freed (then it is not waited for either).
            const int logged = service->countInLog(heldLine) - heldLines;
            if (writing) {
                EXPECT_LE(logged, 1) << service->log();
            } else {
                EXPECT_EQ(logged, held ? 1 : 0) << service->log();
            }
            // The next round's holder holds a temporary of its own.
            holder.reset();
            sandbox.remove(kind.temporary);
            sandbox.remove(std::string(kind.temporary) + ".turn");
        }
        // The one wait and the sets' own work, with room for a busy machine's slower syncs: a wait at every
        // set would add a second for each.
        const long long waitMs = am::kTemporaryLockWaitMs;
        for (const char* round : {"6 behind a held lock", "6 behind a writing holder", "6 behind holders in turn"}) {
            EXPECT_LT(tookMs[round], std::max(tookMs["1 behind a held lock"], waitMs) + tookMs["6 without a holder"] + 2500)
                << round;
        }
    }
}

// What is no settings file to read at the host-name file or at the keyfile itself: a FIFO, which no writer
// opens, a link (to the factory's file elsewhere, or to a large file) that no reader follows, a file larger
// than any settings file. A get is answered within a few seconds as for a file that cannot be read (no name;
// no stored address, no method), never with what a link leads to, and another client asking while it is
// served as soon. A host-name set after it is answered ok with the name written in a regular file; a network
// setting is refused as for any keyfile that cannot be read (a keyfile made from nothing would lose the
// connection), what stands there left as it is. What a link leads to is untouched. The control: the
// factory's files.
TEST_F(LanwardTest, AGetAndASetAreAnsweredWhenNoReadableFileStandsAtTheFileItself)
{
    const Eth0Link link;
    ASSERT_TRUE(link.added());
    announce();
    struct Case {
        const char* name;
        const char* file;
        const char* factory;
        std::string get;
        std::string unreadAnswer;  // the get's answer when the file cannot be read, up to its first differing text
        std::string logged;        // then
        std::string set;
        std::string setAnswer;
        std::string unreadSetAnswer;
        std::string written;  // a text the file holds after a set answered ok
    };
    const Case cases[] = {
        {"host name", "/usr/share/setting/hostname", "/usr/share/factorysettings/default_hostname",
         R"({"hostname": "get"})", R"({"hostname": ""})", "Failed to open hostname file: /usr/share/setting/hostname",
         R"({"hostname": "camera-next"})", R"({"hostname": {"status": "ok"}})", R"({"hostname": {"status": "ok"}})",
         "camera-next"},
        {"keyfile", "/usr/share/setting/system-connections/connection-eth0",
         "/usr/share/factorysettings/default_connection-eth0", R"({"network setting": "get"})",
         R"({"network setting": {"dns1": "", "dns2": "", "gateway": "", "inet": "", "ip": "", "mac": )",
         "Failed to open config file: /usr/share/setting/system-connections/connection-eth0",
         R"({"network setting": {"inet": "static", "ip": "192.0.2.20", "netmask": "255.255.255.0",)"
         R"( "gateway": "192.0.2.1", "dns1": "192.0.2.1", "dns2": "192.0.2.2"}})",
         R"({"network setting": {"status": "ok"}})", R"({"network setting": {"status": "ng"}})",
         "address1=192.0.2.20/24,192.0.2.1"},
    };
    enum class eKIND { CONTROL, FIFO, LINK, LINK_TO_LARGE, LARGE };
    const std::pair<eKIND, const char*> kinds[] = {{eKIND::CONTROL, "the control"},
                                                   {eKIND::FIFO, "a FIFO"},
                                                   {eKIND::LINK, "a link to the factory's file elsewhere"},
                                                   {eKIND::LINK_TO_LARGE, "a link to a large file"},
                                                   {eKIND::LARGE, "a file larger than any settings file"}};
    const std::string outside = sandbox.hostPath("/tmp/outside");
    for (const Case& c : cases) {
        // The factory's file, readable were it followed or read past the bound (a comment line pads it).
        const std::string factory = sandbox.readFile(c.factory);
        const std::string large = factory + "\n#" + std::string(am::kSettingsFileBytes, 'x') + "\n";
        for (const auto& [kind, kindName] : kinds) {
            SCOPED_TRACE(std::string(c.name) + ": " + kindName);
            sandbox.remove(c.file);
            ::unlink(outside.c_str());
            const std::string host = sandbox.hostPath(c.file);
            std::string planted;  // what the link leads to
            switch (kind) {
            case eKIND::CONTROL:
                ASSERT_TRUE(sandbox.writeFile(c.file, factory, 0600));
                break;
            case eKIND::FIFO:
                ASSERT_EQ(::mkfifo(host.c_str(), 0600), 0);
                break;
            case eKIND::LINK:
            case eKIND::LINK_TO_LARGE:
                planted = kind == eKIND::LINK ? factory : std::string(1024 * 1024, 'a');
                ASSERT_TRUE(sandbox.writeFile("/tmp/outside", planted, 0600));
                ASSERT_EQ(::symlink(outside.c_str(), host.c_str()), 0);
                break;
            case eKIND::LARGE:
                ASSERT_TRUE(sandbox.writeFile(c.file, large, 0600));
                break;
            }
            const bool unread = kind != eKIND::CONTROL;
            LanClient getter(2);
            LanClient other(3);
            const auto begin = std::chrono::steady_clock::now();
            ASSERT_TRUE(getter.send(c.get));
            ASSERT_TRUE(service->waitForLog("parseCommand: " + c.get));
            EXPECT_EQ(other.ask(R"({"freeze": "status"})", 5s), R"({"freeze": 1})");
            const auto answer = getter.receive(5s);
            const auto took = std::chrono::steady_clock::now() - begin;
            ASSERT_TRUE(answer) << service->log();
            EXPECT_LT(took, 3s);
            std::printf("%s, %s: get answered in %lld ms\n", c.name, kindName,
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
            EXPECT_EQ(answer->rfind(c.unreadAnswer, 0) == 0, unread) << *answer;
            EXPECT_LT(answer->size(), 1024u);
            EXPECT_EQ(getter.ask(c.set, 10s), unread ? c.unreadSetAnswer : c.setAnswer) << service->log();
            struct stat written {};
            ASSERT_EQ(::lstat(host.c_str(), &written), 0);
            if (unread && c.unreadSetAnswer != c.setAnswer) {
                EXPECT_EQ(S_ISFIFO(written.st_mode), kind == eKIND::FIFO);
                EXPECT_EQ(S_ISLNK(written.st_mode), kind == eKIND::LINK || kind == eKIND::LINK_TO_LARGE);
                if (kind == eKIND::LARGE) {
                    EXPECT_EQ(sandbox.readFile(c.file), large);
                }
            } else {
                EXPECT_TRUE(S_ISREG(written.st_mode));
                EXPECT_NE(sandbox.readFile(c.file).find(c.written), std::string::npos) << sandbox.readFile(c.file);
            }
            if (!planted.empty()) {
                EXPECT_EQ(sandbox.readFile("/tmp/outside"), planted);
            }
            if (unread) {
                EXPECT_TRUE(waitUntil([&] { return service->countInLog(c.logged) > 0; }, 5s)) << service->log();
            }
        }
    }
}

TEST_F(LanwardTest, SetCommandReachesTheHubAndItsAnswersReachTheClient)
{
    announce();
    LanClient client(2);
    struct Case {
        std::string extra;
        std::string result;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"", "success", R"({"zoom": {"status": "ok"}})"},
        {R"(, "info": {"value": -2})", "error", R"({"zoom": {"error": -2, "result": "invalid parameter", "status": "ng"}})"},
        {R"(, "info": {"detail": "not supported", "value": -5})", "error",
         R"({"zoom": {"error": -5, "result": "media full", "status": "ng"}})"},
        {R"(, "info": {"detail": "not supported"})", "error", R"({"zoom": {"result": "not supported", "status": "ng"}})"},
        {R"(, "info": {"value": 7})", "error",
         R"({"zoom": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})"},
        {"", "error", R"({"zoom": {"status": "ng"}})"},
    };
    int id = -1;
    for (const Case& c : cases) {
        ASSERT_TRUE(client.send(R"({"zoom": {"tele": 3}})"));
        auto command = nextCommand();
        // Ids run on by one: 0 after 32767.
        if (id >= 0) {
            EXPECT_EQ(requestId(command), (id + 1) % 32768);
        }
        id = requestId(command);
        ASSERT_TRUE(isQueuedMessage(command, 306,
                                    "{\"addr\": \"127.0.0.2\", \"dest\": \"system\", \"id\": " + std::to_string(id) +
                                        ", \"src\": \"network\", \"zoom\": {\"tele\": 3}}"));
        // Another address with the right id is not this command's answer.
        hub->request(306, hubAnswer("zoom", c.result, "127.0.0.9", id, c.extra));
        EXPECT_FALSE(client.receive(200ms));
        hub->request(306, hubAnswer("zoom", c.result, "127.0.0.2", id, c.extra));
        EXPECT_EQ(client.receive(), c.answer) << c.extra;
    }
    EXPECT_TRUE(service->waitForLog("Address not matched: 127.0.0.9"));
    EXPECT_TRUE(service->waitForLog("Unknown result value: 7"));
}

TEST_F(LanwardTest, RecordWaitsForItsNotification)
{
    announce();
    LanClient client(2);
    ASSERT_TRUE(client.send(R"({"record": "start"})"));
    auto command = nextCommand();
    ASSERT_TRUE(command);
    ASSERT_EQ(command->id, 302);
    hub->request(302, hubAnswer("record", "success", "127.0.0.2", requestId(command)));
    EXPECT_FALSE(client.receive(300ms));
    // A capture notification does not end the record wait.
    hub->request(16, R"({"dest": "network", "src": "system", "still capture": {"status": "ok"}})");
    EXPECT_FALSE(client.receive(300ms));
    hub->request(17, R"({"dest": "network", "record": {"status": "ok"}, "src": "system"})");
    EXPECT_EQ(client.receive(), R"({"record": {"status": "ok"}})");
    EXPECT_TRUE(service->waitForLog("Starting wait response..."));
}

TEST_F(LanwardTest, QueuesPerClient)
{
    announce();
    LanClient a(2);
    LanClient b(3);
    ASSERT_TRUE(a.send(R"({"freeze": "on"})"));
    auto first = nextCommand();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->id, 304);
    // A repeat of the last queued request is busy; ten wait, the eleventh is busy.
    ASSERT_TRUE(a.send(R"({"zoom": {"tele": 1}})"));
    ASSERT_TRUE(service->waitForLog("push command queue[127.0.0.2](1)"));
    EXPECT_EQ(a.ask(R"({"zoom": {"tele": 1}})"), busy("zoom"));
    // The queue's line is a run line: its site writes eight texts at once, the tenth is counted. The
    // connection's requests are taken in order all the same.
    for (int i = 2; i <= 10; ++i) {
        ASSERT_TRUE(a.send("{\"contrast\": " + std::to_string(i) + "}"));
        if (i <= 9) {
            ASSERT_TRUE(service->waitForLog("push command queue[127.0.0.2](" + std::to_string(i) + ")")) << service->log();
        }
    }
    EXPECT_EQ(a.ask(R"({"contrast": 1})"), busy("contrast"));
    ASSERT_TRUE(b.send(R"({"focus": {"near": 1}})"));
    ASSERT_TRUE(service->waitForLog("push command queue[127.0.0.3](1)"));
    // When A's command ends, B's goes first.
    // The next command travels back as the reply to the hub's answer.
    auto next = hub->request(304, hubAnswer("freeze", "success", "127.0.0.2", requestId(first)));
    EXPECT_EQ(a.receive(), R"({"freeze": {"status": "ok"}})");
    if (next && next->id == IPC_NOTHING_TO_SEND) {
        next = nextCommand();
    }
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, 307);
    EXPECT_NE(recordText(*next).find("127.0.0.3"), std::string::npos);
}

// The link of the hub that took the command ends: that hub may only stand still past its heartbeat
// and come back with its answer, so the command waits on. A new hub's announcement says the hub that
// took it is gone: the client hears the failure at once and the next command goes to the hub that is
// there.
TEST_F(LanwardTest, TheCommandInFlightFailsAtOnceWhenANewHubComes)
{
    const std::string failure = R"({"freeze": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})";
    announce();
    LanClient a(2);
    LanClient b(3);
    ASSERT_TRUE(a.send(R"({"freeze": "on"})"));
    ASSERT_TRUE(nextCommand());
    ASSERT_TRUE(b.send(R"({"zoom": {"tele": 1}})"));
    ASSERT_TRUE(service->waitForLog("push command queue[127.0.0.3](1)"));

    // The hub's connection ends.
    hub.reset();
    EXPECT_TRUE(service->waitForLog("Link to the hub ended: the command in flight went to that hub: its answer waits on"));
    EXPECT_EQ(a.receive(1s), std::nullopt);
    hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
    auto announced = hub->request(4, kAlready);
    EXPECT_EQ(a.receive(2s), failure);
    auto next = announced && announced->id != IPC_NOTHING_TO_SEND ? announced : nextCommand();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, 306);
    EXPECT_NE(recordText(*next).find("127.0.0.3"), std::string::npos);

    // The hub that took it announcing itself has it: nothing fails.
    ASSERT_TRUE(a.send(R"({"freeze": "on"})"));
    ASSERT_TRUE(service->waitForLog("push command queue[127.0.0.2](1)"));
    auto reply = hub->request(4, kAlready);
    EXPECT_TRUE(service->waitForLog("Announcement of the same hub again"));
    EXPECT_EQ(b.receive(500ms), std::nullopt);
    // Another hub's announcement with that command in flight: the hub that took it is gone.
    FakeHub other(kEndpoint, kPoll);
    reply = other.request(4, kAlready);
    EXPECT_EQ(b.receive(2s), R"({"zoom": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})");
    next = reply && reply->id != IPC_NOTHING_TO_SEND ? reply : nextCommand();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, 304);
    EXPECT_EQ(service->countInLog("the command in flight fails"), 2) << service->log();
}

// The old hub's link end and a new hub's announcement are read with the new hub's first request,
// whose reply takes the command waiting for a hub; the new hub takes it at once. That hub has it,
// and its answer reaches the client.
TEST_F(LanwardTest, ACommandANewHubTookAroundItsAnnouncementIsThatHubs)
{
    announce();
    hub.reset();
    LanClient client(2);
    ASSERT_TRUE(client.send(R"({"zoom": {"tele": 2}})"));
    ASSERT_TRUE(service->waitForLog("send command: "));
    FakeHub next(kEndpoint, kPoll);
    auto command = next.request(4, kAlready);
    if (command && command->id == IPC_NOTHING_TO_SEND) {
        command = next.nextMessage(3s);
    }
    ASSERT_TRUE(command);
    ASSERT_EQ(command->id, 306);
    // Asked again at once: taken before the announcement's check of the command in flight.
    ASSERT_TRUE(next.poll());
    // The old hub's link end and the announcement both find the command with the new hub.
    ASSERT_TRUE(service->waitForLog("the command in flight is with ")) << service->log();
    next.request(306, hubAnswer("zoom", "success", "127.0.0.2", requestId(command)));
    EXPECT_EQ(client.receive(3s), R"({"zoom": {"status": "ok"}})") << service->log();
    EXPECT_EQ(service->countInLog("the command in flight fails"), 0);
}

TEST_F(LanwardTest, GatesAnswerBusyAtOnceAndSendNothing)
{
    setBlock({{240, 0}});
    announce();
    LanClient client(2);
    EXPECT_EQ(client.ask(R"({"resolution": "auto"})"), busy("resolution"));
    setBlock({{240, 1}, {0, 1}});
    EXPECT_EQ(client.ask(R"({"still capture": "action"})"), busy("still capture"));
    setBlock({{240, 1}, {244, 1}});
    EXPECT_EQ(client.ask(R"({"freeze": "on"})"), busy("freeze"));
    EXPECT_TRUE(service->waitForLog("MassStorageMode Now!"));
    auto nothing = hub->poll();
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->id, IPC_NOTHING_TO_SEND);
    // A command too long for a record is refused as a bad value.
    setBlock({{240, 1}});
    const std::string pad(1600, 'x');
    EXPECT_EQ(client.ask(R"({"zoom": {"pad": ")" + pad + R"(", "tele": 3}})"),
              R"({"zoom": {"error": -2, "result": "invalid parameter", "status": "ng"}})");
    nothing = hub->poll();
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->id, IPC_NOTHING_TO_SEND);
    // The engine goes on: the next command is sent.
    ASSERT_TRUE(client.send(R"({"freeze": "on"})"));
    auto sent = nextCommand();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->id, 304);
}

// One thread serves every client, and nothing is left of a client once it has gone: one descriptor a
// connection while it is open, none after.
TEST_F(LanwardTest, ClientsHoldOneDescriptorEachAndNoThread)
{
    announce();
    const int pid = service->child().pid();
    auto threads = [&] { return lanward_test::procStatusNumber(pid, "Threads:"); };
    auto descriptors = [&] { return lanward_test::openDescriptors(pid); };
    auto round = [&](int count) {
        std::vector<std::unique_ptr<LanClient>> clients;
        for (int c = 0; c < count; ++c) {
            clients.push_back(std::make_unique<LanClient>(10 + c));
            EXPECT_EQ(clients.back()->ask(R"({"freeze": "status"})"), R"({"freeze": 1})");
        }
        return clients;
    };
    round(10);
    ASSERT_TRUE(waitUntil([&] {
        return service->countInLog("]: slotClosedConnetion") == service->countInLog("]: slotNewConnetion[");
    })) << service->log();
    const long idleThreads = threads();
    const long idle = descriptors();
    for (int r = 0; r < 3; ++r) {
        auto clients = round(10);
        EXPECT_EQ(descriptors(), idle + 10);
        EXPECT_EQ(threads(), idleThreads);
        clients.clear();
        EXPECT_TRUE(waitUntil([&] { return descriptors() == idle; })) << descriptors() << " descriptors, idle " << idle;
    }
}

// Each whole JSON value of a client's stream is one request, answered in order: several in one
// write, one in several writes; bad values each get the answer of a bad request, and the stream is
// read on after them.
TEST_F(LanwardTest, EachJsonValueOfTheStreamIsOneRequest)
{
    announce();
    const std::string freeze = R"({"freeze": "status"})";
    const std::string frozen = R"({"freeze": 1})";
    const std::string notJson = R"({"error": -4, "result": "not found", "status": "ng"})";
    LanClient client(2);
    ASSERT_TRUE(client.send(freeze + R"({"foo": "get"}  {})" "\n"));
    EXPECT_EQ(client.receiveValues(3), (std::vector<std::string>{
                                           frozen, R"({"foo": {"error": -4, "result": "not found", "status": "ng"}})",
                                           R"({"error": -3, "result": "mechanical abnormality", "status": "ng"})"}));

    // One request in two writes, read apart.
    const int reads = service->countInLog("]: ReadData[");
    ASSERT_TRUE(client.send(R"({"freeze": "sta)"));
    ASSERT_TRUE(waitUntil([&] { return service->countInLog("]: ReadData[") > reads; })) << service->log();
    ASSERT_TRUE(client.send(R"(tus"})"));
    EXPECT_EQ(client.receiveValues(1), std::vector<std::string>{frozen});
    EXPECT_FALSE(client.receive(1500ms)) << "one request, one answer";

    // Three sets in one write: each reaches the hub in turn and is answered in order.
    ASSERT_TRUE(client.send(R"({"freeze": "on"}{"zoom": {"tele": 3}}{"freeze": "off"})"));
    const std::vector<std::pair<int, std::string>> sets = {{304, "freeze"}, {306, "zoom"}, {304, "freeze"}};
    auto command = nextCommand();
    for (const auto& [id, word] : sets) {
        if (command && command->id == IPC_NOTHING_TO_SEND) {
            command = nextCommand();
        }
        ASSERT_TRUE(command) << word;
        ASSERT_EQ(command->id, id);
        // The next command travels back as the reply to the hub's answer.
        const int request = requestId(command);
        command = hub->request(id, hubAnswer(word, "success", "127.0.0.2", request));
        EXPECT_EQ(client.receiveValues(1), std::vector<std::string>{"{\"" + word + "\": {\"status\": \"ok\"}}"});
    }

    // Bad streams, each followed by a good request; a value left unfinished is answered once the
    // client has gone quiet for a second.
    struct Case {
        std::string stream;
        std::vector<std::string> answers;
    };
    const std::vector<Case> cases = {
        {R"({"zoom": )", {notJson}},
        {"truefalse" + freeze, {notJson, frozen}},
        {freeze + "xyz", {frozen, notJson}},
        {freeze + "}" + freeze, {frozen, notJson, frozen}},
        {R"({"zoom": nul})" + freeze, {notJson, frozen}},
        {"%7B%22freeze%22%3A%20%22status%22%7D" + freeze, {frozen, frozen}},
        // 1 MB of unclosed brackets: its first 64 KiB are answered at once, the rest is dropped.
        {std::string(1024 * 1024, '['), {notJson}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream.substr(0, 40));
        ASSERT_TRUE(client.send(c.stream));
        EXPECT_EQ(client.receiveValues(c.answers.size(), 10s), c.answers);
        EXPECT_FALSE(client.receive(1500ms)) << "nothing more";
        EXPECT_EQ(client.ask(freeze), frozen) << "read on after it";
    }
    EXPECT_TRUE(service->child().running());
}

// 600 connections at once from one host: 64 are held and served, the others are closed at once
// with one log line; once they are gone a new client is answered, and descriptors and memory are
// back where they were.
class LanwardMemoryTest : public LanwardTest {
protected:
    // Under the address sanitizer freed memory is held back for a while; here it is given back at once.
    std::vector<std::pair<std::string, std::string>> serviceEnv() const override
    {
        const char* options = std::getenv("ASAN_OPTIONS");
        return {{"ASAN_OPTIONS", std::string(options != nullptr ? options : "") +
                                     ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}};
    }
};

TEST_F(LanwardMemoryTest, SixHundredConnectionsAtOnce)
{
    announce();
    const int pid = service->child().pid();
    const std::string status = R"({"freeze": "status"})";
    // A client that has come and gone: the server counts it no more.
    auto idleRound = [&] {
        const int ended = service->countInLog("]: Client ended (0 open)");
        {
            LanClient client(2);
            EXPECT_EQ(client.ask(status), R"({"freeze": 1})") << service->log();
        }
        EXPECT_TRUE(waitUntil([&] { return service->countInLog("]: Client ended (0 open)") > ended; }))
            << service->log();
    };
    idleRound();
    // Every client so far is gone.
    ASSERT_TRUE(waitUntil([&] {
        return service->countInLog("]: slotClosedConnetion") == service->countInLog("]: slotNewConnetion[");
    })) << service->log();
    std::this_thread::sleep_for(300ms);
    const long idleThreads = lanward_test::procStatusNumber(pid, "Threads:");
    const long idleDescriptors = lanward_test::openDescriptors(pid);
    const long idleRss = lanward_test::procStatusNumber(pid, "VmRSS:");
    std::vector<long> rssAfter;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            lanward_test::ConnectionBurst burst(600, 10, 30s);
            EXPECT_EQ(burst.established(), 600);
            EXPECT_TRUE(waitUntil([&] { return burst.closedByPeer() == 600 - kHeldConnections; }, 20s))
                << burst.closedByPeer() << " closed";
            EXPECT_EQ(lanward_test::openDescriptors(pid), idleDescriptors + kHeldConnections);
            EXPECT_EQ(lanward_test::procStatusNumber(pid, "Threads:"), idleThreads);
            EXPECT_EQ(burst.askOnHeld(status), R"({"freeze": 1})");
            std::printf("round %d: %d connections, %d held, %d closed at once; %ld descriptors (idle %ld)\n",
                        round, burst.established(), burst.established() - burst.closedByPeer(),
                        burst.closedByPeer(), lanward_test::openDescriptors(pid), idleDescriptors);
        }
        EXPECT_TRUE(waitUntil([&] { return lanward_test::openDescriptors(pid) == idleDescriptors; }, 10s))
            << lanward_test::openDescriptors(pid) << " descriptors, idle " << idleDescriptors;
        idleRound();
        // A round's refusals are one line, or counted in the run of the rounds before it.
        EXPECT_LE(linesLogged(*service, "Refusing clients: connection limit reached"), round + 1);
        rssAfter.push_back(lanward_test::procStatusNumber(pid, "VmRSS:"));
        std::printf("memory: %ld kB idle, %ld kB after round %d\n", idleRss, rssAfter.back(), round);
    }
    // The first round leaves the allocator's arenas filled; later
    // rounds find memory about where the first left it.
    EXPECT_LT(rssAfter[0], idleRss + 24 * 1024) << "kB";
    EXPECT_LT(rssAfter[2], rssAfter[0] + 6 * 1024) << "kB";
    EXPECT_TRUE(waitUntil([&] { return linesLogged(*service, "Refusing clients: connection limit reached") == 3; }))
        << service->log();
    EXPECT_TRUE(service->child().running());
}

// A client that sends faster than it is answered waits in the kernel: lanward takes no more of its
// requests than it serves, so its memory stays where it was, the client's answers keep coming and
// another client is answered meanwhile.
TEST_F(LanwardMemoryTest, AClientSendingFasterThanItIsServedWaitsInTheKernel)
{
    announce();
    const int pid = service->child().pid();
    const long idleRss = lanward_test::procStatusNumber(pid, "VmRSS:");
    auto flooder = std::make_unique<LanClient>(3);
    ASSERT_TRUE(flooder->connected());
    std::atomic<bool> sending{true};
    std::atomic<long> answers{0};
    std::thread reader([&] {
        while (sending) {
            if (auto bytes = flooder->receiveBytes(100ms)) {
                for (std::size_t at = bytes->find("not found"); at != std::string::npos;
                     at = bytes->find("not found", at + 1)) {
                    ++answers;
                }
            }
        }
    });
    std::string chunk;
    for (int i = 0; i < 2048; ++i) {
        chunk += "x ";
    }
    long sent = 0;
    for (const auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
        ASSERT_TRUE(flooder->send(chunk));
        sent += 2048;
    }
    const long floodRss = lanward_test::procStatusNumber(pid, "VmRSS:");
    EXPECT_EQ(LanClient(4).ask(R"({"freeze": "status"})"), R"({"freeze": 1})");
    sending = false;
    reader.join();
    std::printf("%ld requests sent in 3 s, %ld answered; memory %ld kB idle, %ld kB at the end\n", sent,
                answers.load(), idleRss, floodRss);
    EXPECT_GT(answers.load(), 0);
    EXPECT_LT(floodRss, idleRss + 32 * 1024) << "kB";
    flooder.reset();
    EXPECT_TRUE(service->child().running());
}

// 64 connections that send values back to back and never read, from one host or from 64 hosts of the
// LAN: 65,000-byte strings or objects, or the smallest values (`x `, answered not found; `1 `, no
// answer; a status request): what lanward holds of them is bounded per request, so the kernel's window
// paces them; a client of another host is answered during the flood (when the flood leaves a
// connection to make room with) and soon after it. The flood lasts LANWARD_FLOOD_SECONDS (6).
enum eFLOOD_t { kStrings, kObjects, kBareWords, kNumbers, kStatusRequests };
class LanwardFloodTest : public LanwardMemoryTest, public ::testing::WithParamInterface<std::tuple<int, eFLOOD_t>> {
protected:
    // The next case finds the namespace with loopback only again.
    void TearDown() override { am::testkit::removeTestLink("eth0"); }
    static constexpr int kValueBytes = 65000;
    // The generous bound of a newcomer's answer during the flood and after it.
    static constexpr std::chrono::seconds kSoon{15};
    // About 256 KiB of the kind's values.
    static std::string stream(eFLOOD_t kind)
    {
        if (kind == kStrings || kind == kObjects) {
            const std::string text = "\"" + std::string(kValueBytes - (kind == kObjects ? 7 : 2), 'A') + "\"";
            const std::string one = kind == kObjects ? "{" + text + ": 1}" : text;
            return one + one + one + one;
        }
        const std::string one = kind == kBareWords ? "x " : kind == kNumbers ? "1 " : R"({"freeze": "status"})";
        // Made at its whole size: gcc 12 misreads the move of a string grown in a loop (-Warray-bounds).
        const size_t count = (256 * 1024 + one.size() - 1) / one.size();
        std::string all(count * one.size(), ' ');
        for (size_t i = 0; i < count; ++i) {
            all.replace(i * one.size(), one.size(), one);
        }
        return all;
    }
public:
    static const char* name(eFLOOD_t kind)
    {
        static const char* const kNames[] = {"Strings", "Objects", "BareWords", "Numbers", "StatusRequests"};
        return kNames[kind];
    }
};

TEST_P(LanwardFloodTest, FloodOfLargeValues)
{
    const auto [hosts, kind] = GetParam();
    // The namespace is the test program's: a link of an earlier case goes first.
    am::testkit::removeTestLink("eth0");
    ASSERT_TRUE(am::testkit::addTestLink("eth0", "192.0.2.10/24"));
    for (int h = 0; h < hosts; ++h) {
        ASSERT_TRUE(am::testkit::addTestLinkAddress("eth0", "192.0.2." + std::to_string(100 + h) + "/24"));
    }
    ASSERT_TRUE(am::testkit::addTestLinkAddress("eth0", "192.0.2.9/24"));
    announce();
    const std::string status = R"({"freeze": "status"})";
    auto newcomer = [&](std::chrono::milliseconds timeout) -> std::optional<double> {
        const auto start = std::chrono::steady_clock::now();
        LanClient client("192.0.2.9", "192.0.2.10");
        if (client.ask(status, timeout) != R"({"freeze": 1})") {
            return std::nullopt;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    ASSERT_TRUE(newcomer(2s));
    const int pid = service->child().pid();
    std::this_thread::sleep_for(300ms);
    const long idleRss = lanward_test::procStatusNumber(pid, "VmRSS:");
    const std::string stream = LanwardFloodTest::stream(kind);
    std::vector<int> fds;
    for (int c = 0; c < kHeldConnections; ++c) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, ("192.0.2." + std::to_string(100 + c % hosts)).c_str(), &local.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(lanward_test::kLanPort);
        inet_pton(AF_INET, "192.0.2.10", &remote.sin_addr);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)), 0);
        fcntl(fd, F_SETFL, O_NONBLOCK);
        fds.push_back(fd);
    }
    std::atomic<bool> flooding{true};
    std::atomic<long> peakRss{idleRss};
    std::thread sampler([&] {
        while (flooding) {
            peakRss = std::max(peakRss.load(), lanward_test::procStatusNumber(pid, "VmRSS:"));
            std::this_thread::sleep_for(500ms);
        }
    });
    std::thread flood([&] {
        std::vector<std::size_t> at(fds.size(), 0);
        while (flooding) {
            std::vector<pollfd> entries;
            for (const int fd : fds) {
                entries.push_back({fd, POLLOUT, 0});
            }
            ::poll(entries.data(), entries.size(), 100);
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if ((entries[i].revents & POLLOUT) != 0) {
                    const ssize_t n = ::send(fds[i], stream.data() + at[i], stream.size() - at[i], MSG_NOSIGNAL);
                    if (n > 0) {
                        at[i] = (at[i] + static_cast<std::size_t>(n)) % stream.size();
                    }
                }
            }
        }
    });
    const auto seconds = std::chrono::seconds(envNumber("LANWARD_FLOOD_SECONDS", 6));
    std::this_thread::sleep_for(seconds / 2);
    // With one host the newcomer is made room; 64 hosts of one connection each leave it none. How
    // soon is printed; the bound is generous for two busy cores (unloaded it is milliseconds).
    const std::optional<double> during = newcomer(hosts == 1 ? kSoon : 2s);
    if (hosts == 1) {
        EXPECT_TRUE(during) << service->log().substr(0, 4000);
    }
    std::this_thread::sleep_for(seconds / 2);
    flooding = false;
    flood.join();
    sampler.join();
    for (const int fd : fds) {
        ::close(fd);
    }
    const auto closed = std::chrono::steady_clock::now();
    std::optional<double> after;
    while (!after && std::chrono::steady_clock::now() < closed + 30s) {
        after = newcomer(5s);
        if (!after) {
            // Refused: a newcomer that knocks again at once only keeps lanward from the rest.
            std::this_thread::sleep_for(50ms);
        }
    }
    const double afterSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    // What the flood took comes back.
    long rssAfter = 0;
    waitUntil([&] { return (rssAfter = lanward_test::procStatusNumber(pid, "VmRSS:")) < idleRss + 24 * 1024; }, 10s);
    std::printf("memory %ld kB after the flood\n", rssAfter);
    EXPECT_LT(rssAfter, idleRss + 24 * 1024) << "kB";
    std::printf("flood of %s from %d host(s), %lld s: memory %ld kB idle, %ld kB at most; newcomer answered "
                "in %.3f s during it, %.3f s after the flood's end\n",
                name(kind), hosts, static_cast<long long>(seconds.count()), idleRss, peakRss.load(),
                during.value_or(-1.0), afterSeconds);
    EXPECT_LT(peakRss.load(), idleRss + 64 * 1024) << "kB";
    EXPECT_TRUE(after);
    // 64 hosts of one connection each give no room until one of them has ended: with strings (no answer
    // makes them reset) once lanward has read to its end what its client's kernel still held, on
    // loopback megabytes a connection. Unloaded well under 3 s; the bound is generous.
    EXPECT_LT(afterSeconds, std::chrono::duration<double>(kSoon).count());
    EXPECT_TRUE(service->child().running());
}

INSTANTIATE_TEST_SUITE_P(Flood, LanwardFloodTest,
                         ::testing::Combine(::testing::Values(1, kHeldConnections),
                                            ::testing::Values(kStrings, kObjects, kBareWords, kNumbers,
                                                              kStatusRequests)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "Hosts" +
                                    LanwardFloodTest::name(std::get<1>(info.param));
                         });

// One host holding all 64 connections: each other host that connects is served, the longest-idle of
// the first host's connections closed for it, never its connection with a command in flight; the
// first host's own next connection is refused.
TEST_F(LanwardTest, AHostHoldingEveryConnectionMakesRoomForOthers)
{
    announce();
    const std::string status = R"({"freeze": "status"})";
    std::vector<std::unique_ptr<LanClient>> held;
    // The first connection, the longest idle, has a command in flight.
    held.push_back(std::make_unique<LanClient>(10));
    ASSERT_TRUE(held.back()->send(R"({"zoom": {"tele": 3}})"));
    auto zoom = nextCommand();
    ASSERT_TRUE(zoom);
    ASSERT_TRUE(fillConnections(held)) << service->log();
    std::vector<std::unique_ptr<LanClient>> others;
    for (int host = 21; host <= 24; ++host) {
        others.push_back(std::make_unique<LanClient>(host));
        EXPECT_EQ(others.back()->ask(status), R"({"freeze": 1})") << host << "\n" << service->log();
    }
    // The four idlest but the busy one, in the order they came.
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held[i]->closedByPeer(i >= 1 && i <= 4 ? 1s : 10ms), i >= 1 && i <= 4) << "connection " << i;
    }
    EXPECT_EQ(service->countInLog("Connection limit reached: closing the longest-idle connection of 127.0.0.10 for "),
              1);
    // The busy connection gets its answer.
    hub->request(306, hubAnswer("zoom", "success", "127.0.0.10", requestId(zoom)));
    EXPECT_EQ(held[0]->receive(), R"({"zoom": {"status": "ok"}})");
    // No room is made for the first host's own next connection; another host's second one is served.
    LanClient more(10);
    EXPECT_TRUE(more.closedByPeer()) << service->log();
    EXPECT_EQ(service->countInLog("Refusing clients: connection limit reached"), 1);
    LanClient second(21);
    EXPECT_EQ(second.ask(status), R"({"freeze": 1})");
    EXPECT_TRUE(held[5]->closedByPeer());
    EXPECT_EQ(held.back()->ask(status), R"({"freeze": 1})");
}

// A client that ends its sending after its requests (a FIN, as `nc -N` does) gets every answer, a set's
// from the hub too, and then the connection's end; one that resets is closed at once.
TEST_F(LanwardTest, AHalfClosedClientGetsItsAnswersThenTheEnd)
{
    announce();
    const std::string status = R"({"freeze": "status"})";
    for (const int count : {1, 3}) {
        LanClient client(2);
        std::string requests;
        for (int i = 0; i < count; ++i) {
            requests += status;
        }
        ASSERT_TRUE(client.send(requests));
        ASSERT_TRUE(client.shutdownSending());
        EXPECT_EQ(client.receiveValues(count), std::vector<std::string>(count, R"({"freeze": 1})")) << service->log();
        EXPECT_TRUE(client.closedByPeer()) << count;
    }
    // An unfinished value at the FIN is answered as after a pause.
    {
        LanClient client(2);
        ASSERT_TRUE(client.send(R"({"freeze": "status")"));
        ASSERT_TRUE(client.shutdownSending());
        EXPECT_EQ(client.receive(500ms), R"({"error": -4, "result": "not found", "status": "ng"})");
        EXPECT_TRUE(client.closedByPeer());
    }
    LanClient setter(3);
    ASSERT_TRUE(setter.send(R"({"freeze": "on"})"));
    ASSERT_TRUE(setter.shutdownSending());
    auto freeze = nextCommand();
    ASSERT_TRUE(freeze);
    ASSERT_EQ(freeze->id, 304);
    // Still open while the hub has the set.
    EXPECT_FALSE(setter.closedByPeer(200ms));
    hub->request(304, hubAnswer("freeze", "success", "127.0.0.3", requestId(freeze)));
    EXPECT_EQ(setter.receive(), R"({"freeze": {"status": "ok"}})");
    EXPECT_TRUE(setter.closedByPeer());

    const int ended = service->countInLog("]: Client ended (0 open)");
    LanClient resetter(4);
    ASSERT_TRUE(resetter.send(R"({"freeze": "off"})"));
    freeze = nextCommand();
    ASSERT_TRUE(freeze);
    resetter.reset();
    // Gone before the hub answers.
    EXPECT_TRUE(waitUntil([&] { return service->countInLog("]: Client ended (0 open)") > ended; })) << service->log();
    hub->request(304, hubAnswer("freeze", "success", "127.0.0.4", requestId(freeze)));
    EXPECT_EQ(LanClient(5).ask(status), R"({"freeze": 1})");
}

// A command file piped through a client that half-closes after it (`nc -N`): 4,000 requests and a
// set, far more than one read; every request is answered in order, the set reaches the hub and is
// answered, then the connection ends.
TEST_F(LanwardTest, ACommandFileThenAHalfCloseIsAnsweredWhole)
{
    announce();
    constexpr int kRequests = 4000;
    std::string file;
    for (int i = 0; i < kRequests; ++i) {
        file += "{\"freeze\": \"status\"}\n";
    }
    file += "{\"freeze\": \"on\"}\n";
    LanClient client(2);
    ASSERT_TRUE(client.send(file));
    ASSERT_TRUE(client.shutdownSending());
    const std::vector<std::string> answers = client.receiveValues(kRequests, 30s);
    EXPECT_EQ(answers, std::vector<std::string>(kRequests, R"({"freeze": 1})")) << answers.size() << " answers";
    auto freeze = nextCommand(10s);
    ASSERT_TRUE(freeze);
    ASSERT_EQ(freeze->id, 304);
    hub->request(304, hubAnswer("freeze", "success", "127.0.0.2", requestId(freeze)));
    EXPECT_EQ(client.receiveValues(1), std::vector<std::string>{R"({"freeze": {"status": "ok"}})"});
    EXPECT_TRUE(client.closedByPeer());
}

// Newcomers of 5 hosts together at a server full of connections that each have a request inside (the
// interface waits on nmcli): one waits for room, the others in the kernel's queue; each is answered or
// closed, none is left open unanswered, and no descriptor is left behind.
TEST_F(LanwardTest, NewcomersOfFiveHostsAtAFullServerAreEachAnsweredOrClosed)
{
    const Eth0Link link;
    ASSERT_TRUE(link.added());
    announce();
    const int pid = service->child().pid();
    const long idle = lanward_test::openDescriptors(pid);
    ASSERT_TRUE(sandbox.writeFile("/tmp/nmcli/delay", "1"));
    const std::string status = R"({"freeze": "status"})";
    std::vector<std::unique_ptr<LanClient>> held;
    ASSERT_TRUE(fillConnections(held)) << service->log();
    ASSERT_TRUE(held[0]->send(R"({"network setting": "get"})"));
    ASSERT_TRUE(service->waitForLog("parseCommand: {\"network setting\": \"get\"}"));
    for (std::size_t i = 1; i < held.size(); ++i) {
        ASSERT_TRUE(held[i]->send(status));
    }
    ASSERT_TRUE(waitUntil([&] { return service->countInLog("ReadData[127.0.0.10") == kHeldConnections; }))
        << service->log();
    std::vector<std::unique_ptr<LanClient>> newcomers;
    for (int host = 21; host <= 25; ++host) {
        newcomers.push_back(std::make_unique<LanClient>(host));
        ASSERT_TRUE(newcomers.back()->send(status));
    }
    int answered = 0;
    for (std::size_t i = 0; i < newcomers.size(); ++i) {
        const auto answer = newcomers[i]->receive(10s);
        if (answer) {
            EXPECT_EQ(*answer, R"({"freeze": 1})");
            ++answered;
        } else {
            EXPECT_TRUE(newcomers[i]->closedByPeer(10ms)) << "newcomer " << i << " left open unanswered";
        }
    }
    std::printf("%d of 5 newcomers answered, the others closed\n", answered);
    EXPECT_GE(answered, 1);
    held.clear();
    newcomers.clear();
    EXPECT_TRUE(waitUntil([&] { return lanward_test::openDescriptors(pid) == idle; }))
        << lanward_test::openDescriptors(pid) << " descriptors, idle " << idle << ":\n" << lanward_test::descriptorList(pid);
}

// Four clients opening connections as fast as they can and ending each at once in turn: a close, two
// resets, a request then a close, a request and a half-close then a reset, until `end` or lanward's
// end. The connections made.
long endConnectionsAtOnce(ServiceProcess& service, std::chrono::steady_clock::time_point end)
{
    const std::string status = R"({"freeze": "status"})";
    std::atomic<bool> going{true};
    std::atomic<long> made{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&, t] {
            for (long i = 0; going;) {
              // A few at once, as port checks in parallel come.
              for (const int fd : lanward_test::connectBurstFrom(20 + t, 8)) {
                ++made;
                switch ((i++ + t) % 5) {
                case 0:
                    ::close(fd);
                    break;
                case 1:
                case 2:
                    lanward_test::resetConnection(fd);
                    break;
                case 3:
                    ::send(fd, status.data(), status.size(), MSG_NOSIGNAL);
                    ::close(fd);
                    break;
                default:
                    ::send(fd, status.data(), status.size(), MSG_NOSIGNAL);
                    ::shutdown(fd, SHUT_WR);
                    lanward_test::resetConnection(fd);
                    break;
                }
              }
            }
        });
    }
    while (std::chrono::steady_clock::now() < end && service.child().running()) {
        std::this_thread::sleep_for(50ms);
    }
    going = false;
    for (std::thread& client : clients) {
        client.join();
    }
    return made.load();
}

// Connections ended at once as fast as clients can: lanward lives on, holds no descriptor of theirs
// afterwards and answers another host. LANWARD_CHURN_SECONDS (8) long; run on the build without
// sanitizers too, whose timing the ends race with.
TEST_F(LanwardTest, ChurnOfConnectionsEndedAtOnce)
{
    announce();
    const int pid = service->child().pid();
    const long idle = lanward_test::openDescriptors(pid);
    const std::string status = R"({"freeze": "status"})";
    const long made = endConnectionsAtOnce(
        *service, std::chrono::steady_clock::now() + std::chrono::seconds(envNumber("LANWARD_CHURN_SECONDS", 8)));
    std::printf("%ld connections opened and ended at once\n", made);
    ASSERT_TRUE(service->child().running()) << "after " << made << " connections: exit "
                                            << service->child().exitStatus() << " signal "
                                            << service->child().termSignal() << "\n"
                                            << service->child().stderrText();
    EXPECT_GT(made, 1000);
    EXPECT_EQ(LanClient(30).ask(status), R"({"freeze": 1})");
    EXPECT_TRUE(waitUntil([&] { return lanward_test::openDescriptors(pid) == idle; }))
        << lanward_test::openDescriptors(pid) << " descriptors, idle " << idle << ":\n" << lanward_test::descriptorList(pid);
}

// Clients that send a request, half-close and reset 1 ms later, four at a time for
// LANWARD_CHURN_SECONDS (8): each reset frees its connection at once, so lanward's descriptors stay
// within its connections' bound and come back.
TEST_F(LanwardTest, ChurnOfClientsThatHalfCloseThenReset)
{
    announce();
    const int pid = service->child().pid();
    const long idle = lanward_test::openDescriptors(pid);
    const std::string idleList = lanward_test::descriptorList(pid);
    const std::string status = R"({"freeze": "status"})";
    std::atomic<bool> going{true};
    std::atomic<long> made{0};
    std::atomic<long> peak{idle};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&, t] {
            while (going) {
                const int fd = lanward_test::connectFrom(20 + t);
                if (fd < 0) {
                    continue;
                }
                ++made;
                ::send(fd, status.data(), status.size(), MSG_NOSIGNAL);
                ::shutdown(fd, SHUT_WR);
                std::this_thread::sleep_for(1ms);
                lanward_test::resetConnection(fd);
            }
        });
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(envNumber("LANWARD_CHURN_SECONDS", 8));
    while (std::chrono::steady_clock::now() < end && service->child().running()) {
        peak = std::max(peak.load(), lanward_test::openDescriptors(pid));
        std::this_thread::sleep_for(20ms);
    }
    going = false;
    for (std::thread& client : clients) {
        client.join();
    }
    std::printf("%ld connections half-closed then reset; descriptors %ld idle, %ld at most; %d refusal episodes\n",
                made.load(), idle, peak.load(), service->countInLog("Refusing clients"));
    ASSERT_TRUE(service->child().running()) << service->child().stderrText();
    // At most its connections, the newcomer waiting for room and the probes of the descriptors left.
    EXPECT_LE(peak.load(), idle + kHeldConnections + 16);
    EXPECT_EQ(LanClient(30).ask(status), R"({"freeze": 1})");
    EXPECT_TRUE(waitUntil([&] { return lanward_test::openDescriptors(pid) == idle; }))
        << lanward_test::openDescriptors(pid) << " descriptors, idle " << idle << ":\n" << lanward_test::descriptorList(pid) << "idle:\n" << idleList;
}

// lanward at the device's log level (info) under input that repeats one cause without end, for
// LANWARD_LOG_SECONDS (10): its log takes the first line of each cause, as ever, and one line that
// counts the rest once the run is over, not a line or two per request.
// The door a flood comes in by: TCP connections, or discovery datagrams (broadcasts) from as many
// source addresses of the test's link "eth0".
enum class eDOOR { Tcp, Udp };

class LanwardLogBoundTest : public LanwardTest {
protected:
    std::vector<std::pair<std::string, std::string>> serviceEnv() const override
    {
        return {{"AM_CAMERA_LOG_LEVEL", "info"}};
    }
    static std::chrono::seconds length() { return std::chrono::seconds(envNumber("LANWARD_LOG_SECONDS", 10)); }
    // What the run added to the log, once each of its causes has been summed up.
    std::size_t grownBy(std::size_t before, int summaries)
    {
        EXPECT_TRUE(waitUntil([&] { return service->countInLog(" more times)") >= summaries; }, 20s))
            << service->log().substr(before, 4000);
        const std::size_t size = service->log().size();
        std::printf("log: %zu bytes before, %zu bytes added\n%s", before, size - before,
                    service->log().substr(before, 4000).c_str());
        return size - before;
    }
    static constexpr std::size_t kBound = 64 * 1024;

    static constexpr uint16_t kDiscoveryPort = 15136;

    // The namespace's UDP datagrams dropped at a full receive buffer so far.
    static long udpReceiveDrops()
    {
        std::ifstream snmp("/proc/net/snmp");
        std::string names;
        std::string values;
        for (std::string line; std::getline(snmp, line);) {
            if (line.rfind("Udp: ", 0) == 0) {
                (names.empty() ? names : values) = line;
            }
        }
        std::istringstream nameWords(names);
        std::istringstream valueWords(values);
        for (std::string name, value; nameWords >> name && valueWords >> value;) {
            if (name == "RcvbufErrors") {
                return std::atol(value.c_str());
            }
        }
        return -1;
    }

    // Five clients sending unknown words of their own, each word a new text: by TCP (127.0.0.50 to
    // .54) pipelined as fast as lanward takes them, by UDP (192.0.2.50 to .54) a datagram each
    // millisecond while lanward's receive queue holds less than a quarter of its buffer: lanward always
    // has datagrams waiting, and the kernel drops none at a full buffer (which would drop another
    // client's word too). stop() ends the sending; the TCP clients then read what is still answered.
    class FloodOfNewTexts {
    public:
        explicit FloodOfNewTexts(eDOOR door = eDOOR::Tcp) : m_door(door), m_drops(udpReceiveDrops())
        {
            for (int c = 0; c < 5; ++c) {
                m_threads.emplace_back([this, c] { m_door == eDOOR::Tcp ? tcpClient(c) : udpClient(c); });
            }
        }
        ~FloodOfNewTexts() { stop(); }
        void stop()
        {
            m_going = false;
            for (std::thread& thread : m_threads) {
                thread.join();
            }
            m_threads.clear();
        }
        long sent() const { return m_sent.load(); }
        // TCP: the words answered; UDP: the datagrams that reached lanward's socket.
        long answered() const
        {
            return m_door == eDOOR::Tcp ? m_answered.load() : m_sent.load() - dropped();
        }
        // The namespace's datagrams dropped at a full receive buffer since the flood began.
        long dropped() const { return udpReceiveDrops() - m_drops; }

    private:
        void tcpClient(int c)
        {
            const int fd = lanward_test::connectFrom(50 + c);
            std::string pending;
            std::string received;
            long number = 0;
            long answered = 0;
            auto drainedAt = std::chrono::steady_clock::now() + 1s;
            while (fd >= 0 && (m_going || std::chrono::steady_clock::now() < drainedAt)) {
                // At most 64 words under way: what waits in the kernel is answered soon after the end.
                if (m_going && number - answered < 64) {
                    pending += "{\"zz" + std::to_string(c) + "n" + std::to_string(++number) + "\": 0}";
                    ++m_sent;
                }
                pollfd entry{fd, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
                ::poll(&entry, 1, 100);
                if ((entry.revents & POLLOUT) != 0) {
                    const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    pending.erase(0, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
                }
                if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    char buffer[65536];
                    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
                    if (n <= 0 && (entry.revents & POLLIN) != 0) {
                        break;  // the service ended
                    }
                    received.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
                    for (std::size_t at = received.find("not found"); at != std::string::npos; at = received.find("not found")) {
                        ++m_answered;
                        ++answered;
                        received.erase(0, at + 9);
                    }
                    drainedAt = std::chrono::steady_clock::now() + 1s;
                }
                if (!m_going && pending.empty() && drainedAt > std::chrono::steady_clock::now() + 1s) {
                    drainedAt = std::chrono::steady_clock::now() + 1s;
                }
            }
            ::close(fd);
        }

        void udpClient(int c)
        {
            lanward_test::UdpPeer peer("192.0.2." + std::to_string(50 + c));
            for (long number = 1; m_going && peer.bound(); ++number) {
                // Looked at each 8th datagram (a look walks the kernel's socket table): 5 clients
                // overshoot the quarter by at most 40 datagrams.
                while (number % 8 == 1 && m_going && lanward_test::udpReceiveQueue(kDiscoveryPort) > m_queueBound) {
                    std::this_thread::sleep_for(1ms);
                }
                if (peer.sendTo("255.255.255.255", kDiscoveryPort,
                                "{\"zzU" + std::to_string(c) + "n" + std::to_string(number) + "\": 0}")) {
                    ++m_sent;
                }
                std::this_thread::sleep_for(1ms);
            }
        }

        std::atomic<bool> m_going{true};
        std::atomic<long> m_sent{0};
        std::atomic<long> m_answered{0};
        const eDOOR m_door;
        const long m_drops;
        const long m_queueBound = [] {
            long buffer = 0;
            std::ifstream("/proc/sys/net/core/rmem_default") >> buffer;
            return (buffer > 0 ? buffer : 212992) / 4;
        }();
        std::vector<std::thread> m_threads;
    };

    // The lines each run site of a piece of log stands for (a line for each first line, and the lines
    // each count names), by the site's "file:line".
    static std::map<std::string, long> accountedBySite(const std::string& log)
    {
        static const std::regex line(R"(^\[[^\]]*\]\[[^\]]*\]\[([^ :]+:[0-9]+): .*?\]: (.*)$)");
        static const std::regex count(R"(.*\(([0-9]+) more (times|lines of other texts)\)$)");
        std::map<std::string, long> sites;
        std::istringstream text(log);
        for (std::string each; std::getline(text, each);) {
            std::smatch m;
            if (!std::regex_match(each, m, line)) {
                continue;
            }
            const std::string site = m[1].str();
            const std::string message = m[2].str();
            std::smatch n;
            sites[site] += std::regex_match(message, n, count) ? std::atol(n[1].str().c_str()) : 1;
        }
        return sites;
    }
    // The site of the first line holding text.
    static std::string siteOf(const std::string& log, const std::string& text)
    {
        const std::size_t at = log.find(text);
        if (at == std::string::npos) {
            return "";
        }
        const std::size_t begin = log.rfind('\n', at) + 1;
        static const std::regex line(R"(^\[[^\]]*\]\[[^\]]*\]\[([^ :]+:[0-9]+): .*)");
        std::smatch m;
        const std::string whole = log.substr(begin, log.find('\n', at) - begin);
        return std::regex_match(whole, m, line) ? m[1].str() : "";
    }
};

// A stop during a flood of new texts from five clients, by SIGTERM and by a restart by hand: lanward
// writes what its runs count and hold before it ends, so every unknown word it answered is in the
// log, written or counted, at the TCP intake's site and at the answer's; and what its stop second
// still answers is held and counted as before, so the log grows by a few KB from the signal to the end
// (it grew by MB), as the control, the flood alone for as long, does.
TEST_F(LanwardLogBoundTest, AStopDuringAFloodOfNewTextsLeavesTheirCountsInTheLog)
{
    enum class eSTOP { None, Sigterm, ByHand };
    const struct {
        const char* name;
        eSTOP stop;
    } kStops[] = {{"the flood alone", eSTOP::None}, {"a restart by hand", eSTOP::ByHand}, {"SIGTERM", eSTOP::Sigterm}};
    for (const auto& c : kStops) {
        SCOPED_TRACE(c.name);
        announce();
        const std::size_t before = service->log().size();
        FloodOfNewTexts flood;
        ASSERT_TRUE(waitUntil([&] { return flood.answered() > 3000; }, 20s)) << flood.answered();
        std::this_thread::sleep_for(1s);
        const std::size_t atSignal = service->log().size();
        const long answeredAtSignal = flood.answered();
        std::unique_ptr<ServiceProcess> next;
        if (c.stop == eSTOP::None) {
            std::this_thread::sleep_for(1050ms);
        } else {
            if (c.stop == eSTOP::Sigterm) {
                kill(service->child().pid(), SIGTERM);
            } else {
                const char* program = std::getenv("AM_LANWARD_PROGRAM");
                next = std::make_unique<ServiceProcess>(sandbox, program != nullptr ? program : LANWARD, "lanward",
                                                        serviceEnv());
                ASSERT_TRUE(next->start());
            }
            ASSERT_TRUE(waitUntil([&] { return !service->child().running(); }, 10s));
        }
        const std::size_t stopped = service->log().size() - atSignal;
        const long answeredMeanwhile = flood.answered() - answeredAtSignal;
        flood.stop();
        const std::string added = service->log().substr(before);
        std::printf("%s: %ld words answered from the signal on; the log grew by %zu bytes\n%s", c.name,
                    answeredMeanwhile, stopped, added.substr(atSignal - before, 3000).c_str());
        EXPECT_GT(answeredMeanwhile, 300);
        EXPECT_LT(stopped, 16u * 1024) << added.substr(atSignal - before, 8000);
        if (c.stop == eSTOP::None) {
            continue;
        }
        const std::map<std::string, long> sites = accountedBySite(added);
        const std::string intake = siteOf(added, "]: Unknown command: {\"zz");
        const std::string answer = siteOf(added, R"(": {"error": -4, "result": "not found", "status": "ng"}})");
        std::printf("%ld unknown words queued by the clients, %ld answered; in the log: intake %ld, answers %ld\n",
                    flood.sent(), flood.answered(), sites.count(intake) ? sites.at(intake) : 0,
                    sites.count(answer) ? sites.at(answer) : 0);
        ASSERT_FALSE(intake.empty()) << added.substr(0, 4000);
        ASSERT_FALSE(answer.empty()) << added.substr(0, 4000);
        for (const std::string& site : {intake, answer}) {
            EXPECT_GE(sites.at(site), flood.answered()) << site << "\n" << added.substr(added.size() > 4000 ? added.size() - 4000 : 0);
            EXPECT_LE(sites.at(site), flood.sent()) << site;
        }
        if (next) {
            // The next lanward serves.
            service = std::move(next);
            ASSERT_TRUE(waitUntil([&] { return LanClient(200).connected(); }, 10s)) << service->log();
            hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
            ASSERT_TRUE(waitUntil([&] { return hub->poll().has_value(); })) << service->log();
        }
    }
}

TEST_F(LanwardLogBoundTest, InvalidValuesFromEightConnections)
{
    announce();
    const std::size_t before = service->log().size();
    std::atomic<bool> going{true};
    std::atomic<long> answered{0};
    std::string chunk;
    while (chunk.size() < 16 * 1024) {
        chunk += "x ";
    }
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            const int fd = lanward_test::connectFrom(40 + c);
            std::size_t at = 0;
            while (going && fd >= 0) {
                pollfd entry{fd, POLLIN | POLLOUT, 0};
                ::poll(&entry, 1, 100);
                if ((entry.revents & POLLOUT) != 0) {
                    const ssize_t n = ::send(fd, chunk.data() + at, chunk.size() - at,
                                             MSG_NOSIGNAL | MSG_DONTWAIT);
                    at = (at + static_cast<std::size_t>(std::max<ssize_t>(n, 0))) % chunk.size();
                }
                if ((entry.revents & POLLIN) != 0) {
                    char buffer[65536];
                    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
                    const std::string bytes(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
                    for (std::size_t p = bytes.find("not found"); p != std::string::npos; p = bytes.find("not found", p + 1)) {
                        ++answered;
                    }
                }
            }
            ::close(fd);
        });
    }
    std::this_thread::sleep_for(length());
    going = false;
    for (std::thread& client : clients) {
        client.join();
    }
    std::printf("%ld invalid values answered\n", answered.load());
    EXPECT_GT(answered.load(), 1000);
    // The parser's line and the refusal, each once and summed up once.
    const std::size_t grown = grownBy(before, 2);
    EXPECT_LT(grown, kBound);
    EXPECT_EQ(service->countInLog("]: error message: "), 2) << service->log().substr(before, 4000);
    EXPECT_EQ(service->countInLog(R"(]: {"error": -4, "result": "not found", "status": "ng"})"), 2);
    // The run is over: the next invalid value is written again.
    LanClient late(49);
    EXPECT_EQ(late.ask("x "), R"({"error": -4, "result": "not found", "status": "ng"})");
    EXPECT_TRUE(waitUntil([&] { return service->countInLog("]: error message: ") == 3; })) << service->log().substr(before);
}

TEST_F(LanwardLogBoundTest, ConnectionsResetAsFastAsClientsCan)
{
    announce();
    const std::size_t before = service->log().size();
    const long made = endConnectionsAtOnce(*service, std::chrono::steady_clock::now() + length());
    std::printf("%ld connections opened and ended at once\n", made);
    ASSERT_TRUE(service->child().running());
    EXPECT_GT(made, 1000);
    const std::size_t grown = grownBy(before, 1);
    EXPECT_LT(grown, kBound);
    EXPECT_GE(service->countInLog("]: socketError: Connection reset by peer"), 1);
    EXPECT_EQ(LanClient(30).ask(R"({"freeze": "status"})"), R"({"freeze": 1})");
}

// Eight clients pipelining one request each as fast as lanward answers, for LANWARD_FLOOD_SECONDS (3),
// at the device's log level, in each state a client meets and with values outside their tables (each
// client's values its own, so the texts differ), and with no settings block or a FIFO at its name: the
// log takes the first lines of the causes and counts the rest, a few kB whatever the rate. The control
// is the same flood of valid values.
enum class eHUB_SIDE {
    Answers,  // every command carried out
    Refuses,  // every command refused, as in the region choice or for a command the USB video forbids
    Absent,   // no hub polls: every command waits out its answer time
};
// What stands at the settings block's name once the settings are announced.
enum class eBLOCK_FILE { Regular, Missing, Fifo };
struct stFLOOD_CASE_t {
    const char* name;
    std::map<std::size_t, int32_t> block;  // the settings words of the state
    bool announced;
    const char* request;  // "%d": base + the client's running number (modulo modulo, unless 0)
    int base;
    int modulo;
    eHUB_SIDE hub;
    const char* answer;   // each answer holds it
    const char* line;     // the flood's first line, at least once
    eBLOCK_FILE file = eBLOCK_FILE::Regular;
};

const stFLOOD_CASE_t kFloodCases[] = {
    {"ValidValues", {{240, 1}}, true, R"({"contrast": %d})", 0, 11, eHUB_SIDE::Answers, R"({"contrast": {)",
     "push command queue["},
    {"MassStorage", {{240, 1}, {244, 1}}, true, R"({"freeze": "on"})", 0, 0, eHUB_SIDE::Answers, R"("result": "busy")",
     "]: MassStorageMode Now!"},
    {"CameraPictureNotTheOutput", {{240, 0}}, true, R"({"resolution": "hd"})", 0, 0, eHUB_SIDE::Answers,
     R"("result": "busy")", "]: Camera output now"},
    {"InputNotTheCamera", {{240, 1}, {200, 1}}, true, R"({"antireflection": "on"})", 0, 0, eHUB_SIDE::Answers,
     R"("result": "busy")", "]: It\u2019s only to change on Camera output"},
    {"SettingsNotYetAnnounced", {{240, 1}}, false, R"({"freeze": "on"})", 0, 0, eHUB_SIDE::Answers,
     R"("result": "busy")", R"(]: {"freeze": {"error": -1)"},
    {"RefusedByTheHub", {{240, 1}}, true, R"({"contrast": %d})", 0, 11, eHUB_SIDE::Refuses, R"("status": "ng")",
     "]: detail: "},
    {"NoHub", {{240, 1}}, true, R"({"contrast": %d})", 0, 11, eHUB_SIDE::Absent, R"("status": "ng")",
     "Too late to be served in its answer time"},
    {"ContrastOutsideItsTable", {{240, 1}}, true, R"({"contrast": %d})", 11, 0, eHUB_SIDE::Answers,
     R"({"contrast": {"error": -2)", "]: invalid parameter: "},
    {"InvalidDatetime", {{240, 1}}, true, R"({"datetime": "2024-13-%d"})", 0, 0, eHUB_SIDE::Answers,
     R"({"datetime": {"error": -2)", "]: invalid parameter: \"2024-13-"},
    {"ResolutionOutsideItsTable", {{240, 1}}, true, R"({"resolution": "r%d"})", 0, 0, eHUB_SIDE::Answers,
     R"({"resolution": {"error": -2)", "]: invalid parameter: \"r"},
    {"RotationAngleOutsideItsTable", {{240, 1}}, true, R"({"rotation angle": %d})", 181, 0, eHUB_SIDE::Answers,
     R"({"rotation angle": {"error": -2)", "]: invalid parameter: "},
    {"AudioVolumeOutsideItsTable", {{240, 1}}, true, R"({"audio volume": %d})", 11, 0, eHUB_SIDE::Answers,
     R"({"audio volume": {"error": -2)", "]: invalid parameter: "},
    {"NoSettingsBlock", {{240, 1}}, true, R"({"freeze": "on"})", 0, 0, eHUB_SIDE::Answers, R"("result": "busy")",
     "]: Couldn't open shared file!: /run/shm/camera.conf", eBLOCK_FILE::Missing},
    {"FifoAtTheSettingsBlock", {{240, 1}}, true, R"({"freeze": "status"})", 0, 0, eHUB_SIDE::Answers,
     R"("result": "busy")", "]: Couldn't open shared file!: /run/shm/camera.conf", eBLOCK_FILE::Fifo},
};

class LanwardRefusalLogBoundTest : public LanwardTest, public ::testing::WithParamInterface<stFLOOD_CASE_t> {
protected:
    std::vector<std::pair<std::string, std::string>> serviceEnv() const override
    {
        // With no hub a command's answer time passes within the flood.
        return {{"AM_CAMERA_LOG_LEVEL", "info"}, {"AM_LANWARD_WAITS_MS", "1000,1000"}};
    }
};

// The hub's refusal as the hub words it: the exception's text as the detail.
const std::string kHubRefusal = R"(, "info": {"detail": "ClSvcException: the request is not served in this state )"
                                R"((the region choice waits for its answer; the USB video holds the camera): )"
                                R"(services/system/state/stateBase.cpp:120 judgeRequest, request refused by the )"
                                R"(state's table of what it serves, see the state's requests", "value": -1})";

TEST_P(LanwardRefusalLogBoundTest, EightPipeliningClientsAddAFewKilobytes)
{
    const stFLOOD_CASE_t& flood = GetParam();
    std::map<std::size_t, int32_t> block{{4, 1}, {128, 1}, {132, 32}, {136, 32}, {140, 64}, {144, 64}};
    for (const auto& word : flood.block) {
        block[word.first] = word.second;
    }
    setBlock(block);
    if (flood.announced) {
        announce();
    }
    if (flood.file != eBLOCK_FILE::Regular) {
        ASSERT_TRUE(sandbox.remove("/run/shm/camera.conf"));
    }
    if (flood.file == eBLOCK_FILE::Fifo) {
        ASSERT_EQ(::mkfifo(sandbox.hostPath("/run/shm/camera.conf").c_str(), 0600), 0);
    }
    const std::size_t before = service->log().size();
    std::atomic<bool> going{true};
    std::atomic<long> sent{0};
    std::atomic<long> answered{0};
    std::atomic<long> unexpected{0};
    std::thread hubSide([&] {
        while (going && flood.hub != eHUB_SIDE::Absent) {
            const auto command = hub->nextMessage(100ms);
            if (!command) {
                continue;
            }
            const am::json::Json body = am::json::parse(recordText(*command));
            const std::string word = body.is_object() && !body.empty() ? body.items().begin().key() : "";
            std::string key = "freeze";
            for (const auto& member : body.items()) {
                if (member.key() != "addr" && member.key() != "dest" && member.key() != "id" && member.key() != "src") {
                    key = member.key();
                }
            }
            const bool ok = flood.hub == eHUB_SIDE::Answers;
            hub->request(command->id, hubAnswer(key, ok ? "success" : "error", body.value("addr", ""),
                                                body.value("id", -1), ok ? "" : kHubRefusal));
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(envNumber("LANWARD_FLOOD_SECONDS", 3));
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            const int fd = lanward_test::connectFrom(40 + c);
            std::string pending;
            std::string received;
            int number = c * 100000;
            while (std::chrono::steady_clock::now() < end && fd >= 0) {
                if (pending.size() < 4096) {
                    std::string request = flood.request;
                    const std::size_t mark = request.find("%d");
                    if (mark != std::string::npos) {
                        ++number;
                        request.replace(mark, 2, std::to_string(flood.base + (flood.modulo > 0 ? number % flood.modulo : number)));
                    }
                    pending += request;
                    ++sent;
                }
                pollfd entry{fd, POLLIN | POLLOUT, 0};
                ::poll(&entry, 1, 100);
                if ((entry.revents & POLLOUT) != 0) {
                    const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    pending.erase(0, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
                }
                if ((entry.revents & POLLIN) != 0) {
                    char buffer[65536];
                    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
                    received.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
                    // Each answer is one object on its own line or back to back: count the expected text.
                    for (std::size_t at = received.find(flood.answer); at != std::string::npos;
                         at = received.find(flood.answer)) {
                        ++answered;
                        received.erase(0, at + std::strlen(flood.answer));
                    }
                    if (received.size() > 8192) {
                        ++unexpected;
                        received.clear();
                    }
                }
            }
            ::close(fd);
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    going = false;
    hubSide.join();
    // The runs end a second after their last line: then the log stands still.
    std::string added;
    EXPECT_TRUE(service->waitForLogStill(before, added));
    const am::testkit::stLOG_LINES_t lines = am::testkit::logLines(added);
    const double seconds = envNumber("LANWARD_FLOOD_SECONDS", 3);
    std::printf("%s: %ld requests sent, %ld answered; log %zu bytes in %ld lines (%.1f KB per 10 s); a line each: "
                "%ld more lines, about %.1f KB per 10 s\n%s",
                flood.name, sent.load(), answered.load(), added.size(), lines.written, added.size() / 1024.0 * 10 / seconds,
                lines.counted,
                lines.counted * (lines.written > 0 ? static_cast<double>(added.size()) / lines.written : 0) / 1024.0 * 10 /
                    seconds,
                added.substr(0, 3000).c_str());
    ASSERT_TRUE(service->child().running()) << service->child().stderrText();
    EXPECT_GT(answered.load(), 100);
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_NE(added.find(flood.line), std::string::npos) << added.substr(0, 4000);
    // The eight first lines of each site at once, then about a line each 10 s per site and text.
    EXPECT_LT(added.size(), (16 + 4 * static_cast<std::size_t>(seconds) / 10) * 1024) << added.substr(0, 8000);
    // The service still serves: a status is answered (once the settings are announced and the block is back).
    if (!flood.announced) {
        announce();
    }
    if (flood.file != eBLOCK_FILE::Regular) {
        sandbox.remove("/run/shm/camera.conf");
        setBlock(block);
    }
    EXPECT_EQ(LanClient(30).ask(R"({"freeze": "status"})"), R"({"freeze": 1})");
}

INSTANTIATE_TEST_SUITE_P(Refusals, LanwardRefusalLogBoundTest, ::testing::ValuesIn(kFloodCases),
                         [](const ::testing::TestParamInfo<stFLOOD_CASE_t>& info) { return std::string(info.param.name); });

// One client streaming new invalid values (a new text every 50 ms) takes the converter's eight first
// lines at once; another client's invalid value, sent then, is written within the 10 s the site takes
// to gain its next first line, while the stream goes on (the refill waited out: labelled slow).
class LanwardSlowLogTest : public LanwardLogBoundTest {};

TEST_F(LanwardSlowLogTest, SlowAnotherClientsInvalidValueIsWrittenWithinTenSecondsOfOneClientsStream)
{
    announce();
    std::atomic<bool> going{true};
    std::atomic<int> streamed{0};
    std::thread stream([&] {
        LanClient client(40);
        for (int n = 0; going && n < 400; ++n) {
            if (client.ask("{\"contrast\": " + std::to_string(100 + n) + "}") ==
                R"({"contrast": {"error": -2, "result": "invalid parameter", "status": "ng"}})") {
                ++streamed;
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    ASSERT_TRUE(waitUntil([&] { return streamed.load() >= 12; }));
    LanClient other(41);
    const auto sentAt = std::chrono::steady_clock::now();
    EXPECT_EQ(other.ask(R"({"contrast": 99999})"),
              R"({"contrast": {"error": -2, "result": "invalid parameter", "status": "ng"}})");
    EXPECT_TRUE(service->waitForLog("]: invalid parameter: 99999", 12s)) << service->log();
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - sentAt).count();
    const int during = streamed.load();
    going = false;
    stream.join();
    std::printf("the other client's text written %.1f s after it came, %d of the stream's values answered by then\n",
                after, during);
    EXPECT_LE(after, 11.0);
    EXPECT_EQ(service->countInLog("]: invalid parameter: 99999"), 1);
    // The stream went on past that first line.
    EXPECT_GT(during, 40);
}

// Sixteen UDP sources (192.0.2.60 to .75) each sending a new unknown word a second, and 12 s on a light
// client (.45) sending five words of its own a second apart, the discovery site's first lines gone:
// each of its words is in the log within about 10 s of its sending (a source's lines are counted by
// the site whatever their number, the light client's few first); the flood's own words a few lines
// each 10 s. The control: the light client alone, its words written at once.
TEST_F(LanwardSlowLogTest, SlowUdpSixteenSourcesOfAWordASecondHideNoneOfALightClientsWords)
{
    Eth0Link link;
    ASSERT_TRUE(link.added());
    ASSERT_TRUE(am::testkit::addTestLinkAddress("eth0", "192.0.2.45/24"));
    for (int host = 60; host < 76; ++host) {
        ASSERT_TRUE(am::testkit::addTestLinkAddress("eth0", "192.0.2." + std::to_string(host) + "/24"));
    }
    announce();
    for (const bool flooded : {false, true}) {
        SCOPED_TRACE(flooded ? "sixteen sources of a word a second" : "the light client alone");
        const std::size_t before = service->log().size();
        std::atomic<bool> going{flooded};
        std::vector<std::thread> sources;
        for (int host = 60; flooded && host < 76; ++host) {
            sources.emplace_back([&, host] {
                lanward_test::UdpPeer peer("192.0.2." + std::to_string(host));
                for (int n = 0; going && peer.bound(); ++n) {
                    peer.sendTo("255.255.255.255", kDiscoveryPort,
                                "{\"zzT" + std::to_string(host) + "n" + std::to_string(n) + "\": 0}");
                    for (int step = 0; going && step < 10; ++step) {
                        std::this_thread::sleep_for(100ms);
                    }
                }
            });
        }
        if (flooded) {
            // The sources' lines are a flood's: more than the light client's few.
            std::this_thread::sleep_for(12s);
        }
        lanward_test::UdpPeer client("192.0.2.45");
        std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> words;
        std::vector<double> delays(5, -1);
        // True once each word sent is in the log, the delay of each noted as it is first seen.
        const auto written = [&] {
            const std::string added = service->log().substr(before);
            const auto now = std::chrono::steady_clock::now();
            bool all = true;
            for (std::size_t w = 0; w < words.size(); ++w) {
                if (delays[w] < 0 && added.find(words[w].first) != std::string::npos) {
                    delays[w] = std::chrono::duration<double>(now - words[w].second).count();
                }
                all = all && delays[w] >= 0;
            }
            return all;
        };
        for (int n = 0; n < 5; ++n) {
            const std::string word = "light" + std::to_string(n);
            words.emplace_back("]: Unknown command: {\"" + word + "\": 0}\n", std::chrono::steady_clock::now());
            EXPECT_TRUE(client.sendTo("255.255.255.255", kDiscoveryPort, "{\"" + word + "\": 0}"));
            for (int step = 0; step < 10; ++step) {
                std::this_thread::sleep_for(100ms);
                written();
            }
        }
        EXPECT_TRUE(waitUntil(written, 15s, 100ms)) << service->log().substr(before, 12000);
        const auto floodEnd = std::chrono::steady_clock::now();
        going = false;
        for (std::thread& source : sources) {
            source.join();
        }
        const std::string added = service->log().substr(before);
        std::printf("the light client's words written %s s after their sending; the log grew by %zu bytes in %.0f s\n",
                    ::testing::PrintToString(delays).c_str(), added.size(),
                    std::chrono::duration<double>(floodEnd - words.front().second).count() + (flooded ? 12 : 0));
        for (std::size_t w = 0; w < words.size(); ++w) {
            EXPECT_GE(delays[w], 0) << words[w].first;
            EXPECT_LE(delays[w], flooded ? 11.0 : 1.0) << words[w].first;
        }
        // Eight first lines, then at most the held texts and a count each 10 s.
        EXPECT_LT(added.size(), 24u * 1024) << added.substr(0, 8000);
    }
}

// By each door, five flooding clients (each sending unknown words of its own, every word a new text)
// for 20 s, and a sixth client sending five unknown words of its own, one each 4 s from 1 s on: each of
// the sixth client's words is in the log within 10 s of its sending (a light source: its held texts
// are written when they are settled), and 12 s after the flood every unknown word the clients had
// answered (UDP: that reached lanward) is in the log, written or counted, at the intake's site and
// (TCP) at the answer's, and the log stands. The control is the sixth client alone: its words
// written at once.
class LanwardSlowFloodTest : public LanwardSlowLogTest, public ::testing::WithParamInterface<eDOOR> {};

TEST_P(LanwardSlowFloodTest, SlowASixthClientsTextsReachTheLogBehindFiveFloodingClients)
{
    const eDOOR door = GetParam();
    // By UDP: the flooders' addresses 192.0.2.50 to .54 and the sixth client's .45 on eth0, whose
    // limited broadcasts reach discovery.
    std::optional<Eth0Link> link;
    if (door == eDOOR::Udp) {
        link.emplace();
        ASSERT_TRUE(link->added());
        for (int host : {45, 50, 51, 52, 53, 54}) {
            ASSERT_TRUE(am::testkit::addTestLinkAddress("eth0", "192.0.2." + std::to_string(host) + "/24"));
        }
    }
    announce();
    const std::string prefix = door == eDOOR::Tcp ? "zz" : "zzU";
    for (const bool flooded : {false, true}) {
        SCOPED_TRACE(flooded ? "five flooding clients" : "the sixth client alone");
        const std::size_t before = service->log().size();
        std::optional<FloodOfNewTexts> flood;
        if (flooded) {
            flood.emplace(door);
            ASSERT_TRUE(waitUntil([&] { return flood->answered() > 1000; }, 20s));
        }
        const auto start = std::chrono::steady_clock::now();
        std::optional<LanClient> sixth;
        std::optional<lanward_test::UdpPeer> sixthPeer;
        if (door == eDOOR::Tcp) {
            sixth.emplace(45);
        } else {
            sixthPeer.emplace("192.0.2.45");
        }
        struct stTEXT_t {
            std::string line;
            std::chrono::steady_clock::time_point sent;
            double delay = -1;
        };
        std::vector<stTEXT_t> texts;
        std::atomic<bool> watching{true};
        std::mutex guard;
        std::thread watcher([&] {
            while (watching) {
                const std::string added = service->log().substr(before);
                const auto now = std::chrono::steady_clock::now();
                const std::lock_guard<std::mutex> lock(guard);
                for (stTEXT_t& text : texts) {
                    if (text.delay < 0 && added.find(text.line) != std::string::npos) {
                        text.delay = std::chrono::duration<double>(now - text.sent).count();
                    }
                }
                std::this_thread::sleep_for(100ms);
            }
        });
        for (int n = 0; n < 5; ++n) {
            std::this_thread::sleep_until(start + std::chrono::seconds(1 + 4 * n));
            const std::string word = "sixth" + std::to_string(n);
            {
                const std::lock_guard<std::mutex> lock(guard);
                texts.push_back({"]: Unknown command: {\"" + word + "\": 0}\n", std::chrono::steady_clock::now()});
            }
            if (sixth) {
                EXPECT_EQ(sixth->ask("{\"" + word + "\": 0}"),
                          "{\"" + word + "\": {\"error\": -4, \"result\": \"not found\", \"status\": \"ng\"}}");
            } else {
                EXPECT_TRUE(sixthPeer->sendTo("255.255.255.255", kDiscoveryPort, "{\"" + word + "\": 0}"));
            }
        }
        if (flood) {
            std::this_thread::sleep_until(start + 20s);
            flood->stop();
            // Each word reached lanward: what is missing from its log then is the log's.
            EXPECT_EQ(flood->dropped(), 0);
        }
        const auto floodEnd = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::lock_guard<std::mutex> lock(guard);
                return std::all_of(texts.begin(), texts.end(), [](const stTEXT_t& text) { return text.delay >= 0; });
            },
            15s));
        if (flood) {
            std::this_thread::sleep_until(floodEnd + 12s);
        }
        watching = false;
        watcher.join();
        const std::string added = service->log().substr(before);
        for (const stTEXT_t& text : texts) {
            std::printf("%s written %.1f s after it was sent\n", text.line.substr(3, text.line.size() - 4).c_str(), text.delay);
            std::size_t times = 0;
            for (std::size_t at = added.find(text.line); at != std::string::npos; at = added.find(text.line, at + 1)) {
                ++times;
            }
            EXPECT_EQ(times, 1u) << text.line;
            EXPECT_GE(text.delay, 0) << text.line;
            EXPECT_LE(text.delay, flooded ? 11.0 : 1.0) << text.line;
        }
        if (flood) {
            const std::map<std::string, long> sites = accountedBySite(added);
            const std::string intake = siteOf(added, "]: Unknown command: {\"" + prefix);
            const std::string answer =
                door == eDOOR::Tcp ? siteOf(added, R"(": {"error": -4, "result": "not found", "status": "ng"}})") : "";
            ASSERT_FALSE(intake.empty() || (door == eDOOR::Tcp && answer.empty())) << added.substr(0, 4000);
            std::printf("%ld unknown words sent, %ld answered (UDP: received); 12 s after the flood the log accounts "
                        "for %ld at the intake, %ld at the answers, in %zu bytes\n",
                        flood->sent(), flood->answered(), sites.at(intake), answer.empty() ? 0L : sites.at(answer),
                        added.size());
            EXPECT_EQ(sites.at(intake), flood->answered() + 5);
            if (!answer.empty()) {
                EXPECT_EQ(sites.at(answer), flood->answered() + 5);
            }
            // Nothing of the flood is held or counted still: the log stands.
            std::this_thread::sleep_for(2s);
            EXPECT_EQ(accountedBySite(service->log().substr(before)), sites);
            EXPECT_LT(added.size(), 64u * 1024);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Doors, LanwardSlowFloodTest,
                         ::testing::Values(eDOOR::Tcp, eDOOR::Udp),
                         [](const ::testing::TestParamInfo<eDOOR>& info) {
                             return info.param == eDOOR::Tcp ? "Tcp" : "Udp";
                         });

// With the command interface busy (a network "get" that waits on nmcli, as on a device), a request
// handed on but not yet taken keeps its connection: a newcomer of another host is made room for by
// an idle connection, and both busy connections get their answers.
TEST_F(LanwardTest, AConnectionWithARequestWaitingInsideIsNotClosedForANewcomer)
{
    // Without eth0 the "get" asks nmcli nothing.
    const Eth0Link link;
    ASSERT_TRUE(link.added());
    announce();
    ASSERT_TRUE(sandbox.writeFile("/tmp/nmcli/delay", "1"));
    const std::string status = R"({"freeze": "status"})";
    std::vector<std::unique_ptr<LanClient>> held;
    held.push_back(std::make_unique<LanClient>(10));
    held.push_back(std::make_unique<LanClient>(10));
    ASSERT_TRUE(held[0]->send(R"({"network setting": "get"})"));
    ASSERT_TRUE(service->waitForLog("parseCommand: {\"network setting\": \"get\"}"));
    ASSERT_TRUE(held[1]->send(R"({"freeze": "on"})"));
    ASSERT_TRUE(waitUntil([&] { return service->countInLog("ReadData[127.0.0.10") == 2; })) << service->log();
    ASSERT_TRUE(fillConnections(held)) << service->log();
    // The two busy connections are the longest idle.
    LanClient newcomer(21);
    EXPECT_EQ(newcomer.ask(status, 15s), R"({"freeze": 1})") << service->log();
    int closed = 0;
    for (std::size_t i = 2; i < held.size(); ++i) {
        closed += held[i]->closedByPeer(10ms) ? 1 : 0;
    }
    EXPECT_EQ(closed, 1) << service->log();
    EXPECT_FALSE(held[0]->closedByPeer(10ms));
    EXPECT_FALSE(held[1]->closedByPeer(10ms));
    const auto network = held[0]->receive(10s);
    ASSERT_TRUE(network);
    EXPECT_EQ(network->rfind("{\"network setting\": {", 0), 0u) << *network;
    auto freeze = nextCommand(10s);
    ASSERT_TRUE(freeze);
    ASSERT_EQ(freeze->id, 304);
    hub->request(304, hubAnswer("freeze", "success", "127.0.0.10", requestId(freeze)));
    EXPECT_EQ(held[1]->receive(), R"({"freeze": {"status": "ok"}})");
}

// lanward with few descriptors: clients that find none left are refused and the process goes on;
// once they are gone a new client is answered.
class LanwardFewDescriptorsTest : public LanwardTest {
protected:
    void SetUp() override
    {
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
        // The service's own descriptors at idle and a few clients' worth; the test's are back after the start.
        rlimit low = old;
        low.rlim_cur = kDescriptors;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        LanwardTest::SetUp();
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    }
    static constexpr rlim_t kDescriptors = 80;

    // count connections of one host, each reached the server (the listen queue lets them in a part at
    // a time), and a moment for those refused to be closed.
    std::unique_ptr<lanward_test::ConnectionBurst> acceptedBurst(int count)
    {
        const int before = service->countInLog("]: slotNewConnetion[");
        auto burst = std::make_unique<lanward_test::ConnectionBurst>(count, 10, 30s);
        EXPECT_EQ(burst->established(), count);
        EXPECT_TRUE(waitUntil([&] { return service->countInLog("]: slotNewConnetion[") >= before + count; }, 40s))
            << service->countInLog("]: slotNewConnetion[") - before << " accepted";
        EXPECT_TRUE(waitUntil([&] { return burst->closedByPeer() > 0; }));
        std::this_thread::sleep_for(300ms);
        return burst;
    }
};

TEST_F(LanwardFewDescriptorsTest, ClientsBeyondTheDescriptorsAreRefused)
{
    announce();
    const std::string status = R"({"freeze": "status"})";
    constexpr int kBurst = 150;
    {
        const auto bursting = acceptedBurst(kBurst);
        lanward_test::ConnectionBurst& burst = *bursting;
        const int held = kBurst - burst.closedByPeer();
        std::printf("%d connections with %d descriptors: %d held, %d refused\n", burst.established(),
                    static_cast<int>(kDescriptors), held, burst.closedByPeer());
        EXPECT_GT(held, 0);
        EXPECT_LT(held, kHeldConnections) << "the descriptors ran out first";
        EXPECT_EQ(burst.askOnHeld(status), R"({"freeze": 1})");
        ASSERT_TRUE(service->child().running())
            << "exit " << service->child().exitStatus() << " signal " << service->child().termSignal() << "\n"
            << service->child().stderrText();
    }
    EXPECT_TRUE(waitUntil([&] {
        LanClient client(2);
        return client.ask(status, 1s) == R"({"freeze": 1})";
    }, 10s)) << service->log();
    EXPECT_EQ(service->countInLog("Refusing clients: no descriptor for the client"), 1);
    EXPECT_TRUE(service->child().running());
}

// With a descriptor limit of 80 the descriptors run out before 64 connections: one host holding all
// it can still leaves room for another host, one of its idle connections closed for it.
TEST_F(LanwardFewDescriptorsTest, AHostHoldingEveryDescriptorMakesRoomForAnother)
{
    announce();
    const std::string status = R"({"freeze": "status"})";
    constexpr int kBurst = 100;
    const auto bursting = acceptedBurst(kBurst);
    lanward_test::ConnectionBurst& burst = *bursting;
    const int refused = burst.closedByPeer();
    std::printf("%d connections of one host with %d descriptors: %d held\n", kBurst, static_cast<int>(kDescriptors),
                kBurst - refused);
    EXPECT_LT(kBurst - refused, kHeldConnections);
    LanClient other(21);
    EXPECT_EQ(other.ask(status, 5s), R"({"freeze": 1})") << service->log();
    EXPECT_EQ(burst.closedByPeer(), refused + 1);
    EXPECT_EQ(burst.askOnHeld(status), R"({"freeze": 1})");
    EXPECT_TRUE(service->child().running());
}

// A power-off is answered to its client; every other client's waiting command is dropped.
TEST_F(LanwardTest, PowerOffIsAnsweredAndDropsEveryQueuedCommand)
{
    announce();
    LanClient a(2);
    LanClient b(3);
    ASSERT_TRUE(a.send(R"({"power": "off"})"));
    auto command = nextCommand();
    ASSERT_TRUE(command);
    ASSERT_EQ(command->id, 311);
    ASSERT_TRUE(b.send(R"({"freeze": "on"})"));
    ASSERT_TRUE(service->waitForLog("push command queue[127.0.0.3](1)"));
    hub->request(311, hubAnswer("power", "success", "127.0.0.2", requestId(command), R"(, "power": "off")"));
    EXPECT_EQ(a.receive(), R"({"power": {"status": "ok"}})");
    EXPECT_FALSE(b.receive(300ms));
    auto nothing = hub->poll();
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->id, IPC_NOTHING_TO_SEND);
    EXPECT_TRUE(service->waitForLog("sigFakeDeath"));
}

// The hub's stop order comes inside its power-off, before its answer: the server stops listening and
// closes every idle connection at once; the one whose power-off is in flight gets its answer, then its end.
TEST_F(LanwardTest, TheStopInsideAPowerOffLeavesItsClientItsAnswer)
{
    announce();
    LanClient idle(2);
    LanClient asker(3);
    ASSERT_TRUE(idle.connected());
    ASSERT_TRUE(asker.send(R"({"power": "off"})"));
    auto command = nextCommand();
    ASSERT_TRUE(command);
    ASSERT_EQ(command->id, 311);
    hub->request(24, "{}");
    EXPECT_TRUE(idle.closedByPeer());
    EXPECT_FALSE(LanClient(4).connected());
    EXPECT_FALSE(asker.closedByPeer(300ms));
    hub->request(311, hubAnswer("power", "success", "127.0.0.3", requestId(command), R"(, "power": "off")"));
    EXPECT_EQ(asker.receive(), R"({"power": {"status": "ok"}})");
    EXPECT_TRUE(asker.closedByPeer());
}

TEST_F(LanwardTest, HubParserChecksAndPolls)
{
    struct Case {
        int id;
        std::string body;
        std::string log;
    };
    const std::vector<Case> cases = {
        {304, R"({"dest": "screen", "freeze": "success", "src": "system"})", "No Network IPC Command!!!"},
        {304, R"({"dest": "network", "freeze": "done", "src": "system"})", "Unknown result value"},
        {337, R"({"auto power off": "success", "dest": "network", "src": "system"})", "Unknown Command"},
        {17, R"({"dest": "network", "record": {"status": "busy"}, "src": "system"})", "Unknown status value: busy"},
        {17, R"({"dest": "network", "record": {}, "src": "system"})", "Status object not found: "},
        {17, R"({"dest": "network", "record": "ok", "src": "system"})", "Unknown Command"},
        {17, R"({"dest": "screen", "record": {"status": "ok"}, "src": "system"})", "No NETWORK IPC Command!!!"},
        {304, R"({"dest": 1})", "dest is not string type!!!"},
        {304, R"({"dest": "network", "src": "camera"})", "No system IPC Command!!!"},
        {304, "{", "error message: "},
    };
    for (const Case& c : cases) {
        const int before = service->countInLog(c.log);
        auto reply = hub->request(c.id, c.body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->id, IPC_NOTHING_TO_SEND);
        EXPECT_TRUE(waitUntil([&] { return service->countInLog(c.log) > before; })) << c.log;
    }
    EXPECT_TRUE(isQueuedMessage(hub->requestRecord(am::testkit::makeRecord(4, "", 0)), 4, "", -1));
    // Neither "reload" nor "update" makes the service ready; only "already" does.
    LanClient client(2);
    for (const char* word : {"reload", "update"}) {
        auto reply = hub->request(4, std::string(R"({"dest": "network", "shared memory": ")") + word +
                                         R"(", "src": "system"})");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->id, IPC_NOTHING_TO_SEND) << word;
        EXPECT_EQ(client.ask(R"({"freeze": "status"})"), busy("freeze")) << word;
    }
    // The loop sleeps when it finds no request: many hubs keep it busy.
    std::vector<std::thread> hubs;
    std::atomic<int> polls{0};
    for (int h = 0; h < 16; ++h) {
        hubs.emplace_back([&] {
            FakeHub extra(kEndpoint, kPoll);
            while (polls.fetch_add(1) < 2000) {
                extra.poll();
            }
        });
    }
    for (std::thread& t : hubs) {
        t.join();
    }
    ASSERT_TRUE(hub->poll());
    EXPECT_EQ(service->countInLog(": ON_IPC_SYSTEM_TO_NETWORK_SOMETHING"), 3);
}

TEST_F(LanwardTest, AnswersGoToTheirConnectionAndTheStopOrderClosesTheServer)
{
    LanClient a(2);
    LanClient a2(2);
    announce();
    // Of two connections of one address only the one that asked gets the answer.
    ASSERT_TRUE(a.send(R"({"freeze": "status"})"));
    EXPECT_EQ(a.receive(), R"({"freeze": 1})");
    EXPECT_FALSE(a2.receive(300ms));
    ASSERT_TRUE(a2.send(R"({"zoom": {"tele": 3}})"));
    auto set = nextCommand();
    ASSERT_TRUE(isQueuedMessage(set, 306, "{\"addr\": \"127.0.0.2\", \"dest\": \"system\", \"id\": " +
                                              std::to_string(requestId(set)) +
                                              ", \"src\": \"network\", \"zoom\": {\"tele\": 3}}"));
    hub->request(306, hubAnswer("zoom", "success", "127.0.0.2", requestId(set)));
    EXPECT_EQ(a2.receive(), R"({"zoom": {"status": "ok"}})");
    EXPECT_FALSE(a.receive(300ms));

    // A peer without an IPv4 form is answered by its own IPv6 text, not a shared 0.0.0.0.
    LanClient six("::1");
    ASSERT_TRUE(six.connected());
    ASSERT_TRUE(six.send(R"({"zoom": {"tele": 3}})"));
    auto command = nextCommand();
    const int id = requestId(command);
    ASSERT_TRUE(isQueuedMessage(command, 306, R"({"addr": "::1", "dest": "system", "id": )" + std::to_string(id) +
                                                  R"(, "src": "network", "zoom": {"tele": 3}})"));
    hub->request(306, hubAnswer("zoom", "success", "0.0.0.0", id));
    EXPECT_FALSE(six.receive(300ms));
    hub->request(306, hubAnswer("zoom", "success", "::1", id));
    EXPECT_EQ(six.receive(), R"({"zoom": {"status": "ok"}})");
    EXPECT_FALSE(a.receive(100ms));
    EXPECT_TRUE(service->waitForLog("slotNewConnetion[::1]:5136"));

    hub->request(24, "{}");
    EXPECT_TRUE(a.closedByPeer());
    EXPECT_TRUE(a2.closedByPeer());
    EXPECT_TRUE(six.closedByPeer());
    EXPECT_FALSE(LanClient(4).connected());
    hub->request(24, "{}");
    ASSERT_TRUE(waitUntil([&] { return service->countInLog("]: tcpServerClose") == 2; })) << service->log();
    EXPECT_EQ(service->countInLog("]: closiong this server"), 1);
}

TEST_F(LanwardTest, SigtermEndsTheProcess)
{
    LanClient client(2);
    ASSERT_TRUE(client.connected());
    kill(service->child().pid(), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return !service->child().running(); }, 5s));
    EXPECT_EQ(service->child().exitStatus(), 1);
}

// The first ends well inside the 2 s its twin gives it, also with a client that reads nothing, so
// that the answers written to it block.
TEST(LanwardInstanceTest, ASecondStartReplacesTheFirstAndATwinKeepsItsPlace)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    SandboxRoot sandbox;
    ServiceProcess first(sandbox, LANWARD, "lanward");
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForLog("listen start tcp port: 5136"));
    LanClient deaf(3);
    ASSERT_TRUE(deaf.connected());
    std::string chunk;
    for (int i = 0; i < 2048; ++i) {
        chunk += "x ";
    }
    // Each "x " is answered "not found"; the sends block once lanward waits on its writes, and fail
    // once the first lanward has gone.
    std::thread sender([&] {
        while (deaf.send(chunk)) {
        }
    });
    std::this_thread::sleep_for(1s);
    ServiceProcess second(sandbox, LANWARD, "lanward");
    const auto startedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(first.child().waitForExit(10s));
    const auto took = std::chrono::steady_clock::now() - startedAt;
    sender.join();
    EXPECT_LT(took, 2s) << "the twin gave up on it";
    EXPECT_EQ(first.child().exitStatus(), 1);
    EXPECT_TRUE(second.waitForLog("listen start tcp port: 5136", 10s)) << second.log();
    kill(second.child().pid(), SIGTERM);
    ASSERT_TRUE(second.child().waitForExit(10s));

    am::testkit::TwinProcess holder(sandbox, "lanward");
    ASSERT_TRUE(holder.start());
    ASSERT_TRUE(sandbox.writeFile("/run/lanward.pid", std::to_string(holder.pid()) + "\n"));
    ServiceProcess third(sandbox, LANWARD, "lanward");
    ASSERT_TRUE(third.start());
    ASSERT_TRUE(third.child().waitForExit(10s));
    EXPECT_EQ(third.child().exitStatus(), 1);
    EXPECT_TRUE(third.waitForLog("This process is already exist"));
    EXPECT_TRUE(holder.running());
}


// Clients on their own addresses, one request at a time, a quarter of them set commands the hub
// answers: each gets exactly its own answer, none busy, and the hub sees each set command once.
TEST_F(LanwardTest, LoadEveryRequestGetsItsOwnAnswer)
{
    announce();
    const int clients = envNumber("LANWARD_LOAD_CLIENTS", 16);
    const int requests = envNumber("LANWARD_LOAD_REQUESTS", 100);
    std::atomic<bool> done{false};
    std::mutex seenMutex;
    std::map<std::string, int> seen;  // "addr id" of each set command the hub received
    auto answerCommands = [&](FakeHub& peer, std::optional<stIPCHEADER_t> record) {
        while (record && record->id >= 302 && record->id <= 361) {
            const am::json::Json body = am::json::parse(recordText(*record));
            const std::string addr = body.value("addr", "");
            const int id = body.value("id", -1);
            {
                std::lock_guard<std::mutex> lock(seenMutex);
                ++seen[addr + " " + std::to_string(id)];
            }
            record = peer.request(record->id, hubAnswer("contrast", "success", addr, id));
        }
    };
    std::vector<std::thread> hubs;
    for (int h = 0; h < 4; ++h) {
        hubs.emplace_back([&] {
            FakeHub peer(kEndpoint, kPoll);
            while (!done.load()) {
                answerCommands(peer, peer.poll());
            }
        });
    }
    std::atomic<int> wrong{0};
    std::atomic<int> sets{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> lan;
    for (int c = 0; c < clients; ++c) {
        lan.emplace_back([&, c] {
            LanClient client(10 + c);
            for (int r = 0; r < requests; ++r) {
                const bool set = r % 4 == 0;
                const std::string request = set ? "{\"contrast\": " + std::to_string(r % 11) + "}" : R"({"freeze": "status"})";
                const std::string expected = set ? R"({"contrast": {"status": "ok"}})" : R"({"freeze": 1})";
                if (client.ask(request, 20s) != expected) {
                    ++wrong;
                }
                if (set) {
                    ++sets;
                }
            }
        });
    }
    for (std::thread& t : lan) {
        t.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done.store(true);
    for (std::thread& t : hubs) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(static_cast<int>(seen.size()), sets.load());
    for (const auto& [key, count] : seen) {
        EXPECT_EQ(count, 1) << key;
    }
    std::printf("load: %d clients x %d requests in %.2f s (%.0f requests/s)\n", clients, requests, seconds,
                clients * requests / seconds);
}

// The 30 s answer time-out, waited out once in real time, the hub that got the command exchanging
// on without answering it.
TEST_F(LanwardTest, SlowNoAnswerTimesOut)
{
    announce();
    LanClient client(2);
    ASSERT_TRUE(client.send(R"({"zoom": {"tele": 3}})"));
    const auto command = nextCommand();
    ASSERT_TRUE(command);
    EXPECT_FALSE(receiveWhilePolling(client, 29s));
    EXPECT_EQ(receiveWhilePolling(client, 3s), R"({"zoom": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})");
    // The late answer no longer matches.
    hub->request(306, hubAnswer("zoom", "success", "127.0.0.2", requestId(command)));
    EXPECT_TRUE(service->waitForLog("RequestID not matched: " + std::to_string(requestId(command))));
    EXPECT_FALSE(client.receive(300ms));
}

// The 30 s notification time-out of the hub's exchange time, waited out once in real time.
TEST_F(LanwardTest, SlowRecordWithoutNotificationTimesOut)
{
    announce();
    LanClient client(2);
    ASSERT_TRUE(client.send(R"({"record": "start"})"));
    const auto command = nextCommand();
    ASSERT_TRUE(command);
    hub->request(302, hubAnswer("record", "success", "127.0.0.2", requestId(command)));
    EXPECT_FALSE(receiveWhilePolling(client, 29s));
    EXPECT_EQ(receiveWhilePolling(client, 3s), R"({"record": {"error": -3, "result": "mechanical abnormality", "status": "ng"}})");
}

}  // namespace
