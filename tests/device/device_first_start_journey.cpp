// Journey 8, a new device's first start as a new user meets it: the region choice by the front-panel
// keys, the main window, the menu key, a LAN request, a restart of the whole device in the chosen
// language, discovery answered with the device's MAC address.
#include "journey.h"

#include "picture_compare.h"

#include <QImage>

#include <linux/input-event-codes.h>

#include <string>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::UdpPeer;
using am::testkit::waitUntil;

std::string references() { return am::testkit::SandboxRoot::sourceDir() + "/tests/services/screen/references"; }

class FirstStartJourney : public DeviceTest {
protected:
    // The screen logs each new screen once.
    bool shows(const std::string& scene, int count = 1)
    {
        return waitUntil([&] { return device.countInLog("panelward", "screen name :" + scene + "\n") >= count; }, 20s);
    }
    int screens(const std::string& scene) { return device.countInLog("panelward", "screen name :" + scene + "\n"); }
    // A front-panel key, pressed and released; done once the screen has handed it to its window.
    void press(uint16_t code, const std::string& posted)
    {
        const int before = device.countInLog("panelward", posted);
        ASSERT_TRUE(device.key(code));
        ASSERT_TRUE(waitUntil([&] { return device.countInLog("panelward", posted) > before; }, 5s))
            << posted << "\n" << device.log("kelvane");
    }
    QImage settled() { return am::testkit::settledScreenshot(device.display()); }
    // The language word of camera.json and the settings block's language (0 English, 1 Japanese).
    std::string language() { return device.cameraJson()["camera"].value("language settings", ""); }
    int languageWord() { return device.block(offsetof(stAllSettingValue_t, iLanguageState)).value_or(-1); }
};

TEST_F(FirstStartJourney, RegionChoiceByKeysThenTheMainWindowTheMenuTheLanARestartAndDiscovery)
{
    am::testkit::Device::Options first;
    first.firstStart = true;
    first.lanLink = true;
    ASSERT_TRUE(device.start(first));
    EXPECT_FALSE(device.sandbox().exists("/usr/share/setting/camera.json")) << "no region chosen yet";
    const QImage region = settled();
    EXPECT_TRUE(am::testkit::matchesReference(region, references(), "destination_start"));

    // Right to Japan, Enter: the question; Down on the question does nothing; Right to Cancel and
    // Left back to OK; Enter on OK.
    ASSERT_NO_FATAL_FAILURE(press(KEY_K, "QmlApp_right"));
    ASSERT_NO_FATAL_FAILURE(press(KEY_D, "QmlApp_Enter"));
    ASSERT_NO_FATAL_FAILURE(press(KEY_A, "QmlApp_down"));
    ASSERT_NO_FATAL_FAILURE(press(KEY_K, "QmlApp_right"));
    ASSERT_NO_FATAL_FAILURE(press(KEY_G, "QmlApp_left"));
    ASSERT_NO_FATAL_FAILURE(press(KEY_D, "QmlApp_Enter"));

    // The hub takes Japan's factory settings, tells the screen, and goes live: the screen replaces the
    // region choice by the main window's first scene, the live picture with the on-screen menu hidden
    // as at every start, and reports its start-up picture hidden (the hub's keys now operate).
    ASSERT_TRUE(device.waitForLiveCamera()) << device.log("panelward");
    EXPECT_TRUE(device.waitForLog("kelvane", "copy destination file:/bin/cp //usr/share/factorysettings/factorysetting_ja.json"));
    ASSERT_TRUE(shows("QML_SCENE_MENU_SETTING_OSD")) << device.log("panelward");
    const QImage hidden = settled();
    EXPECT_FALSE(am::testkit::picturesAlike(hidden, region)) << "the region choice has gone";
    EXPECT_EQ(language(), "japanese");

    // The menu key opens the on-screen menu: the focus frame and label on the hide-menu icon.
    ASSERT_TRUE(device.key(KEY_F));
    EXPECT_TRUE(device.waitForLog("panelward", "menu on notify", 5s)) << device.log("kelvane");
    EXPECT_TRUE(waitUntil([&] { return device.block(offsetof(stAllSettingValue_t, iMenuDisplayState)) == 1; }, 5s));
    EXPECT_TRUE(waitUntil([&] { return !am::testkit::picturesAlike(settled(), hidden); }, 5s));
    EXPECT_TRUE(am::testkit::matchesReference(settled(), references(), "menu_osd_after_region_ja"))
        << device.log("panelward");

    // The LAN answers.
    EXPECT_EQ(device.lanText(R"({"freeze": "status"})"), R"({"freeze": 0})");

    // The whole device again: no region choice, the same language.
    device.stop();
    am::testkit::Device::Options again;
    again.region = "";
    again.lanLink = true;
    ASSERT_TRUE(device.start(again));
    EXPECT_EQ(device.countInLog("kelvane", "]: ClStateBeforeDestination\n"), 1);
    EXPECT_EQ(language(), "japanese");
    EXPECT_EQ(languageWord(), 1);

    // Discovery from the LAN: answered with the MAC address of the device's profile.
    const nlohmann::json profile =
        nlohmann::json::parse(device.sandbox().readFile("/usr/share/setting/profile.json"), nullptr, false);
    const std::string mac = profile.value("mac address", "");
    ASSERT_EQ(mac.size(), 12u) << profile.dump();
    UdpPeer computer(am::testkit::kDeviceLanAddress);
    EXPECT_EQ(discoveryAnswer(computer), R"({"search": ")" + mac + R"("})") << device.log("lanward");
}

