// Uevent listener: datagrams from the sandbox's source reach the callback; the kernel's netlink path
// refuses other senders; receive failures are retried without end.
#include "ClUevent.h"
#include "am_testkit.h"
#include "log_capture.h"
#include "rtossim_testkit.h"
#include "ueventMessage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <linux/netlink.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using ClientLog = am::testkit::LogCapture;
using am::testkit::waitUntil;

namespace {

// What the callbacks got; callbacks are plain functions, so the record is process-wide.
std::mutex g_mutex;
// Filled by the callbacks and read by the tests through received(), which takes the lock for them.
std::vector<std::string> g_first;   // guarded by g_mutex
std::vector<std::string> g_second;  // guarded by g_mutex

void firstCallback(const char* message)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The string is built up to the first NUL, so of a datagram with fields only its header, such
    // as "add@/devices/x", is recorded.
    g_first.emplace_back(message);
}

void secondCallback(const char* message)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_second.emplace_back(message);
}

// Returns a copy made under the lock, so a test can compare it at leisure while callbacks go on
// appending. The parameter is a reference, so nothing is read before the lock is held.
std::vector<std::string> received(const std::vector<std::string>& which)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return which;
}

// A source that plays a script: each entry a datagram, or an errno to fail with; then empty.
class ScriptedSource : public AbstUeventSource {
public:
    // A step with a nonzero error fails and its datagram is ignored; {"x@/y"} leaves error at 0
    // and is delivered.
    struct stSTEP_t {
        std::string datagram;
        int error = 0;
    };
    // With failBind the socket still opens and only bindSocket() fails, so a test reaches the bind
    // step of the creation.
    explicit ScriptedSource(std::vector<stSTEP_t> steps, bool failBind = false)
        : m_steps(steps.begin(), steps.end()), m_failBind(failBind)
    {
    }
    int openSocket() override
    {
        m_open = true;
        return 0;
    }
    int bindSocket() override { return m_failBind ? -1 : 0; }
    void closeSocket() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    ssize_t receive(char* buffer, size_t size) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A finished script looks like a non-blocking socket with nothing to read, so the listener
        // can go on polling until the test stops it.
        if (m_steps.empty()) {
            errno = EAGAIN;
            return -1;
        }
        // Copied, not referenced: pop_front() destroys the element, and the step is still used
        // after it.
        const stSTEP_t step = m_steps.front();
        m_steps.pop_front();
        // An empty datagram with error 0 passes this check and returns 0, which is a delivery of
        // no bytes and not a failure.
        if (step.error != 0) {
            errno = step.error;
            return -1;
        }
        // Cut as a datagram socket does: 600 bytes against a size of 512 copy 512, and the rest is
        // gone because the step is already popped. No NUL is added.
        const size_t n = std::min(size, step.datagram.size());
        std::memcpy(buffer, step.datagram.data(), n);
        return static_cast<ssize_t>(n);
    }

private:
    std::mutex m_mutex;
    std::deque<stSTEP_t> m_steps;
    bool m_failBind;
    bool m_open = false;
};

class UeventTest : public am::testkit::SuiteSandboxTest {
protected:
    void SetUp() override
    {
        // The exact counts in the tests, such as six receive failures, need a log that starts at
        // this test.
        ClientLog::instance().mark();
        // A short pause lets a run of failures and retries end well within the waits; TearDown()
        // sets 1000 again.
        ClUevent::setPauseMs(10);
        std::lock_guard<std::mutex> lock(g_mutex);
        // The records outlive a test, and leftovers would upset the waits for an exact size.
        g_first.clear();
        g_second.clear();
    }
    void TearDown() override
    {
        // The instance is process-wide: one left alive would make the next create_instance() keep
        // the old callback and source.
        ClUevent::destroy_instance();
        ClUevent::setPauseMs(1000);
    }
    // Compares whole messages, so a longer line that merely includes the text is not counted.
    static int count(const std::string& message)
    {
        int n = 0;
        for (const auto& m : ClientLog::instance().messages()) {
            n += m == message ? 1 : 0;
        }
        return n;
    }
};

}  // namespace

