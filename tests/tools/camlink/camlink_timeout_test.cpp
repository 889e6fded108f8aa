// camlink and camquery when the RTOS never answers: the -2 line after the 31 one-second waits, no values.
#include "tool_world.h"

#include <chrono>

namespace {

using namespace am::testkit;
using nlohmann::json;

// Drops every request and checks how camlink and camquery give up. Both start together so that the
// long wait is spent only once, and the time is measured from the moment both requests are in the
// simulator's log.
TEST_F(ToolWorld, NoAnswerEndsWithCodeMinusTwoAboutThirtyOneSecondsAfterTheRequest)
{
    sim.addRule({{"any", true}, {"action", "drop"}});
    ChildProcess camlink({toolPath("camlink"), "g_temp"});
    ChildProcess camquery({"camquery", "g_i_color"}, withToolsOnPath({"camlink", "camquery"}));
    ASSERT_TRUE(camlink.start());
    ASSERT_TRUE(camquery.start());
    const auto requests = sim.waitForLog(2, 0, 1);
    ASSERT_EQ(requests.size(), 2u);
    const auto sent = std::chrono::steady_clock::now();

    ASSERT_TRUE(camlink.waitForExit(std::chrono::seconds(40)));
    const auto waited = std::chrono::steady_clock::now() - sent;
    // The bounds leave room around 31 seconds for scheduling and for the moment the log was read.
    EXPECT_GE(waited, std::chrono::seconds(30));
    EXPECT_LE(waited, std::chrono::seconds(33));
    EXPECT_EQ(camlink.exitStatus(), 0);
    EXPECT_EQ(textLines(camlink.stdoutText()),
              (std::vector<std::string>{"g_temp error.err_code = -2", "Camlink command end.", ""}));

    // Ten seconds are enough here, since camquery has been waiting alongside camlink.
    ASSERT_TRUE(camquery.waitForExit(std::chrono::seconds(10)));
    EXPECT_EQ(camquery.exitStatus(), 1);
    EXPECT_EQ(camquery.stdoutText(), "\n");
}

}  // namespace
