// Tablet overlay on the sandbox's file framebuffer: initialisation, menu geometry, hit tests, strokes, waits, icon functions.
#include "screen_test_support.h"

#include "front_panel.h"
#include "picture_compare.h"

#include <QMetaObject>

#include <chrono>

using screen_test::model;
using screen_test::processEvents;
using screen_test::mappedFrame;
using screen_test::sandbox;

namespace {

using Clock = std::chrono::steady_clock;

// The test's raw monotonic clock: the real one moved on by an offset the tests advance.
timespec g_offset{};
timespec testClock()
{
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &at);
    at.tv_sec += g_offset.tv_sec;
    return at;
}
void advance(int seconds) { g_offset.tv_sec += seconds; }

QRgb pixel(int x, int y) { return mappedFrame().pixel(x, y); }

// A placeholder picture's own colour, read at its centre.
QRgb pictureColour(const QString& name)
{
    const QImage picture(QString::fromStdString(sandbox().hostPath("/usr/picture/V9M_OSD_" + name.toStdString() + ".png")));
    return picture.isNull() ? 0 : picture.pixel(picture.width() / 2, picture.height() / 2);
}

constexpr QRgb kTransparent = 0;
const QRgb kWhite = qRgba(255, 255, 255, 255);
const QRgb kRed = qRgba(255, 0, 0, 255);

input_event tabletEvent(uint16_t type, uint16_t code, uint32_t value)
{
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = static_cast<int32_t>(value);
    return event;
}

// A pen report of the status at raw x and y, as its two records of type 27.
std::vector<input_event> penReport(uint8_t status, int x, int y)
{
    return {tabletEvent(27, 33, 0x10u << 24 | uint32_t(status) << 16 | uint32_t(x & 0xFF) << 8 | uint32_t(x >> 8)),
            tabletEvent(27, 34, uint32_t(y & 0xFF) << 24 | uint32_t(y >> 8) << 16)};
}

class OverlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        screen_test::environment();
        ClDrawImage::s_clock = testClock;
        s_drawing = new ClDrawImage;
        ASSERT_EQ(s_drawing->initialize(), 0);
        ClDrawImage::m_pDrawImage.store(s_drawing);
        model().camerajsonExistNotify("JP");
        model().slotRecvChangeStateLive();
    }
    static void TearDownTestSuite()
    {
        ClDrawImage::m_pDrawImage.store(nullptr);
        delete s_drawing;
        ClDrawImage::s_clock = nullptr;
    }
    void SetUp() override
    {
        block.iPen1Thickness = 1;  // standard
        block.iEraserSize = 1;     // standard
        model().updateSettingValue(&block);
        model().setCurrentScreenToC(ClScreenMsgProc::QML_SCENE_TABLET_OSD_CAMERA);
        processEvents();
    }
    // Past every wait the last menu operation started.
    void settle()
    {
        advance(5);
        d().clearMenuWait();
        d().setWaitCount(0);
    }
    ClDrawImage& d() { return *s_drawing; }
    void mode(const char* m)
    {
        d().changeMenuDisplayMode(QLatin1String(m));
        settle();
    }

    stAllSettingValue_t block{};
    static inline ClDrawImage* s_drawing = nullptr;
};

