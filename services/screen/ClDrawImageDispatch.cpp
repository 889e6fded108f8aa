// Pen-tablet overlay: the dispatch of pen events to drawing steps, QML mouse events, tablet mode and the tablet's keys.
#include "ClDrawImage.h"

#include "ClScreenMsgProc.h"

#include "am_log.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlApplicationEngine>

#include <chrono>
#include <thread>

namespace {

void pauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

ClScreenMsgProc* model() { return ClScreenMsgProc::instance(); }

// dispatchKey takes a menu or pen-settings key only when this holds and then starts the wait anew,
// so a repeat that comes inside the wait is dropped.
bool tabletWaitPassed()
{
    const timespec wait = model()->getTabletWaitTime();
    return ClDrawImage::later(ClDrawImage::now(), wait);
}

}  // namespace

// libuv hands the callback nothing but the timer, so timer->data must point to a live ClDrawImage
// for as long as the timer runs. Each tick handles at most one event.
void ClDrawImage::usb_event_dequeue_cb(uv_timer_t* timer) { static_cast<ClDrawImage*>(timer->data)->dispatchEvent(); }

void ClDrawImage::dispatchEvent()
{
    ClScreenMsgProc* m = model();
    // The empty test has to come before front(), which is undefined on an empty container. In
    // "Ext" the return comes before the pop, so the events stay queued.
    if (m_listEvent.empty() || m->get_state_input() == QLatin1String("Ext")) {
        return;
    }
    // A copy, since pop_front destroys the element and the cases below rewrite event.kind.
    stPenEvent_t event = m_listEvent.front();
    m_listEvent.pop_front();
    // In standby the pen draws, switches and presses nothing: the closing scene and the overlay stay.
    if (m->keptOffClosing("tablet's input", true)) {
        // The event has already left the queue, so it is dropped and not replayed after standby.
        return;
    }
    const bool tabletScreen = m->isTabletOsdScreen();
    const bool supportScreen = m->isSupportOrComparisonScreen();
    const bool pressed = m->get_icon_pressed_state();
    switch (event.kind) {
    case PEN_DRAW:
    case PEN_ERASE:
    case PEN_HOVER: {
        // Keeps the kind as it arrived, because event.kind may change twice. A PEN_DRAW on a
        // support screen first becomes PEN_HOVER_SUPPORT and then, while recording, PEN_HOVER.
        const int kind = event.kind;
        // Away from the tablet screen these events pass only on a support screen, as support
        // hover. The exception is a hover during calibration, which goes on unchanged on whatever
        // screen is shown.
        if (!tabletScreen && !(kind == PEN_HOVER && m_bCalibration)) {
            if (!supportScreen) {
                return;
            }
            event.kind = PEN_HOVER_SUPPORT;
        }
        // While recording the pen only moves the cursor.
        if (kind == PEN_DRAW && m->get_current_record() == 1) {
            event.kind = PEN_HOVER;
        }
        // A held icon stops erasing and hovering but not a stroke. The test uses the original
        // kind, so a stroke turned into a hover by recording still gets through.
        if (kind != PEN_DRAW && pressed) {
            return;
        }
        queueDrawing(event);
        break;
    }
    case PEN_DOWN:
        if (m->isLiveOrOsdScreen()) {
            if (!pressed) {
                queueDrawing(event);
            }
        } else if (supportScreen && !m_bCursorHidden) {
            postMouse(true, event.x1, event.y1);
        }
        break;
    case PEN_UP:
        // Unlike the press, the release is posted without a look at the screen or the cursor, so a
        // press is still ended if either changed in between.
        postMouse(false, event.x1, event.y1);
        break;
    case PEN_TABLET_ACTIVE:
        // After a rebind the wait starts before the tablet is enabled, which holds back the menu
        // keys for its length. The flag is then cleared, so the next activation starts no wait.
        if (m_bUsbRebind.load()) {
            m->startTabletWait();
        }
        m->setTabletEnable(true);
        m_bUsbRebind.store(false);
        break;
    case PEN_TABLET_IDLE:
        eraseKeyCursor(0);
        setWaitTime(32);
        m->setTabletEnable(false);
        break;
    default:
        dispatchKey(event.kind);
        break;
    }
}

