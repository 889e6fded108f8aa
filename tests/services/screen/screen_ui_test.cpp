// The real panelward on an Xvfb display of the test's own, in a private network with the hub's end on 2003: windows, scenes and keys as screenshots, and the process's own rules.
#include "hubMessageIds.h"
#include "picture_compare.h"
#include "screen_test_support.h"
#include "xvfb_display.h"

#include <QImage>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::SandboxRoot;
using am::testkit::ServiceProcess;
using am::testkit::XvfbDisplay;

using screen_test::kEndpoint;
using screen_test::kPoll;
const std::string kAlready = R"({"dest": "screen", "src": "system", "shared memory": "already"})";

std::string references() { return SandboxRoot::sourceDir() + "/tests/services/screen/references"; }

std::string screenBody(const std::string& member, const std::string& jsonValue)
{
    return R"({"dest": "screen", "src": "system", ")" + member + R"(": )" + jsonValue + "}";
}

class ScreenUi : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        ASSERT_TRUE(display.start());
        ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json", "{}"));
        ASSERT_TRUE(sandbox.exists("/usr/share/misc/resource_screen_d.rcc")) << "picture packs not installed";
        writeBlock(2, 1);
    }
    void TearDown() override
    {
        if (service) {
            service->child().stop();
        }
    }

    // The shared block with the language word (offset 100) and the menu display word (316).
    void writeBlock(int language, int menu)
    {
        stAllSettingValue_t block{};
        block.iLanguageState = language;
        block.iMenuDisplayState = menu;
        std::string bytes(4096, '\0');
        std::memcpy(bytes.data(), &block, sizeof(block));
        ASSERT_TRUE(sandbox.writeFile("/run/shm/camera.conf", bytes));
    }

    std::unique_ptr<ServiceProcess> program()
    {
        return std::make_unique<ServiceProcess>(sandbox, PANELWARD, "panelward",
                                                std::vector<std::pair<std::string, std::string>>{
                                                    {"DISPLAY", display.display()},
                                                    {"QT_QPA_PLATFORM", "xcb"},
                                                    {"QT_QUICK_BACKEND", "software"}});
    }

    void start()
    {
        service = program();
        ASSERT_TRUE(service->start()) << service->child().error();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(hub->poll()) << service->log();
    }

    // Started, announced, and showing the on-screen menu.
    void startToMenu()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(hub->request(IPC_SYSTEM_SHARED_MEMORY, kAlready));
        ASSERT_TRUE(waitForScreen("QML_SCENE_MENU_SETTING_OSD", 1)) << service->log();
    }

    // The count-th report of the screen (the model logs each change of screen once).
    bool waitForScreen(const std::string& screen, int count, std::chrono::milliseconds timeout = 20s)
    {
        return am::testkit::waitUntil([&] { return service->countInLog("screen name :" + screen) >= count; },
                                      timeout);
    }

    QImage settled() { return am::testkit::settledScreenshot(display); }

    QImage shot()
    {
        const std::string path = am::testkit::screenshotDir() + "/screen_ui_now_" + std::to_string(::getpid()) + ".png";
        QImage image;
        if (display.screenshot(path)) {
            image.load(QString::fromStdString(path));
        }
        ::unlink(path.c_str());
        return image;
    }

    std::optional<stIPCHEADER_t> nextOf(int id, std::chrono::milliseconds timeout = 5s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            auto message = hub->nextMessage(end - std::chrono::steady_clock::now() > 0ms
                                                ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      end - std::chrono::steady_clock::now())
                                                : 1ms);
            if (message && message->id == id) {
                return message;
            }
        }
        return std::nullopt;
    }

    XvfbDisplay display;
    SandboxRoot sandbox;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
};

TEST_F(ScreenUi, TheAnnouncementShowsTheGermanMenuAndKeysMoveItsFocusFrame)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(hub->request(IPC_SYSTEM_SHARED_MEMORY, kAlready));
    auto splash = nextOf(150);
    ASSERT_TRUE(splash) << service->log();
    EXPECT_EQ(am::testkit::recordText(*splash), R"({"dest": "system", "splash": 0, "src": "screen"})");
    ASSERT_TRUE(waitForScreen("QML_SCENE_MENU_SETTING_OSD", 1)) << service->log();
    EXPECT_TRUE(am::testkit::matchesReference(settled(), references(), "menu_osd_de"));

    struct Step {
        const char* key;
        const char* reference;
    } steps[] = {
        {"left", "menu_osd_row_de"},   // from the hide-menu icon to the row, the last icon framed
        {"left", "menu_osd_row2_de"},  // the icon before it
        {"up", "menu_osd_row2_de"},    // nothing above the row
        {"right", "menu_osd_row_de"},
        {"right", "menu_osd_de"},      // from the last icon to the hide-menu icon
        {"up", "menu_osd_setting_de"},
        {"down", "menu_osd_de"},
    };
    for (const Step& step : steps) {
        const int before = service->countInLog(std::string("QmlApp_") + step.key);
        ASSERT_TRUE(hub->request(IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY,
                                 screenBody("operation key notify", std::string("\"") + step.key + "\"")));
        ASSERT_TRUE(am::testkit::waitUntil(
            [&] { return service->countInLog(std::string("QmlApp_") + step.key) > before; }));
        EXPECT_TRUE(am::testkit::matchesReference(settled(), references(), step.reference)) << step.key;
    }

    // With the menu shown, the main-menu request is a Menu press, which asks the hub to hide it.
    ASSERT_TRUE(hub->request(IPC_SYSTEM_SCREEN_REQ, screenBody("screen", "\"main menu\"")));
    auto off = nextOf(154);
    ASSERT_TRUE(off) << service->log();
    EXPECT_EQ(am::testkit::recordText(*off), R"({"dest": "system", "menu display notify": "off", "src": "screen"})");
    EXPECT_EQ(service->countInLog("QmlApp_Menu"), 1);
    EXPECT_FALSE(nextOf(150, 300ms));  // the splash message came once
}