TEST_F(OverlayTest, TheFileFramebufferIsOneMappedFrameAndOtherFilesFail)
{
    EXPECT_EQ(d().frameBuffer().width(), 800);
    EXPECT_EQ(d().frameBuffer().height(), 480);
    EXPECT_EQ(d().frameBuffer().bytesPerLine(), 3200);
    EXPECT_EQ(d().frameBuffer().format(), QImage::Format_RGBA8888);
    // The mapping is shared: a viewer of the file sees what the overlay paints.
    {
        std::lock_guard<std::recursive_mutex> paint(d().paintLock());
        const_cast<QImage&>(d().frameBuffer()).setPixel(5, 5, qRgba(1, 2, 3, 4));
    }
    EXPECT_EQ(pixel(5, 5), qRgba(1, 2, 3, 4));
    EXPECT_EQ(ClDrawImage::createInstance(), 0);
    EXPECT_EQ(ClDrawImage::m_pDrawImage.load(), s_drawing);
    // The system pointer is invisible over the user interface.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

    // The mapped file is kept aside (same inode) while other files stand in its place.
    const std::string fb = sandbox().hostPath("/dev/fb0");
    ASSERT_EQ(std::rename(fb.c_str(), (fb + ".kept").c_str()), 0);
    const struct {
        const char* name;
        std::string content;
        const char* log;
    } rows[] = {
        {"short file", std::string(1000, '\0'), "/dev/fb0 is neither a framebuffer device nor a file of 1536000 bytes"},
        {"missing", "", "FB device open error"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sandbox().remove("/dev/fb0");
        if (!r.content.empty()) {
            sandbox().writeFile("/dev/fb0", r.content);
        }
        am::testkit::LogCapture::instance().mark();
        ClDrawImage failed;
        EXPECT_EQ(failed.initialize(), -1);
        EXPECT_EQ(screen_test::logCount(r.log), 1);
        EXPECT_FALSE(failed.isReady());
        // A failed overlay does nothing, and the process has none for the handlers.
        failed.drawMenu(1);
        EXPECT_EQ(failed.drawPaint(1, 1, 2, 2, PEN_DRAW), 0);
        ClDrawImage::m_pDrawImage.store(nullptr);
        EXPECT_EQ(ClDrawImage::createInstance(), 0);
        EXPECT_EQ(ClDrawImage::m_pDrawImage.load(), nullptr);
        EXPECT_EQ(screen_test::logCount("tablet overlay is not available"), 1);
        ClDrawImage::m_pDrawImage.store(s_drawing);
    }
    sandbox().remove("/dev/fb0");
    ASSERT_EQ(std::rename((fb + ".kept").c_str(), fb.c_str()), 0);
}

TEST_F(OverlayTest, PageOneInCameraModeHasItsColumnCornerAndRow)
{
    mode("TabletCameraMode");
    EXPECT_EQ(d().currentPage(), 1);
    EXPECT_EQ(d().columnCellCount(), 5);
    EXPECT_EQ(d().rowCellCount(), 6);
    EXPECT_TRUE(d().menuShown());
    const QImage frame = mappedFrame();
    // Icons sit 3 pixels into their cells; their centre is 30 further.
    const struct {
        int x;
        int y;
        const char* picture;
    } cells[] = {
        {731, 3, "PEN1_RED_P"},     {731, 65, "PEN2_RED_N"}, {731, 127, "CLEAR_SCREEN_N"}, {731, 189, "SETTING_N"},
        {731, 414, "NEXT_MENU_N"},  {5, 415, "HIGHLIGHT_N"}, {72, 415, "MASK_ICON_N"},     {139, 415, "MICROSCOPE_N"},
        {206, 415, "COMPAREPICTURE_N"}, {273, 415, "FREEZE_N"}, {340, 415, "ROTATION_N"},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.picture);
        EXPECT_NE(pictureColour(c.picture), 0u);
        EXPECT_EQ(frame.pixel(c.x + 33, c.y + 33), pictureColour(c.picture));
    }
    EXPECT_EQ(frame.pixel(731 + 33, 251 + 33), kTransparent);  // no sixth column cell
    const struct {
        int x;
        int y;
        int hit;
    } hits[] = {{760, 440, 15}, {760, 100, 12}, {100, 430, 2}, {600, 430, 0}, {760, 10, 11}, {10, 300, 0}};
    for (const auto& h : hits) {
        EXPECT_EQ(d().hitTestIcon(0, 0, h.x, h.y), h.hit) << h.x << "," << h.y;
    }
}

TEST_F(OverlayTest, WhiteboardModeHasNoRowAndWhiteCells)
{
    // From the camera mode's page 1 with its row: the row leaves with the mode, not as white cells.
    mode("TabletCameraMode");
    ASSERT_EQ(mappedFrame().pixel(5 + 33, 415 + 33), pictureColour("HIGHLIGHT_N"));
    mode("TabletWBMode");
    for (int x : {5, 72, 139, 206, 273, 340}) {
        for (int d : {0, 3, 33, 66}) {
            EXPECT_EQ(mappedFrame().pixel(x + d, 415 + std::min(d, 64)), kTransparent) << x << " +" << d;
        }
    }
    EXPECT_EQ(d().currentPage(), 11);
    EXPECT_EQ(d().rowCellCount(), 0);
    const QImage frame = mappedFrame();
    EXPECT_EQ(frame.pixel(732, 4), kWhite);  // the cell's background around its icon
    EXPECT_EQ(frame.pixel(731 + 33, 3 + 33), pictureColour("PEN1_RED_P"));
    EXPECT_EQ(d().hitTestIcon(0, 0, 100, 430), 0);
    mode("TabletCameraMode");
    EXPECT_EQ(mappedFrame().pixel(732, 4), kTransparent);
}