TEST_F(UeventTest, DatagramsFromTheSourceReachTheCallbackInOrder)
{
    ASSERT_EQ(ClUevent::create_instance(firstCallback), 0);
    ASSERT_EQ(ClUevent::getInstance()->start(), 0);
    // The fields follow the header behind a NUL, so the callback is expected to see the header
    // alone.
    ASSERT_TRUE(ClSandboxUeventSource::inject(formatUeventMessage("add", "/devices/platform/usb1/1-1", {"ACTION=add", "SUBSYSTEM=usb"})));
    ASSERT_TRUE(ClSandboxUeventSource::inject(formatUeventMessage("remove", "/devices/platform/usb1/1-1")));
    ASSERT_TRUE(waitUntil([] { return received(g_first).size() == 2; }));
    EXPECT_EQ(received(g_first),
              (std::vector<std::string>{"add@/devices/platform/usb1/1-1", "remove@/devices/platform/usb1/1-1"}));
}

TEST_F(UeventTest, TheSimulatedDeviceSendsUevents)
{
    am::testkit::RtosSim sim;
    ASSERT_EQ(ClUevent::create_instance(firstCallback), 0);
    ASSERT_EQ(ClUevent::getInstance()->start(), 0);
    const auto reply = sim.call({{"op", "uevent"}, {"action", "add"}, {"devpath", "/devices/platform/usb1/1-1"},
                                 {"fields", {"ACTION=add", "DEVTYPE=usb_device"}}});
    EXPECT_EQ(reply["sent"], true);
    ASSERT_TRUE(waitUntil([] { return received(g_first).size() == 1; }));
    EXPECT_EQ(received(g_first)[0], "add@/devices/platform/usb1/1-1");
    // A device path without a leading '/' is refused; request() is used here because the refusal
    // itself is what gets checked.
    EXPECT_FALSE(sim.request({{"op", "uevent"}, {"action", "add"}, {"devpath", "devices"}})["ok"].get<bool>());
}

// The stick's uevents with "mount": its line into the sandbox's mount table before the add, out of it
// before the remove; the card's line stays.
TEST_F(UeventTest, TheSimulatedStickIsMarkedMountedWithItsUevents)
{
    am::testkit::RtosSim sim;
    ASSERT_EQ(ClUevent::create_instance(firstCallback), 0);
    ASSERT_EQ(ClUevent::getInstance()->start(), 0);
    ASSERT_TRUE(s_sandbox->writeFile("/proc/mounts", "/dev/mmcblk0p1 /run/sd vfat rw 0 0\n"));
    const char* stick = "/devices/platform/1b070000.usb/usb1/1-1";
    EXPECT_EQ(sim.call({{"op", "uevent"}, {"action", "add"}, {"devpath", stick}, {"mount", "/run/usb"}})["sent"], true);
    // Read without a wait: the table must already be changed when the call returns.
    EXPECT_EQ(s_sandbox->readFile("/proc/mounts"), "/dev/mmcblk0p1 /run/sd vfat rw 0 0\n/dev/sda1 /run/usb vfat rw 0 0\n");
    EXPECT_TRUE(s_sandbox->exists("/run/usb"));
    // A second add keeps one line.
    sim.call({{"op", "uevent"}, {"action", "add"}, {"devpath", stick}, {"mount", "/run/usb"}});
    EXPECT_EQ(s_sandbox->readFile("/proc/mounts"), "/dev/mmcblk0p1 /run/sd vfat rw 0 0\n/dev/sda1 /run/usb vfat rw 0 0\n");
    sim.call({{"op", "uevent"}, {"action", "remove"}, {"devpath", stick}, {"mount", "/run/usb"}});
    EXPECT_EQ(s_sandbox->readFile("/proc/mounts"), "/dev/mmcblk0p1 /run/sd vfat rw 0 0\n");
    // Three uevents, although the second add left the table as it was: each one is still
    // delivered, so the remove is at index 2.
    ASSERT_TRUE(waitUntil([] { return received(g_first).size() == 3; }));
    EXPECT_EQ(received(g_first)[2], std::string("remove@") + stick);
    // Two refusals: the folder the card is mounted on, and "mount" with an action other than add
    // or remove. The table must be the same after both.
    for (const nlohmann::json& bad : {nlohmann::json{{"op", "uevent"}, {"action", "add"}, {"devpath", stick}, {"mount", "/run/sd"}},
                                      nlohmann::json{{"op", "uevent"}, {"action", "change"}, {"devpath", stick}, {"mount", "/run/usb"}}}) {
        EXPECT_FALSE(sim.request(bad)["ok"].get<bool>()) << bad.dump();
    }
    EXPECT_EQ(s_sandbox->readFile("/proc/mounts"), "/dev/mmcblk0p1 /run/sd vfat rw 0 0\n");
}

