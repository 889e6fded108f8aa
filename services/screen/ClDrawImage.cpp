// Pen-tablet overlay: creation, the framebuffer mapping and its painter, pictures, cursors, busy flag and waits.
#include "ClDrawImage.h"

#include "ClFramebuffer.h"
#include "ClScreenMsgProc.h"

#include "am_log.h"
#include "am_path.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <cerrno>
#include <sys/mman.h>

// Maps the framebuffer into a QImage, keeps one painter on it for the object's life, and supplies
// the timing and thread-crossing helpers that the drawing and input code relies on. createInstance
// publishes the object only after initialize has succeeded, so code that finds the pointer set
// also finds a painter. The object itself lives on the input thread; painting is serialised by
// m_mtxPaint, cursor calls are posted to the GUI thread, and the two deadlines are read and
// written under m_mtxTime.
ClDrawImage::ClDrawImage() = default;

// Teardown runs from the users of the painter to the painter: the drawing thread is joined and the
// input thread ended before the painter is deleted. A half-initialised object passes through too,
// since a thread that was not created is skipped.
ClDrawImage::~ClDrawImage()
{
    {
        // The flag is set under the queue's mutex so that a drawing thread between its check and
        // its wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_mtxDrawQueue);
        m_bDrawStop = true;
    }
    m_cvDrawQueue.notify_all();
    if (m_drawThread.joinable()) {
        m_drawThread.join();
    }
    if (m_pUsbThread != nullptr) {
        stopUsbInputEvent();
        m_pUsbThread->quit();
        m_pUsbThread->wait();
        delete m_pUsbThread;
    }
    delete m_pPainter;
}

// The result is 0 even when no overlay could be made, so callers must test m_pDrawImage rather
// than the return value.
int ClDrawImage::createInstance()
{
    if (m_pDrawImage.load() != nullptr) {
        return 0;
    }
    auto* drawing = new ClDrawImage;
    if (drawing->initialize() != 0) {
        // Without a framebuffer there is nothing to paint on: the handlers find no overlay.
        LOG_ERROR("tablet overlay is not available");
        delete drawing;
        return 0;
    }
    m_pDrawImage.store(drawing);
    return 0;
}

