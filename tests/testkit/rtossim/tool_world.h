// Tests of tools: one sandbox root and simulated RTOS per test program, the tools of the build run in it.
#pragma once

#include "am_testkit.h"
#include "rtossim_testkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace am::testkit {

// The program's root and simulator (RtosSimEnvironment), registered by including this header.
inline ::testing::Environment* const kToolWorldEnvironment =
    ::testing::AddGlobalTestEnvironment(new RtosSimEnvironment);

// Each test starts with the simulator reset, its log emptied and no tool of an earlier test connected.
class ToolWorld : public ::testing::Test {
protected:
    SandboxRoot& root = RtosSimEnvironment::root();
    RtosSim& sim = RtosSimEnvironment::sim();

    void SetUp() override
    {
        sim.reset();
        sim.call({{"op", "clear_log"}});
        ASSERT_TRUE(waitUntil([&] { return sim.call({{"op", "clients"}})["clients"].empty(); }));
    }

    // The tools found by name on PATH, as camquery finds camlink and itself.
    ChildProcess::Options withToolsOnPath(const std::vector<std::string>& tools) const
    {
        std::string path;
        for (const auto& tool : tools) {
            const std::string p = toolPath(tool);
            path += p.substr(0, p.rfind('/')) + ":";
        }
        const char* old = std::getenv("PATH");
        ChildProcess::Options options;
        options.env.push_back({"PATH", path + (old != nullptr ? old : "")});
        return options;
    }

    // Camera-link requests that reached the simulator from index since on.
    std::vector<nlohmann::json> requests(uint64_t since = 0) { return sim.log(since, 1); }
};

}  // namespace am::testkit
