// Stream service process end to end: its message map, the settings poll started once by the announcement, single instance and SIGTERM.
#include "service_process.h"

#include "am_testkit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::isQueuedMessage;
using am::testkit::ServiceProcess;
using am::testkit::SandboxRoot;
using am::testkit::waitUntil;

// Runs the real service in a sandbox against a fake hub and judges it by its replies, its exit
// status and its log. Each test calls startService, which launches the process, then the hub, and
// needs one good poll before requests go out. The settings block is a sandbox file, so a test can
// remove or rewrite it to make the service's reads fail or succeed. Tests that stop the service
// drop the hub first.
constexpr const char* kEndpoint = "tcp://127.0.0.1:2006";
constexpr int kPoll = 0x10020;
const std::string kAlready = R"({"dest": "stream", "src": "system", "shared memory": "already"})";

class FeedwardTest : public ::testing::Test {
protected:
    // The block of 4096 zero bytes stands before any service starts, so reads succeed until a test
    // removes the file.
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", std::string(4096, '\0')));
    }

    void startService()
    {
        service = std::make_unique<ServiceProcess>(sandbox, FEEDWARD, "feedward");
        ASSERT_TRUE(service->start()) << service->child().error();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(hub->poll()) << service->log();
    }

    // The service still has to reply: "no answer" means a record whose id is IPC_NOTHING_TO_SEND.
    // Silence fails at the ASSERT, which also guards the dereference.
    void expectNoAnswer(int id, const std::string& body)
    {
        auto answer = hub->request(id, body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND) << id << " " << body;
    }

    // Members are destroyed in reverse order, hub, then service, then sandbox, so the sandbox
    // outlives the process that uses it.
    SandboxRoot sandbox;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
};

TEST_F(FeedwardTest, TheMessagesOfTheMapAreServedWithoutAnswers)
{
    startService();
    EXPECT_TRUE(service->waitForLog("Event service begin"));
    expectNoAnswer(400, "");
    // Without the RTOS the stream channel cannot open yet: message 11 waits for it, unanswered.
    expectNoAnswer(11, "");
    EXPECT_TRUE(service->waitForLog("Failed open the ZODO for sender"));
    expectNoAnswer(14, "");
    expectNoAnswer(4, R"({"shared memory": "other"})");
    expectNoAnswer(4, "not json");
    // Unlike the two bodies above, this record gets a real message back: id 4, no text and -1.
    EXPECT_TRUE(isQueuedMessage(hub->requestRecord(am::testkit::makeRecord(4, "", 0)), 4, "", -1));
    EXPECT_TRUE(service->waitForLog("Invalid parameter"));
    expectNoAnswer(999, "");
    EXPECT_TRUE(service->waitForLog("[feedward]Not found message : 999"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(hub->poll());
    }
    EXPECT_EQ(service->countInLog("]: ON_IPC_SYSTEM_TO_STREAM_SOMETHING"), 1);
}

TEST_F(FeedwardTest, AnUpdateRefreshesTheCopyWithoutStartingThePoll)
{
    startService();
    expectNoAnswer(4, R"({"shared memory": "update"})");
    EXPECT_TRUE(service->waitForLog("]: ON_IPC_SYSTEM_SHARED_MEMORY"));
    // Four periods of the 50 ms poll, enough for a wrongly started one to show in the log.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(service->countInLog("slotUpdateLoopTimer"), 0);

    // Without the block the read fails and is answered.
    ASSERT_TRUE(sandbox.remove("/run/shm/camera.conf"));
    EXPECT_TRUE(isQueuedMessage(hub->request(4, R"({"shared memory": "update"})"), 4, "", -1));
    EXPECT_TRUE(service->waitForLog("Failed getSharedSetting"));
}

TEST_F(FeedwardTest, TheAnnouncementStartsOnePollThatCopiesTheBlockEvery50ms)
{
    startService();
    expectNoAnswer(4, kAlready);
    EXPECT_TRUE(service->waitForLog("]: slotUpdateLoopTimer"));
    expectNoAnswer(4, kAlready);
    EXPECT_TRUE(service->waitForLog("polling timer has already active"));
    EXPECT_EQ(service->countInLog("polling timer has already active"), 1);

    // The poll is seen by its failures while the block is gone, about twenty a second: one line, and the
    // run's count of the others once the block is back.
    const std::string block = sandbox.readFile("/run/shm/camera.conf");
    ASSERT_TRUE(sandbox.remove("/run/shm/camera.conf"));
    ASSERT_TRUE(service->waitForLog("Failed getSharedSetting"));
    // Taken after the first failure is logged, so the time measured matches the failures that are
    // counted rather than logged.
    const auto gone = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", block));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
    // The bracket tells the closing count from the first failure line, which has the same words;
    // together they make the 2 expected below.
    const std::string counted = "]: Failed getSharedSetting (";
    ASSERT_TRUE(service->waitForLog(counted)) << service->log();
    const std::string log = service->log();
    EXPECT_EQ(service->countInLog("Failed getSharedSetting"), 2) << log;
    // atof reads the number right after the bracket and stops at the first other character: 20
    // failures in 1.05 s give about 19 a second.
    const double perSecond = std::atof(log.c_str() + log.find(counted) + counted.size()) / seconds;
    EXPECT_GE(perSecond, 8);
    // One 50 ms poll makes at most about 20 failures a second, two would make about 40. The lower
    // bound leaves room for a slow machine.
    EXPECT_LE(perSecond, 24) << "one poll thread, not two";
}

TEST_F(FeedwardTest, SigtermEndsTheServiceEvenWhileItPolls)
{
    startService();
    expectNoAnswer(4, kAlready);
    EXPECT_TRUE(service->waitForLog("]: slotUpdateLoopTimer"));
    hub.reset();
    ASSERT_TRUE(service->child().stop(SIGTERM, 5s));
    EXPECT_EQ(service->child().exitStatus(), 1);
    EXPECT_TRUE(service->waitForLog("End of process"));
}

TEST_F(FeedwardTest, ARunningServiceHoldsThePidFileAndATwinThatStaysMakesTheNewStartGiveUp)
{
    startService();
    EXPECT_EQ(std::stoi(sandbox.readFile("/run/feedward.pid")), service->child().pid());

    am::testkit::TwinProcess holder(sandbox, "feedward");
    ASSERT_TRUE(holder.start());
    hub.reset();
    ASSERT_TRUE(service->child().stop(SIGTERM, 5s));
    // Written once the first service has ended, so the file names the twin, a live process, when
    // the second start reads it.
    ASSERT_TRUE(sandbox.writeFile("/run/feedward.pid", std::to_string(holder.pid()) + "\n"));

    ServiceProcess second(sandbox, FEEDWARD, "feedward");
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.child().waitForExit(10s));
    EXPECT_EQ(second.child().exitStatus(), 1);
    EXPECT_TRUE(second.waitForLog("This process is already exist"));
    // The new start must end itself and leave the twin alone.
    EXPECT_TRUE(holder.running());
}

}  // namespace