int ClDrawImage::initialize()
{
    m_pFramebuffer = ClFramebuffer::open("/dev/fb0");
    if (!m_pFramebuffer) {
        return -1;
    }
    m_iFbFd = m_pFramebuffer->fd();
    fb_fix_screeninfo fixed{};
    int result = m_pFramebuffer->fixedInfo(fixed);
    if (result != 0) {
        LOG_ERROR("FBIOGET_FSCREENINFO error %d", result);
        return -1;
    }
    LOG_DEBUG("%s", fixed.id);
    result = m_pFramebuffer->trigger(0);
    if (result == -1 && errno == EPERM) {
        // errno is copied before logging, because the log calls may overwrite it.
        const int error = errno;
        LOG_WARN("ignore error");
        LOG_WARN("FBIOSET_TRIGER clear %d", result);
        LOG_WARN("errno %d", error);
    } else if (result != 0) {
        const int error = errno;
        LOG_ERROR("FBIOSET_TRIGER clear %d", result);
        LOG_ERROR("errno %d", error);
        return -1;
    }
    fb_var_screeninfo var{};
    result = m_pFramebuffer->variableInfo(var);
    if (result != 0) {
        LOG_ERROR("FBIOGET_VSCREENINFO error %d", result);
        LOG_ERROR("xres:%d yres:%d", var.xres, var.yres);
        return -1;
    }
    m_ulScreenSize = static_cast<unsigned long>(var.xres) * var.yres * var.bits_per_pixel / 8;
    LOG_DEBUG("xres:%d yres:%d bits_per_pixel:%d", var.xres, var.yres, var.bits_per_pixel);
    LOG_DEBUG("m_ulScreenSize = %d", static_cast<int>(m_ulScreenSize));
    // The image is 32-bit RGBA over the driver's lines: another depth or a mapping shorter than
    // its lines would be overrun.
    const unsigned long lineLength = fixed.line_length;
    // Size follows the driver's line length, which may include padding, unlike m_ulScreenSize.
    // With 1920x1080 at 32 bits and lines of 7936 bytes, 8570880 bytes are mapped while
    // m_ulScreenSize is 8294400.
    const unsigned long mapped = lineLength * var.yres;
    // A reported smem_len of 0 counts as unknown and skips the upper bound.
    if (var.bits_per_pixel != 32 || lineLength < var.xres * 4UL || mapped == 0 ||
        (fixed.smem_len != 0 && mapped > fixed.smem_len)) {
        LOG_ERROR("unsupported framebuffer: bits_per_pixel:%d line_length:%lu smem_len:%u", var.bits_per_pixel,
                  lineLength, fixed.smem_len);
        return -1;
    }
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, m_iFbFd, 0);
    if (memory == MAP_FAILED) {
        LOG_ERROR("mmap error %d", errno);
        return -1;
    }
    m_imgFrameBuffer = QImage(static_cast<uchar*>(memory), static_cast<int>(var.xres), static_cast<int>(var.yres),
                              static_cast<qsizetype>(lineLength), QImage::Format_RGBA8888);
    result = m_pFramebuffer->trigger(1);
    // Unlike a failed clear above, a failed set is only logged and the overlay still comes up.
    if (result != 0) {
        LOG_ERROR("FBIOSET_TRIGER set error %d", result);
    }
    // From here on isReady returns true, so every step that can fail has to stay above this line.
    m_pPainter = new QPainter(&m_imgFrameBuffer);

    m_pUsbThread = new QThread;
    m_pUsbThread->setObjectName(QStringLiteral("tablet input"));
    // After the move, the start and stop signals reach their slots through the input thread's
    // event loop, whichever thread emits them.
    moveToThread(m_pUsbThread);
    connect(m_pUsbThread, &QThread::started, this, &ClDrawImage::slotClStartUsbInputEvent);
    connect(this, &ClDrawImage::sigStartUsbInputEvent, this, &ClDrawImage::slotClStartUsbInputEvent);
    connect(this, &ClDrawImage::sigStopUsbInputEvent, this, &ClDrawImage::slotClStopUsbInputEvent);

    m_pixCalibration = loadPicture(QStringLiteral("/usr/picture/V9M_OSD_CALIBRATION.png"));
    m_pixPenCursor = loadPicture(QStringLiteral("/usr/picture/Q47T_Cursor_PEN.png"));
    m_pixEraserCursor = loadPicture(QStringLiteral("/usr/picture/Q47T_Cursor_ERASER_s.png"));
    m_pixOsdCursor = loadPicture(QStringLiteral("/usr/picture/V9M_OSD_CURSOR.png"));
    m_imgUnderCursor = m_pixPenCursor;
    // Source mode overwrites pixels including their alpha, so painting a transparent picture
    // clears what was there instead of blending with it.
    m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
    const QImage eraser = loadPicture(QStringLiteral("/usr/picture/Q47T_Cursor_ERASER_s.png"));
    m_imgCurEraser = eraser;
    onGuiThread([this, eraser] {
        // QPixmap and QCursor belong to the GUI thread, hence the posted call with its own copy of
        // the image. Negative hot spot values make Qt use the picture's centre.
        m_curEraser = QCursor(QPixmap::fromImage(eraser), -1, -1);
        m_curBlank = QCursor(Qt::BlankCursor);
        m_curOverride = m_curBlank;
        setOverride(m_curOverride);
    });
    m_iCursorMode = 1;
    m_bCursorDirty = true;
    m_bCursorHidden = true;
    m_iCursorInColumn = 1;
    m_bBusy = false;
    m_bMenuShown = false;
    m_bCalibration = false;
    m_iLastHit = 0;
    m_bIconHeld = false;
    m_iColumnCursor = 0;
    m_iRowCursor = 0;
    m_bKeyCursorShown = false;
    // Started last: the thread's started signal runs the input slot at once, and that slot must
    // find the pictures and start values in place.
    m_pUsbThread->start(QThread::InheritPriority);
    LOG_DEBUG("success initialize");
    return 0;
}

// Does nothing on a second call, as the descriptor is reset to 0. The painter and the mapping
// stay, so isReady keeps its value.
int ClDrawImage::fbClose()
{
    if (m_iFbFd > 0 && m_pFramebuffer) {
        m_pFramebuffer->trigger(0);
        m_pFramebuffer.reset();
        m_iFbFd = 0;
        LOG_DEBUG("success FB device close");
    }
    return 0;
}

// An empty path or an unreadable file gives a null image, without a log line here.
QImage ClDrawImage::loadPicture(const QString& path) const
{
    if (path.isEmpty()) {
        return QImage();
    }
    return QImage(QString::fromStdString(am::devicePath(path.toStdString())));
}

QImage ClDrawImage::background(int width, int height) const
{
    QImage fill(width, height, QImage::Format_RGBA8888);
    fill.fill(m_strMenuMode == QLatin1String("TabletWBMode") ? Qt::white : Qt::transparent);
    return fill;
}

void ClDrawImage::onGuiThread(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<QGuiApplication*>(app) == nullptr) {
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        call();
    } else {
        // The call runs after this method has returned, so it must capture its data by value, not
        // by reference to the caller's locals.
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
    }
}

