// Test service end to end: local clients write data-stream byte arrays, the queue gives them back one per poll.
#include "service_process.h"

#include "am_testkit.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::isQueuedMessage;
using am::testkit::ServiceProcess;
using am::testkit::SandboxRoot;
using am::testkit::waitUntil;

constexpr const char* kEndpoint = "tcp://127.0.0.1:2007";
constexpr int kPoll = 0x10040;

// Qt's data-stream form of a byte array: 32-bit big-endian length, then the bytes.
std::string array(const std::string& bytes)
{
    // The length counts only the payload: "slow" becomes 00 00 00 04 followed by its four letters.
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                    static_cast<char>(n)};
    return out + bytes;
}

// A length of 0xFFFFFFFF marks a null array, which differs from an empty one with length 0. No
// payload follows, so the next array starts right after these four bytes.
const std::string kNullArray("\xFF\xFF\xFF\xFF", 4);

// A test client on the local socket.
class Client {
public:
    // Does not fail when nobody listens; the result is kept for connected(), which lets
    // startService try again and again. SOCK_CLOEXEC keeps the descriptor out of programs started
    // later, which could otherwise hold the connection open after close().
    explicit Client(const std::string& path)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and at most size minus one bytes are copied, so the path ends
        // with a NUL.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    // Leaving the scope ends the connection; tests use a block to make a client go away at a
    // chosen point.
    ~Client() { close(); }

    bool connected() const { return m_connected; }
    // True only when one call took every byte; a part written counts as a failure, as the service
    // would then see a broken stream.
    bool write(const std::string& bytes) { return ::write(m_fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()); }
    void close()
    {
        // Resetting the descriptor lets the destructor call this again without closing a number
        // that may since belong to something else.
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Runs the real service in a sandbox and looks at it from both ends: Client writes into the local
// socket, and the fake hub polls for what was queued. The service log tells when a connection has
// ended.
class ProbewardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        socketPath = sandbox.hostPath("/tmp/probeward");
    }

    void startService()
    {
        service = std::make_unique<ServiceProcess>(sandbox, PROBEWARD, "probeward");
        ASSERT_TRUE(service->start()) << service->child().error();
        // Each try makes a client that is destroyed at once. Only the last one connects, so
        // exactly one connection ends in the log before the test proper begins.
        ASSERT_TRUE(waitUntil([&] { return Client(socketPath).connected(); })) << service->log();
        // The connection that saw the service listening has ended in its log: a later look at the
        // log sees only what the test did.
        ASSERT_TRUE(waitUntil([&] { return connectionsEnded() == 1; })) << service->log();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(hub->poll());
    }

    // Counts over the whole life of the service, so expected values include the probing
    // connection: 2 means that the test's first own client has left.
    int connectionsEnded() const { return service->countInLog("End of slotReadAndSendToSystem"); }

    // Every queued message now, in order; a poll that finds the queue empty ends the list.
    std::vector<std::string> takeMessagesAfter(std::size_t count)
    {
        std::vector<std::string> texts;
        // The count is how many messages to collect, not how many to skip. A poll that finds
        // nothing within three seconds ends the list early, and the caller's comparison then shows
        // what is absent.
        while (texts.size() < count) {
            auto message = hub->nextMessage(3s);
            if (!message) {
                break;
            }
            // Comparing the record with its own text leaves the text to the caller and checks the
            // rest of it here.
            EXPECT_TRUE(isQueuedMessage(message, 501, am::testkit::recordText(*message)));
            texts.push_back(am::testkit::recordText(*message));
        }
        return texts;
    }

    // A marker array proves that what was written before it queued nothing more.
    void expectOnlyMarkerLeft(Client& client)
    {
        // The queue keeps its order, so if the marker comes out first, nothing was queued ahead of
        // it. This needs no waiting for a silence.
        ASSERT_TRUE(client.write(array("marker")));
        EXPECT_EQ(takeMessagesAfter(1), std::vector<std::string>{"marker"});
    }

    SandboxRoot sandbox;
    std::string socketPath;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
};

TEST_F(ProbewardTest, OneArrayInOneWriteIsQueuedAsItsExactMessage)
{
    startService();
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    const std::string body = R"({"dest": "system", "src": "test"})";
    ASSERT_TRUE(client.write(array(body)));
    EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 501, body));
}

TEST_F(ProbewardTest, AnArraySplitAcrossWritesIsTakenWhole)
{
    startService();
    Client client(socketPath);
    const std::string bytes = array(R"({"split": true})");
    // The 19 bytes are four of length and fifteen of text. Cuts at 1 and 3 split the length, 4
    // falls between length and text, and 9 leaves five text bytes in the first write.
    for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{9}}) {
        ASSERT_TRUE(client.write(bytes.substr(0, cut)));
        std::this_thread::sleep_for(50ms);  // the service sees the part on its own
        ASSERT_TRUE(client.write(bytes.substr(cut)));
        EXPECT_EQ(takeMessagesAfter(1), std::vector<std::string>{R"({"split": true})"}) << "cut at " << cut;
    }
    // One byte at a time.
    for (char byte : array("slow")) {
        ASSERT_TRUE(client.write(std::string(1, byte)));
    }
    EXPECT_EQ(takeMessagesAfter(1), std::vector<std::string>{"slow"});
}

