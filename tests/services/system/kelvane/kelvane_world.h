// The world of the hub's end-to-end tests: a sandbox, rtossim, fake serial, screen, network and stream
// services, the real noticeward and kelvane.
#pragma once

#include "am_testkit.h"
#include "rtossim_testkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <memory>
#include <vector>

namespace kelvane_world {

// A handler for the id in a connecter's map.
inline bool handles(const stMSGHANDLER_t* map, size_t size, int id)
{
    for (size_t i = 0; i < size; ++i) {
        if (map[i].id == id && map[i].handler != nullptr) {
            return true;
        }
    }
    return false;
}

class KelvaneWorldTest : public ::testing::Test {
protected:
    // The simulated RTOS and the factory camera settings; the processes follow in startHub.
    void prepare()
    {
        rtos = std::make_unique<am::testkit::RtosSim>();
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json",
                                      sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json")));
    }

    void startHub()
    {
        for (const char* endpoint : {"tcp://127.0.0.1:2002", "tcp://127.0.0.1:2003", "tcp://127.0.0.1:2005",
                                     "tcp://127.0.0.1:2006"}) {
            peers.push_back(std::make_unique<am::testkit::ScriptedServicePeer>(endpoint));
        }
        noticeward = std::make_unique<am::testkit::ServiceProcess>(sandbox, NOTICEWARD, "noticeward");
        ASSERT_TRUE(noticeward->start()) << noticeward->child().error();
        hub = std::make_unique<am::testkit::ServiceProcess>(sandbox, KELVANE, "kelvane");
        ASSERT_TRUE(hub->start()) << hub->child().error();
    }

    void TearDown() override
    {
        for (am::testkit::ServiceProcess* process : {hub.get(), noticeward.get()}) {
            if (process != nullptr && process->child().running()) {
                process->child().stop(SIGKILL);
            }
        }
    }

    am::testkit::ScriptedServicePeer& serial() { return *peers[0]; }
    am::testkit::ScriptedServicePeer& screen() { return *peers[1]; }
    am::testkit::ScriptedServicePeer& network() { return *peers[2]; }

    am::testkit::SandboxRoot sandbox;
    std::unique_ptr<am::testkit::RtosSim> rtos;
    std::vector<std::unique_ptr<am::testkit::ScriptedServicePeer>> peers;
    std::unique_ptr<am::testkit::ServiceProcess> noticeward;
    std::unique_ptr<am::testkit::ServiceProcess> hub;
};

}  // namespace kelvane_world