TEST_F(UeventTest, LongEmptyAndUnterminatedDatagrams)
{
    const std::string full(600, 'a');
    ASSERT_EQ(ClUevent::create_instance(firstCallback, std::make_unique<ScriptedSource>(std::vector<ScriptedSource::stSTEP_t>{
                                                           {full}, {""}, {"x@/y"}})),
              0);
    ASSERT_EQ(ClUevent::getInstance()->start(), 0);
    // The empty datagram counts as a delivery too, hence three records from three steps.
    ASSERT_TRUE(waitUntil([] { return received(g_first).size() == 3; }));
    const auto got = received(g_first);
    EXPECT_EQ(got[0], std::string(ClUevent::kMessageSize, 'a'));  // cut to 512 and still a text
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2], "x@/y");  // the buffer was cleared after the long one
}

TEST_F(UeventTest, ASecondCreateKeepsTheFirstCallback)
{
    ASSERT_EQ(ClUevent::create_instance(firstCallback), 0);
    ClUevent* first = ClUevent::getInstance();
    // Returns 0 although secondCallback is not taken, so only the log tells that an instance was
    // already there.
    EXPECT_EQ(ClUevent::create_instance(secondCallback), 0);
    EXPECT_TRUE(ClientLog::instance().contains("instance is already"));
    EXPECT_EQ(ClUevent::getInstance(), first);
    ASSERT_EQ(first->start(), 0);
    ASSERT_TRUE(ClSandboxUeventSource::inject(formatUeventMessage("change", "/devices/x")));
    ASSERT_TRUE(waitUntil([] { return received(g_first).size() == 1; }));
    EXPECT_TRUE(received(g_second).empty());
}

TEST_F(UeventTest, AListenerMadeByGetInstanceDropsMessages)
{
    // With no instance yet, getInstance() makes one that has no callback. The create_instance()
    // below then returns 0 but does not supply one either.
    ClUevent* listener = ClUevent::getInstance();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(ClUevent::create_instance(firstCallback), 0);
    ASSERT_EQ(listener->start(), 0);
    ASSERT_TRUE(ClSandboxUeventSource::inject(formatUeventMessage("add", "/devices/y")));
    // That nothing arrives cannot be waited for, so a fixed time is given: 200 ms is twenty of the
    // 10 ms pauses.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(received(g_first).empty());
    // Set later, the callback gets the next ones.
    listener->setCallback(firstCallback);
    ASSERT_TRUE(ClSandboxUeventSource::inject(formatUeventMessage("add", "/devices/z")));
    // One record and not two: the message for /devices/y was dropped, not kept until a callback
    // was set.
    ASSERT_TRUE(waitUntil([] { return received(g_first).size() == 1; }));
}