TEST_F(OverlayTest, PenAndEraserStrokes)
{
    mode("TabletCameraMode");
    d().iconClearScreen(5);
    settle();
    // Raw x 2000 to 4000 at raw y 2084: pixels 100 to 200 on row 100.
    d().drawPaint(100, 100, 200, 100, PEN_DRAW);
    QImage frame = mappedFrame();
    for (int x : {100, 150, 199}) {
        EXPECT_EQ(frame.pixel(x, 100), kRed) << x;
    }
    EXPECT_EQ(frame.pixel(150, 95), kRed);   // 12 wide: rows 94 to 105
    EXPECT_EQ(frame.pixel(150, 105), kRed);
    EXPECT_EQ(frame.pixel(150, 92), kTransparent);
    EXPECT_EQ(frame.pixel(150, 108), kTransparent);
    EXPECT_EQ(frame.pixel(150, 120), kTransparent);

    // The eraser on a red band: its first point paints nothing, later points 3 pixels higher,
    // 18 wide (standard + 6), transparent outside the whiteboard.
    d().drawPaint(100, 200, 300, 200, PEN_DRAW);
    d().drawPaint(100, 200, 300, 200, PEN_DRAW);
    d().drawPaint(150, 203, 150, 203, PEN_ERASE);
    EXPECT_EQ(pixel(150, 200), kRed);
    d().drawPaint(150, 203, 250, 203, PEN_ERASE);
    frame = mappedFrame();
    EXPECT_EQ(frame.pixel(200, 200), kTransparent);
    EXPECT_EQ(frame.pixel(200, 192), kTransparent);
    EXPECT_EQ(frame.pixel(120, 200), kRed);

    mode("TabletWBMode");
    d().drawPaint(100, 300, 300, 300, PEN_DRAW);
    d().drawPaint(150, 303, 150, 303, PEN_ERASE);
    d().drawPaint(150, 303, 250, 303, PEN_ERASE);
    EXPECT_EQ(pixel(200, 300), kWhite);
    mode("TabletCameraMode");
}

// Waits in sixteenths of a second on the raw monotonic clock.
TEST_F(OverlayTest, WaitUnitBusyGateAndWaitCount)
{
    const struct {
        int n;
        long sec;
        long nsec;
    } units[] = {{1, 11, 12500000},  {16, 11, 950000000}, {32, 12, 950000000}, {63, 14, 887500000},
                 {64, 14, 950000000}, {80, 15, 950000000}, {4, 11, 200000000}, {0, 10, 950000000}};
    for (const auto& u : units) {
        const timespec deadline = ClDrawImage::waitDeadline(timespec{10, 950000000}, u.n);
        EXPECT_EQ(deadline.tv_sec, u.sec) << u.n;
        EXPECT_EQ(deadline.tv_nsec, u.nsec) << u.n;
    }

    // The busy gate ends once the menu wait has passed; a deadline on a whole second counts.
    const timespec now = ClDrawImage::now();
    const struct {
        const char* name;
        timespec wait;
        bool busyAfter;
    } gates[] = {
        {"no wait: stays busy", {0, 0}, true},
        {"whole second passed", {now.tv_sec - 1, 0}, false},
        {"not yet", {now.tv_sec + 30, 0}, true},
        {"nanoseconds only", {0, 5}, false},
    };
    for (const auto& g : gates) {
        SCOPED_TRACE(g.name);
        d().setBusy(true);
        model().setMenuWaitTime(g.wait);
        d().drawPaint(10, 10, 20, 20, PEN_HOVER);
        EXPECT_EQ(d().busy(), g.busyAfter);
    }
    d().clearMenuWait();
    d().setWaitCount(10);
    for (int i = 0; i < 10; ++i) {
        d().drawPaint(10, 10, 20, 20, PEN_HOVER);
    }
    EXPECT_EQ(d().waitCount(), 0);
}

