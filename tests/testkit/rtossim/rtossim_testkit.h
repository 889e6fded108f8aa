// Test side of the simulated RTOS: starts rtossim in the test's sandbox root and drives its control socket.
#pragma once

#include "child_process.h"
#include "rtossim_client.h"
#include "sandbox_root.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace am::testkit {

// The simulated RTOS as a child process of the test. It serves the sandbox named by
// AM_CAMERA_ROOT when it starts, so create the SandboxRoot first.
class RtosSim {
public:
    RtosSim();  // starts it; throws std::runtime_error when it does not come up
    // The program at the path with the given options (environment, output files), as the device
    // fixture starts it.
    RtosSim(std::string program, ChildProcess::Options options);
    ~RtosSim();
    RtosSim(const RtosSim&) = delete;
    RtosSim& operator=(const RtosSim&) = delete;

    // Stops the process (SIGTERM) and starts it again in the same root.
    void restart();
    void stop();
    bool running();
    ChildProcess& process() { return *process_; }

    // One request; the reply as it came ({"ok": false, ...} included).
    nlohmann::json request(const nlohmann::json& request);
    // One request that must succeed; throws std::runtime_error with the error text otherwise.
    nlohmann::json call(const nlohmann::json& request);

    // Rules for camera-link commands: {"main", "sub", "action", ...} as the control protocol
    // takes them; gives the rule's id.
    int addRule(nlohmann::json rule);
    void clearRules();
    // Rules, faults, stored settings and added behaviours back to the start; the log stays.
    void reset();
    void setFault(const std::string& name, bool on, nlohmann::json extra = nlohmann::json::object());

    // Frames to Linux; the number of processes reached.
    int sendEvent(uint32_t cmdSet, uint32_t cmd, uint32_t n1 = 0, uint32_t n2 = 0, uint32_t n3 = 0, uint32_t n4 = 0);
    int sendFrame(int channel, const std::string& bytes, nlohmann::json options = nlohmann::json::object());

    // Messages the simulator received, oldest first; channel -1: all channels.
    std::vector<nlohmann::json> log(uint64_t since = 0, int channel = -1);
    uint64_t logNext();
    // Waits until at least count messages from since on (on the channel) are logged.
    std::vector<nlohmann::json> waitForLog(size_t count, uint64_t since = 0, int channel = -1,
                                           std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // Waits until some process has the channel open.
    bool waitForChannel(int channel, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // Waits until no process has the channel open.
    bool waitForChannelClosed(int channel, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // A process opens a channel before it sets its receive callback, and a message in between is
    // dropped: this waits until some process has a callback on the channel.
    bool waitForReceiver(int channel, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    void writeMemory(uint64_t address, const std::string& bytes);
    std::string readMemory(uint64_t address, size_t length);
    std::string readText(uint64_t address);

    // The simulator's output so far (its log lines).
    std::string output() const;

    static std::string toHex(const std::string& bytes);
    static std::string fromHex(const std::string& hex);

private:
    void start();
    bool channelOpen(int channel);

    std::string program_;
    ChildProcess::Options options_;
    std::unique_ptr<ChildProcess> process_;
    std::unique_ptr<rtossim::ClControlClient> control_;
};

// A sandbox root with the simulator serving it: the root is made first and removed last.
struct stRTOS_WORLD_t {
    SandboxRoot root;
    RtosSim sim;
};

// One root and one simulator for the whole test program, for code that keeps its RTOS
// connection and memory mappings for the life of the process. A program registers it once:
//   ::testing::AddGlobalTestEnvironment(new am::testkit::RtosSimEnvironment);
class RtosSimEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    static SandboxRoot& root();
    static RtosSim& sim();
};

// Little-endian 32-bit words as bytes, and back.
std::string wordBytes(const std::vector<uint32_t>& words);
std::vector<uint32_t> bytesWords(const std::string& bytes);

// A camera-link request as the hub sends it: magic 0x5555AAAA, version 1, the command
// words and four parameters, 32 bytes.
std::string camlinkRequest(uint32_t mainCommand, uint32_t subCommand, uint32_t p1 = 0, uint32_t p2 = 0,
                           uint32_t p3 = 0, uint32_t p4 = 0);

}  // namespace am::testkit
