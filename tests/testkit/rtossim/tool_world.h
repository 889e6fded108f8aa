// A test with its own sandbox root, the simulated RTOS serving it and the tools of the build to run in it.
#pragma once

#include "am_testkit.h"
#include "rtossim_testkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace am::testkit {

class ToolWorld : public ::testing::Test {
protected:
    stRTOS_WORLD_t world;
    SandboxRoot& root = world.root;
    RtosSim& sim = world.sim;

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
