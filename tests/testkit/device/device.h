// The whole simulated device for a test: the nine programs of scripts/device-programs started in a
// sandbox as scripts/device.sh starts them, driven only through the device's outside interfaces.
#pragma once

#include "am_testkit.h"
#include "rtossim_testkit.h"
#include "uvchost_testkit.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace am::testkit {

// The programs of the device in start order, by their names ("rtossim" ... "kelvane"), with their
// paths below the build tree, as the shared list holds them.
struct stDEVICE_PROGRAM_t {
    std::string name;
    std::string path;  // below the build tree
};
std::vector<stDEVICE_PROGRAM_t> devicePrograms();

// The address of the device's LAN link "eth0" in the test's namespace; UDP peers of the LAN bind it
// too (limited broadcasts from it go out of the link and come back).
constexpr const char* kDeviceLanAddress = "192.0.2.10";

// "At once": an answer that waits for nothing (a refusal, a get, a command carried out without a
// wait), set against the 30 s a request may wait for the hub's verdict. Unloaded it takes
// milliseconds; the bound is generous so that two busy cores meet it many times over.
constexpr std::chrono::milliseconds kAtOnce{10000};

// How long a test holds a key for the hub's hold of it (1 s; not the 5 s long hold): generous, as the
// hub times the hold from when it reads the press, which a busy machine delays more than the release.
constexpr std::chrono::milliseconds kKeyHeld{2500};

// The time each program has to end on SIGTERM: a service's handler sleeps 1 s before it exits, the
// hub ends its state machine in order; it is what a newly started twin waits before it gives up.
constexpr std::chrono::milliseconds kStopTime{2000};
// What the tests allow for it: generous, as two busy cores wake the handler and tear a sanitized
// process down late (seen: over 2 s for services that end in about 1 s unloaded).
constexpr std::chrono::milliseconds kStopLimit = kStopTime + TIMER_LATENESS;

// The device in a fresh sandbox. The environment is the test process's (the sandbox's root and
// PATH), so one device at a time, made in the test's main thread before any other thread.
class Device {
public:
    struct Options {
        // Programs to start, by name; empty: all nine.
        std::vector<std::string> only;
        // Programs of the set that start() leaves out, for startProgram later.
        std::vector<std::string> later;
        // The factory camera settings of this region as camera.json ("": none, the hub starts
        // with the region choice).
        std::string region = "ja";
        // A new device's first start: camera.json removed (region ignored), the hub starts with the
        // region choice; start() then waits for the choice on the screen instead of the live camera.
        bool firstStart = false;
        // start() waits until the hub is in the live camera with the screen up (needs kelvane).
        bool waitForLive = true;
        // The LAN link eth0 before the programs start (for UDP peers).
        bool lanLink = false;
    };

    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Lays out the media and starts the programs; with waitForLive also waits for the live camera.
    ::testing::AssertionResult start() { return start(Options{}); }
    ::testing::AssertionResult start(const Options& options);
    // The hub in the live camera (its entry logged count times over all its starts), the screen's start-up picture
    // hidden when panelward runs, portward's port open and lanward announced when they run.
    // screen false: without waiting for the screen's report.
    ::testing::AssertionResult waitForLiveCamera(int count = 1,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(90),
                                                 bool screen = true);

    // How often the hub has entered the live camera, over all its starts (for waitForLiveCamera).
    int liveCameraEntries() const;

