// What the journeys through the whole device share: the files of a media folder, the camera-link
// frames rtossim received.
#pragma once

#include "device.h"
#include "front_panel.h"
#include "lan_client.h"
#include "stAllSettingValue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace journey {

using namespace std::chrono_literals;
using nlohmann::json;

// The replies to a controller's frames, written in one write (atOnce) or each once the reply before
// it came; each waited for up to each.
inline std::vector<std::string> frameReplies(am::testkit::SerialLine& line, const std::vector<std::string>& frames,
                                             bool atOnce, std::chrono::milliseconds each)
{
    std::vector<std::string> replies;
    if (atOnce) {
        std::string all;
        for (const auto& frame : frames) {
            all += am::testkit::SerialLine::frame(frame);
        }
        EXPECT_TRUE(line.write(all));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            replies.push_back(line.readFrame(each));
        }
        return replies;
    }
    for (const auto& frame : frames) {
        EXPECT_TRUE(line.writeFrame(frame));
        replies.push_back(line.readFrame(each));
    }
    return replies;
}

// Camera-link main commands of the frames the journeys look for.
constexpr uint32_t kZoom = 0xE0100u;
constexpr uint32_t kSystem = 0xE0900u;
constexpr uint32_t kChangeMode = 0x20100u;  // sub 0x100, the mode: 15 standby

// The names in a folder of the sandbox.
inline std::set<std::string> folderFiles(am::testkit::SandboxRoot& sandbox, const std::string& devicePath)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(sandbox.hostPath(devicePath).c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// The names in now that were not in before.
inline std::set<std::string> added(const std::set<std::string>& before, const std::set<std::string>& now)
{
    std::set<std::string> out;
    for (const auto& name : now) {
        if (before.count(name) == 0) {
            out.insert(name);
        }
    }
    return out;
}

// The bytes of a piece of a program's log in its lines above the debug level (the device's level is
// info; the tests' logs are at debug).
inline std::size_t infoBytes(const std::string& log)
{
    std::size_t bytes = 0;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        if (end > at && log.substr(at, end - at).find("][ DEBUG][") == std::string::npos) {
            bytes += end - at + 1;
        }
        at = end + 1;
    }
    return bytes;
}

// Camera-link commands (channel 1) from since on with the main and sub command, their parameters.
inline std::vector<std::vector<uint32_t>> camlinkFrames(am::testkit::RtosSim& rtos, uint64_t since, uint32_t main,
                                                        uint32_t sub)
{
    std::vector<std::vector<uint32_t>> found;
    for (const auto& entry : rtos.log(since, 1)) {
        if (entry.value("main", 0u) == main && entry.value("sub", 0u) == sub) {
            found.push_back(entry.value("params", std::vector<uint32_t>{}));
        }
    }
    return found;
}

// A discovery broadcast from a computer of the LAN and the answer's payload ("" when none came).
inline std::string discoveryAnswer(am::testkit::UdpPeer& computer)
{
    if (!computer.bound() || !computer.sendTo("255.255.255.255", 15136, R"({"search": "any machine"})")) {
        return "";
    }
    const auto found = computer.receive(5s);
    return found ? found->payload : "";
}

// The longest time the hub takes no key after one it took (the menu key's).
constexpr auto kKeyBlock = 500ms;

using am::testkit::kAtOnce;

// The longest a key the hub takes may take to show, generous for two busy cores (unloaded: well
// under a second). A second press of a toggling key before the first shows would undo it.
constexpr auto kKeyShows = 5s;

// A front-panel key pressed until done() holds, then (with block) the hub's block after it waited
// out, which began before done() could hold. A press the hub drops or cannot act on yet changes
// nothing and is made again once kKeyShows has passed.
inline bool pressUntil(am::testkit::Device& device, uint16_t code, const std::function<bool()>& done, bool block = true)
{
    if (!am::testkit::waitUntil([&] { return device.key(code) && am::testkit::waitUntil(done, kKeyShows); }, 60s, 0ms)) {
        return false;
    }
    if (block) {
        std::this_thread::sleep_for(kKeyBlock);
    }
    return true;
}

// The same until the program has logged text once more.
inline bool pressUntilLogged(am::testkit::Device& device, uint16_t code, const std::string& name, const std::string& text)
{
    const int before = device.countInLog(name, text);
    return pressUntil(device, code, [&] { return device.countInLog(name, text) > before; });
}

// The screen's log line of a new screen, and of a key handed to its window ("QmlApp_right" ...).
inline std::string sceneLine(const std::string& scene) { return "screen name :" + scene + "\n"; }
inline std::string postedLine(const std::string& key) { return "]: " + key + "\n"; }
// The screen's reports of its on-screen menu shown and hidden.
constexpr const char* kMenuOn = "]: menu on notify\n";
constexpr const char* kMenuOff = "]: menu off notify\n";

// A key pressed until the screen has handed it to its window.
inline bool pressPosted(am::testkit::Device& device, uint16_t code, const std::string& key)
{
    return pressUntilLogged(device, code, "panelward", postedLine(key));
}

