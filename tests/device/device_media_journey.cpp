// Journey 5, the media (the pictures and the movie the device starts with): the SD card taken out and put back, a USB memory plugged in and mounted, a
// still saved to it by the save destination, a still and a movie of the card played by keys, and a
// playback error of the camera that ends in the thumbnails.
#include "journey.h"

#include <linux/input-event-codes.h>

namespace {

using namespace journey;
using am::testkit::DeviceTest;
using am::testkit::waitUntil;

class MediaJourney : public DeviceTest {
protected:
    bool shows(const std::string& scene, int count = 1)
    {
        return waitUntil([&] { return device.countInLog("panelward", "screen name :" + scene + "\n") >= count; }, 10s);
    }
    // A key pressed until the screen shows the scene once more.
    bool pressFor(uint16_t code, const std::string& scene)
    {
        return pressUntilLogged(device, code, "panelward", sceneLine(scene));
    }
    bool mountIs(int code)
    {
        return waitUntil([&] { return device.lanText(R"({"mount": "status"})") == R"({"mount": )" + std::to_string(code) + "}"; },
                         10s);
    }
    bool inputIs(int code)
    {
        return waitUntil(
            [&] { return device.lanText(R"({"switch input": "status"})") == R"({"switch input": )" + std::to_string(code) + "}"; },
            10s);
    }
};

TEST_F(MediaJourney, MediaJourney)
{
    auto& sandbox = device.sandbox();
    // The user chose the USB memory as the save destination earlier.
    json settings = json::parse(sandbox.readFile("/usr/share/factorysettings/factorysetting_ja.json"));
    settings["camera"]["save destination"] = "usb";
    ASSERT_TRUE(sandbox.writeFile("/usr/share/setting/camera.json", settings.dump(2)));
    const std::string sdFolder = "/run/sd/DCIM/100_ZUVO";
    am::testkit::Device::Options options;
    options.region = "";
    ASSERT_TRUE(device.start(options));
    auto& rtos = device.rtos();

    // The card out and in again, as the camera reports it.
    ASSERT_TRUE(mountIs(1)) << device.lanText(R"({"mount": "status"})").value_or("no answer");
    rtos.sendEvent(0x10100, 0x200, 3);
    EXPECT_TRUE(mountIs(0)) << device.log("kelvane");
    rtos.sendEvent(0x10100, 0x200, 0);
    EXPECT_TRUE(mountIs(1)) << device.log("kelvane");

    // The USB memory plugged in: mounted on "/run/usb".
    device.uevent({{"action", "add"}, {"devpath", "/devices/platform/1b070000.usb/usb1/1-1"}, {"mount", "/run/usb"}});
    EXPECT_TRUE(mountIs(3)) << device.log("kelvane");

    // A still goes to the USB memory.
    const std::string usbFolder = "/run/usb/DCIM/100_ZUVO";
    auto before = folderFiles(sandbox, usbFolder);
    const auto sdBefore = folderFiles(sandbox, sdFolder);
    EXPECT_EQ(device.lanText(R"({"still capture": "action"})", 20s), lanOk("still capture"))
        << device.log("lanward") << device.log("kelvane");
    EXPECT_EQ(added(before, folderFiles(sandbox, usbFolder)), (std::set<std::string>{"IMAG0003.JPG"}));
    EXPECT_EQ(folderFiles(sandbox, sdFolder), sdBefore);

    // Play by keys: the play selection, the card's stills, the newest one. Each key waits for the
    // hub to be in the screen the key before led to (its keys act on what the hub knows).
    ASSERT_TRUE(pressFor(KEY_M, "QML_SCENE_INPUT_SELECTMEDIA")) << device.log("panelward");
    ASSERT_TRUE(inputIs(6)) << device.log("kelvane");
    ASSERT_TRUE(pressFor(KEY_D, "QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE")) << device.log("panelward");
    ASSERT_TRUE(inputIs(10)) << device.log("kelvane");
    EXPECT_TRUE(pressFor(KEY_D, "QML_SCENE_INPUT_SELECTMEDIA_IMAGEPLAYER")) << device.log("panelward");
    EXPECT_TRUE(inputIs(8)) << device.log("kelvane");

    // The card's movies: the play selection again, the movie tiles, the movie.
    ASSERT_TRUE(pressFor(KEY_M, "QML_SCENE_INPUT_SELECTMEDIA")) << device.log("panelward");
    ASSERT_TRUE(inputIs(6)) << device.log("kelvane");
    ASSERT_TRUE(pressPosted(device, KEY_K, "QmlApp_right")) << device.log("panelward");
    ASSERT_TRUE(pressFor(KEY_D, "QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE")) << device.log("panelward");
    ASSERT_TRUE(inputIs(10)) << device.log("kelvane");
    EXPECT_TRUE(pressFor(KEY_D, "QML_SCENE_INPUT_SELECTMEDIA_SDVIDEOPLAYER")) << device.log("panelward");
    EXPECT_TRUE(inputIs(9)) << device.log("kelvane");

    // The camera reports a playback error: back in the thumbnails.
    rtos.sendEvent(0x10300, 0x400, 0xFFFFFFFFu);
    EXPECT_TRUE(inputIs(10)) << device.log("kelvane");
    EXPECT_TRUE(shows("QML_SCENE_INPUT_SELECTMEDIA_THUMBNAIL_IMAGE", 3)) << device.log("panelward");
}

}  // namespace
