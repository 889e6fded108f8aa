// Tablet overlay end to end: the real panelward under Xvfb, the hub's messages on 2003, the tablet's fixture and FIFO, the file framebuffer.
#include "screen_test_support.h"

#include "front_panel.h"
#include "picture_compare.h"
#include "xvfb_display.h"

#include <chrono>
#include <cstring>
#include <deque>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::ServiceProcess;
using screen_test::body;
using screen_test::kEndpoint;
using screen_test::kPoll;
using screen_test::mappedFrame;
using screen_test::sandbox;
using screen_test::screenBody;

const char kTabletDevices[] =
    "I: Bus=0003 Vendor=1d6b Product=0f01 Version=0110\n"
    "N: Name=\"ZUVO Co.,Ltd. TQA-2 Pen\"\n"
    "P: Phys=usb-1b080000.usb-1/input0\n"
    "S: Sysfs=/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1D6B:0F01.0001/input/input5\n"
    "U: Uniq=\n"
    "H: Handlers=event2 \n";

// A picture under "/usr/picture": "Q47T_Cursor_PEN", or an icon's name after "V9M_OSD_".
QImage picture(const char* name)
{
    const std::string file = std::strncmp(name, "Q47T_", 5) == 0 ? name : std::string("V9M_OSD_") + name;
    return QImage(QString::fromStdString(sandbox().hostPath("/usr/picture/" + file + ".png")))
        .convertToFormat(QImage::Format_RGBA8888);
}

// A picture drawn at (x, y), as far as it lies on the screen.
::testing::AssertionResult drawnAt(int x, int y, const char* name)
{
    const QImage expected = picture(name);
    const int w = std::min(expected.width(), 800 - x);
    const int h = std::min(expected.height(), 480 - y);
    return am::testkit::picturesAlike(mappedFrame().copy(x, y, w, h), expected.copy(0, 0, w, h));
}

// The icon drawn in a cell: 3 pixels in.
::testing::AssertionResult cellShows(int x, int y, const char* name) { return drawnAt(x + 3, y + 3, name); }

class OverlayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        AM_REQUIRE_PRIVATE_NETWORK();
        screen_test::environment();
        stAllSettingValue_t block{};
        block.iTabletAvailability = 1;
        block.iPen1Thickness = 1;
        std::string bytes(4096, '\0');
        std::memcpy(bytes.data(), &block, sizeof(block));
        ASSERT_TRUE(sandbox().writeFile("/run/shm/camera.conf", bytes));
        ASSERT_TRUE(sandbox().writeFile("/usr/share/setting/camera.json", "{}"));
        ASSERT_TRUE(sandbox().writeFile("/dev/uinput", ""));
        sandbox().remove("/run/panelward.pid");
        ASSERT_TRUE(display.start());
        service = std::make_unique<ServiceProcess>(
            sandbox(), PANELWARD, "panelward",
            std::vector<std::pair<std::string, std::string>>{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.display()}});
        ASSERT_TRUE(service->start()) << service->child().error();
        hub = std::make_unique<FakeHub>(kEndpoint, kPoll);
        ASSERT_TRUE(hub->poll()) << service->log();
        ASSERT_TRUE(service->waitForLog("success initialize")) << service->log();
        request(4, R"({"dest": "screen", "src": "system", "shared memory": "already"})");
        ASSERT_TRUE(next(150)) << service->log();
    }
    void TearDown() override
    {
        if (service) {
            service->child().stop();
        }
    }
    // The next message of that id, from the replies already received or the next polls; the
    // messages before it are dropped.
    std::optional<stIPCHEADER_t> next(int id, std::chrono::milliseconds timeout = am::testkit::DEFAULT_TIMEOUT)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (!pending.empty()) {
                const stIPCHEADER_t message = pending.front();
                pending.pop_front();
                if (message.id == id) {
                    return message;
                }
            }
            if (std::chrono::steady_clock::now() >= end) {
                return std::nullopt;
            }
            if (auto message = hub->nextMessage(100ms)) {
                pending.push_back(*message);
            }
        }
    }
    // Every request's reply carries the oldest queued message: kept for next.
    void request(int id, const std::string& text)
    {
        auto reply = hub->request(id, text);
        ASSERT_TRUE(reply);
        if (reply->id != IPC_NOTHING_TO_SEND) {
            pending.push_back(*reply);
        }
    }
    // Posted to the GUI thread, in arrival order.
    void key(const char* word) { request(25, screenBody("operation key notify", word).dump()); }

    am::testkit::XvfbDisplay display;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
    std::deque<stIPCHEADER_t> pending;
};