// Steps 5 to 10 of reading: what a stream of events queues.
TEST_F(OverlayTest, ReportDecoding)
{
    const auto pen = penReport;
    auto join = [](std::initializer_list<std::vector<input_event>> parts) {
        std::vector<input_event> all;
        for (const auto& p : parts) {
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    };
    const struct {
        const char* name;
        TABLET_DEVICE_SERIES series;
        std::vector<input_event> events;
        std::vector<int> kinds;
        const char* log;
    } rows[] = {
        {"half a report", TABLET_TQA_2, {pen(0x10, 2000, 2084)[0]}, {}, nullptr},
        {"code 35", TABLET_TQA_2, {tabletEvent(27, 35, 0)}, {}, "EV_ZUVO_TQ_DATA: unknown data"},
        {"enter, touch three times, lift, leave", TABLET_TQA_1,
         join({pen(0x10, 2000, 2084), pen(0x11, 2000, 2084), pen(0x11, 2100, 2084), pen(0x11, 2200, 2084),
               pen(0x10, 2200, 2084), pen(0x00, 2200, 2084)}),
         {PEN_TABLET_ACTIVE, PEN_HOVER, PEN_DOWN, PEN_DRAW, PEN_DRAW, PEN_UP}, nullptr},
        {"same position twice", TABLET_TQA_2, join({pen(0x10, 2000, 2084), pen(0x10, 2000, 2084)}),
         {PEN_TABLET_ACTIVE, PEN_HOVER}, nullptr},
        {"touch out of range", TABLET_TQA_2, pen(0x11, 2000, 2084), {PEN_TABLET_ACTIVE}, nullptr},
        {"leave while touching", TABLET_TQA_2, join({pen(0x10, 1, 1), pen(0x11, 1, 1), pen(0x00, 1, 1)}),
         {PEN_TABLET_ACTIVE, PEN_HOVER, PEN_DOWN}, "data[0]:0x10 data[1]:0x0"},
        {"unknown key", TABLET_TQA_2, {tabletEvent(28, 0, 0x114B0600)}, {PEN_TABLET_ACTIVE},
         "tablet shortcut command:unknown:0x6"},
        {"keys 0, 5, 16, 17", TABLET_TQA_2,
         {tabletEvent(28, 0, 0x114B0000), tabletEvent(28, 0, 0x114B0500), tabletEvent(28, 0, 0x114B1000),
          tabletEvent(28, 0, 0x114B1100)},
         {PEN_TABLET_ACTIVE, PEN_KEY_CAMERA, PEN_KEY_MENU, PEN_CALIBRATION_ON, PEN_CALIBRATION_OFF}, nullptr},
        {"TQA-1: a key while idle is dropped", TABLET_TQA_1, {tabletEvent(28, 0, 0x114B0000)}, {}, nullptr},
        {"TQA-1: the starting status report", TABLET_TQA_1, {tabletEvent(28, 0, 0x12530000)}, {PEN_TABLET_ACTIVE},
         nullptr},
        {"TQA-1: a status report with bit 2 ends input", TABLET_TQB,
         {tabletEvent(28, 0, 0x12530000), tabletEvent(28, 0, 0x12530400)}, {PEN_TABLET_ACTIVE, PEN_TABLET_IDLE},
         nullptr},
        {"status on type 26", TABLET_TQA_1, {tabletEvent(26, 33, 0x12530000), tabletEvent(26, 34, 0)},
         {PEN_TABLET_ACTIVE}, nullptr},
        {"other types", TABLET_TQA_2, {tabletEvent(0, 0, 0), tabletEvent(3, 0, 0x10100000)}, {}, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        am::testkit::LogCapture::instance().mark();
        ClDrawImage decoder;
        decoder.setTabletSeries(r.series);
        for (const input_event& e : r.events) {
            decoder.decodeInputEvent(e);
        }
        std::vector<int> kinds;
        for (const stPenEvent_t& e : decoder.eventQueue()) {
            kinds.push_back(e.kind);
        }
        EXPECT_EQ(kinds, r.kinds);
        if (r.log != nullptr) {
            EXPECT_EQ(screen_test::logCount(r.log), 1);
        }
    }

    // Coordinates: x bytes 0x80 0x3E (16000), y bytes 0x10 0x27 (10000) give pixel (800, 480);
    // a pen record carries the previous and the current position.
    ClDrawImage decoder;
    decoder.setTabletSeries(TABLET_TQA_2);
    for (const auto& e : join({pen(0x10, 16000, 10000), pen(0x10, 2000, 2084)})) {
        decoder.decodeInputEvent(e);
    }
    ASSERT_EQ(decoder.eventQueue().size(), 3u);
    const stPenEvent_t first = decoder.eventQueue()[1];
    const stPenEvent_t second = decoder.eventQueue()[2];
    EXPECT_EQ((std::vector<int>{first.x0, first.y0, first.x1, first.y1}), (std::vector<int>{800, 480, 800, 480}));
    EXPECT_EQ((std::vector<int>{second.x0, second.y0, second.x1, second.y1}),
              (std::vector<int>{800, 480, 100, 100}));

    // The queue holds at most 1000 records; cursor moves and strokes go first.
    for (int i = 0; i < 1200; ++i) {
        decoder.queueEvent(i % 100 == 0 ? PEN_KEY_MENU : PEN_HOVER, true);
    }
    EXPECT_EQ(decoder.eventQueue().size(), ClDrawImage::kEventQueueBound);
    EXPECT_EQ(decoder.eventQueue().front().kind, PEN_TABLET_ACTIVE);
    EXPECT_EQ(std::count_if(decoder.eventQueue().begin(), decoder.eventQueue().end(),
                            [](const stPenEvent_t& e) { return e.kind == PEN_KEY_MENU; }),
              12);
}

// The lines the device's grep and sed picked out of "/proc/bus/input/devices".
TEST_F(OverlayTest, DevicesListParsing)
{
    const std::string port = "S: Sysfs=/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1D6B:0F01.0001/input/input5\n";
    const std::string name = "N: Name=\"ZUVO Co.,Ltd. TQA-2 Pen\"\n";
    const struct {
        const char* name;
        std::string devices;
        const char* number;
        const char* log;
    } rows[] = {
        {"tablet on the port", name + "P: Phys=usb\n" + port + "U: Uniq=\nH: Handlers=event5 \n", "5", nullptr},
        {"no device on the port", name + "S: Sysfs=/devices/virtual/input/input3\n", "", "buf is empty"},
        {"another id on the port",
         "S: Sysfs=/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1234:5678.0001/input/input5\nU:\nH: Handlers=event5\n",
         "", "qtstr_org:S: Sysfs=/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1234:5678.0001/input/input5"},
        {"no handlers line", port, "", "qtstr:"},
        {"mouse handler first", port + "U: Uniq=\nH: Handlers=mouse0 event5 \n", "H:Handlers=mouse0event5", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        am::testkit::LogCapture::instance().mark();
        EXPECT_EQ(ClDrawImage::tabletEventNumber(r.devices, "1D6B:0F01"), r.number);
        if (r.log != nullptr) {
            EXPECT_EQ(screen_test::logCount(r.log, true), 1);
        }
    }
    const struct {
        std::string devices;
        TABLET_DEVICE_SERIES series;
    } series[] = {
        {name, TABLET_TQA_2},
        {"N: Name=\"ZUVO Co.,Ltd. TQB\"\nN: Name=\"ZUVO Co.,Ltd. TQA-2\"\n", TABLET_TQB},
        {"N: Name=\"ZUVO Co.,Ltd. TQA-1 TQA-2\"\n", TABLET_TQA_1},
        {"N: Name=\"gpio-keys\"\n", TABLET_TQA_1},
    };
    for (const auto& s : series) {
        EXPECT_EQ(ClDrawImage::tabletSeries(s.devices), s.series) << s.devices;
    }
}

// Enter on a (page, cell) through the keys: the messages the hub receives, in order.
TEST_F(OverlayTest, IconFunctionsThroughTheKeys)
{
    struct stSent_t {
        int id;
        std::string body;
        Clock::time_point at;
    };
    std::vector<stSent_t> sent;
    const QMetaObject::Connection link = QObject::connect(&model(), &ClScreenMsgProc::sigCommand, [&sent](int id, QString text) {
        sent.push_back({id, text.toStdString(), Clock::now()});
    });
    auto body = [](const char* member, const am::json::Json& value) {
        return screen_test::screenBody(member, value).dump();
    };
    const struct {
        const char* name;
        int page;
        int cell;  // column cell from the top, or -1 - row cell from the left
        std::vector<std::pair<int, std::string>> messages;
    } rows[] = {
        {"ZOOM_IN of page 4", 4, 0,
         {{171, body("zoom", am::json::Json{{"tele", "auto"}})}, {171, body("zoom", "stop")}}},
        {"ZOOM_OUT of page 5", 5, 1,
         {{171, body("zoom", am::json::Json{{"wide", "auto"}})}, {171, body("zoom", "stop")}}},
        {"ZOOM_IN of page 2, zooming at the release", 2, 0,
         {{171, body("zoom", am::json::Json{{"tele", "auto"}})}, {171, body("zoom", "stop")}}},
        {"ZOOM_OUT of page 2", 2, 1,
         {{171, body("zoom", am::json::Json{{"wide", "auto"}})}, {171, body("zoom", "stop")}}},
        {"AF of page 4", 4, 2, {{121, body("focus", "action")}}},
        {"BRIGHTNESS_DOWN of page 5", 5, 4, {{133, body("brightness", "down")}}},
        {"PEN2 of page 1", 1, 1, {{163, body("selected pen", "pen2")}}},
        {"WB_MODE of page 3", 3, 1, {{134, body("switch input", 11)}}},
        {"SETTING_THICK_LINE of page 9", 9, 2, {{167, body("pen2 thickness", "thick")}}},
        {"SETTING_ERASER_AREA_WIDE of page 10", 10, 2, {{168, body("size of eraser", "large")}}},
        {"FREEZE in the row", 1, -5, {{173, body("freeze", "action")}}},
        {"ROTATION in the row", 1, -6, {{174, body("rotation", "action")}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        mode("TabletCameraMode");
        d().drawMenu(r.page);
        settle();
        sent.clear();
        if (r.cell >= 0) {
            d().operateKeyUp();  // shows the cursor on the corner
            for (int k = 0; k < d().columnCellCount() - 1 - r.cell; ++k) {
                d().operateKeyUp();
            }
        } else {
            d().operateKeyLeft();  // shows the cursor on the corner
            for (int k = 0; k < 7 + r.cell; ++k) {
                d().operateKeyLeft();
            }
        }
        ASSERT_TRUE(d().keyCursorShown());
        d().operateKeyEnter();
        processEvents();
        std::vector<std::pair<int, std::string>> got;
        for (const stSent_t& s : sent) {
            if (s.id != 154) {  // the menu display notices of the page draws
                got.emplace_back(s.id, am::json::parse(s.body).dump());
            }
        }
        EXPECT_EQ(got, r.messages);
        if (r.messages.size() == 2 && sent.size() >= 2 && r.page != 2) {  // page 2 stops right after the release
            EXPECT_GE(sent.back().at - sent.front().at, std::chrono::milliseconds(20));
        }
    }
    QObject::disconnect(link);
}

// The tablet's own path: reports written to the FIFO, read by the input thread, dispatched and
// drawn by the drawing thread into the mapped file.
TEST_F(OverlayTest, ReportsThroughTheInputLoopDrawStrokes)
{
    std::vector<std::pair<int, std::string>> sent;
    const QMetaObject::Connection link = QObject::connect(
        &model(), &ClScreenMsgProc::sigCommand, [&sent](int id, QString text) { sent.emplace_back(id, text.toStdString()); });
    auto sentCount = [&sent](int id, const char* value) {
        return std::count_if(sent.begin(), sent.end(), [id, value](const std::pair<int, std::string>& m) {
            return m.first == id && am::json::parse(m.second).dump().find(value) != std::string::npos;
        });
    };
    const std::string devices = sandbox().readFile("/proc/bus/input/devices");
    ASSERT_TRUE(sandbox().writeFile("/proc/bus/input/devices",
                                    "I: Bus=0003 Vendor=1d6b Product=0f01 Version=0110\n"
                                    "N: Name=\"ZUVO Co.,Ltd. TQA-2 Pen\"\n"
                                    "S: Sysfs=/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1D6B:0F01.0001/input/input5\n"
                                    "U: Uniq=\n"
                                    "H: Handlers=event2 \n"));
    d().iconClearScreen(5);
    model().m_bTabletConnected.store(true);
    am::testkit::LogCapture::instance().mark();
    d().startUsbInputEvent();
    ASSERT_TRUE(am::testkit::waitUntil([] { return screen_test::logCount("strOpenDevice:/dev/input/event2") == 1; }));

    auto report = [](uint8_t status, int x, int y) {
        const uint8_t bytes[8] = {0x10, status, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), 0, 0};
        return am::testkit::writeTabletReport(bytes);
    };
    // The first report makes the tablet active: the model enables it and the menu comes up.
    ASSERT_TRUE(report(0x10, 1000, 6250));
    ASSERT_TRUE(am::testkit::waitUntil([&] {
        processEvents(5);
        return sentCount(170, "enable") == 1;
    }));
    EXPECT_EQ(d().tabletInput(), 1);
    // Hover until the pen cursor shows: the waits of the mode change drop the first events.
    const QRgb cursor = QImage(QString::fromStdString(sandbox().hostPath("/usr/picture/Q47T_Cursor_PEN.png"))).pixel(8, 8);
    ASSERT_TRUE(am::testkit::waitUntil([&] {
        report(0x10, 1000 + 20 * (std::rand() % 2), 6250);
        processEvents(10);
        d().waitDrawingIdle();
        return pixel(50 + 8, 300 - 8) == cursor || pixel(51 + 8, 300 - 8) == cursor;
    }));
    // Raw x 2000 to 4000 at raw y 2084: red, 12 wide, around row 100 from x 100 to 200.
    ASSERT_TRUE(report(0x10, 2000, 2084));
    ASSERT_TRUE(report(0x11, 2000, 2084));
    for (int x = 2000; x <= 4000; x += 200) {
        ASSERT_TRUE(report(0x11, x, 2084));
    }
    ASSERT_TRUE(report(0x10, 4000, 2084));
    // The eraser over the stroke's middle: 3 pixels higher, transparent in camera mode.
    ASSERT_TRUE(report(0x12, 3000, 2146));
    ASSERT_TRUE(report(0x12, 3400, 2146));
    ASSERT_TRUE(report(0x10, 3400, 2500));
    ASSERT_TRUE(am::testkit::waitUntil([&] {
        processEvents(5);
        d().waitDrawingIdle();
        return pixel(190, 100) == kRed && pixel(160, 100) == kTransparent;
    }));
    d().waitDrawingIdle();
    QImage frame = mappedFrame();
    for (int x : {110, 130, 190}) {
        EXPECT_EQ(frame.pixel(x, 100), kRed) << x;
    }
    EXPECT_EQ(frame.pixel(160, 100), kTransparent);  // erased
    EXPECT_EQ(frame.pixel(150, 120), kTransparent);
    EXPECT_EQ(frame.pixel(120, 95), kRed);

    // Two seconds without reports: the tablet goes idle and the model reports it disabled.
    ASSERT_TRUE(am::testkit::waitUntil([&] {
        processEvents(5);
        return sentCount(170, "disable") >= 1;
    }, std::chrono::seconds(5)));
    d().stopUsbInputEvent();
    EXPECT_TRUE(am::testkit::waitUntil([] { return !model().m_bTabletConnected.load(); }, std::chrono::seconds(4)));
    EXPECT_TRUE(am::testkit::waitUntil([] { return screen_test::logCount("end slotClStartUsbInputEvent") == 1; }));
    QObject::disconnect(link);
    sandbox().writeFile("/proc/bus/input/devices", devices);
}

// The port reset writes the port's name to the USB core driver's unbind, then bind file, and
// marks the overlay as rebinding.
TEST_F(OverlayTest, PortResetUnbindsAndBindsThePort)
{
    ClDrawImage rebinding;
    ClDrawImage::m_pDrawImage.store(&rebinding);
    sandbox().writeFile("/sys/bus/usb/drivers/usb/unbind", "");
    sandbox().writeFile("/sys/bus/usb/drivers/usb/bind", "");
    const auto start = Clock::now();
    ClDrawImage::execut_shortcut_callback(nullptr);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(sandbox().readFile("/sys/bus/usb/drivers/usb/unbind"), "2-1");
    EXPECT_EQ(sandbox().readFile("/sys/bus/usb/drivers/usb/bind"), "2-1");
    EXPECT_TRUE(rebinding.isUsbRebinding());
    ClDrawImage::m_pDrawImage.store(s_drawing);
}

// While the external input is shown the records wait; afterwards one goes per dispatch.
TEST_F(OverlayTest, DispatchHoldsTheQueueOnTheExternalInput)
{
    ClDrawImage queue;
    for (int i = 0; i < 3; ++i) {
        queue.queueEvent(PEN_HOVER, true);
    }
    block.iSwitchInputState = 5;  // "Ext"
    model().updateSettingValue(&block);
    queue.dispatchEvent();
    EXPECT_EQ(queue.eventQueue().size(), 3u);
    block.iSwitchInputState = 0;
    model().updateSettingValue(&block);
    queue.dispatchEvent();
    EXPECT_EQ(queue.eventQueue().size(), 2u);
    queue.waitDrawingIdle();
}

// In the closing scene (standby) the pen's records, its keys included, are dropped, and the tablet's
// enable and disable leave the scene and the overlay as they are; on another scene the tablet's
// activation takes its scene again.
TEST_F(OverlayTest, TheClosingSceneKeepsThePenOff)
{
    mode("TabletCameraMode");
    const QString was = model().get_state_scene();
    d().setTabletSeries(TABLET_TQA_2);
    model().set_state_scene(QStringLiteral("state_end"));
    processEvents();
    ASSERT_TRUE(model().closingShown());
    const QImage before = mappedFrame();
    const int page = d().currentPage();
    std::vector<input_event> records;
    for (const auto& report : {penReport(0x10, 2000, 2084), penReport(0x11, 2000, 2084), penReport(0x11, 3000, 2084),
                               penReport(0x11, 4000, 2084), penReport(0x10, 4000, 2084), penReport(0x12, 4000, 2084)}) {
        records.insert(records.end(), report.begin(), report.end());
    }
    for (const uint32_t key : {0x114B0000u, 0x114B0100u, 0x114B0500u, 0x114B1000u}) {
        records.push_back(tabletEvent(28, 0, key));
    }
    d().queueEvent(PEN_TABLET_ACTIVE, false);
    for (const input_event& record : records) {
        d().decodeInputEvent(record);
    }
    d().queueEvent(PEN_TABLET_IDLE, false);
    while (!d().eventQueue().empty()) {
        d().dispatchEvent();
    }
    d().waitDrawingIdle();
    model().setTabletEnable(true);
    model().setTabletEnable(false);
    processEvents();
    EXPECT_EQ(model().get_state_scene(), QStringLiteral("state_end"));
    EXPECT_EQ(mappedFrame(), before);
    EXPECT_EQ(d().currentPage(), page);

    model().set_state_scene(QStringLiteral("scene_menu_setting_osd"));
    processEvents();
    d().queueEvent(PEN_TABLET_ACTIVE, false);
    d().dispatchEvent();
    processEvents();
    EXPECT_EQ(model().get_state_scene(), QStringLiteral("scene_menu_setting_osd_dummy"));
    model().setTabletEnable(false);
    model().set_state_scene(was);
    processEvents();
}

// Tablet key 16 on a tablet screen hides the menu, clears the overlay and shows the target at
// (85, 45); hovers move it to 15 pixels above and left of the pen; key 17 takes it away.
TEST_F(OverlayTest, CalibrationTargetFollowsThePen)
{
    mode("TabletCameraMode");
    const QImage target(QString::fromStdString(sandbox().hostPath("/usr/picture/V9M_OSD_CALIBRATION.png")));
    const QRgb colour = target.pixel(0, 0);
    d().queueEvent(PEN_CALIBRATION_ON, false);
    d().dispatchEvent();
    EXPECT_EQ(d().currentPage(), 6);
    EXPECT_EQ(pixel(85, 45), colour);
    EXPECT_EQ(pixel(731 + 33, 3 + 33), kTransparent);  // the column is gone
    settle();
    stPenEvent_t hover{PEN_HOVER, 300, 200, 300, 200};
    d().queueDrawing(hover);
    d().waitDrawingIdle();
    EXPECT_EQ(pixel(285, 185), colour);
    EXPECT_EQ(pixel(85, 45), kTransparent);  // put back
    d().queueEvent(PEN_CALIBRATION_OFF, false);
    d().dispatchEvent();
    EXPECT_EQ(pixel(285, 185), kTransparent);
    EXPECT_EQ(d().currentPage(), 1);
}

}  // namespace