TEST_F(ProbewardTest, SeveralArraysInOneWriteAreAllQueuedInOrder)
{
    startService();
    Client client(socketPath);
    // Eight arrays, of which five give a message. "ab", NUL, "cd" ends at its NUL as "ab"; the
    // byte 0xFF is not valid UTF-8 and becomes the replacement character; NUL, "z" is queued as an
    // empty text, unlike the empty array, which queues nothing.
    const std::string stream = array("first") + array("") + kNullArray + array(std::string("ab\0cd", 5)) +
                               array(std::string(2000, 'x')) + array(std::string("\xFF" "a", 2)) +
                               array(std::string("\0z", 2)) + array("last");
    ASSERT_TRUE(client.write(stream));
    // Empty and null arrays queue nothing; a text too long for a message is lost.
    EXPECT_EQ(takeMessagesAfter(5), (std::vector<std::string>{"first", "ab", "\xEF\xBF\xBD" "a", "", "last"}));
    expectOnlyMarkerLeft(client);
}

TEST_F(ProbewardTest, ALongArrayWhoseTextFitsIsQueued)
{
    startService();
    Client client(socketPath);
    std::string bytes = "short text";
    // The array is far longer than a message, but its text ends at the NUL after ten characters.
    // The limit applies to the text, so the length of the array alone must not drop it.
    bytes += std::string(1, '\0') + std::string(100000, 'y');
    ASSERT_TRUE(client.write(array(bytes)));
    EXPECT_EQ(takeMessagesAfter(1), std::vector<std::string>{"short text"});
}

TEST_F(ProbewardTest, ATextThatFillsTheDataFieldIsQueuedAndALongerOneIsDroppedWithoutALogLine)
{
    startService();
    Client client(socketPath);
    // The three lengths lie around the 1536-byte data field: one below, exactly full, and one too
    // many.
    const struct {
        std::size_t length;
        bool queued;
    } cases[] = {{1535, true}, {1536, true}, {1537, false}};
    for (const auto& c : cases) {
        const std::string text(c.length, 't');
        // Only what is logged after this point counts, since the log already holds the start of
        // the service.
        const std::string before = service->log();
        ASSERT_TRUE(client.write(array(text)));
        if (c.queued) {
            // 1536 bytes fill the field: the record then has no NUL.
            EXPECT_TRUE(isQueuedMessage(hub->nextMessage(), 501, text)) << c.length;
        } else {
            expectOnlyMarkerLeft(client);
        }
        // Holds for the dropped text too: the loss leaves no trace in the log, so a client cannot
        // learn of it there.
        EXPECT_EQ(service->log().substr(before.size()), "") << c.length;
    }
}

// Resident memory of a process in kB, from its status file.
long residentKb(pid_t pid)
{
    // The VmRSS line holds a number padded with blanks and a unit; stol skips the blanks and stops
    // before "kB". Without such a line the result is -1.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

TEST_F(ProbewardTest, ArraysNobodyPollsForKeepTheNewestThousandInFlatMemory)
{
    constexpr int kArrays = 50000;
    constexpr int kKept = 1000;
    // Freed records must not linger in the sanitizer's quarantine, or its growth would look like the queue's.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    // startService sets no environment, so the start is repeated here. The quarantine option goes
    // after the inherited ones, separated by a colon, which keeps those in force.
    service = std::make_unique<ServiceProcess>(
        sandbox, PROBEWARD, "probeward",
        std::vector<std::pair<std::string, std::string>>{
            {"ASAN_OPTIONS", std::string(inherited ? inherited : "") + ":quarantine_size_mb=1"}});
    ASSERT_TRUE(service->start()) << service->child().error();
    ASSERT_TRUE(waitUntil([&] { return Client(socketPath).connected(); })) << service->log();
    hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
    {
        // The first message makes the service set up what it needs once, so that this memory is
        // already in the first measurement.
        Client client(socketPath);
        ASSERT_TRUE(client.write(array("warm-up")));
        EXPECT_EQ(takeMessagesAfter(1), std::vector<std::string>{"warm-up"});
    }
    // Both connections so far have ended: the one that saw the service listening, and the warm-up.
    ASSERT_TRUE(waitUntil([&] { return connectionsEnded() == 2; }, 5s)) << service->log();
    const long before = residentKb(service->child().pid());
    {
        Client client(socketPath);
        std::string stream;
        for (int i = 0; i < kArrays; ++i) {
            stream += array("a" + std::to_string(i));
        }
        // Everything goes out in one write and nobody polls meanwhile, so the queue has to deal
        // with all 50000 arrays by itself.
        ASSERT_TRUE(client.write(stream));
    }
    // The third ended connection shows that the service has worked through the stream; only then
    // does the second measurement mean anything.
    ASSERT_TRUE(waitUntil([&] { return connectionsEnded() == 3; }, 20s));
    const long after = residentKb(service->child().pid());
    // Unbounded, the records alone would take more than 75 MB.
    EXPECT_LT(after - before, 12 * 1024) << before << " kB before, " << after << " kB after";

    const auto messages = am::testkit::drainQueue(kEndpoint, kPoll);
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(kKept));
    for (int i = 0; i < kKept; ++i) {
        // The newest survive: the list runs from a49000 to a49999, still in the order written.
        ASSERT_TRUE(isQueuedMessage(messages[i], 501, "a" + std::to_string(kArrays - kKept + i))) << i;
    }
    // One line for 49000 dropped records; logging each of them would flood the log.
    EXPECT_EQ(service->countInLog("[probeward]Outgoing queue full (1000 records): the oldest are dropped"), 1);
}

