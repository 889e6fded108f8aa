// Test support of the camera-link client: a simulated RTOS in a sandbox root and its control socket.
#pragma once

#include "zuvocamlink.h"

#include "camlink_test_log.h"
#include "rtossim_testkit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace camlinktest {

using nlohmann::json;

// One frame the simulated RTOS received on the command channel.
struct stRECEIVED_t {
    UINT32 code;
    UINT32 version;
    UINT32 main;
    UINT32 sub;
    UINT32 params[4];
};

// The simulator of the whole test program, started on first use in a sandbox root of its own.
// The client is a process singleton, so every test of the program talks to this one simulator.
class SimulatedRtos {
public:
    static SimulatedRtos& instance()
    {
        static SimulatedRtos sim;
        return sim;
    }

    bool running() const { return m_world != nullptr; }
    const std::string& failure() const { return m_failure; }

    json control(const json& request) const
    {
        return m_world ? m_world->sim.request(request) : json{{"ok", false}, {"error", "no simulator"}};
    }

    // Ends the client's channels first, then the simulator.
    void stop()
    {
        ClZuvoZodo::destroy();
        m_world.reset();
    }

private:
    SimulatedRtos()
    {
        ClientLog::instance();
        try {
            m_world = std::make_unique<am::testkit::stRTOS_WORLD_t>();
        } catch (const std::exception& e) {
            m_failure = e.what();
        }
    }

    std::unique_ptr<am::testkit::stRTOS_WORLD_t> m_world;
    std::string m_failure;
};

// Stops the simulator once every test of the program has run.
class SimulatedRtosEnvironment : public ::testing::Environment {
public:
    void TearDown() override { SimulatedRtos::instance().stop(); }
};

// A test against the simulator, reset before it starts.
class CamlinkRtosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimulatedRtos::instance().running()) << SimulatedRtos::instance().failure();
        ClZuvoZodo::setAnswerWaitSleeps(ClZuvoZodo::kDefaultAnswerWaitSleeps);
        ASSERT_TRUE(control({{"op", "reset"}}).value("ok", false));
        m_logStart = control({{"op", "clear_log"}})["next"].get<uint64_t>();
        client = ClZuvoZodo::getInstance();
        ClientLog::instance().mark();
    }

    static json control(const json& request) { return SimulatedRtos::instance().control(request); }

    // A rule of the simulator for one command; the reply's "ok" is checked.
    static void rule(json r)
    {
        r["op"] = "rule";
        const json reply = control(r);
        ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
    }

    static void fault(const std::string& name, bool on, json extra = json::object())
    {
        extra["op"] = "fault";
        extra["name"] = name;
        extra["on"] = on;
        const json reply = control(extra);
        ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
    }

    // The frames that reached the command channel since the test began.
    std::vector<stRECEIVED_t> received() const
    {
        const json reply = control({{"op", "log"}, {"since", m_logStart}, {"channel", ZODO_CH_CAMLINK_COMMAND}});
        std::vector<stRECEIVED_t> frames;
        for (const auto& e : reply["entries"]) {
            const std::string hex = e["hex"].get<std::string>();
            if (hex.size() != 64) {
                ADD_FAILURE() << "a command of " << hex.size() / 2 << " bytes";
                continue;
            }
            const std::vector<uint32_t> w = am::testkit::bytesWords(am::testkit::RtosSim::fromHex(hex));
            frames.push_back({w[0], w[1], w[2], w[3], {w[4], w[5], w[6], w[7]}});
        }
        return frames;
    }

    std::vector<std::string> messages() const { return ClientLog::instance().messages(); }
    bool logged(const std::string& message) const { return ClientLog::instance().contains(message); }

    ClZuvoZodo* client = nullptr;

private:
    uint64_t m_logStart = 0;
};

}  // namespace camlinktest
