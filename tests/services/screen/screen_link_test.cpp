// Screen service through the link, in a private network: the model's commands reach a fake hub on 2003, the real panelward starts up, the network settings go through the stand-in nmcli.
#include "screen_test_support.h"

#include "ClNMConfig.h"

#include <cstring>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::ServiceProcess;
using screen_test::model;
using screen_test::processEvents;
using screen_test::sandbox;

using screen_test::body;
using screen_test::kEndpoint;
using screen_test::kPoll;
using screen_test::screenBody;

const std::string kAlready = R"({"dest": "screen", "src": "system", "shared memory": "already"})";

// ---- the model, the service object and its worker in this process ----

TEST(ScreenLink, CommandsOfTheModelReachTheHubThroughTheWorker)
{
    AM_REQUIRE_PRIVATE_NETWORK();
    ClScreenMsgProc& m = model();
    ASSERT_TRUE(sandbox().writeFile("/run/shm/camera.conf", std::string(4096, '\0')));
    screen_test::ScreenServiceInProcess screen;
    FakeHub hub(kEndpoint, kPoll);
    ASSERT_TRUE(hub.poll());

    m.set_state_input(QStringLiteral("HDMI1"));
    auto message = hub.nextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, 134);
    EXPECT_EQ(body(*message), screenBody("switch input", 1));
    EXPECT_EQ(am::testkit::recordText(*message), R"({"dest": "system", "src": "screen", "switch input": 1})");

    // From another thread the request is made on the GUI thread, in arrival order.
    std::thread([&] {
        m.set_state_input(QStringLiteral("camera"));
        m.set_state_input(QStringLiteral("SD Video Playback"));
    }).join();
    processEvents();
    for (int number : {0, 9}) {
        message = hub.nextMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(body(*message), screenBody("switch input", number));
    }

    // Brightness keeps only its newest queued message; other ids add up.
    auto* service = apps_service::panelward::getInstance();
    service->sendCommand(133, ClScreenMsgProc::compactBody("brightness", 3).toStdString());
    service->sendCommand(133, ClScreenMsgProc::compactBody("brightness", 9).toStdString());
    m.forceUpdateMenuStateOnlyNotify(true);
    m.forceUpdateMenuStateOnlyNotify(false);
    message = hub.nextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(body(*message), screenBody("brightness", 9));
    for (const char* value : {"on", "off"}) {
        message = hub.nextMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->id, 154);
        EXPECT_EQ(body(*message), screenBody("menu display notify", value));
    }
    EXPECT_EQ(m.get_current_menu_state2(), 0);

    // "update" refreshes the model's copy from the shared block.
    stAllSettingValue_t block{};
    block.iResolutionState = 2;
    std::string bytes(4096, '\0');
    std::memcpy(bytes.data(), &block, sizeof(block));
    ASSERT_TRUE(sandbox().writeFile("/run/shm/camera.conf", bytes));
    ASSERT_TRUE(hub.request(4, R"({"shared memory": "update"})"));
    EXPECT_TRUE(am::testkit::waitUntil([&] { return m.get_S1_01() == QLatin1String("UHD"); }));
}

// ---- the real program ----