TEST_F(UeventTest, ASocketThatCannotBeBoundFailsTheCreation)
{
    EXPECT_EQ(ClUevent::create_instance(firstCallback, std::make_unique<ScriptedSource>(
                                                           std::vector<ScriptedSource::stSTEP_t>{}, true)),
              -1);
    EXPECT_TRUE(ClientLog::instance().contains("got error from bind"));
    // Nothing was left behind: the next creation makes a new listener.
    ClientLog::instance().mark();
    EXPECT_EQ(ClUevent::create_instance(firstCallback), 0);
    EXPECT_FALSE(ClientLog::instance().contains("instance is already"));
}

TEST_F(UeventTest, ReceiveFailuresAreRetriedWithoutEnd)
{
    std::vector<ScriptedSource::stSTEP_t> steps;
    // Six failures in a row are twice the retry budget of three. All six are logged, only three
    // bring "Retry again" and a run of "free", and the datagram behind them must still arrive.
    for (int i = 0; i < 6; ++i) {
        steps.push_back({"", EIO});
    }
    steps.push_back({"add@/devices/after"});
    // "free" runs by its device path: one found on PATH first is not the one the device runs.
    const std::string onPath = s_sandbox->readFile("/bin/free");
    // This replacement does nothing but exit, so if the listener ran it, the "free" lines counted
    // below would be missing.
    ASSERT_TRUE(s_sandbox->writeFile("/bin/free", "#!/bin/sh\nexit 0\n", 0755));
    ASSERT_EQ(ClUevent::create_instance(firstCallback, std::make_unique<ScriptedSource>(steps)), 0);
    ASSERT_EQ(ClUevent::getInstance()->start(), 0);
    ASSERT_TRUE(waitUntil([] { return received(g_first).size() == 1; }));
    // Put back before the checks, so the replacement does not stay in the sandbox for later tests.
    EXPECT_TRUE(s_sandbox->writeFile("/bin/free", onPath, 0755));
    EXPECT_EQ(received(g_first)[0], "add@/devices/after");
    EXPECT_EQ(count("Failed recv : Input/output error"), 6);
    EXPECT_EQ(count("Retry again"), 3);
    // Using up the budget must not end the thread; the line may appear only after stop().
    EXPECT_EQ(count("End of thread"), 0);
    // "free" ran for the three retries of the budget.
    int frees = 0;
    for (const auto& line : s_sandbox->commandLog()) {
        frees += line == "free" ? 1 : 0;
    }
    EXPECT_EQ(frees, 3);
    ClUevent::getInstance()->stop();
    // Checked without a wait, so stop() must not return before the thread has logged its end.
    EXPECT_EQ(count("End of thread"), 1);
}

TEST_F(UeventTest, AnEmptyPollRefillsTheRetryBudget)
{
    s_sandbox->clearCommandLog();
    // The first EIO takes one retry, EAGAIN refills the budget, and the next three EIO take three
    // more: 1 + 3 = 4. Without the refill the count would stop at 3.
    ASSERT_EQ(ClUevent::create_instance(firstCallback,
                                        std::make_unique<ScriptedSource>(std::vector<ScriptedSource::stSTEP_t>{
                                            {"", EIO}, {"", EAGAIN}, {"", EIO}, {"", EIO}, {"", EIO}, {"a@/b"}})),
              0);
    ASSERT_EQ(ClUevent::getInstance()->start(), 0);
    ASSERT_TRUE(waitUntil([] { return received(g_first).size() == 1; }));
    EXPECT_EQ(count("Retry again"), 4);
}

