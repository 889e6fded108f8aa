// Journey 7, faults: a service started late, each service killed and started again while the others
// keep serving, the simulated RTOS restarted, the hub killed while it saves the settings.
#include "journey.h"

#include <linux/input-event-codes.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <functional>
#include <thread>

namespace {

using namespace journey;
using am::testkit::Device;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;

class FaultJourney : public DeviceTest {
protected:
    // What the LAN and the serial line serve: a status from the block and a command through the hub.
    ::testing::AssertionResult lanServes()
    {
        if (device.lanText(R"({"freeze": "status"})") != R"({"freeze": 0})") {
            return ::testing::AssertionFailure() << "LAN status: " << device.lanText(R"({"freeze": "status"})").value_or("none");
        }
        const auto zoom = device.lanText(R"({"zoom": "stop"})");
        if (zoom != lanOk("zoom")) {
            return ::testing::AssertionFailure() << "LAN zoom stop: " << zoom.value_or("none");
        }
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult serialServes()
    {
        const std::string get = device.serialAsk("@MNG;RES");
        if (get != SerialLine::frame("@MNG;RES;AUTO")) {
            return ::testing::AssertionFailure() << "serial GET: " << get;
        }
        const std::string set = device.serialAsk("@MNS;CTR;4");
        if (set != SerialLine::frame("@MNS;CTR;OK")) {
            return ::testing::AssertionFailure() << "serial SET: " << set;
        }
        return ::testing::AssertionSuccess();
    }
    // The camera's SD-card events through noticeward move the LAN's mount status.
    ::testing::AssertionResult eventsServe()
    {
        for (const auto& step : {std::pair<uint32_t, const char*>{3, R"({"mount": 0})"}, {0, R"({"mount": 1})"}}) {
            const uint32_t notify = step.first;
            const std::string mount = step.second;
            // A noticeward just started may not listen to the RTOS yet: the card's report comes again.
            const bool moved = waitUntil(
                [&] {
                    device.rtos().sendEvent(0x10100, 0x200, notify);
                    return waitUntil([&] { return device.lanText(R"({"mount": "status"})") == mount; }, 2s);
                },
                10s, 0ms);
            if (!moved) {
                return ::testing::AssertionFailure() << "SD event " << notify << ": " << device.lanText(R"({"mount": "status"})").value_or("none");
            }
        }
        return ::testing::AssertionSuccess();
    }
    // The menu key opens the on-screen menu of the screen service's last start.
    ::testing::AssertionResult screenServes()
    {
        const std::string scene = "screen name :QML_SCENE_MENU_SETTING_OSD\n";
        auto* process = device.process("panelward");
        const int before = device.countInLog("panelward", scene);
        const bool open = device.countInLog("panelward", "screen name :") > 0 &&
                          device.log("panelward").rfind("screen name :") == device.log("panelward").rfind(scene);
        if (open) {
            device.key(KEY_F);  // closes the menu left open
            std::this_thread::sleep_for(600ms);
        }
        device.key(KEY_F);
        if (process == nullptr || !waitUntil([&] { return device.countInLog("panelward", scene) > before; }, 10s)) {
            return ::testing::AssertionFailure() << "no menu\n" << device.log("panelward");
        }
        std::this_thread::sleep_for(600ms);
        device.key(KEY_F);
        std::this_thread::sleep_for(600ms);
        return ::testing::AssertionSuccess();
    }
    // The USB host finds the gadget of the stream service's last start.
    ::testing::AssertionResult streamServes()
    {
        if (!device.uvchost().waitForGadget(10s)) {
            return ::testing::AssertionFailure() << "no gadget\n" << device.log("feedward");
        }
        return ::testing::AssertionSuccess();
    }
    // The test socket takes a client.
    ::testing::AssertionResult testSocketServes()
    {
        const std::string path = device.sandbox().hostPath("/tmp/probeward");
        bool connected = waitUntil(
            [&] {
                const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
                const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
                close(fd);
                return ok;
            },
            10s, 100ms);
        return connected ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no test socket";
    }
};

TEST_F(FaultJourney, AServiceStartedTenSecondsAfterTheHubServes)
{
    Device::Options options;
    options.later = {"lanward"};
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.start(options));
    std::this_thread::sleep_until(started + 10s + 8 * 300ms);
    ASSERT_TRUE(device.startProgram("lanward"));
    EXPECT_TRUE(waitUntil([&] { return device.lanText(R"({"freeze": "status"})") == R"({"freeze": 0})"; }, 10s))
        << device.lanText(R"({"freeze": "status"})").value_or("no answer") << "\n" << device.log("lanward");
    EXPECT_TRUE(lanServes());
}

TEST_F(FaultJourney, EachServiceKilledAndRestartedWhileTheOthersServe)
{
    ASSERT_TRUE(device.start());
    struct stSERVICE_t {
        const char* name;
        std::function<::testing::AssertionResult()> serves;
    };
    // The LAN and the serial line check the others, so they go last.
    const std::vector<stSERVICE_t> services = {
        {"probeward", [&] { return testSocketServes(); }},
        {"feedward", [&] { return streamServes(); }},
        {"panelward", [&] { return screenServes(); }},
        {"noticeward", [&] { return eventsServe(); }},
        {"portward", [&] { return serialServes(); }},
        {"lanward", [&] { return lanServes(); }},
    };
    for (const auto& service : services) {
        SCOPED_TRACE(service.name);
        ASSERT_TRUE(device.kill(service.name));
        ASSERT_TRUE(device.waitForExit(service.name));
        // The others go on serving meanwhile.
        if (std::string(service.name) != "lanward") {
            EXPECT_TRUE(lanServes());
        }
        if (std::string(service.name) != "portward") {
            EXPECT_TRUE(serialServes());
        }
        ASSERT_TRUE(device.restart(service.name));
        EXPECT_TRUE(waitUntil([&] { return service.serves(); }, 10s, 500ms)) << service.serves().message();
    }
    for (const auto& program : am::testkit::devicePrograms()) {
        EXPECT_TRUE(device.running(program.name)) << program.name;
    }
}

TEST_F(FaultJourney, TheRtosRestartedServesTheHubAndTheEvents)
{
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(device.restart("rtossim"));
    auto& rtos = device.rtos();
    const uint64_t since = rtos.logNext();
    EXPECT_EQ(device.lanText(R"({"zoom": {"tele": 3}})"), lanOk("zoom"));
    EXPECT_EQ(camlinkFrames(rtos, since, kZoom, 0x200).size(), 1u) << device.log("kelvane");
    EXPECT_TRUE(rtos.waitForReceiver(4)) << "noticeward listens to the new RTOS\n" << device.log("noticeward");
    EXPECT_TRUE(eventsServe());
    EXPECT_TRUE(device.running("kelvane"));
}

TEST_F(FaultJourney, TheHubKilledWhileItSavesLeavesCameraJsonWhole)
{
    ASSERT_TRUE(device.start());
    auto& sandbox = device.sandbox();
    // The save comes 2 s after the change; the hub dies around it, a little later each time.
    int saved = 5;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        const int value = 6 + attempt;
        ASSERT_EQ(device.lanText(R"({"contrast": )" + std::to_string(value) + "}"), lanOk("contrast"));
        std::this_thread::sleep_for(1950ms + attempt * 50ms);
        ASSERT_TRUE(device.kill("kelvane"));
        ASSERT_TRUE(device.waitForExit("kelvane"));
        const json camera = device.cameraJson();
        ASSERT_TRUE(camera.is_object()) << sandbox.readFile("/usr/share/setting/camera.json");
        const int contrast = camera["camera"].value("contrast", -1);
        EXPECT_TRUE(contrast == saved || contrast == value) << contrast;
        saved = contrast;
        const int entries = device.countInLog("kelvane", "]: ClStateCamera\n");
        ASSERT_TRUE(device.startProgram("kelvane"));
        // The screen is not what this is about: the camera entry is enough.
        ASSERT_TRUE(device.waitForLiveCamera(entries + 1, std::chrono::seconds(60), false));
        EXPECT_TRUE(waitUntil([&] { return device.lanText(R"({"contrast": "get"})") == R"({"contrast": )" + std::to_string(saved) + "}"; }, 10s))
            << device.lanText(R"({"contrast": "get"})").value_or("no answer");
    }
}

}  // namespace
