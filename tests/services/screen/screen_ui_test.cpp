// The real panelward on an Xvfb display of the test's own, in a private network with the hub's end on 2003: windows, scenes and keys as screenshots, and the process's own rules.
#include "screen_ui_support.h"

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
using screen_ui::kAlready;
using screen_ui::ServiceProcess;
using screen_ui::references;
using screen_ui::screenBody;
using am::testkit::SandboxRoot;

class ScreenUi : public ::testing::Test, protected screen_ui::PanelwardOnDisplay {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        ASSERT_NO_FATAL_FAILURE(prepare());
    }
    void TearDown() override { stopService(); }
};

TEST_F(ScreenUi, TheAnnouncementShowsTheGermanMenuAndKeysMoveItsFocusFrame)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(request(IPC_SYSTEM_SHARED_MEMORY, kAlready));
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
        ASSERT_TRUE(request(IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY,
                                 screenBody("operation key notify", std::string("\"") + step.key + "\"")));
        ASSERT_TRUE(am::testkit::waitUntil(
            [&] { return service->countInLog(std::string("QmlApp_") + step.key) > before; }));
        EXPECT_TRUE(am::testkit::matchesReference(settled(), references(), step.reference)) << step.key;
    }

    // With the menu shown, the main-menu request is a Menu press, which asks the hub to hide it.
    ASSERT_TRUE(request(IPC_SYSTEM_SCREEN_REQ, screenBody("screen", "\"main menu\"")));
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

    ASSERT_TRUE(request(IPC_SYSTEM_SCREEN_STATUS_NOTIFY,
                             screenBody("video", R"({"status": "ng", "result": "media full"})")));
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForScreen("QML_SCENE_MSG_REC_FAILURE_FULL", 1)) << service->log();
    EXPECT_TRUE(am::testkit::matchesReference(settled(), references(), "rec_failure_full_de"));
    ASSERT_TRUE(waitForScreen("QML_SCENE_MENU_SETTING_OSD", 2, 10s));
    const auto back = std::chrono::steady_clock::now() - shown;
    EXPECT_GE(back, 2900ms);
    EXPECT_LE(back, 3000ms + am::testkit::TIMER_LATENESS);
    EXPECT_TRUE(am::testkit::picturesAlike(settled(), menu));

    // A refused freeze: the mark fades in (200 ms), stays 2000 ms, fades out (500 ms); it sits
    // first in the status row, the other icons being hidden.
    const QImage mark = screen_test::packPicture("d", "qmls/images/KDOSD_R0_Status_Restriction.png");
    ASSERT_FALSE(mark.isNull());
    ASSERT_TRUE(request(IPC_SYSTEM_SCREEN_STATUS_NOTIFY, screenBody("freeze", R"({"status": "ng", "result": ""})")));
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
    // A port 2003 in use: the service class fails, the user interface stays up without the hub.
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
    EXPECT_FALSE(service->child().waitForExit(1500ms)) << service->log();
    EXPECT_TRUE(service->child().running());
    ASSERT_TRUE(service->child().stop(SIGTERM));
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