TEST_F(UeventTest, AStoppedListenerStartsAgain)
{
    ASSERT_EQ(ClUevent::create_instance(firstCallback), 0);
    ASSERT_EQ(ClUevent::getInstance()->start(), 0);
    ClUevent::getInstance()->stop();
    // The same instance is started again, so its callback and source must survive stop().
    ASSERT_EQ(ClUevent::getInstance()->start(), 0);
    ASSERT_TRUE(ClSandboxUeventSource::inject(formatUeventMessage("add", "/devices/again")));
    ASSERT_TRUE(waitUntil([] { return received(g_first).size() == 1; }));
}

// The device's path: the netlink socket takes only the kernel's datagrams (sender port id 0).
TEST(UeventNetlink, AForgedSenderIsRefused)
{
    // This test has no fixture, so it marks the log, clears the record and sets the pause itself,
    // and cleans up at its end.
    ClientLog::instance().mark();
    {
        // The block releases the lock early: received() takes the same mutex on this thread
        // further down, and std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_first.clear();
    }
    ClUevent::setPauseMs(10);
    ASSERT_EQ(ClUevent::create_instance(firstCallback, std::make_unique<ClNetlinkUeventSource>()), 0);
    ASSERT_EQ(ClUevent::getInstance()->start(), 0);
    const int forger = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    ASSERT_GE(forger, 0);
    struct sockaddr_nl self {};
    self.nl_family = AF_NETLINK;  // port id chosen by the kernel
    // Bound after the listener was created. For port id 0 the kernel first tries the process id,
    // which the listener holds by then, so the forger gets another one.
    ASSERT_EQ(::bind(forger, reinterpret_cast<struct sockaddr*>(&self), sizeof(self)), 0);
    struct sockaddr_nl to {};
    to.nl_family = AF_NETLINK;
    // The process id is the port id the listener is reached at. nl_groups stays 0, so this is a
    // unicast to that one socket.
    to.nl_pid = static_cast<__u32>(::getpid());
    const std::string forged = formatUeventMessage("add", "/devices/forged", {"ACTION=add"});
    // The full size shows that the kernel passed the datagram on, so the refusal that follows is
    // the listener's own.
    ASSERT_EQ(::sendto(forger, forged.data(), forged.size(), 0, reinterpret_cast<struct sockaddr*>(&to), sizeof(to)),
              static_cast<ssize_t>(forged.size()));
    EXPECT_TRUE(waitUntil([] {
        for (const auto& m : ClientLog::instance().messages()) {
            // Compares the beginning only, since the port id after it is chosen by the kernel and
            // varies.
            if (m.rfind("Refused uevent from port ", 0) == 0) {
                return true;
            }
        }
        return false;
    }));
    ::close(forger);
    // The kernel may send real uevents meanwhile, so the record need not be empty; only the forged
    // one must be absent.
    for (const auto& m : received(g_first)) {
        EXPECT_NE(m, "add@/devices/forged");
    }
    ClUevent::destroy_instance();
    ClUevent::setPauseMs(1000);
}

TEST(UeventMessage, HeaderAndFields)
{
    // "junk" has no '=', so three entries go in and two fields come out.
    const std::string datagram = formatUeventMessage("add", "/devices/usb1", {"ACTION=add", "junk", "DEVTYPE=usb_device"});
    stUEVENT_MESSAGE_t message;
    ASSERT_TRUE(parseUeventMessage(datagram.data(), datagram.size(), &message));
    EXPECT_EQ(message.action, "add");
    EXPECT_EQ(message.devpath, "/devices/usb1");
    ASSERT_EQ(message.fields.size(), 2u);
    ASSERT_NE(message.field("DEVTYPE"), nullptr);
    EXPECT_EQ(*message.field("DEVTYPE"), "usb_device");
    EXPECT_EQ(message.field("junk"), nullptr);
    // In turn: nothing at all, no '@', an empty action, an empty path, a path without a leading
    // '/', and another text without '@'.
    for (const char* bad : {"", "add", "@/devices", "add@", "add@devices", "libudev"}) {
        EXPECT_FALSE(parseUeventMessage(bad, std::strlen(bad), &message)) << bad;
    }
}