void ClDrawImage::setOverride(const QCursor& cursor)
{
    onGuiThread([cursor] {
        QGuiApplication::setOverrideCursor(cursor);
        QGuiApplication::changeOverrideCursor(cursor);
    });
}

void ClDrawImage::movePointer(int x, int y)
{
    onGuiThread([x, y] { QCursor::setPos(x, y); });
}

// ---- clock and waits ----

timespec ClDrawImage::now()
{
    if (s_clock) {
        return s_clock();
    }
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &at);
    return at;
}

// Carries upward only, so the nanoseconds must not be negative. 10 s 500000000 ns plus 1250000000
// ns makes 1750000000 ns, which becomes 11 s 750000000 ns.
timespec ClDrawImage::laterBy(timespec at, long seconds, long nanos)
{
    constexpr long kNanosPerSecond = 1000000000L;
    at.tv_sec += seconds;
    at.tv_nsec += nanos;
    while (at.tv_nsec >= kNanosPerSecond) {
        at.tv_nsec -= kNanosPerSecond;
        ++at.tv_sec;
    }
    return at;
}

timespec ClDrawImage::waitDeadline(const timespec& from, int sixteenths)
{
    // 8 sixteenths give 500000000 ns. From 64 up the division drops the remainder: 70 gives 4
    // seconds, not 4.375.
    if (sixteenths < 64) {
        return laterBy(from, 0, sixteenths * 62500000L);
    }
    return laterBy(from, sixteenths / 16, 0);
}

bool ClDrawImage::deadlineSet(const timespec& deadline) { return deadline.tv_sec != 0 || deadline.tv_nsec != 0; }

bool ClDrawImage::later(const timespec& a, const timespec& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

timespec ClDrawImage::waitTime() const
{
    std::lock_guard<std::mutex> lock(m_mtxTime);
    return m_tsWaitTime;
}

bool ClDrawImage::holdOffRunning() const
{
    const timespec deadline = waitTime();
    // An unset deadline means no hold-off; at the exact deadline the hold-off still counts as
    // running.
    return deadlineSet(deadline) && !later(now(), deadline);
}

void ClDrawImage::setWaitTime(int sixteenths)
{
    const timespec deadline = waitDeadline(now(), sixteenths);
    std::lock_guard<std::mutex> lock(m_mtxTime);
    m_tsWaitTime = deadline;
}

void ClDrawImage::setWaitCount(int count) { m_iWaitCount.store(count); }

void ClDrawImage::setBusy(bool busy)
{
    m_bBusy.store(busy);
    // Lowering the flag also drops the menu wait by passing the unset deadline; raising it leaves
    // a running wait alone.
    if (!busy) {
        ClScreenMsgProc::instance()->setMenuWaitTime(timespec{});
    }
}

void ClDrawImage::clearMenuWait()
{
    ClScreenMsgProc::instance()->setMenuWaitTime(timespec{});
    m_bBusy.store(false);
}

void ClDrawImage::setMenuWaitSeconds(int seconds)
{
    ClScreenMsgProc::instance()->setMenuWaitTime(laterBy(now(), seconds, 0));
}

void ClDrawImage::restartBrightnessRepeat()
{
    const timespec due = laterBy(now(), 0, 500000000L);
    std::lock_guard<std::mutex> lock(m_mtxTime);
    m_tsBrightnessRepeat = due;
}

void ClDrawImage::setBrightnessRepeat(int direction)
{
    m_iBrightnessRepeat.store(direction);
    restartBrightnessRepeat();
}

void ClDrawImage::hidePenCursor()
{
    if (!isReady()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    if (!m_bCursorHidden) {
        m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
        // The saved background goes back where the cursor was: its top lies one picture height
        // above the pen position, so y 300 with a 40-pixel picture starts at 260. The hidden flag
        // keeps a second call from painting a stale background over newer strokes.
        m_pPainter->drawImage(m_iPenX, m_iPenY - m_pixPenCursor.height(), m_imgUnderCursor);
    }
    m_bCursorHidden = true;
}

void ClDrawImage::setAssistant(const QString& mode)
{
    ClScreenMsgProc* model = ClScreenMsgProc::instance();
    model->set_assistant_mode(mode);
    // The mode is stored first, so receivers of the signal, emitted through the model's thread,
    // can already read it.
    model->onModelThread([model] { emit model->sigChangeMenuMode(); });
}

void ClDrawImage::resetAssistantMode(bool ended)
{
    // Busy goes up before the mode change is announced and stays up on return; setBusy(false) or
    // clearMenuWait lowers it.
    m_bBusy.store(true);
    setAssistant(QStringLiteral("OFF"));
    m_bSupportFunctionEnded.store(ended);
}