TEST_F(OverlayEndToEnd, TabletConnectionMenuKeysAndIdle)
{
    const std::string connected = R"({"dest": "screen", "src": "system", "tablet": "connected"})";
    // Without the tablet's port line the start fails and the flag clears: the next notice tries again.
    ASSERT_TRUE(service->waitForLog("device event num is nothing"));  // the input thread's own start
    request(13, connected);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return service->countInLog("device event num is nothing") == 2; }));
    request(13, connected);
    ASSERT_TRUE(am::testkit::waitUntil([&] { return service->countInLog("device event num is nothing") == 3; }));

    // With it: two notices, one start.
    ASSERT_TRUE(sandbox().writeFile("/proc/bus/input/devices", kTabletDevices));
    request(13, connected);
    request(13, connected);
    ASSERT_TRUE(service->waitForLog("strOpenDevice:/dev/input/event2"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(service->countInLog("strOpenDevice:/dev/input/event2"), 1);

    // One TQA-2 report enables the tablet; page 1 of the camera mode comes up.
    const uint8_t hover[8] = {0x10, 0x10, 0xE8, 0x03, 0x6A, 0x18, 0, 0};
    ASSERT_TRUE(am::testkit::writeTabletReport(hover));
    auto message = next(170);
    ASSERT_TRUE(message) << service->log();
    EXPECT_EQ(body(*message), screenBody("tablet availability notify", "enable"));
    ASSERT_TRUE(am::testkit::waitUntil([] { return cellShows(731, 414, "NEXT_MENU_N"); }));
    const struct {
        int x;
        int y;
        const char* name;
    } cells[] = {{731, 3, "PEN1_RED_P"}, {731, 65, "PEN2_RED_N"}, {731, 127, "CLEAR_SCREEN_N"},
                 {731, 189, "SETTING_N"}, {5, 415, "HIGHLIGHT_N"},  {340, 415, "ROTATION_N"}};
    for (const auto& c : cells) {
        EXPECT_TRUE(cellShows(c.x, c.y, c.name)) << c.name;
    }
    // A hub started anew hears the tablet in use from the screen.
    request(4, R"({"dest": "screen", "src": "system", "shared memory": "already"})");
    message = next(170);
    ASSERT_TRUE(message) << service->log();
    EXPECT_EQ(body(*message), screenBody("tablet availability notify", "enable"));

    // Strokes after the waits (the mode change's busy time and dropped events): hover until the
    // pen cursor shows on the dummy tablet scene the main window now reports.
    auto pen = [](uint8_t status, int x, int y) {
        const uint8_t bytes[8] = {0x10, status, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), 0, 0};
        return am::testkit::writeTabletReport(bytes);
    };
    ASSERT_TRUE(am::testkit::waitUntil([&] {
        pen(0x10, 1000 + 20 * (std::rand() % 2), 6250);
        std::this_thread::sleep_for(20ms);
        return drawnAt(50, 300 - 16, "Q47T_Cursor_PEN") || drawnAt(51, 300 - 16, "Q47T_Cursor_PEN");
    }, 10s)) << service->log();
    // Raw x 2000 to 4000 at raw y 2084: Qt red, 12 wide, around row 100 from x 100 to 200.
    ASSERT_TRUE(pen(0x10, 2000, 2084));
    ASSERT_TRUE(pen(0x11, 2000, 2084));
    for (int x = 2000; x <= 4000; x += 200) {
        ASSERT_TRUE(pen(0x11, x, 2084));
    }
    ASSERT_TRUE(pen(0x10, 4000, 2084));
    // The eraser's first point paints nothing; later points 3 pixels higher, 18 wide, transparent.
    ASSERT_TRUE(pen(0x12, 3000, 2146));
    ASSERT_TRUE(pen(0x12, 3400, 2146));
    ASSERT_TRUE(pen(0x10, 3400, 2500));
    const QRgb red = qRgba(255, 0, 0, 255);
    ASSERT_TRUE(am::testkit::waitUntil([&] {
        const QImage frame = mappedFrame();
        return frame.pixel(190, 100) == red && frame.pixel(160, 100) == 0;
    }));
    const QImage frame = mappedFrame();
    for (int x : {110, 130, 190}) {
        EXPECT_EQ(frame.pixel(x, 100), red) << x;
    }
    EXPECT_EQ(frame.pixel(120, 95), red);
    EXPECT_EQ(frame.pixel(120, 105), red);
    EXPECT_EQ(frame.pixel(120, 92), 0u);
    EXPECT_EQ(frame.pixel(150, 120), 0u);
    EXPECT_EQ(frame.pixel(165, 91), 0u);  // erased, 9 above the eraser's line

    // Two seconds without reports: disabled, the menu erased.
    message = next(170);
    ASSERT_TRUE(message) << service->log();
    EXPECT_EQ(body(*message), screenBody("tablet availability notify", "disable"));
    ASSERT_TRUE(am::testkit::waitUntil([] { return mappedFrame().pixel(731 + 33, 414 + 33) == 0; }));

    // "camera live" with a tablet: the icons are put back and the menu reported shown.
    pending.clear();
    request(5, R"({"dest": "screen", "src": "system", "screen": "camera live"})");
    message = next(154);
    ASSERT_TRUE(message);
    EXPECT_EQ(body(*message), screenBody("menu display notify", "on"));
    EXPECT_TRUE(am::testkit::waitUntil([] { return cellShows(731, 414, "NEXT_MENU_N"); }));

    // Keys on the live screen with the tablet word 1 drive the key cursor: Enter on NEXT_MENU
    // twice reaches page 4, five ups reach ZOOM_IN, Enter zooms and stops.
    std::this_thread::sleep_for(2100ms);  // the idle's hold-off of key-cursor painting
    key("left");
    EXPECT_TRUE(am::testkit::waitUntil([] { return bool(drawnAt(731, 414, "CURSOR")); }));
    key("enter");
    EXPECT_TRUE(am::testkit::waitUntil([] { return bool(cellShows(731, 3, "CAMERA_MODE_N")); }));  // page 3
    EXPECT_TRUE(am::testkit::waitUntil([] { return bool(drawnAt(731, 414, "CURSOR")); }));
    key("enter");
    EXPECT_TRUE(am::testkit::waitUntil([] { return bool(cellShows(731, 3, "ZOOM_IN_N")); }));  // page 4
    // Ups to ZOOM_IN at the top, Enter: the hub hears "tele", then "stop".
    const auto zoomInByEnter = [&](int ups) {
        for (int i = 0; i < ups; ++i) {
            key("up");
        }
        EXPECT_TRUE(am::testkit::waitUntil([] { return bool(drawnAt(731, 3, "CURSOR")); }));
        pending.clear();
        key("enter");
        auto zoom = next(171);
        ASSERT_TRUE(zoom) << service->log();
        EXPECT_EQ(body(*zoom), screenBody("zoom", am::json::Json{{"tele", "auto"}}));
        zoom = next(171);
        ASSERT_TRUE(zoom) << "the zoom stops";
        EXPECT_EQ(body(*zoom), screenBody("zoom", "stop"));
    };
    ASSERT_NO_FATAL_FAILURE(zoomInByEnter(5));

    // With the tablet word 0 the keys reach QML: the key cursor stays where it is.
    stAllSettingValue_t block{};
    block.iPen1Thickness = 1;
    std::string bytes(4096, '\0');
    std::memcpy(bytes.data(), &block, sizeof(block));
    ASSERT_TRUE(sandbox().writeFile("/run/shm/camera.conf", bytes));
    std::this_thread::sleep_for(300ms);  // the 50 ms settings poll
    key("down");
    ASSERT_TRUE(am::testkit::waitUntil([&] { return service->countInLog("down key notify") == 1; }));
    EXPECT_TRUE(drawnAt(731, 3, "CURSOR"));

    // A recording starts (the tablet word 1 again): page 2. Its ZOOM_IN zooms at the release, a
    // short step: Enter gives "tele" and then "stop".
    const auto writeBlock = [&] {
        std::memcpy(bytes.data(), &block, sizeof(block));
        return sandbox().writeFile("/run/shm/camera.conf", bytes);
    };
    block.iTabletAvailability = 1;
    block.iRecordState = 1;
    ASSERT_TRUE(writeBlock());
    ASSERT_TRUE(am::testkit::waitUntil([] { return cellShows(731, 414, "RECORD_END_N"); })) << service->log();
    std::this_thread::sleep_for(600ms);  // the page's hold-off of key-cursor painting
    ASSERT_NO_FATAL_FAILURE(zoomInByEnter(6));  // the first key only shows a hidden cursor

    // The recording ends (page 1 with its row), then the hub shows the whiteboard: its page 11 and
    // no support icon left in the row.
    block.iRecordState = 0;
    ASSERT_TRUE(writeBlock());
    ASSERT_TRUE(am::testkit::waitUntil([] { return cellShows(5, 415, "HIGHLIGHT_N"); })) << service->log();
    request(5, R"({"dest": "screen", "src": "system", "screen": "whiteboard"})");
    ASSERT_TRUE(am::testkit::waitUntil([] { return mappedFrame().pixel(731 + 1, 3 + 1) == qRgba(255, 255, 255, 255); }))
        << "the whiteboard's white cells; " << service->log();
    ASSERT_TRUE(am::testkit::waitUntil([] { return cellShows(731, 3, "PEN1_RED_P"); }));
    const char* row[] = {"HIGHLIGHT_N", "MASK_ICON_N", "MICROSCOPE_N", "COMPAREPICTURE_N", "FREEZE_N", "ROTATION_N"};
    const int rowX[] = {5, 72, 139, 206, 273, 340};
    const QImage whiteboard = mappedFrame();
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(cellShows(rowX[i], 415, row[i])) << row[i];
        for (const auto& [dx, dy] : {std::pair{3, 3}, std::pair{33, 33}, std::pair{60, 60}}) {
            EXPECT_EQ(whiteboard.pixel(rowX[i] + dx, 415 + dy), 0u) << row[i] << " " << dx << "," << dy;
        }
    }
}

}  // namespace