    // The hub waits for the region and the screen shows its choice (entered count times over all
    // their starts); portward's port open and lanward announced, as for the live camera.
    ::testing::AssertionResult waitForRegionChoice(int count = 1,
                                                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // Every program ends (SIGTERM to all, the hub first); start() again restarts the whole device in
    // the same sandbox (with Options::region "" to keep camera.json as the hub left it). A program
    // still running kStopLimit after its SIGTERM fails the test, by name, and is killed; so does the
    // end of the fixture.
    void stop() { stopAll(); }

    // One program alone: start (again), signal, stop (SIGTERM and its end; false and killed when it
    // runs on past timeout), restart (fails when the program does not end on SIGTERM within kStopLimit).
    ::testing::AssertionResult startProgram(const std::string& name);
    bool signal(const std::string& name, int sig);
    bool kill(const std::string& name) { return signal(name, SIGKILL); }
    bool pause(const std::string& name) { return signal(name, SIGSTOP); }
    bool resume(const std::string& name) { return signal(name, SIGCONT); }
    bool stopProgram(const std::string& name, std::chrono::milliseconds timeout = kStopLimit);
    ::testing::AssertionResult restart(const std::string& name);
    // A restart by hand: a second start of the program while it runs, whose start sends the running
    // one SIGINT and takes its place when that one has gone 2 s later. The one replaced is kept
    // (process() pointers to it stay valid) until the device stops; portward keeps its line.
    ::testing::AssertionResult startByHand(const std::string& name);
    // A stall of one service with a record waiting in it for the hub: the hub is held while queue()
    // makes the record, until queued() shows it in the service (at most 5 s); then the service is
    // stopped, the hub goes on, and the service goes on after stall.
    ::testing::AssertionResult stallWithARecordQueued(const std::string& name, const std::function<bool()>& queue,
                                                      const std::function<bool()>& queued,
                                                      std::chrono::milliseconds stall);
    bool running(const std::string& name);
    // The process of the program's last start (nullptr when never started).
    ChildProcess* process(const std::string& name);
    // True once the program has ended within timeout.
    bool waitForExit(const std::string& name, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    // The program's log of all its starts, its standard error of the last one.
    std::string log(const std::string& name) const;
    std::string errors(const std::string& name);
    bool waitForLog(const std::string& name, const std::string& text,
                    std::chrono::milliseconds timeout = DEFAULT_TIMEOUT) const;
    int countInLog(const std::string& name, const std::string& text) const;

    // The outside interfaces.
    SandboxRoot& sandbox() { return m_sandbox; }
    RtosSim& rtos();
    UvcHost& uvchost();
    SerialLine& serial();
    const XvfbDisplay& display() const { return m_display; }

    // One LAN request on a connection of its own from 127.0.0.host to port 5136, kept open until a
    // whole JSON answer has come; nothing after timeout.
    std::optional<nlohmann::json> lan(const std::string& request,
                                      std::chrono::milliseconds timeout = DEFAULT_TIMEOUT, int host = 2);
    // The same, the answer's bytes as they came.
    std::optional<std::string> lanText(const std::string& request,
                                       std::chrono::milliseconds timeout = DEFAULT_TIMEOUT, int host = 2);
    // The device's LAN link eth0 (kDeviceLanAddress/24) for UDP peers; made once, before lanward starts.
    ::testing::AssertionResult lanLink();
    // One RS-232 frame, once portward holds the line open, and the reply frame (bytes up to its
    // ETX); "" after timeout.
    std::string serialAsk(const std::string& payload, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // A front-panel key pressed for hold and released.
    bool key(uint16_t code, std::chrono::milliseconds hold = std::chrono::milliseconds(100));
    // A kernel uevent through the sandbox's uevent socket ({"action", "devpath", ...}).
    void uevent(const nlohmann::json& fields);
    // The screen as a PNG file.
    ::testing::AssertionResult screenshot(const std::string& pngPath) const { return m_display.screenshot(pngPath); }
    // A word of the settings block.
    std::optional<int32_t> block(std::size_t offset) const { return blockWord(m_sandbox, offset); }
    // camera.json as the hub wrote it (null when missing or not JSON).
    nlohmann::json cameraJson() const;

private:
    struct stPROGRAM_t {
        stDEVICE_PROGRAM_t program;
        std::vector<std::string> logs;  // one a start
        std::unique_ptr<ServiceProcess> service;
        bool selected = false;
    };
    stPROGRAM_t* find(const std::string& name);
    const stPROGRAM_t* find(const std::string& name) const;
    ChildProcess::Options optionsFor(stPROGRAM_t& entry);
    // Starts a service program's process (a new log), as its entry's.
    ::testing::AssertionResult startService(stPROGRAM_t& entry);
    // The program's log of its last start alone.
    std::string lastLog(const std::string& name) const;
    // portward holds its port open and lanward has heard the hub's announcement (those that run).
    ::testing::AssertionResult waitForLineAndLan(std::chrono::steady_clock::time_point end);
    // portward's last start holds its end of the line and has answered there (true when it does not run).
    bool lineAnswers(std::chrono::steady_clock::time_point end);
    void stopAll();
    void checkSanitizers();

    SandboxRoot m_sandbox;
    XvfbDisplay m_display;
    std::vector<stPROGRAM_t> m_programs;
    std::vector<std::unique_ptr<ServiceProcess>> m_replaced;  // started before a restart by hand
    std::unique_ptr<RtosSim> m_rtos;
    std::unique_ptr<UvcHost> m_uvchost;
    std::unique_ptr<SerialLine> m_serial;
    bool m_lanLink = false;
    pid_t m_lineAnswered = 0;  // the portward that has answered on the line
};

// A test with the device, started by the test itself.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { AM_REQUIRE_PRIVATE_NETWORK(); }
    Device device;
};

}  // namespace am::testkit
