// Test world of the snapshot tools: a sandbox, rtossim serving the raw ZODO devices and the device tree's buf-addr.
#pragma once

#include "rtossim_testkit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace snapshot_test {

// buf-addr names the cell at kCell, which holds the common buffer's base kBase.
constexpr uint32_t kCell = 0x4E000040u;
constexpr uint32_t kBase = 0x4E100000u;
constexpr uint32_t kMessage = kBase + 0x10000u;

inline std::string bigEndian(uint32_t v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

class SnapshotWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.root.writeFile("/proc/device-tree/shared_commem/buf-addr", bigEndian(kCell)));
        world.sim.writeMemory(kCell, am::testkit::wordBytes({kBase}));
    }

    // The RTOS's answer words 1, 2, 3 and 8 for the next commands.
    void answer(uint32_t w1, uint32_t w2 = 0, uint32_t w3 = 0, uint32_t failed = 0)
    {
        world.sim.call({{"op", "raw_zodo"}, {"answer", {w1, w2, w3, failed}}});
    }
    void fault(const std::string& name)
    {
        world.sim.call({{"op", "raw_zodo"}, {"fault", name}});
    }
    std::vector<nlohmann::json> notices()
    {
        return world.sim.call({{"op", "raw_zodo"}})["notices"].get<std::vector<nlohmann::json>>();
    }
    int run(const std::vector<std::string>& argv, std::string* output)
    {
        return am::testkit::runToEnd(argv, output, std::chrono::seconds(20));
    }

    am::testkit::stRTOS_WORLD_t world;
};

}  // namespace snapshot_test