class Panelward : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        ASSERT_TRUE(sandbox().writeFile("/run/shm/camera.conf", std::string(4096, '\0')));
        ASSERT_TRUE(sandbox().writeFile("/dev/uinput", ""));
        sandbox().remove("/run/panelward.pid");
    }

    using Env = std::vector<std::pair<std::string, std::string>>;
    void start(const Env& env = {{"QT_QPA_PLATFORM", "offscreen"}, {"QT_QUICK_BACKEND", "software"}})
    {
        service = std::make_unique<ServiceProcess>(sandbox(), PANELWARD, "panelward", env);
        ASSERT_TRUE(service->start()) << service->child().error();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(hub->poll()) << service->log();
    }

    void TearDown() override
    {
        if (service) {
            service->child().stop();
        }
    }

    // Every announcement hears first the tablet as this screen has it; the pen not used yet: a hub
    // that kept the word of the screen before this one holds it no longer.
    ::testing::AssertionResult tabletUnused(const std::optional<stIPCHEADER_t>& message)
    {
        if (!message) {
            return ::testing::AssertionFailure() << "no message\n" << service->log();
        }
        if (message->id != 170 || body(*message) != screenBody("tablet availability notify", "disable")) {
            return ::testing::AssertionFailure() << message->id << " " << am::testkit::recordText(*message);
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
};

TEST_F(Panelward, WithCameraSettingsTheAnnouncementHidesTheSplash)
{
    ASSERT_TRUE(sandbox().writeFile("/usr/share/setting/camera.json", "{}"));
    start();
    EXPECT_TRUE(service->waitForLog("Screen service begin"));
    EXPECT_EQ(sandbox().readFile("/dev/uinput"),
              "UI_SET_EVBIT EV_KEY\nUI_SET_KEYBIT BTN_LEFT\nUI_SET_EVBIT EV_REL\nUI_SET_RELBIT REL_X\n"
              "UI_SET_RELBIT REL_Y\nwrite name=uinput-sample-usb bustype=3 vendor=1 product=1 version=1\n"
              "UI_DEV_CREATE\n");
    auto answer = hub->request(4, kAlready);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, IPC_NOTHING_TO_SEND);
    EXPECT_TRUE(tabletUnused(hub->nextMessage()));
    auto message = hub->nextMessage();
    ASSERT_TRUE(message) << service->log();
    EXPECT_EQ(message->id, 150);
    EXPECT_EQ(body(*message), screenBody("splash", 0));
    EXPECT_TRUE(service->waitForLog("slotUpdateLoopTimer"));
    EXPECT_FALSE(hub->nextMessage(300ms));  // one splash message per process

    // A hub that announces itself again (it was started anew) hears once more the tablet and that the
    // picture is hidden.
    for (int again = 0; again < 2; ++again) {
        answer = hub->request(4, kAlready);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(tabletUnused(answer->id == 170 ? answer : hub->nextMessage()));
        message = hub->nextMessage();
        ASSERT_TRUE(message) << service->log();
        EXPECT_EQ(message->id, 150);
        EXPECT_EQ(body(*message), screenBody("splash", 0));
        EXPECT_FALSE(hub->nextMessage(300ms));
    }

    ASSERT_TRUE(service->child().stop(SIGTERM));
    EXPECT_EQ(service->child().exitStatus(), 1);
}

// No OpenGL context can be made on the offscreen platform without a display: the software scene graph
// draws the interface, and the service serves as with it chosen by hand.
TEST_F(Panelward, WithoutOpenGLTheSoftwareSceneGraphDrawsTheInterface)
{
    ASSERT_TRUE(sandbox().writeFile("/usr/share/setting/camera.json", "{}"));
    unsetenv("QT_QUICK_BACKEND");
    unsetenv("QMLSCENE_DEVICE");
    start({{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ""}});
    EXPECT_TRUE(service->waitForLog("No OpenGL context: software scene graph")) << service->log();
    ASSERT_TRUE(hub->request(4, kAlready));
    EXPECT_TRUE(tabletUnused(hub->nextMessage()));
    const auto message = hub->nextMessage();
    ASSERT_TRUE(message) << service->log() << service->child().stderrText();
    EXPECT_EQ(message->id, 150);
    EXPECT_TRUE(service->child().running());
}

TEST_F(Panelward, WithoutCameraSettingsTheLanguageChangeLoadsNothing)
{
    sandbox().remove("/usr/share/setting/camera.json");
    start();
    ASSERT_TRUE(hub->request(4, kAlready));
    EXPECT_TRUE(service->waitForLog("slotUpdateLoopTimer"));
    EXPECT_TRUE(tabletUnused(hub->nextMessage()));
    EXPECT_FALSE(hub->nextMessage(300ms));
}

