// The hub end to end: the real kelvane in a sandbox with the simulated RTOS and the five services' peers,
// the settings block read and written through its shared file, keys, uevents and the stand-ins' logs.
#pragma once

#include "am_testkit.h"
#include "rtossim_testkit.h"
#include "stAllSettingValue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanetest {

using namespace std::chrono_literals;
using am::testkit::ScriptedServicePeer;
using am::testkit::ServiceProcess;
using am::testkit::waitUntil;
using nlohmann::json;

constexpr uint32_t kAliveMain = 0xE0900u;
constexpr uint32_t kAliveSub = 0x200u;

struct stSERVICE_t {
    const char* word;
    const char* endpoint;
    int pollId;
};
// In the order the hub starts them.
const stSERVICE_t kServices[] = {
    {"screen", "tcp://127.0.0.1:2003", 0x10004},  {"serial", "tcp://127.0.0.1:2002", 0x10002},
    {"event", "tcp://127.0.0.1:2004", 0x10008},   {"network", "tcp://127.0.0.1:2005", 0x10010},
    {"stream", "tcp://127.0.0.1:2006", 0x10020},
};

class KelvaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        umask(022);
        rtos = std::make_unique<am::testkit::RtosSim>();
    }

    void TearDown() override
    {
        for (auto& hub : hubs) {
            if (hub->child().running()) {
                hub->child().stop(SIGKILL);
            }
        }
    }

    void startPeers(const std::map<std::string, std::string>& kinds = {})
    {
        for (const auto& service : kServices) {
            const auto kind = kinds.find(service.word);
            if (kind != kinds.end() && kind->second == "dead") {
                peers.push_back(nullptr);
                continue;
            }
            peers.push_back(std::make_unique<ScriptedServicePeer>(service.endpoint, kind != kinds.end()));
        }
        testPeer = std::make_unique<ScriptedServicePeer>("tcp://127.0.0.1:2007");
    }

    void installCameraJson()
    {
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json",
                                      sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json")));
    }

    ServiceProcess& startHub()
    {
        hubs.push_back(std::make_unique<ServiceProcess>(sandbox, KELVANE, "kelvane"));
        EXPECT_TRUE(hubs.back()->start()) << hubs.back()->child().error();
        return *hubs.back();
    }

    ScriptedServicePeer& peer(const std::string& word)
    {
        for (size_t i = 0; i < peers.size(); ++i) {
            if (word == kServices[i].word) {
                return *peers[i];
            }
        }
        throw std::runtime_error("no peer " + word);
    }

    std::vector<json> aliveNotices(uint64_t since = 0)
    {
        std::vector<json> found;
        for (const auto& entry : rtos->log(since, 1)) {
            if (entry.value("main", 0u) == kAliveMain && entry.value("sub", 0u) == kAliveSub) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // A word of the settings block, written into the shared file the hub has mapped, so that a test
    // sets what the states of other subsystems would set.
    bool setBlockWord(size_t offset, int32_t value)
    {
        const int fd = open(sandbox.hostPath("/run/shm/camera.conf").c_str(), O_WRONLY);
        if (fd < 0) {
            return false;
        }
        const bool written = pwrite(fd, &value, sizeof(value), static_cast<off_t>(offset)) == sizeof(value);
        close(fd);
        return written;
    }
    int32_t blockWord(size_t offset)
    {
        const std::string bytes = sandbox.readFile("/run/shm/camera.conf");
        int32_t value = -1;
        if (bytes.size() >= offset + sizeof(value)) {
            std::memcpy(&value, bytes.data() + offset, sizeof(value));
        }
        return value;
    }

    // The hub has woken up: the last polling thread runs, and the key scan starts right after it.
    void waitForWakeUp(ServiceProcess& hub)
    {
        ASSERT_TRUE(waitUntil([&] { return !peer("stream").receivedWithId(0x10020).empty(); })) << hub.log();
        std::this_thread::sleep_for(300ms);
    }

    // The screen service reports its start-up picture hidden (a report before the wake-up is
    // refused): keys in operation mode, and the next tick starts the hot-plug listener.
    void hideSplash(ServiceProcess& hub)
    {
        waitForWakeUp(hub);
        peer("screen").queue(am::testkit::makeServiceRecord(
            150, json{{"dest", "system"}, {"splash", 1}, {"src", "screen"}}.dump()));
        ASSERT_TRUE(hub.waitForLog("Init start UVC")) << hub.log();
    }

    // The stand-in commands' log, one call a line.
    std::vector<std::string> commandLog()
    {
        std::vector<std::string> lines;
        std::istringstream in(sandbox.readFile("/tmp/commands.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Camera-link commands from since on: main and sub with the first parameter.
    std::vector<std::vector<uint32_t>> camlinkCommands(uint64_t since)
    {
        std::vector<std::vector<uint32_t>> found;
        for (const auto& entry : rtos->log(since, 1)) {
            const auto params = entry.value("params", std::vector<uint32_t>{0});
            found.push_back({entry.value("main", 0u), entry.value("sub", 0u), params.empty() ? 0u : params[0]});
        }
        return found;
    }

    am::testkit::SandboxRoot sandbox;
    std::unique_ptr<am::testkit::RtosSim> rtos;
    std::vector<std::unique_ptr<ScriptedServicePeer>> peers;
    std::unique_ptr<ScriptedServicePeer> testPeer;
    std::vector<std::unique_ptr<ServiceProcess>> hubs;
};


}  // namespace kelvanetest