// The release of a press the pen made on a QML screen (a press only while the pen cursor shows).
void ClDrawImage::postMouse(bool press, int x, int y)
{
    // Loaded once into a local, so that the null test and the call below use the same pointer even
    // if the member changes meanwhile.
    QQmlApplicationEngine* engine = m_pQmlEngine.load();
    if (engine == nullptr) {
        LOG_ERROR("object is null");
        return;
    }
    // Queued to the engine's own thread, where its root objects must be read. With the engine as
    // context, Qt drops the call if the engine is destroyed first.
    QMetaObject::invokeMethod(
        engine,
        [engine, press, x, y] {
            if (engine->rootObjects().isEmpty()) {
                LOG_ERROR("object is null");
                return;
            }
            const QPointF at(x, y);
            // postEvent takes ownership, so the event must come from the heap and must not be
            // deleted here. A release names the left button as its cause but reports no button as
            // still down.
            auto* event = new QMouseEvent(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, at, at,
                                          Qt::LeftButton, press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::postEvent(engine->rootObjects().first(), event);
        },
        Qt::QueuedConnection);
}

void ClDrawImage::forceMenuNotice()
{
    ClScreenMsgProc* m = model();
    // Asks for the opposite of the current state: state 1 passes false, any other state passes
    // true.
    m->forceUpdateMenuStateOnlyNotify(m->get_current_menu_state() != 1);
}

void ClDrawImage::dispatchKey(int kind)
{
    ClScreenMsgProc* m = model();
    const QString off = QStringLiteral("OFF");
    switch (kind) {
    case PEN_KEY_CAMERA:
        dispatchCamera();
        break;
    case PEN_KEY_WHITEBOARD:
        dispatchWhiteboard();
        break;
    case PEN_KEY_PEN_SETTINGS:
    case PEN_KEY_MENU:
        if (!tabletWaitPassed()) {
            // Returning here also skips the assistant reset at the end, so a key dropped by the
            // wait changes nothing.
            return;
        }
        m->startTabletWait();
        dispatchMenuKey(kind == PEN_KEY_PEN_SETTINGS);
        break;
    case PEN_CALIBRATION_ON:
    case PEN_CALIBRATION_OFF:
        dispatchCalibration(kind == PEN_CALIBRATION_ON);
        return;
    default:
        return;
    }
    // Comes after the key's own work because dispatchMenuKey reads the assistant mode to choose
    // its path. Resetting it earlier would hide from that method that an assistant was on.
    if (m->get_assistant_mode() != off) {
        setAssistant(off);
    }
}

void ClDrawImage::dispatchCamera()
{
    ClScreenMsgProc* m = model();
    const int comparison = m->getComparisonScreenType();
    if (comparison == 1 || comparison == 2) {
        m_bInputSuspended.store(true);
        m_bBusy.store(true);
        hidePenCursor();
        m_iWaitCount.store(10);
        eraseKeyCursor(0);
        setWaitTime(32);
        // Type 2 is stepped back through "compare_media", "compare_thum" and "OFF"; type 1 starts
        // at "compare_thum".
        if (comparison == 2) {
            m->set_comparepicture(QStringLiteral("compare_media"));
        }
        m->set_comparepicture(QStringLiteral("compare_thum"));
        m->set_comparepicture(QStringLiteral("OFF"));
        setAssistant(QStringLiteral("reset"));
        // This blocks the thread that dequeues pen events, so no further event is dispatched for
        // the half second before the icons are rewritten.
        pauseMs(500);
        rewriteAllIcon();
        setWaitTime(8);
        pauseMs(1);
        clearMenuWait();
        m_bInputSuspended.store(false);
    } else if (m->get_state_scene() == QLatin1String("scene_menu_setting_osd_dummy")) {
        m_iWaitCount.store(10);
        clearMenuWait();
    } else {
        m_bInputSuspended.store(true);
        setWaitTime(16);
        if (m->get_microscope() != QLatin1String("OFF")) {
            m->set_microscope(QStringLiteral("OFF"));
            setAssistant(QStringLiteral("reset"));
            pauseMs(500);
            rewriteAllIcon();
        }
        m->startMenuWait(8);
        m_bBusy.store(true);
        hidePenCursor();
        m->set_state_input(QStringLiteral("Camera"));
    }
}

void ClDrawImage::dispatchWhiteboard()
{
    ClScreenMsgProc* m = model();
    if (m->get_state_uvc()) {
        return;
    }
    // The whiteboard scene is already up, so only the menu wait is ended and no input change is
    // requested.
    if (m->get_state_scene() == QLatin1String("scene_tablet_osd_wb_mode")) {
        m_iWaitCount.store(10);
        clearMenuWait();
        return;
    }
    m_bInputSuspended.store(true);
    m_bBusy.store(true);
    hidePenCursor();
    eraseKeyCursor(0);
    setWaitTime(32);
    const QString off = QStringLiteral("OFF");
    if (m->get_highlight() != off) {
        m->set_highlight(off);
    }
    if (m->get_mask() != off) {
        m->set_mask(off);
    }
    if (m->get_microscope() != off) {
        m->set_microscope(off);
    }
    if (m->get_comparepicture() != off) {
        m->set_comparepicture(off);
    }
    // The support functions are switched off first and get half a second before the input changes.
    pauseMs(500);
    m->set_state_input(QStringLiteral("whiteboard"));
}

void ClDrawImage::dispatchMenuKey(bool penSettings)
{
    ClScreenMsgProc* m = model();
    const bool assistantOff = m->get_assistant_mode() == QLatin1String("OFF");
    if (m->isLiveOrOsdScreen() && assistantOff) {
        std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
        if (penSettings) {
            eraseKeyCursor(0);
            setWaitTime(16);
            drawMenu(7);
        } else {
            if (m_bKeyCursorShown) {
                eraseKeyCursor(0);
            }
            const int page = m_iMenuPage.load();
            if (m_strMenuMode == QLatin1String("TabletCameraMode") || m_strMenuMode == QLatin1String("TabletUVCMode")) {
                // The key toggles the menu: any page but 6 goes to 6, and 6 goes back to 1, or to
                // 2 while recording.
                drawMenu(page != 6 ? 6 : m->get_current_record() == 1 ? 2 : 1);
            } else if (m_strMenuMode == QLatin1String("TabletWBMode")) {
                drawMenu(page == 13 ? 11 : 13);
            }
        }
        m_iWaitCount.store(10);
        clearMenuWait();
        return;
    }
    if (penSettings) {
        m_iWaitCount.store(10);
        clearMenuWait();
        return;
    }
    // With no support function and no assistant on, the notice goes out at once. Otherwise the
    // overlay is marked busy and the pen cursor hidden before it, and a one-second menu wait
    // follows.
    if (!m->isSupportFunctionScreen() && assistantOff) {
        forceMenuNotice();
    } else {
        m_bBusy.store(true);
        hidePenCursor();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        forceMenuNotice();
        setMenuWaitSeconds(1);
    }
}

void ClDrawImage::dispatchCalibration(bool on)
{
    ClScreenMsgProc* m = model();
    const bool tabletScreen = m->isTabletOsdScreen();
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    if (!isReady()) {
        return;
    }
    const bool wb = m_strMenuMode == QLatin1String("TabletWBMode");
    if (on) {
        if (!tabletScreen) {
            forceMenuNotice();
        } else {
            if (m_bKeyCursorShown) {
                eraseKeyCursor(0);
            }
            drawMenu(wb ? 13 : 6);
            m_pPainter->drawImage(0, 0, background(800, 480));
        }
        m_iWaitCount.store(0);
        clearMenuWait();
        pauseMs(1);
        hidePenCursor();
        pauseMs(1);
        saveUnderCursor(m_iPenX, m_iPenY);
        m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        pauseMs(1);
        m_pPainter->drawImage(85, 45, m_pixCalibration);
        m_iPenX = 85;
        m_iPenY = 45;
        m_bCursorHidden = false;
        setIconHeld(false);
        m_bCalibration = true;
        m_iPenButtonState = 4;
        m_iCursorMode = 1;
        return;
    }
    // Source mode copies alpha as well, so transparent saved pixels replace the calibration
    // picture. SourceOver would leave it showing through them.
    m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
    m_pPainter->drawImage(m_iPenX, m_iPenY, m_imgUnderCursor);
    m_bCursorHidden = false;
    pauseMs(1);
    m_bCalibration = false;
    m_iWaitCount.store(15);
    if (tabletScreen) {
        // Undoes the page choice made when calibration began: 13 returns to 11 on the whiteboard,
        // 6 returns to 1 otherwise.
        drawMenu(wb ? 11 : 1);
        m_iWaitCount.store(10);
        clearMenuWait();
    } else {
        forceMenuNotice();
    }
}
