// Tablet overlay: one drawPaint step beside a bare QPainter::drawLine, and a report from the FIFO to its pixel beside a direct drawPaint.
#include "screen_test_support.h"

#include "front_panel.h"

#include <benchmark/benchmark.h>

#include <QPainter>
#include <QPen>

#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

using screen_test::model;
using screen_test::processEvents;
using screen_test::sandbox;

constexpr int kStep = 16;  // pixels a pen report moves on: beyond the last step's round cap
constexpr int kFirstX = 20;
constexpr int kLastX = 700;

// The overlay on the sandbox's file framebuffer, on the camera's tablet screen.
struct stOverlay_t {
    stOverlay_t()
    {
        screen_test::environment();
        stAllSettingValue_t block{};
        block.iPen1Thickness = 1;
        model().updateSettingValue(&block);
        model().camerajsonExistNotify("JP");
        model().slotRecvChangeStateLive();
        model().setCurrentScreenToC(ClScreenMsgProc::QML_SCENE_TABLET_OSD_CAMERA);
        drawing.initialize();
        ClDrawImage::m_pDrawImage.store(&drawing);
        drawing.changeMenuDisplayMode(QStringLiteral("TabletCameraMode"));
        const int fd = open(sandbox().hostPath("/dev/fb0").c_str(), O_RDONLY);
        frame = static_cast<const uint32_t*>(mmap(nullptr, 800 * 480 * 4, PROT_READ, MAP_SHARED, fd, 0));
        close(fd);
    }
    void ready()
    {
        drawing.clearMenuWait();
        drawing.setWaitCount(0);
    }
    void clear()
    {
        drawing.iconClearScreen(5);
        ready();
    }
    // The mapped file, as a viewer reads it.
    uint32_t pixel(int x, int y) const { return __atomic_load_n(&frame[y * 800 + x], __ATOMIC_ACQUIRE); }

    ClDrawImage drawing;
    const uint32_t* frame = nullptr;
};

stOverlay_t& overlay()
{
    static stOverlay_t made;
    return made;
}

// Walks rows of the screen in steps of kStep; a fresh screen when the rows run out.
struct stWalk_t {
    int x = kFirstX;
    int y = 40;
    // False when the step starts a new row.
    bool advance()
    {
        x += kStep;
        if (x <= kLastX) {
            return true;
        }
        x = kFirstX;
        y += 40;
        if (y > 360) {
            y = 40;
        }
        return false;
    }
};

void BM_DrawPaintStep(benchmark::State& state)
{
    stOverlay_t& o = overlay();
    o.clear();
    stWalk_t walk;
    for (auto _ : state) {
        const int x0 = walk.x;
        const int y = walk.y;
        walk.advance();
        o.drawing.drawPaint(x0, y, walk.x, walk.y == y ? y : walk.y, PEN_DRAW);
    }
}
BENCHMARK(BM_DrawPaintStep);

// The same segments with a bare painter on an image of the same size and format.
void BM_PlainDrawLine(benchmark::State& state)
{
    QImage image(800, 480, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPen pen(QBrush(Qt::red), 12, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    stWalk_t walk;
    for (auto _ : state) {
        const int x0 = walk.x;
        const int y = walk.y;
        walk.advance();
        painter.drawLine(x0, y, walk.x, walk.y == y ? y : walk.y);
    }
}
BENCHMARK(BM_PlainDrawLine);

bool writePen(uint8_t status, int x, int y)
{
    const int rawX = x * 20;
    const int rawY = (y * 10000 + 479) / 480;
    const uint8_t bytes[8] = {0x10, status, uint8_t(rawX), uint8_t(rawX >> 8), uint8_t(rawY), uint8_t(rawY >> 8), 0, 0};
    return am::testkit::writeTabletReport(bytes);
}

// A touching report written to the tablet's FIFO until its point is painted in the mapped file:
// two reads of the input thread, one dispatch, the drawing thread's step.
void BM_ReportToPixel(benchmark::State& state)
{
    stOverlay_t& o = overlay();
    const std::string devices = sandbox().readFile("/proc/bus/input/devices");
    sandbox().writeFile("/proc/bus/input/devices",
                        "N: Name=\"ZUVO Co.,Ltd. TQA-2 Pen\"\n"
                        "S: Sysfs=/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0/0003:1D6B:0F01.0001/input/input5\n"
                        "U: Uniq=\n"
                        "H: Handlers=event2 \n");
    o.drawing.startUsbInputEvent();
    // Active, enabled, past the mode change's waits: hover until the pen cursor shows.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; o.drawing.tabletInput() != 1 || o.drawing.busy() || o.drawing.waitCount() > 0; ++i) {
        writePen(0x10, 400 + i % 2, 240);  // a move: a report at the same place queues nothing
        processEvents(20);
        if (std::chrono::steady_clock::now() > until) {
            state.SkipWithError("the tablet did not become active");
            return;
        }
    }
    o.clear();
    stWalk_t walk;
    // Waits for the point's pixel; false after 2 s.
    auto painted = [&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (o.pixel(walk.x, walk.y) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    };
    auto startRow = [&] {
        writePen(0x10, walk.x - kStep, walk.y);
        writePen(0x11, walk.x - kStep, walk.y);  // down: no stroke
        writePen(0x11, walk.x, walk.y);
        return painted();
    };
    if (!startRow()) {
        state.SkipWithError("no stroke reached the framebuffer");
    }
    for (auto _ : state) {
        if (!walk.advance()) {
            state.PauseTiming();
            if (walk.y == 40) {
                o.clear();
            }
            const bool started = startRow();
            state.ResumeTiming();
            if (!started) {
                state.SkipWithError("no stroke reached the framebuffer");
                break;
            }
            continue;
        }
        writePen(0x11, walk.x, walk.y);
        if (!painted()) {
            state.SkipWithError("a report was not painted");
            break;
        }
    }
    o.drawing.stopUsbInputEvent();
    sandbox().writeFile("/proc/bus/input/devices", devices);
}
BENCHMARK(BM_ReportToPixel)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