// The lock's 30 s waited out in the real program (its own slow entry): while a movie plays the
// count starts again; once it has ended, the next count locks the panel.
TEST_F(Panelward, SlowTheLockWaitsForTheMovieThenLocksThePanel)
{
    ASSERT_TRUE(sandbox().writeFile("/usr/share/setting/camera.json", "{}"));
    stAllSettingValue_t block{};
    block.iAutoLock = 1;
    block.iMoviePlaybackState = 1;
    auto writeBlock = [&] {
        std::string bytes(4096, '\0');
        std::memcpy(bytes.data(), &block, sizeof(block));
        return sandbox().writeFile("/run/shm/camera.conf", bytes);
    };
    ASSERT_TRUE(writeBlock());
    start();
    ASSERT_TRUE(hub->request(4, kAlready));
    const auto counting = std::chrono::steady_clock::now();  // the announcement starts the count

    // The first count ends while the movie plays: only the tablet's and the splash message come (the
    // margin lets the GUI thread start the count late on a loaded machine).
    const auto firstCountOver = counting + 40s;
    for (auto now = counting; now < firstCountOver; now = std::chrono::steady_clock::now()) {
        const auto message =
            hub->nextMessage(std::chrono::duration_cast<std::chrono::milliseconds>(firstCountOver - now));
        if (message && message->id != 170) {
            EXPECT_EQ(message->id, 150) << am::testkit::recordText(*message);
        }
    }
    block.iMoviePlaybackState = 0;
    ASSERT_TRUE(writeBlock());
    const auto message = hub->nextMessage(45s);
    const auto locked = std::chrono::steady_clock::now() - counting;
    ASSERT_TRUE(message) << service->log();
    EXPECT_EQ(message->id, 152);
    EXPECT_EQ(body(*message), screenBody("auto lock state", "lock"));
    EXPECT_GE(locked, 58s);  // the second count, started when the first ended
    EXPECT_LE(locked, 80s);
}

TEST_F(Panelward, WithoutThePointerDeviceItEndsWithOne)
{
    sandbox().remove("/dev/uinput");
    service = std::make_unique<ServiceProcess>(sandbox(), PANELWARD, "panelward",
                                               std::vector<std::pair<std::string, std::string>>{
                                                   {"QT_QPA_PLATFORM", "offscreen"}, {"QT_QUICK_BACKEND", "software"}});
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->child().waitForExit());
    EXPECT_EQ(service->child().exitStatus(), 1);
    EXPECT_NE(service->child().stderrText().find("error: open"), std::string::npos);
}

// ---- the network settings through the stand-in nmcli ----

const char kKeyfile[] = "/usr/share/setting/system-connections/connection-eth0";
const char kFactoryKeyfile[] =
    "[connection]\nid=connection-eth0\ntype=ethernet\ninterface-name=eth0\n\n"
    "[ipv4]\nmethod=manual\naddress1=192.168.1.10/24,192.168.1.1\ndns=192.168.1.1;192.168.1.2;\n\n"
    "[ipv6]\nmethod=ignore\n";

class ScreenNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        for (const char* folder : {"/tmp/nmcli", "/tmp/fail", "/tmp/out"}) {
            ASSERT_TRUE(sandbox().remove(folder) && sandbox().makeDirectory(folder));
        }
        ASSERT_TRUE(sandbox().writeFile(kKeyfile, kFactoryKeyfile, 0600));
        ASSERT_TRUE(sandbox().writeFile("/usr/share/setting/hostname", "camera\n"));
        linked = am::testkit::addTestLink("eth0", "192.0.2.10/24");
        ASSERT_TRUE(linked);
        am::testkit::LogCapture::instance().mark();
    }
    void TearDown() override
    {
        if (linked) {
            am::testkit::removeTestLink("eth0");
        }
    }
    ClNMConfig keyfile() const { return ClNMConfig(sandbox().hostPath(kKeyfile)); }
    bool linked = false;
};