// The LAN's answer of a set command that was carried out, as lanward writes it.
inline std::string lanOk(const std::string& word)
{
    return "{\"" + word + "\": {\"status\": \"ok\"}}";
}

// The LAN's busy answer of a command word.
inline std::string lanBusy(const std::string& word)
{
    return "{\"" + word + "\": {\"error\": -1, \"result\": \"busy\", \"status\": \"ng\"}}";
}

// The camera's last mode change since since is standby (15), within a generous 30 s.
inline bool reachedStandby(am::testkit::Device& device, uint64_t since)
{
    return am::testkit::waitUntil(
        [&] {
            const auto modes = camlinkFrames(device.rtos(), since, kChangeMode, 0x100);
            return !modes.empty() && modes.back().at(0) == 15u;
        },
        30s);
}

// The pen tablet as the kernel lists it and its event device's uevent path.
constexpr const char* kTabletPath = "/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1D6B:0F01.0001/input/input5";
constexpr const char* kTabletDevices = "I: Bus=0003 Vendor=1d6b Product=0f01 Version=0110\n"
                                       "N: Name=\"ZUVO Co.,Ltd. TQA-2 Pen\"\n"
                                       "S: Sysfs=/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1D6B:0F01.0001/input/input5\n"
                                       "U: Uniq=\nH: Handlers=event2\n";

// The tablet listed and its uevent: the screen opens its input.
inline ::testing::AssertionResult plugTablet(am::testkit::Device& device)
{
    if (!device.sandbox().writeFile("/proc/bus/input/devices", kTabletDevices)) {
        return ::testing::AssertionFailure() << "no devices list";
    }
    device.uevent({{"action", "add"}, {"devpath", std::string(kTabletPath) + "/event2"}});
    if (!device.waitForLog("panelward", "strOpenDevice:/dev/input/event2", 10s)) {
        return ::testing::AssertionFailure() << "the tablet not opened\n" << device.log("panelward");
    }
    return ::testing::AssertionSuccess();
}

// One pen report: hover or touch at raw coordinates (the screen's are x / 20 and y * 480 / 10000).
inline bool pen(bool touch, int x, int y)
{
    const uint8_t report[8] = {0x10, uint8_t(touch ? 0x11 : 0x10), uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), 0, 0};
    return am::testkit::writeTabletReport(report);
}

// A pen line from x 100 to 200 along the row of raw y (2084: row 100).
inline ::testing::AssertionResult penStroke(int y = 2084)
{
    for (const int x : {2000, 3000, 4000}) {
        if (!pen(true, x, y)) {
            return ::testing::AssertionFailure() << "no tablet input";
        }
        std::this_thread::sleep_for(20ms);
    }
    return pen(false, 4000, y) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no tablet input";
}

// The tablet overlay's framebuffer file (800 x 480 RGBA): a pixel as 0xRRGGBBAA (0 outside it), and
// whether any pixel of a rectangle is painted.
constexpr uint32_t kFrameRed = 0xFF0000FF;
inline uint32_t framePixel(const std::string& frame, int x, int y)
{
    const std::size_t at = (static_cast<std::size_t>(y) * 800 + x) * 4;
    if (frame.size() < at + 4) {
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<uint8_t>(frame[at + i]);
    }
    return value;
}

inline bool anyFramePixel(const std::string& frame, int left, int top, int right, int bottom)
{
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (framePixel(frame, x, y) != 0) {
                return true;
            }
        }
    }
    return false;
}

// The tablet overlay's framebuffer as it is now, and whether its icon menu is drawn at the right edge.
inline std::string overlayFrame(am::testkit::Device& device) { return device.sandbox().readFile("/dev/fb0"); }
inline bool tabletMenuShown(am::testkit::Device& device) { return anyFramePixel(overlayFrame(device), 700, 0, 800, 480); }

// Power held: the screen's closing scene and the camera in standby.
inline ::testing::AssertionResult powerHeldIntoStandby(am::testkit::Device& device)
{
    const uint64_t since = device.rtos().logNext();
    if (!device.key(KEY_B, am::testkit::kKeyHeld) || !device.waitForLog("panelward", sceneLine("QML_SCENE_END")) ||
        !reachedStandby(device, since)) {
        return ::testing::AssertionFailure() << "no standby\n" << device.log("kelvane") << device.log("panelward");
    }
    return ::testing::AssertionSuccess();
}

// In standby: the power key held again; the hub asks for the closing screen once more and finds the
// power-off done. Key actions run one at a time, so every key pressed before it has been handled.
inline ::testing::AssertionResult keysHandledInStandby(am::testkit::Device& device)
{
    const int before = device.countInLog("kelvane", "already waiting power off");
    if (!device.key(KEY_B, am::testkit::kKeyHeld) || !am::testkit::waitUntil(
                                          [&] { return device.countInLog("kelvane", "already waiting power off") > before; })) {
        return ::testing::AssertionFailure() << "the power key held again went unheard\n" << device.log("kelvane");
    }
    return ::testing::AssertionSuccess();
}

}  // namespace journey