TEST_F(ScreenUi, AFullMediumShowsItsMessageForThreeSecondsAndARefusalTheRestrictionMark)
{
    ASSERT_NO_FATAL_FAILURE(startToMenu());
    const QImage menu = settled();
    EXPECT_TRUE(am::testkit::matchesReference(menu, references(), "menu_osd_de"));

    ASSERT_TRUE(hub->request(IPC_SYSTEM_SCREEN_STATUS_NOTIFY,
                             screenBody("video", R"({"status": "ng", "result": "media full"})")));
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForScreen("QML_SCENE_MSG_REC_FAILURE_FULL", 1)) << service->log();
    EXPECT_TRUE(am::testkit::matchesReference(settled(), references(), "rec_failure_full_de"));
    ASSERT_TRUE(waitForScreen("QML_SCENE_MENU_SETTING_OSD", 2, 10s));
    const auto back = std::chrono::steady_clock::now() - shown;
    EXPECT_GE(back, 2900ms);
    EXPECT_LE(back, 4500ms);
    EXPECT_TRUE(am::testkit::picturesAlike(settled(), menu));

    // A refused freeze: the mark fades in (200 ms), stays 2000 ms, fades out (500 ms); it sits
    // first in the status row, the other icons being hidden.
    const QImage mark = screen_test::packPicture("d", "qmls/images/KDOSD_R0_Status_Restriction.png");
    ASSERT_FALSE(mark.isNull());
    ASSERT_TRUE(hub->request(IPC_SYSTEM_SCREEN_STATUS_NOTIFY, screenBody("freeze", R"({"status": "ng", "result": ""})")));
    const auto refused = std::chrono::steady_clock::now();
    for (auto at : {700ms, 1900ms}) {
        std::this_thread::sleep_until(refused + at);
        const QImage now = shot();
        EXPECT_TRUE(am::testkit::picturesAlike(now.copy(0, 0, mark.width(), mark.height()), mark, {24, 0.02}))
            << "at " << at.count() << " ms";
    }
    std::this_thread::sleep_until(refused + 3400ms);
    EXPECT_TRUE(am::testkit::picturesAlike(settled(), menu)) << "the mark is gone after 2.7 s";
}

TEST_F(ScreenUi, TheProcessEndsOnSigtermGivesWayToASecondStartAndEndsWithoutItsLinkOrPointer)
{
    // A port 2003 in use: the service class fails, and the process ends with 1 (a screen that
    // cannot reach the hub serves nobody; the service shell ends every such service).
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    ::setsockopt(taken, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));  // the earlier tests' port
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2003);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    service = program();
    ASSERT_TRUE(service->start());
    EXPECT_TRUE(service->waitForLog("Failed initialize of panelward class")) << service->log();
    ASSERT_TRUE(service->child().waitForExit());
    EXPECT_EQ(service->child().exitStatus(), 1);
    ::close(taken);

    // Without "/dev/uinput": "error: open" and 1, before the application (and any window) exists.
    ASSERT_TRUE(sandbox.remove("/dev/uinput"));
    service = program();
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->child().waitForExit());
    EXPECT_EQ(service->child().exitStatus(), 1);
    EXPECT_NE(service->child().stderrText().find("error: open"), std::string::npos);
    EXPECT_EQ(service->countInLog("Screen service begin"), 0);
    ASSERT_TRUE(sandbox.writeFile("/dev/uinput", ""));

    // A second start makes the first one go.
    ASSERT_NO_FATAL_FAILURE(startToMenu());
    std::unique_ptr<ServiceProcess> first = std::move(service);
    hub.reset();
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(first->child().waitForExit());
    EXPECT_TRUE(service->child().running());

    // SIGTERM ends it with 1 within about a second.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(service->child().stop(SIGTERM));
    EXPECT_LE(std::chrono::steady_clock::now() - asked, 1500ms);
    EXPECT_EQ(service->child().exitStatus(), 1);
}

}  // namespace