TEST_F(ProbewardTest, TwoClientsAtOnceKeepTheirOwnOrder)
{
    startService();
    Client a(socketPath), b(socketPath);
    ASSERT_TRUE(a.connected() && b.connected());
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(a.write(array("a" + std::to_string(i))));
        ASSERT_TRUE(b.write(array("b" + std::to_string(i))));
    }
    const auto texts = takeMessagesAfter(10);
    ASSERT_EQ(texts.size(), 10u);
    // How the two streams mix is not fixed, so the texts are sorted by client first and only the
    // order within each is compared.
    std::vector<std::string> ofA, ofB;
    for (const auto& t : texts) {
        (t[0] == 'a' ? ofA : ofB).push_back(t);
    }
    EXPECT_EQ(ofA, (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4"}));
    EXPECT_EQ(ofB, (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4"}));
}

TEST_F(ProbewardTest, AClientThatLeavesIsNoticedAndANewOneIsServed)
{
    startService();
    {
        Client client(socketPath);
        ASSERT_TRUE(client.write(array("bye")));
    }
    // Two ended connections: the one that probed the start and this client's.
    EXPECT_TRUE(waitUntil([&] { return connectionsEnded() == 2; }, 3s)) << service->log();
    // The array written before leaving is still delivered.
    EXPECT_EQ(takeMessagesAfter(1), std::vector<std::string>{"bye"});
    Client next(socketPath);
    ASSERT_TRUE(next.write(array("hello")));
    EXPECT_EQ(takeMessagesAfter(1), std::vector<std::string>{"hello"});
}

TEST_F(ProbewardTest, ASocketFileLeftByAKilledRunDoesNotKeepClientsOut)
{
    // A stale socket: bound once, never listened on, never removed.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    // bind creates the socket file and closing the descriptor leaves it there. A later bind to the
    // same path fails until the file is removed, so the service has to clear it before it listens.
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(stale);

    startService();
    Client client(socketPath);
    ASSERT_TRUE(client.write(array("after stale")));
    EXPECT_EQ(takeMessagesAfter(1), std::vector<std::string>{"after stale"});
}

TEST_F(ProbewardTest, AListenFailureIsLogged)
{
    // A folder in the socket's place cannot be removed as a socket file.
    ASSERT_TRUE(sandbox.makeDirectory("/tmp/probeward/x"));
    // startService cannot be used here: it waits for a connection that this service never accepts.
    service = std::make_unique<ServiceProcess>(sandbox, PROBEWARD, "probeward");
    ASSERT_TRUE(service->start());
    EXPECT_TRUE(service->waitForLog("Failed listen probeward"));
    hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
    auto answer = hub->poll();
    ASSERT_TRUE(answer);
    // A poll is still answered, with nothing to send: failing to listen must not end the service.
    EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND) << "the service loop runs on";
}

TEST_F(ProbewardTest, PollsAndSharedMemoryAnnouncements)
{
    startService();
    const std::string announcement = R"({"dest": "test", "src": "system", "shared memory": "already"})";
    // No block yet: the read fails and is answered.
    EXPECT_TRUE(isQueuedMessage(hub->request(4, announcement), 4, "", -1));
    EXPECT_TRUE(service->waitForLog("Failed getSharedSetting"));
    // A file of 4096 zero bytes serves as the block. The same announcement now succeeds, and its
    // answer is the one for an empty queue.
    ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", std::string(4096, '\0')));
    auto answer = hub->request(4, announcement);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    // An empty text with the same id is answered with -1, even though the block can be read by
    // now.
    EXPECT_TRUE(isQueuedMessage(hub->requestRecord(am::testkit::makeRecord(4, "", 0)), 4, "", -1));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(hub->poll());
    }
    // Three requests with this id and several polls leave the line in the log just once.
    EXPECT_EQ(service->countInLog("]: ON_IPC_SYSTEM_TO_TEST_SOMETHING"), 1);
}

TEST_F(ProbewardTest, SigtermEndsTheServiceAfterItsLoop)
{
    startService();
    // The hub goes first, so that the service is stopped without a polling partner.
    hub.reset();
    ASSERT_TRUE(service->child().stop(SIGTERM, 5s));
    // An exit status of 1 is the expected one for this orderly end; the log line below shows that
    // the loop was left and the process ran to its end.
    EXPECT_EQ(service->child().exitStatus(), 1);
    EXPECT_TRUE(service->waitForLog("End of process"));
}

}  // namespace