TEST_F(ScreenNetwork, StaticSettingsAreWrittenAndAnEmptyNetmaskSkipsOnlyTheAddress)
{
    ClScreenMsgProc& m = model();
    m.setProperty("state_set2_N1_inet", 0);
    m.set_N1_ipaddress(QStringLiteral("192.0.2.20"));
    m.set_N1_netmask(QStringLiteral("255.255.255.128"));
    m.set_N1_gateway(QStringLiteral("192.0.2.1"));
    m.set_N1_dns1(QStringLiteral("192.0.2.53"));
    m.set_N1_dns2(QStringLiteral("192.0.2.54"));
    m.set_N1_hostname(QStringLiteral("camera-a"));
    QSignalSpy changed(&m, &ClScreenMsgProc::changedSetting);
    m.set_N1_write_settings(true);
    EXPECT_FALSE(m.get_write_settings());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(keyfile().getParam("[ipv4]address1"), "192.0.2.20/25,192.0.2.1");
    EXPECT_EQ(keyfile().getParam("[ipv4]dns"), "192.0.2.53;192.0.2.54;");
    EXPECT_EQ(sandbox().readFile("/usr/share/setting/hostname"), "camera-a");

    // An empty netmask: the address is skipped, DNS and host name still go in.
    m.set_N1_netmask(QString());
    m.set_N1_dns1(QStringLiteral("192.0.2.63"));
    m.set_N1_hostname(QStringLiteral("camera-b"));
    m.set_N1_write_settings(true);
    EXPECT_EQ(screen_test::logCount("Param is Empty :: ipaddress[192.0.2.20], netmask[]"), 1);
    EXPECT_EQ(keyfile().getParam("[ipv4]address1"), "192.0.2.20/25,192.0.2.1");
    EXPECT_EQ(keyfile().getParam("[ipv4]dns"), "192.0.2.63;192.0.2.54;");
    EXPECT_EQ(sandbox().readFile("/usr/share/setting/hostname"), "camera-b");

    // A netmask that does not convert keeps the keyfile's address.
    m.set_N1_netmask(QStringLiteral("255.0.255.0"));
    m.set_N1_ipaddress(QStringLiteral("192.0.2.99"));
    m.set_N1_write_settings(true);
    EXPECT_EQ(keyfile().getParam("[ipv4]address1"), "192.0.2.20/25,192.0.2.1");
    EXPECT_EQ(screen_test::logCount("Invalid address :: ipaddress[192.0.2.99], netmask[255.0.255.0]"), 1);
}

TEST_F(ScreenNetwork, DhcpWritesTheMethodAndTheHostNameButNoServers)
{
    ClScreenMsgProc& m = model();
    m.set_N1_inet(1);
    m.set_N1_dns1(QStringLiteral("192.0.2.77"));
    m.set_N1_hostname(QStringLiteral("camera-dhcp"));
    m.set_N1_write_settings(true);
    EXPECT_EQ(keyfile().getParam("[ipv4]method"), "auto");
    EXPECT_EQ(keyfile().getParam("[ipv4]dns"), "192.168.1.1;192.168.1.2;");
    EXPECT_EQ(sandbox().readFile("/usr/share/setting/hostname"), "camera-dhcp");
}

TEST_F(ScreenNetwork, TheReadTakesTheKeyfileAndWritesBackAnOddMethodAsDhcp)
{
    ClScreenMsgProc& m = model();
    // This product reads nothing.
    m.set_N1_gateway(QStringLiteral("192.0.2.254"));
    EXPECT_TRUE(m.readNetworkSettings(true));
    EXPECT_EQ(m.get_N1_gateway().toStdString(), "192.0.2.254");

    ASSERT_TRUE(sandbox().writeFile(kKeyfile,
                                    "[connection]\nid=connection-eth0\ntype=ethernet\ninterface-name=eth0\n\n"
                                    "[ipv4]\nmethod=manual\naddress1=192.0.2.40/26,192.0.2.33\n"
                                    "dns=192.0.2.35;0.0.0.0;\n",
                                    0600));
    EXPECT_TRUE(m.readNetworkConfiguration(true));
    EXPECT_EQ(m.get_N1_inet(), 0);
    EXPECT_EQ(m.get_N1_ipaddress().toStdString(), "192.0.2.40");
    EXPECT_EQ(m.get_N1_netmask().toStdString(), "255.255.255.192");
    EXPECT_EQ(m.get_N1_gateway().toStdString(), "192.0.2.33");
    EXPECT_EQ(m.get_N1_dns1().toStdString(), "192.0.2.35");
    EXPECT_EQ(m.get_N1_dns2().toStdString(), "192.168.1.2");  // zero: the default, written back
    EXPECT_EQ(keyfile().getParam("[ipv4]dns"), "192.0.2.35;192.168.1.2;");

    ClNMConfig odd = keyfile();
    odd.setParam("[ipv4]method", "link-local");
    ASSERT_TRUE(odd.saveConfig(sandbox().hostPath(kKeyfile)));
    EXPECT_TRUE(m.readNetworkConfiguration(true));
    EXPECT_EQ(m.get_N1_inet(), 1);
    EXPECT_EQ(screen_test::logCount("inet = link-local"), 1);
    EXPECT_EQ(keyfile().getParam("[ipv4]method"), "auto");
}

}  // namespace
