// The hub's start with the real programs (the device fixture): the time from its start to the live
// camera with its five services absent and with all of them up.
#include "device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using am::testkit::DeviceTest;
using am::testkit::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr const char* kLiveCamera = "]: ClStateCamera\n";

// A TCP listener on the port in the test's namespace (a service's reply socket is bound).
bool listening(int port)
{
    char local[16];
    std::snprintf(local, sizeof(local), ":%04X", port);
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        fields >> slot >> address >> remote >> state;
        if (state == "0A" && address.size() > 5 && address.compare(address.size() - 5, 5, local) == 0) {
            return true;
        }
    }
    return false;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

class DeviceHubStart : public DeviceTest {
protected:
    // kelvane started now, the rest of the device as it is: the time to its live camera (entry n of its log).
    Clock::duration hubStartToLiveCamera(int entry)
    {
        const auto started = Clock::now();
        EXPECT_TRUE(device.startProgram("kelvane"));
        EXPECT_TRUE(waitUntil([&] { return device.countInLog("kelvane", kLiveCamera) >= entry; }, 20s, 5ms))
            << device.log("kelvane");
        return Clock::now() - started;
    }
};

TEST_F(DeviceHubStart, TheLiveCameraComesAsSoonWithTheFiveServicesAbsentAsWithAllOfThemUp)
{
    am::testkit::Device::Options alone;
    alone.only = {"rtossim", "kelvane"};
    alone.later = {"kelvane"};
    ASSERT_TRUE(device.start(alone));
    const auto absent = hubStartToLiveCamera(1);
    ASSERT_TRUE(device.stopProgram("kelvane"));

    // The five services (and the USB host) started beside it, as the device script starts them.
    for (const char* name : {"noticeward", "uvchost", "feedward", "portward", "lanward", "panelward"}) {
        ASSERT_TRUE(device.startProgram(name));
    }
    for (int port : {2002, 2003, 2004, 2005, 2006}) {
        ASSERT_TRUE(waitUntil([&] { return listening(port); })) << "no service on " << port;
    }
    const auto up = hubStartToLiveCamera(2);
    // The whole device serves: the screen's start-up picture hidden, the serial port open.
    EXPECT_TRUE(device.waitForLiveCamera(2));
    std::printf("hub start to live camera (real programs): five services absent %.0f ms, all up %.0f ms\n",
                ms(absent), ms(up));
    // Waiting for each absent service in turn took 2.5 s more.
    EXPECT_LT(absent, up + 1s);
}

}  // namespace
