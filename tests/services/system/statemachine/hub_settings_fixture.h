// Test support of the hub's settings: one sandbox root with the simulated RTOS, the state machine made in it,
// the process log, and the settings block read back from "/run/shm/camera.conf".
#pragma once

#include "AbstState.h"
#include "ClStateMachine.h"
#include "log_capture.h"
#include "panelVersionSource.h"
#include "rtossim_testkit.h"
#include "stAllSettingValue.h"
#include "zuvocamlink.h"

#include <gtest/gtest.h>
#include <uv.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace hubtest {

using am::testkit::LogCapture;
using Json = am::json::Json;

// The factory files as the tree ships them.
inline std::string shippedFile(const std::string& devicePath)
{
    std::ifstream in(am::testkit::SandboxRoot::sourceDir() + "/services/system/rootfs" + devicePath,
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Root, simulator and state machine for the whole program: the settings block is mapped
// once per process, as on the device. Register once:
//   ::testing::AddGlobalTestEnvironment(new hubtest::HubEnvironment);
class HubEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        LogCapture::instance();
        world() = std::make_unique<am::testkit::stRTOS_WORLD_t>();
        ASSERT_EQ(ClStateMachine::createInstance(), 0) << LogCapture::instance().text();
        ASSERT_NE(ClStateMachine::s_pInstance->m_pSettingBlock, nullptr);
        // The fresh sandbox started the hub on the region path; the cases are those of a device
        // whose region is chosen, which reads and writes camera.json.
        ClStateMachine::s_pInstance->markRegionChosen();
    }

    void TearDown() override
    {
        ClStateMachine::destroyInstance();
        uv_run(uv_default_loop(), UV_RUN_NOWAIT);  // the closed handles are freed
        ClZuvoZodo::destroy();
        world().reset();
    }

    static std::unique_ptr<am::testkit::stRTOS_WORLD_t>& world()
    {
        static std::unique_ptr<am::testkit::stRTOS_WORLD_t> w;
        return w;
    }
};

// Versions the key scanner would answer.
class FixedPanelVersions : public AbstPanelVersionSource {
public:
    std::string rgb;
    int touch = 0;
    std::string getRgbEnFpgaVersion() override { return rgb; }
    int getTouchSensorVersion() override { return touch; }
};

// A test of the settings: factory files as shipped, a JP profile, the version file and the
// simulator back to their start, the log marked.
class HubSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HubEnvironment::world()) << "no sandbox";
        for (const char* name : {"factorysetting_ja.json", "factorysetting_us.json", "factorysetting_eu.json",
                                 "factorysetting_as.json", "factorysetting_ch.json", "default_profile.json"}) {
            const std::string path = std::string("/usr/share/factorysettings/") + name;
            ASSERT_TRUE(root().writeFile(path, shippedFile(path)));
        }
        ASSERT_TRUE(root().writeFile("/usr/local/version", shippedFile("/usr/local/version")));
        ASSERT_TRUE(root().writeFile("/usr/share/setting/profile.json", "{\"destination\": \"JP\"}\n"));
        root().remove("/usr/share/setting/TEST0000.JPG");
        restoreTool("cp");
        ClZuvoZodo::setAnswerWaitSleeps(ClZuvoZodo::kDefaultAnswerWaitSleeps);
        AbstState::setPanelVersionSource(nullptr);
        sim().reset();
        // A power-off of an earlier test leaves no standby behind.
        if (ClStateMachine::s_pInstance != nullptr) {
            machine().setStandby(false);
        }
        m_logStart = sim().logNext();
        LogCapture::instance().mark();
    }

    void TearDown() override
    {
        restoreTool("cp");
        AbstState::setPanelVersionSource(nullptr);
    }

    static am::testkit::SandboxRoot& root() { return HubEnvironment::world()->root; }
    static am::testkit::RtosSim& sim() { return HubEnvironment::world()->sim; }
    static ClStateMachine& machine() { return *ClStateMachine::s_pInstance; }

    // The sandbox's /bin/TOOL as a script that fails, and back to the real one.
    static void breakTool(const std::string& tool)
    {
        ASSERT_TRUE(root().writeFile("/bin/" + tool, "#!/bin/sh\nexit 1\n", 0755));
    }
    static void restoreTool(const std::string& tool)
    {
        ASSERT_TRUE(root().writeFile("/bin/" + tool, "#!/bin/sh\nexec /bin/" + tool + " \"$@\"\n", 0755));
    }

    // The loader over the mapped block, with the log marked first.
    bool load()
    {
        LogCapture::instance().mark();
        return AbstState::initCameraSettingValue(machine().m_pSettingBlock);
    }
    bool load(const std::string& cameraJson)
    {
        EXPECT_TRUE(root().writeFile("/usr/share/setting/camera.json", cameraJson));
        return load();
    }

    // The record as another process sees it in the shared file.
    static stAllSettingValue_t block()
    {
        const std::string bytes = root().readFile("/run/shm/camera.conf");
        stAllSettingValue_t record;
        std::memset(&record, 0xEE, sizeof(record));
        if (bytes.size() >= sizeof(record)) {
            std::memcpy(&record, bytes.data(), sizeof(record));
        } else {
            ADD_FAILURE() << "the shared file holds " << bytes.size() << " bytes";
        }
        return record;
    }
    static int32_t word(size_t offset)
    {
        const stAllSettingValue_t record = block();
        int32_t value;
        std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof(value));
        return value;
    }

    static std::vector<std::string> messages() { return LogCapture::instance().messages(); }
    static bool logged(const std::string& message) { return LogCapture::instance().contains(message); }
    static bool loggedStart(const std::string& start) { return countStarting(start) > 0; }
    static size_t countStarting(const std::string& start)
    {
        const auto all = messages();
        return static_cast<size_t>(std::count_if(
            all.begin(), all.end(), [&start](const std::string& m) { return m.compare(0, start.size(), start) == 0; }));
    }
    static size_t countLogged(const std::string& part)
    {
        const auto all = messages();
        return static_cast<size_t>(std::count_if(
            all.begin(), all.end(), [&part](const std::string& m) { return m.find(part) != std::string::npos; }));
    }

    // Camera-link requests since the test began.
    std::vector<Json> commands() { return sim().log(m_logStart, 1); }
    size_t commandCount(uint32_t main, uint32_t sub)
    {
        size_t n = 0;
        for (const auto& entry : commands()) {
            if (entry.value("main", 0u) == main && entry.value("sub", 0u) == sub) {
                ++n;
            }
        }
        return n;
    }

    // Runs the default loop, as the hub's main thread does, for the given time.
    static void runLoopFor(std::chrono::milliseconds time)
    {
        uv_timer_t stop;
        uv_timer_init(uv_default_loop(), &stop);
        uv_update_time(uv_default_loop());  // the loop's clock stood still since its last run
        uv_timer_start(&stop, [](uv_timer_t* t) { uv_stop(t->loop); }, static_cast<uint64_t>(time.count()), 0);
        uv_run(uv_default_loop(), UV_RUN_DEFAULT);
        uv_close(reinterpret_cast<uv_handle_t*>(&stop), nullptr);
        uv_run(uv_default_loop(), UV_RUN_NOWAIT);
    }

    // Modification time of a device file in ms since the epoch; 0 when missing.
    static int64_t modifiedMs(const std::string& path)
    {
        struct stat st;
        if (stat(root().hostPath(path).c_str(), &st) != 0) {
            return 0;
        }
        return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    }

    uint64_t m_logStart = 0;
};

}  // namespace hubtest