// The other start order (the screen after the hub), a serial SET in the choice, and region US: the
// SET is refused and makes no camera.json, the choice ends in English and stays so after a restart.
TEST_F(FirstStartJourney, ScreenAfterTheHubASerialSetInTheChoiceAndUsStaysEnglish)
{
    am::testkit::Device::Options first;
    first.firstStart = true;
    first.later = {"panelward"};
    ASSERT_TRUE(device.start(first));

    EXPECT_EQ(device.serialAsk("@MNS;CTR;3"), am::testkit::SerialLine::frame("@MNS;CTR;ERR1"));
    EXPECT_FALSE(device.sandbox().exists("/usr/share/setting/camera.json"));

    ASSERT_TRUE(device.startProgram("panelward"));
    ASSERT_TRUE(shows("QML_SCENE_DESTINATION")) << device.log("panelward");
    // North America, the question; the menu key does nothing in the choice; OK.
    ASSERT_NO_FATAL_FAILURE(press(KEY_D, "QmlApp_Enter"));
    ASSERT_TRUE(device.key(KEY_F));
    ASSERT_NO_FATAL_FAILURE(press(KEY_D, "QmlApp_Enter"));
    ASSERT_TRUE(device.waitForLiveCamera()) << device.log("panelward");
    ASSERT_TRUE(shows("QML_SCENE_MENU_SETTING_OSD")) << device.log("panelward");
    EXPECT_EQ(device.sandbox().readFile("/usr/share/setting/camera.json"),
              device.sandbox().readFile("/usr/share/factorysettings/factorysetting_us.json"));
    EXPECT_EQ(language(), "english");
    EXPECT_EQ(languageWord(), 0);

    device.stop();
    am::testkit::Device::Options again;
    again.region = "";
    ASSERT_TRUE(device.start(again));
    EXPECT_EQ(device.countInLog("kelvane", "]: ClStateBeforeDestination\n"), 1);
    EXPECT_EQ(language(), "english");
    EXPECT_EQ(languageWord(), 0);
    EXPECT_EQ(device.serialAsk("@MNG;CTR"), am::testkit::SerialLine::frame("@MNG;CTR;5"));
}

// A screen made while camera.json was missing, and a hub that finds the region chosen (it was
// applied while the screen waited): the announcement ends the screen's choice, the main window comes.
TEST_F(FirstStartJourney, AScreenAskingForTheRegionFollowsAHubThatFindsItChosen)
{
    am::testkit::Device::Options first;
    first.firstStart = true;
    first.later = {"kelvane"};
    ASSERT_TRUE(device.start(first));
    ASSERT_TRUE(shows("QML_SCENE_DESTINATION")) << device.log("panelward");

    auto& sandbox = device.sandbox();
    ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json",
                                  sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json")));
    ASSERT_TRUE(device.startProgram("kelvane"));
    ASSERT_TRUE(device.waitForLiveCamera()) << device.log("panelward");
    EXPECT_TRUE(shows("QML_SCENE_MENU_SETTING_OSD")) << device.log("panelward");
    EXPECT_EQ(device.countInLog("kelvane", "]: ClStateBeforeDestination\n"), 0);
}

}  // namespace
