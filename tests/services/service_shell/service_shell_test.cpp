// Service process shell: request helpers, logger defaults that yield to the environment, a failed start ending the process.
#include "cameraChannelWait.h"
#include "serviceShell.h"
#include "service_process.h"

#include "log_capture.h"

#include "am_testkit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using am::testkit::ServiceProcess;
using am::testkit::SandboxRoot;
using am::testkit::LogCapture;

// Before anything logs: the logger reads its target at its first line.
const bool g_bLogCaptured = (LogCapture::instance(), true);

// Builds a request body as a full-size field: the text, cut at IPC_DATA_SIZE, then zeros. A text
// that fills the field leaves no NUL in it. The result is a copy with its zeros, so a later call
// doesn't change it.
std::string field(const std::string& text)
{
    static char data[IPC_DATA_SIZE];
    std::memset(data, 0, sizeof(data));
    std::memcpy(data, text.data(), std::min(text.size(), sizeof(data)));
    return std::string(data, sizeof(data));
}

// A camera there but silent holds each try longer than a run's quiet: its failure is still written
// once, on the waiting thread as on the caller's, and counted when the channels open.
TEST(ServiceShell, ACameraWaitWritesItsFailureOnceHoweverLongEachTryTakes)
{
    ASSERT_TRUE(g_bLogCaptured);
    // Makes an opener that fails the given number of times and then returns null, which means
    // open. The count lives in the lambda, hence mutable, and each call of slowFailures starts a
    // new one. With 3, tries one to three fail and the fourth opens at once.
    const auto slowFailures = [](int failing) {
        return am::service::ChannelOpen([failing]() mutable -> const char* {
            if (failing-- == 0) {
                return nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kLogRunQuietMs + 300));
            return "Failed open the ZODO for sender";
        });
    };
    // Three failures give one full line and "2 more times"; the opening try makes it 4 tries. The
    // count of repeats comes after the line that reports the open.
    const std::vector<std::string> expected{"channel X: the camera is not there yet, tried again every 250 ms",
                                            "Failed open the ZODO for sender",
                                            "channel X open: the camera answered after 4 tries",
                                            "Failed open the ZODO for sender (2 more times)"};
    LogCapture::instance().mark();
    // Returns only once the channel is open, so the messages can be compared right away.
    am::service::openWhenCameraThere("channel X", slowFailures(3));
    EXPECT_EQ(LogCapture::instance().messages(), expected);

    LogCapture::instance().mark();
    {
        // The same wait on its own thread, so the test has to poll for the open. The block
        // destroys the wait object before the log is compared.
        am::service::ClCameraChannelWait wait("channel X", slowFailures(3));
        ASSERT_TRUE(am::testkit::waitUntil([&] { return wait.isOpen(); }, 20s));
    }
    EXPECT_EQ(LogCapture::instance().messages(), expected);
}

TEST(ServiceShell, RequestTextEndsAtTheNulOrTheFieldsEnd)
{
    EXPECT_EQ(am::service::requestText(field("abc").data()), "abc");
    // No NUL anywhere in this field: a reader that looked only for the terminator would run past
    // its end.
    const std::string full = field(std::string(IPC_DATA_SIZE, 'x'));
    EXPECT_EQ(am::service::requestText(full.data()).size(), static_cast<std::size_t>(IPC_DATA_SIZE));
}

// A number under the key, a missing key, an array holding the key's text, a text that is no JSON
// and an empty field all give an empty word.
TEST(ServiceShell, SharedMemoryWordReadsOnlyAStringUnderItsKey)
{
    struct {
        const char* body;
        const char* word;
    } const cases[] = {
        {R"({"dest": "event", "src": "system", "shared memory": "already"})", "already"},
        {R"({"shared memory": "update"})", "update"},
        {R"({"shared memory": 1})", ""},
        {R"({"other": "already"})", ""},
        {R"(["shared memory"])", ""},
        {"not json", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(am::service::sharedMemoryWord(field(c.body).data()), c.word) << c.body;
    }
}

// The counter starts at 0 and the very first poll is reported, then every thousandth after it:
// 2500 polls give 1, 1001 and 2001.
TEST(ServiceShell, PollsAreCountedAndTheFirstOfEachThousandIsReported)
{
    std::atomic<int32_t> counter{0};
    std::vector<int> reported;
    for (int poll = 1; poll <= 2500; ++poll) {
        if (am::service::countPoll(counter)) {
            reported.push_back(poll);
        }
    }
    EXPECT_EQ(reported, (std::vector<int>{1, 1001, 2001}));
}

// Tests that start the real program. The port they use is fixed, hence the private network; each
// test gets its own fixture object and so its own sandbox.
class ServiceShellProcess : public ::testing::Test {
protected:
    void SetUp() override { AM_REQUIRE_PRIVATE_NETWORK(); }
    SandboxRoot sandbox;
};

TEST_F(ServiceShellProcess, AServiceWhoseInitializeFailsEndsWithAFailureStatus)
{
    // Takes the endpoint before the service starts, which makes its initialize fail. Declared
    // first, it is destroyed last and holds the port for the service's whole life.
    am::testkit::IpcServicePeer squatter("tcp://127.0.0.1:2006");
    ServiceProcess service(sandbox, FEEDWARD, "feedward");
    ASSERT_TRUE(service.start());
    // The exit comes before the log checks: a line counted as absent while the process still runs
    // could be written later.
    ASSERT_TRUE(service.child().waitForExit(10s));
    EXPECT_EQ(service.child().exitStatus(), 1);
    EXPECT_TRUE(service.waitForLog("Failed initialize of feedward class"));
    EXPECT_EQ(service.countInLog("End of process"), 0);
}

TEST_F(ServiceShellProcess, TheLoggerDefaultsYieldToTheEnvironment)
{
    am::testkit::IpcServicePeer squatter("tcp://127.0.0.1:2006");
    // ServiceProcess sets the level to debug itself and appends this entry after it, so error is
    // the level that has to hold.
    ServiceProcess service(sandbox, FEEDWARD, "feedward", {{"AM_CAMERA_LOG_LEVEL", "error"}});
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(service.child().waitForExit(10s));
    // The failure line shows that the log file is written at this level, which gives the zero
    // count below its meaning.
    EXPECT_TRUE(service.waitForLog("Failed initialize of feedward class"));
    EXPECT_EQ(service.countInLog("Event service begin"), 0) << "level error kept, debug line not written";
}

}  // namespace
