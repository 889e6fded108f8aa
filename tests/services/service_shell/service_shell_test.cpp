// Service process shell: request helpers, logger defaults that yield to the environment, a failed start ending the process.
#include "serviceShell.h"
#include "service_process.h"

#include "am_testkit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

using namespace std::chrono_literals;
using am::testkit::ServiceProcess;
using am::testkit::SandboxRoot;

std::string field(const std::string& text)
{
    static char data[IPC_DATA_SIZE];
    std::memset(data, 0, sizeof(data));
    std::memcpy(data, text.data(), std::min(text.size(), sizeof(data)));
    return std::string(data, sizeof(data));
}

TEST(ServiceShell, RequestTextEndsAtTheNulOrTheFieldsEnd)
{
    EXPECT_EQ(am::service::requestText(field("abc").data()), "abc");
    const std::string full = field(std::string(IPC_DATA_SIZE, 'x'));
    EXPECT_EQ(am::service::requestText(full.data()).size(), static_cast<std::size_t>(IPC_DATA_SIZE));
}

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

class ServiceShellProcess : public ::testing::Test {
protected:
    void SetUp() override { AM_REQUIRE_PRIVATE_NETWORK(); }
    SandboxRoot sandbox;
};

TEST_F(ServiceShellProcess, AServiceWhoseInitializeFailsEndsWithAFailureStatus)
{
    am::testkit::IpcServicePeer squatter("tcp://127.0.0.1:2006");
    ServiceProcess service(sandbox, FEEDWARD, "feedward");
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(service.child().waitForExit(10s));
    EXPECT_EQ(service.child().exitStatus(), 1);
    EXPECT_TRUE(service.waitForLog("Failed initialize of feedward class"));
    EXPECT_EQ(service.countInLog("End of process"), 0);
}

TEST_F(ServiceShellProcess, TheLoggerDefaultsYieldToTheEnvironment)
{
    am::testkit::IpcServicePeer squatter("tcp://127.0.0.1:2006");
    ServiceProcess service(sandbox, FEEDWARD, "feedward", {{"AM_CAMERA_LOG_LEVEL", "error"}});
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(service.child().waitForExit(10s));
    EXPECT_TRUE(service.waitForLog("Failed initialize of feedward class"));
    EXPECT_EQ(service.countInLog("Event service begin"), 0) << "level error kept, debug line not written";
}

}  // namespace
