// Journey 4, the front panel: the menu key opens the on-screen menu, the keys walk to a setting and
// change it, the power key held puts the device into standby; a hub killed and started again while the
// settings are or were open leaves a screen whose keys act.
#include "journey.h"

#include "picture_compare.h"

#include <QImage>

#include <linux/input-event-codes.h>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::waitUntil;

class PanelJourney : public DeviceTest {
protected:
    QImage shot(const std::string& name)
    {
        const std::string path = device.sandbox().hostPath("/tmp/" + name + ".png");
        QImage image;
        if (device.screenshot(path)) {
            image.load(QString::fromStdString(path));
        }
        return image;
    }
    // The screen model logs each new screen once.
    bool shows(const std::string& scene, int count = 1)
    {
        return waitUntil([&] { return device.countInLog("panelward", "screen name :" + scene + "\n") >= count; }, 10s);
    }
    // The device started and the menu key pressed: the on-screen menu as drawn over the picture (a
    // little after the screen's report); null, with the failure, when it is not.
    QImage menuOverThePicture()
    {
        const auto started = device.start();
        const QImage live = started ? shot("live") : QImage();
        if (!started || live.isNull()) {
            ADD_FAILURE() << "no device or no screen: " << started.message();
            return {};
        }
        if (!pressUntilLogged(device, KEY_F, "panelward", kMenuOn) || !shows("QML_SCENE_MENU_SETTING_OSD")) {
            ADD_FAILURE() << "no menu\n" << device.log("panelward");
            return {};
        }
        QImage menu;
        if (!waitUntil(
                [&] {
                    menu = am::testkit::settledScreenshot(device.display());
                    return !menu.isNull() && !am::testkit::picturesAlike(menu, live);
                },
                10s)) {
            ADD_FAILURE() << "the menu is not on the screen";
            return {};
        }
        return menu;
    }
    // The screen once it settles on a picture alike to expected (the last one taken when it does not).
    QImage settlesOn(const QImage& expected)
    {
        QImage now;
        waitUntil(
            [&] {
                now = am::testkit::settledScreenshot(device.display());
                return !now.isNull() && am::testkit::picturesAlike(now, expected);
            },
            10s);
        return now;
    }
    // Up to the settings icon, into the settings and on into the system menu.
    void openSystemMenu()
    {
        ASSERT_TRUE(pressPosted(device, KEY_C, "QmlApp_up")) << device.log("panelward");
        ASSERT_TRUE(pressUntilLogged(device, KEY_D, "panelward", sceneLine("QML_SCENE_SETTING"))) << device.log("panelward");
        ASSERT_TRUE(pressUntilLogged(device, KEY_D, "panelward", sceneLine("QML_SCENE_SETTING_SYSTEM"))) << device.log("panelward");
    }
    // The hub killed and started again, up to its live camera with the screen's report (the screen
    // has then loaded its window anew).
    void restartHub()
    {
        ASSERT_TRUE(device.kill("kelvane"));
        ASSERT_TRUE(device.waitForExit("kelvane"));
        ASSERT_TRUE(device.startProgram("kelvane"));
        ASSERT_TRUE(device.waitForLiveCamera(++m_hubStarts));
    }
    // After the restart the menu key shows the on-screen menu within 5 s, drawn as before it, and the
    // keys walk into the system menu again.
    void menuServes(const QImage& menu)
    {
        const int shown = device.countInLog("panelward", kMenuOn);
        const auto pressed = std::chrono::steady_clock::now();
        ASSERT_TRUE(pressUntil(device, KEY_F, [&] { return device.countInLog("panelward", kMenuOn) > shown; }, false))
            << device.log("panelward");
        EXPECT_LE(std::chrono::steady_clock::now() - pressed, 5s);
        std::this_thread::sleep_for(kKeyBlock);
        const QImage now = settlesOn(menu);
        EXPECT_TRUE(am::testkit::picturesAlike(now, menu, {}, device.sandbox().hostPath("/tmp/menu.diff.png")))
            << "the on-screen menu is not drawn as before the restart";
        openSystemMenu();
    }

    int m_hubStarts = 1;
};

TEST_F(PanelJourney, PanelJourney)
{
    // The menu key: the on-screen menu is drawn over the picture.
    ASSERT_FALSE(menuOverThePicture().isNull());

    // Up to the settings icon, into the settings and the system menu; down to the aspect ratio, its
    // choice "full".
    ASSERT_NO_FATAL_FAILURE(openSystemMenu());
    ASSERT_TRUE(pressPosted(device, KEY_A, "QmlApp_down")) << device.log("panelward");
    ASSERT_TRUE(pressPosted(device, KEY_D, "QmlApp_Enter")) << device.log("panelward");
    ASSERT_TRUE(pressPosted(device, KEY_K, "QmlApp_right")) << device.log("panelward");
    ASSERT_TRUE(pressPosted(device, KEY_D, "QmlApp_Enter")) << device.log("panelward");
    EXPECT_TRUE(waitUntil([&] { return device.block(offsetof(stAllSettingValue_t, iAspectRatioState)) == 1; }, 5s))
        << device.log("panelward");
    EXPECT_EQ(device.lanText(R"({"aspect ratio": "get"})"), R"({"aspect ratio": "full"})");

    // The power key held for a second: the camera goes idle, then to standby.
    auto& rtos = device.rtos();
    const uint64_t since = rtos.logNext();
    ASSERT_TRUE(device.key(KEY_B, am::testkit::kKeyHeld));
    std::vector<uint32_t> modes;
    EXPECT_TRUE(waitUntil(
        [&] {
            modes.clear();
            for (const auto& params : camlinkFrames(rtos, since, kChangeMode, 0x100)) {
                modes.push_back(params.at(0));
            }
            return modes.size() >= 3;
        },
        10s))
        << device.log("kelvane");
    EXPECT_EQ(modes, (std::vector<uint32_t>{2, 1, 15}));
    // Linux stays up in standby: no program has ended.
    for (const auto& program : am::testkit::devicePrograms()) {
        EXPECT_TRUE(device.running(program.name)) << program.name;
    }
}

// The settings icon leaves a name that no scene of the window has ("state_setting") in the screen's
// model, also after the settings are closed again; the window that a restarted hub's announcement loads
// shows the camera picture under the on-screen menu for it.
TEST_F(PanelJourney, TheHubRestartedWhileTheSettingsAreOrWereOpenLeavesAScreenThatServes)
{
    const QImage menu = menuOverThePicture();
    ASSERT_FALSE(menu.isNull());
    ASSERT_NO_FATAL_FAILURE(openSystemMenu());

    {
        SCOPED_TRACE("with the system menu on the screen");
        ASSERT_NO_FATAL_FAILURE(restartHub());
        ASSERT_NO_FATAL_FAILURE(menuServes(menu));
    }
    {
        SCOPED_TRACE("after the settings were opened and closed");
        // The menu key on the system menu: the on-screen menu again, the hub told it is hidden.
        const int menus = device.countInLog("panelward", sceneLine("QML_SCENE_MENU_SETTING_OSD"));
        ASSERT_TRUE(pressUntilLogged(device, KEY_F, "panelward", "]: force menu off\n")) << device.log("panelward");
        ASSERT_TRUE(shows("QML_SCENE_MENU_SETTING_OSD", menus + 1)) << device.log("panelward");
        ASSERT_NO_FATAL_FAILURE(restartHub());
        ASSERT_NO_FATAL_FAILURE(menuServes(menu));
    }
}

}  // namespace
