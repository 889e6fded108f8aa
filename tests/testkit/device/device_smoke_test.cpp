// The device fixture: the nine programs of the shared list start as the device script starts them,
// the hub reaches the live camera and the LAN answers a status request from the settings block.
#include "device.h"

#include <gtest/gtest.h>

namespace {

using am::testkit::DeviceTest;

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

}  // namespace
