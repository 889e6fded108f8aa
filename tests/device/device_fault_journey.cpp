// Journey 7, faults: a service started late, each service killed and started again while the others
// keep serving, each restarted by hand while busy, the simulated RTOS restarted, FIFOs at the settings files, the hub stopped and killed at
// each step of its saves.
#include "usb_journey.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using namespace journey;
using am::testkit::Device;
using am::testkit::ChildProcess;
using am::testkit::DeviceTest;
using am::testkit::SerialLine;
using am::testkit::waitUntil;

class FaultJourney : public DeviceTest {
protected:
    // One try of a check: a request lost to a service still starting is sent again after it. Long
    // enough for an answer on two busy cores, where one took over a second.
    static constexpr std::chrono::milliseconds kAttempt{5000};
    // The generous bound for a service started again to serve.
    static constexpr std::chrono::milliseconds kServedAgain{60000};

    // What the LAN and the serial line serve: a status from the block and a command through the hub.
    ::testing::AssertionResult lanServes()
    {
        const auto status = device.lanText(R"({"freeze": "status"})", kAttempt);
        if (status != R"({"freeze": 0})") {
            return ::testing::AssertionFailure() << "LAN status: " << status.value_or("none");
        }
        const auto zoom = device.lanText(R"({"zoom": "stop"})", kAttempt);
        if (zoom != lanOk("zoom")) {
            return ::testing::AssertionFailure() << "LAN zoom stop: " << zoom.value_or("none");
        }
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult serialServes()
    {
        const std::string get = device.serialAsk("@MNG;RES", kAttempt);
        if (get != SerialLine::frame("@MNG;RES;AUTO")) {
            return ::testing::AssertionFailure() << "serial GET: " << get;
        }
        const std::string set = device.serialAsk("@MNS;CTR;4", kAttempt);
        if (set != SerialLine::frame("@MNS;CTR;OK")) {
            return ::testing::AssertionFailure() << "serial SET: " << set;
        }
        return ::testing::AssertionSuccess();
    }
    // The camera's SD-card events through noticeward move the LAN's mount status.
    ::testing::AssertionResult eventsServe()
    {
        if (!device.rtos().waitForReceiver(4)) {
            return ::testing::AssertionFailure() << "noticeward does not listen to the RTOS\n" << device.log("noticeward");
        }
        for (const auto& step : {std::pair<uint32_t, const char*>{3, R"({"mount": 0})"}, {0, R"({"mount": 1})"}}) {
            const uint32_t notify = step.first;
            const std::string mount = step.second;
            // The card's report comes again until the status moves (the same report twice changes nothing).
            const bool moved = waitUntil(
                [&] {
                    device.rtos().sendEvent(0x10100, 0x200, notify);
                    return waitUntil([&] { return device.lanText(R"({"mount": "status"})", kAttempt) == mount; }, 500ms);
                },
                am::testkit::DEFAULT_TIMEOUT, 0ms);
            if (!moved) {
                return ::testing::AssertionFailure() << "SD event " << notify << ": " << device.lanText(R"({"mount": "status"})").value_or("none");
            }
        }
        return ::testing::AssertionSuccess();
    }
    // The menu key opens the on-screen menu of the screen service's last start.
    ::testing::AssertionResult screenServes()
    {
        // Timed without the key block after it: screenMenuCloses waits that out.
        const int opened = device.countInLog("panelward", kMenuOn);
        if (!pressUntil(device, KEY_F, [&] { return device.countInLog("panelward", kMenuOn) > opened; }, false)) {
            return ::testing::AssertionFailure() << "no menu\n" << device.log("panelward");
        }
        return ::testing::AssertionSuccess();
    }
    // The menu key closes it again.
    ::testing::AssertionResult screenMenuCloses()
    {
        std::this_thread::sleep_for(kKeyBlock);
        if (!pressUntilLogged(device, KEY_F, "panelward", kMenuOff)) {
            return ::testing::AssertionFailure() << "the menu stays\n" << device.log("panelward");
        }
        return ::testing::AssertionSuccess();
    }
    // The pen used on the screen service's last start, at row 300 (the load's is row 100): it takes the
    // tablet (its enable, its icon menu), settles (the pen's cursor above it) and draws the pen's line.
    ::testing::AssertionResult tabletServes()
    {
        constexpr int kRow300 = 6250;
        const int enables = device.countInLog("panelward", "]: tablet enable\n");
        int moves = 0;
        const bool settled = waitUntil(
            [&] {
                // A pen that stays put reports no move.
                pen(false, ++moves % 2 == 0 ? 2000 : 2020, kRow300);
                return device.countInLog("panelward", "]: tablet enable\n") > enables && tabletMenuShown(device) &&
                       anyFramePixel(overlayFrame(device), 100, 240, 140, 300);
            },
            20s, 25ms);
        if (!settled) {
            return ::testing::AssertionFailure() << "the tablet not taken\n" << device.log("panelward");
        }
        if (auto drawn = penStroke(kRow300); !drawn) {
            return drawn;
        }
        if (!waitUntil([&] { return framePixel(overlayFrame(device), 150, 300) == kFrameRed; }, kAttempt)) {
            return ::testing::AssertionFailure() << "no red line";
        }
        return ::testing::AssertionSuccess();
    }
    // A screen service started anew while the pen was in use, its pen not used yet: the hub holds
    // the tablet as not in use, so the menu key opens and closes the on-screen menu, and a still is
    // taken. The tablet, which the screen opened at its start, then pulled: its input stops; plugged
    // again, it is opened again.
    ::testing::AssertionResult screenServesBeforeThePen()
    {
        const auto tablet = [&] { return device.block(offsetof(stAllSettingValue_t, iTabletAvailability)).value_or(-1); };
        if (!waitUntil([&] { return tablet() == 0; }, kAttempt)) {
            return ::testing::AssertionFailure() << "the hub holds the tablet in use: " << tablet();
        }
        // The new screen shows the menu as the hub holds it (the pen's menu was on): closed first.
        const auto menu = [&] { return device.block(offsetof(stAllSettingValue_t, iMenuDisplayState)).value_or(-1); };
        if (menu() == 1 && !pressUntilLogged(device, KEY_F, "panelward", kMenuOff)) {
            return ::testing::AssertionFailure() << "the menu shown at the start stays\n" << device.log("panelward");
        }
        if (auto opened = screenServes(); !opened) {
            return opened;
        }
        if (auto closed = screenMenuCloses(); !closed) {
            return closed;
        }
        // A still asked while the hub has the menu shown moves the menu's cursor instead.
        if (!waitUntil([&] { return menu() == 0; }, kAttempt)) {
            return ::testing::AssertionFailure() << "the hub holds the menu shown";
        }
        const std::string folder = "/run/sd/DCIM/100_ZUVO";
        const auto before = folderFiles(device.sandbox(), folder);
        const auto still = device.lanText(R"({"still capture": "action"})", 20s);
        if (still != lanOk("still capture") || added(before, folderFiles(device.sandbox(), folder)).size() != 1u) {
            return ::testing::AssertionFailure() << "still: " << still.value_or("none");
        }
        const int stops = device.countInLog("panelward", "]: stopUsbInputEvent\n");
        if (!device.sandbox().writeFile("/proc/bus/input/devices", "")) {
            return ::testing::AssertionFailure() << "no devices list";
        }
        device.uevent({{"action", "remove"}, {"devpath", std::string(kTabletPath) + "/event2"}});
        if (!waitUntil([&] { return device.countInLog("panelward", "]: stopUsbInputEvent\n") > stops; }, kAttempt)) {
            return ::testing::AssertionFailure() << "the pull not heard\n" << device.log("panelward");
        }
        const int opened = device.countInLog("panelward", "strOpenDevice:/dev/input/event2");
        if (auto plugged = plugTablet(device); !plugged) {
            return plugged;
        }
        if (!waitUntil([&] { return device.countInLog("panelward", "strOpenDevice:/dev/input/event2") > opened; }, kAttempt)) {
            return ::testing::AssertionFailure() << "the tablet plugged again not opened\n" << device.log("panelward");
        }
        return ::testing::AssertionSuccess();
    }
    // The USB host finds the gadget of the stream service's last start.
    ::testing::AssertionResult streamServes()
    {
        if (!device.uvchost().waitForGadget()) {
            return ::testing::AssertionFailure() << "no gadget\n" << device.log("feedward");
        }
        return ::testing::AssertionSuccess();
    }
    // A connection to the test socket (-1 when it takes none).
    int testClient()
    {
        const std::string path = device.sandbox().hostPath("/tmp/probeward");
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    // The test socket takes a client.
    ::testing::AssertionResult testSocketServes()
    {
        bool connected = waitUntil(
            [&] {
                const int fd = testClient();
                close(fd);
                return fd >= 0;
            },
            am::testkit::DEFAULT_TIMEOUT, 100ms);
        return connected ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no test socket";
    }
    // A test client writing count byte arrays (a big-endian length, then the bytes) as fast as it can.
    void testClientWrites(int count)
    {
        const int fd = testClient();
        if (fd < 0) {
            std::this_thread::sleep_for(20ms);
            return;
        }
        const std::string array = std::string("\0\0\0\x10", 4) + "probe test bytes";
        for (int i = 0; i < count && send(fd, array.data(), array.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(array.size()); ++i) {
        }
        close(fd);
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
    EXPECT_TRUE(waitUntil([&] { return device.lanText(R"({"freeze": "status"})") == R"({"freeze": 0})"; }))
        << device.lanText(R"({"freeze": "status"})").value_or("no answer") << "\n" << device.log("lanward");
    EXPECT_TRUE(lanServes());
}

TEST_F(FaultJourney, EachServiceKilledAndRestartedWhileTheOthersServe)
{
    ASSERT_TRUE(device.start());
    struct stSERVICE_t {
        const char* name;
        std::function<::testing::AssertionResult()> serves;
        std::function<::testing::AssertionResult()> after;  // leaves it as it was, unless null
    };
    // The LAN and the serial line check the others, so they go last.
    const std::vector<stSERVICE_t> services = {
        {"probeward", [&] { return testSocketServes(); }, nullptr},
        {"feedward", [&] { return streamServes(); }, nullptr},
        {"panelward", [&] { return screenServes(); }, [&] { return screenMenuCloses(); }},
        {"noticeward", [&] { return eventsServe(); }, nullptr},
        {"portward", [&] { return serialServes(); }, nullptr},
        {"lanward", [&] { return lanServes(); }, nullptr},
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
        // Served again, the check itself included, within a generous bound; how soon is a figure
        // (unloaded about 0.1-0.6 s; on two busy cores the sanitized screen service took 11 s).
        const auto restarted = std::chrono::steady_clock::now();
        ASSERT_TRUE(device.restart(service.name));
        const bool served = waitUntil([&] { return service.serves(); }, kServedAgain, 20ms);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - restarted);
        EXPECT_TRUE(served) << service.name << " not served again within " << kServedAgain.count() << " ms: "
                            << service.serves().message();
        std::printf("%s served again %lld ms after its start\n", service.name, static_cast<long long>(took.count()));
        if (service.after) {
            EXPECT_TRUE(service.after());
        }
    }
    for (const auto& program : am::testkit::devicePrograms()) {
        EXPECT_TRUE(device.running(program.name)) << program.name;
    }
}

// Each service restarted by hand while it is busy (a second start, whose SIGINT the running one gets
// and whose check 2 s later finds it gone): the screen drawing pen strokes (its icon menu), the USB host
// streaming the camera, the camera's events flowing, LAN and test clients writing flat out. The one
// replaced ends well inside its twin's 2 s (a service ends 1 s after its signal, busy or not), and the
// twin takes over and serves: the screen's menu key opens the menu before the pen is used, a still is
// taken, the tablet pulled and plugged again, and the pen taken (its icon menu, its line); the host streaming
// again gets the camera's frames, a notice reaches the hub, the LAN and the test socket answer.
// (portward: RequestLife's ten restarts of a busy one.)
TEST_F(FaultJourney, EachServiceRestartedByHandWhileBusyTakesOver)
{
    ASSERT_TRUE(device.start());
    ASSERT_TRUE(plugTablet(device));
    struct stBUSY_t {
        const char* name;
        const char* begins;  // its service loop's first line
        std::function<::testing::AssertionResult()> prepare;
        std::function<void()> work;  // one round of the load, made over and over on a thread of its own
        std::function<::testing::AssertionResult()> next;  // what the user does next, once, unless null
        std::function<::testing::AssertionResult()> serves;
    };
    const auto none = [] { return ::testing::AssertionSuccess(); };
    int frame = 0;
    const std::vector<stBUSY_t> services = {
        {"panelward", "Screen service begin", none,
         [&] {
             if (!penStroke()) {
                 std::this_thread::sleep_for(20ms);
             }
         },
         [&] { return screenServesBeforeThePen(); }, [&] { return tabletServes(); }},
        // The host streams again on the gadget that comes back, as after its disconnect and connect.
        {"feedward", "Event service begin", [&] { return streamTheCamera(device); },
         [&] { frameReachesTheHost(device, static_cast<char>('a' + ++frame % 20), 200ms); },
         [&] { return hostStartsTheStream(device); }, [&] { return frameReachesTheHost(device, 'z', kAttempt); }},
        {"noticeward", "Event service begin", none,
         [&] {
             device.rtos().sendEvent(0x10100, 0x200, 0);
             std::this_thread::sleep_for(5ms);
         },
         nullptr, [&] { return eventsServe(); }},
        {"probeward", "Test service begin", none, [&] { testClientWrites(200); }, nullptr, [&] { return testSocketServes(); }},
        {"lanward", "Network service begin", none, [&] { device.lanText(R"({"freeze": "status"})", 1s); }, nullptr,
         [&] { return lanServes(); }},
    };
    long long longest = 0;
    for (const auto& service : services) {
        SCOPED_TRACE(service.name);
        ASSERT_TRUE(service.prepare());
        std::atomic<bool> busy{true};
        std::atomic<int> rounds{0};
        std::thread load([&] {
            while (busy.load()) {
                service.work();
                rounds.fetch_add(1);
            }
        });
        std::this_thread::sleep_for(500ms);
        ChildProcess* replaced = device.process(service.name);
        const int begun = device.countInLog(service.name, service.begins);
        const auto startedAt = std::chrono::steady_clock::now();
        const bool started = device.startByHand(service.name);
        const bool ended = started && waitUntil([&] { return !replaced->running(); }, 5s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt);
        const bool tookOver = started && waitUntil([&] {
            return device.countInLog(service.name, service.begins) > begun || !device.running(service.name);
        }, 10s) && device.running(service.name);
        busy.store(false);
        load.join();
        ASSERT_TRUE(started);
        ASSERT_TRUE(ended) << device.log(service.name);
        std::printf("%s, %d rounds of its load: the one replaced ended %lld ms after its twin's start\n", service.name,
                    rounds.load(), static_cast<long long>(took.count()));
        longest = std::max(longest, static_cast<long long>(took.count()));
        EXPECT_LT(took, 2000ms) << "the twin gave up on it";
        ASSERT_TRUE(tookOver) << "no " << service.name << " left: " << device.log(service.name);
        EXPECT_EQ(device.countInLog(service.name, "This process is already exist"), 0);
        if (service.next) {
            ASSERT_TRUE(service.next());
        }
        const bool served = waitUntil([&] { return service.serves(); }, kServedAgain, 20ms);
        EXPECT_TRUE(served) << service.name << " not served by the one in its place: " << service.serves().message();
    }
    std::printf("the services replaced ended at most %lld ms after their twins' start\n", longest);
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

// A FIFO, which no writer ever opens, at camera.json, the host name and the keyfile, and then a link at each
// to an empty file elsewhere of its owner's alone: the device starts into the live camera about as soon as
// with the files (the control, the device's start before), the hub's start puts the factory's files in their
// place (what a link led to keeps its text and mode), and the LAN serves at once: a get, a set that reaches
// camera.json, a still with its picture; the device stops in its time.
TEST_F(FaultJourney, FifosOrLinksAtTheSettingsFilesHoldNoProgram)
{
    const char* const files[] = {"/usr/share/setting/camera.json", "/usr/share/setting/hostname",
                                 "/usr/share/setting/system-connections/connection-eth0"};
    auto& sandbox = device.sandbox();
    Device::Options kept;
    kept.region = "";
    long long controlMs = 0;
    for (const char* round : {"the control", "FIFOs", "links", "links to nothing"}) {
        SCOPED_TRACE(round);
        const bool control = std::strcmp(round, "the control") == 0;
        const bool links = std::strcmp(round, "links") == 0;
        const bool dangling = std::strcmp(round, "links to nothing") == 0;
        if (!control) {
            device.stop();
            int n = 0;
            for (const char* file : files) {
                sandbox.remove(file);
                if (dangling) {
                    const std::string nowhere = sandbox.hostPath("/tmp/nowhere-" + std::to_string(++n));
                    ASSERT_EQ(::symlink(nowhere.c_str(), sandbox.hostPath(file).c_str()), 0) << file;
                } else if (links) {
                    const std::string outside = sandbox.hostPath("/tmp/outside-" + std::to_string(++n));
                    ASSERT_TRUE(sandbox.writeFile("/tmp/outside-" + std::to_string(n), "", 0600));
                    ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
                    ASSERT_EQ(::symlink(outside.c_str(), sandbox.hostPath(file).c_str()), 0) << file;
                } else {
                    ASSERT_EQ(::mkfifo(sandbox.hostPath(file).c_str(), 0600), 0) << file;
                }
            }
        }
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(control ? device.start() : device.start(kept)) << device.log("kelvane");
        const long long tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
        std::printf("%s: live camera %lld ms after the start\n", round, tookMs);
        if (control) {
            controlMs = tookMs;
            continue;
        }
        EXPECT_LT(tookMs, controlMs + 10000);
        for (const char* file : files) {
            struct stat named {};
            EXPECT_TRUE(::lstat(sandbox.hostPath(file).c_str(), &named) == 0 && S_ISREG(named.st_mode)) << file;
        }
        EXPECT_EQ(sandbox.readFile(files[1]), sandbox.readFile("/usr/share/factorysettings/default_hostname"));
        EXPECT_EQ(sandbox.readFile(files[2]), sandbox.readFile("/usr/share/factorysettings/default_connection-eth0"));
        if (dangling) {
            // Still a device whose region was chosen: camera.json is made again from the profile's region.
            EXPECT_TRUE(device.cameraJson().is_object()) << sandbox.readFile(files[0]);
            for (int n = 1; n <= 3; ++n) {
                struct stat named {};
                EXPECT_NE(::lstat(sandbox.hostPath("/tmp/nowhere-" + std::to_string(n)).c_str(), &named), 0) << n;
            }
        }
        if (links) {
            EXPECT_TRUE(device.cameraJson().is_object()) << sandbox.readFile(files[0]);
            for (int n = 1; n <= 3; ++n) {
                const std::string outside = "/tmp/outside-" + std::to_string(n);
                struct stat named {};
                EXPECT_EQ(sandbox.readFile(outside), "") << outside;
                EXPECT_TRUE(::stat(sandbox.hostPath(outside).c_str(), &named) == 0 && (named.st_mode & 07777) == 0600)
                    << outside;
            }
        }
    }
    EXPECT_EQ(device.lanText(R"({"freeze": "status"})", kAttempt), R"({"freeze": 0})");
    EXPECT_EQ(device.lanText(R"({"hostname": "get"})", kAttempt),
              R"({"hostname": ")" + sandbox.readFile("/usr/share/factorysettings/default_hostname") + R"("})");
    EXPECT_EQ(device.lanText(R"({"contrast": 8})", kAttempt), lanOk("contrast"));
    EXPECT_TRUE(waitUntil([&] { return device.cameraJson()["camera"].value("contrast", -1) == 8; }, 5s))
        << sandbox.readFile(files[0]);
    const std::string folder = "/run/sd/DCIM/100_ZUVO";
    const auto before = folderFiles(sandbox, folder);
    EXPECT_EQ(device.lanText(R"({"still capture": "action"})", 20s), lanOk("still capture"));
    EXPECT_EQ(added(before, folderFiles(sandbox, folder)).size(), 1u);
    device.stop();
}

TEST_F(FaultJourney, TheHubKilledAtEachStepOfItsSavesLeavesCameraJsonWhole)
{
    // The hub's writer stops after each step of a write: open, half the text, all of it, synced,
    // about to rename, renamed and closed, the folder synced. At each stop camera.json must be whole and hold the old
    // or the new settings, as after a power cut there; then the hub is killed at one of them, in turn
    // at each step, started again and asked for what it holds.
    constexpr int kSteps = 7;
    constexpr int kRenamed = 6;
    constexpr int kRounds = 50;
    setenv("AM_SETTINGS_WRITE_STOPS", "1", 1);
    ASSERT_TRUE(device.start());
    unsetenv("AM_SETTINGS_WRITE_STOPS");
    auto& sandbox = device.sandbox();
    int saved = device.cameraJson()["camera"].value("contrast", -1);
    int points = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const int value = round % 2 == 0 ? 7 : 3;
        const int killAt = round % kSteps + 1;
        ASSERT_EQ(device.lanText(R"({"contrast": )" + std::to_string(value) + "}"), lanOk("contrast")) << device.log("lanward");
        for (int step = 1; step <= kSteps; ++step) {
            SCOPED_TRACE(step);
            ChildProcess* hub = device.process("kelvane");
            ASSERT_TRUE(waitUntil([&] { return hub->stopped(); })) << device.log("kelvane");
            const json camera = device.cameraJson();
            ASSERT_TRUE(camera.is_object()) << sandbox.readFile("/usr/share/setting/camera.json");
            // The old settings up to the rename, the new ones from it on.
            const int contrast = camera["camera"].value("contrast", -1);
            EXPECT_EQ(contrast, step < kRenamed ? saved : value);
            ++points;
            if (step == killAt) {
                ASSERT_TRUE(device.kill("kelvane"));
                ASSERT_TRUE(device.waitForExit("kelvane"));
                EXPECT_EQ(device.cameraJson(), camera);
                saved = contrast;
                const int entries = device.countInLog("kelvane", "]: ClStateCamera\n");
                setenv("AM_SETTINGS_WRITE_STOPS", "1", 1);
                ASSERT_TRUE(device.startProgram("kelvane"));
                unsetenv("AM_SETTINGS_WRITE_STOPS");
                // The screen is not what this is about: the camera entry is enough.
                ASSERT_TRUE(device.waitForLiveCamera(entries + 1, std::chrono::seconds(60), false));
                EXPECT_TRUE(waitUntil([&] { return device.lanText(R"({"contrast": "get"})") == R"({"contrast": )" + std::to_string(saved) + "}"; }))
                    << device.lanText(R"({"contrast": "get"})").value_or("no answer");
                break;
            }
            ASSERT_TRUE(device.resume("kelvane"));
            if (step == kSteps) {
                saved = value;
            }
        }
    }
    std::printf("camera.json checked at %d points of %d saves, the hub killed at %d of them\n", points, kRounds,
                kRounds);
    EXPECT_GE(points, 50);
}

// Another process holding the run folder's lock for good (a program stopped inside its check, a user's
// flock) holds no restart by hand: each program's check waits a second for the lock, then checks without
// it and says so, so lanward and the hub restarted by hand take over (the pid file names the new one,
// the old one gone) within about 3 s, a second more than the twin's 2 s, and serve. Control: the same
// restarts with the lock free.
TEST_F(FaultJourney, ARunFolderLockHeldForGoodHoldsNoRestartByHand)
{
    ASSERT_TRUE(device.start());
    const std::string folder = device.sandbox().hostPath("/run");
    const std::string said = folder + " is locked by another process for more than 1000 ms: checked without its lock";
    for (const bool held : {false, true}) {
        ChildProcess holder({"flock", folder, "sleep", "300"});
        if (held) {
            ASSERT_TRUE(holder.start()) << holder.error();
            const int look = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(look, 0);
            EXPECT_TRUE(waitUntil([&] { return ::flock(look, LOCK_EX | LOCK_NB) != 0 || ::flock(look, LOCK_UN) != 0; }));
            ::close(look);
        }
        for (const char* name : {"lanward", "kelvane"}) {
            SCOPED_TRACE(std::string(name) + (held ? ", the lock held" : ", the lock free"));
            ChildProcess* replaced = device.process(name);
            const int entries = device.liveCameraEntries();
            const int saidBefore = device.countInLog(name, said);
            const auto startedAt = std::chrono::steady_clock::now();
            ASSERT_TRUE(device.startByHand(name));
            const std::string twin = std::to_string(device.process(name)->pid()) + "\n";
            ASSERT_TRUE(waitUntil([&] { return device.sandbox().readFile("/run/" + std::string(name) + ".pid") == twin; }, 15s))
                << device.log(name);
            const auto took = std::chrono::steady_clock::now() - startedAt;
            std::printf("%s, the lock %s: the twin took over %lld ms after its start\n", name, held ? "held" : "free",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
            EXPECT_LT(took, held ? 5s : 4s);
            EXPECT_FALSE(replaced->running());
            EXPECT_TRUE(device.running(name));
            EXPECT_EQ(device.countInLog(name, said), saidBefore + (held ? 1 : 0)) << device.log(name);
            EXPECT_EQ(device.countInLog(name, "This process is already exist"), 0);
            if (std::string(name) == "kelvane") {
                ASSERT_TRUE(device.waitForLiveCamera(entries + 1, 60s, false)) << "no hub took over";
            }
            EXPECT_TRUE(waitUntil([&] { return lanServes(); }, kServedAgain, 20ms)) << lanServes().message();
        }
    }
}

}  // namespace
