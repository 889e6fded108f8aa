// The device fixture: the nine programs of the shared list start as the device script starts them,
// the hub reaches the live camera and the LAN answers a status request from the settings block.
#include "device.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using am::testkit::DeviceTest;
using am::testkit::waitUntil;

TEST(DeviceProgramsTest, TheSharedListHoldsTheNineInStartOrder)
{
    std::vector<std::string> names;
    for (const auto& program : am::testkit::devicePrograms()) {
        names.push_back(program.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"rtossim", "noticeward", "probeward", "uvchost", "feedward", "portward",
                                               "lanward", "panelward", "kelvane"}));
}

TEST_F(DeviceTest, StartsAllNineAndAnswersTheLan)
{
    ASSERT_TRUE(device.start());
    for (const auto& program : am::testkit::devicePrograms()) {
        EXPECT_TRUE(device.running(program.name)) << program.name << "\n" << device.errors(program.name);
    }
    EXPECT_TRUE(device.sandbox().exists("/run/sd/DCIM/100_ZUVO"));
    EXPECT_EQ(device.lanText(R"({"freeze": "status"})"), R"({"freeze": 0})") << device.log("lanward");
}

// A program still running its stop time after SIGTERM fails the test, by name, and is killed: the
// hub held in a save by its writer's seam stops itself again at the write's next step.
TEST_F(DeviceTest, AProgramThatOutlivesItsStopTimeFailsTheTestByName)
{
    setenv("AM_SETTINGS_WRITE_STOPS", "1", 1);
    const auto started = device.start();
    unsetenv("AM_SETTINGS_WRITE_STOPS");
    ASSERT_TRUE(started);
    ASSERT_EQ(device.lanText(R"({"contrast": 7})"), R"({"contrast": {"status": "ok"}})");
    am::testkit::ChildProcess* hub = device.process("kelvane");
    ASSERT_TRUE(waitUntil([&] { return hub->stopped(); }));
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        device.stop();
    }
    ASSERT_EQ(failures.size(), 1);
    const std::string message = failures.GetTestPartResult(0).message();
    EXPECT_NE(message.find("\nkelvane did not end within " + std::to_string(am::testkit::kStopLimit.count()) + " ms of SIGTERM;"),
              std::string::npos)
        << message;
    for (const auto& program : am::testkit::devicePrograms()) {
        EXPECT_FALSE(device.running(program.name)) << program.name;
    }
}

}  // namespace
