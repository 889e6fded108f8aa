// Pen-tablet overlay: the drawing thread, pen and eraser strokes, the pen cursor, icon cells and the key cursor frame.
#include "ClDrawImage.h"

#include "ClScreenMsgProc.h"

#include "am_log.h"

#include <QPainter>
#include <QPen>

#include <chrono>
#include <thread>

namespace {

void pauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The area saved under a caption. A caption picture larger than 120 by 24 would leave its edges on
// the screen after eraseKeyCursor.
constexpr int kLabelWidth = 120;
constexpr int kLabelHeight = 24;

}  // namespace

// ---- the drawing thread ----

// One thread runs the steps, so they paint in the order the dispatch queued them.
void ClDrawImage::queueDrawing(const stPenEvent_t& event)
{
    // The thread is started on the first event, and checking for it under the lock keeps two
    // callers from both starting one. The call returns without waiting for the painting.
    std::lock_guard<std::mutex> lock(m_mtxDrawQueue);
    if (!m_drawThread.joinable()) {
        m_drawThread = std::thread([this] { drawingThread(); });
    }
    m_drawQueue.push_back(event);
    m_cvDrawQueue.notify_all();
}

// Blocks until the queue is empty and the last step has finished painting. The caller must not
// hold m_mtxPaint, which drawPaint may need to finish, and must not be the drawing thread, whose
// own m_bDrawRunning would keep it waiting.
void ClDrawImage::waitDrawingIdle()
{
    std::unique_lock<std::mutex> lock(m_mtxDrawQueue);
    m_cvDrawQueue.wait(lock, [this] { return m_drawQueue.empty() && !m_bDrawRunning; });
}

void ClDrawImage::drawingThread()
{
    std::unique_lock<std::mutex> lock(m_mtxDrawQueue);
    for (;;) {
        m_cvDrawQueue.wait(lock, [this] { return m_bDrawStop || !m_drawQueue.empty(); });
        // The stop is tested before the queue, so events still waiting are dropped.
        if (m_bDrawStop) {
            return;
        }
        const stPenEvent_t event = m_drawQueue.front();
        m_drawQueue.pop_front();
        // Set before the lock is released; otherwise waitDrawingIdle could find the queue empty
        // while the step just taken is still to be painted.
        m_bDrawRunning = true;
        lock.unlock();
        drawPaint(event.x0, event.y0, event.x1, event.y1, static_cast<ePEN_STATE>(event.kind));
        lock.lock();
        m_bDrawRunning = false;
        m_cvDrawQueue.notify_all();
    }
}

// ---- strokes ----

void ClDrawImage::saveUnderCursor(int x, int y)
{
    // Must run just before the cursor is drawn at the same place, or the saved pixels would
    // contain the cursor itself.
    m_imgUnderCursor = m_imgFrameBuffer.copy(x, y, m_pixPenCursor.width(), m_pixPenCursor.height());
}

void ClDrawImage::drawCursorPicture(const QImage& picture, int x, int y)
{
    m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_pPainter->drawImage(x, y, picture);
}

// Removes the old cursor before a step paints. Coming from mode 0, it blanks the system pointer,
// moves it to 800, 480 and wipes the eraser-sized area around the last position; otherwise it puts
// back the pixels saved under the pen cursor, unless that was done already.
void ClDrawImage::takeCursorOver()
{
    m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
    if (m_iCursorMode == 0) {
        m_iCursorMode = 1;
        setOverride(m_curBlank);
        m_bCursorDirty = true;
        movePointer(800, 480);
        const QSize size = m_imgCurEraser.size();
        m_pPainter->drawImage(m_iPenX - size.width() / 2, m_iPenY - size.height() / 2,
                              background(size.width(), size.height()));
        return;
    }
    m_bCursorDirty = true;
    if (!m_bCursorHidden) {
        // The pen position is at the bottom left of the cursor picture, so the picture starts one
        // height above it. During calibration m_iPenY already is the top of the picture.
        const int y = m_bCalibration ? m_iPenY : m_iPenY - m_pixPenCursor.height();
        m_pPainter->drawImage(m_iPenX, y, m_imgUnderCursor);
        m_bCursorHidden = true;
    }
}

void ClDrawImage::setPenForStroke(ePEN_STATE state)
{
    QPen pen;
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::BevelJoin);
    if (state == PEN_ERASE) {
        // The whiteboard is erased by painting white, the other modes by writing transparent
        // pixels, which needs the Source mode that drawPaint sets for erasing. The stroke is 6
        // wider than the setting, so the standard 12 becomes 18.
        pen.setBrush(QBrush(m_strMenuMode == QLatin1String("TabletWBMode") ? Qt::white : Qt::transparent));
        pen.setWidth(m_iEraserSize + 6);
    } else {
        const bool first = ClScreenMsgProc::instance()->get_selected_pen() == QLatin1String("pen1");
        pen.setBrush(QBrush(static_cast<Qt::GlobalColor>(first ? m_iPen1Color : m_iPen2Color)));
        pen.setWidth(first ? m_iPen1Thickness : m_iPen2Thickness);
    }
    m_pPainter->setPen(pen);
}

// Handles one pen step: drops it while the menu is being drawn, finds the icon under the pen, then
// presses, releases, moves the cursor or draws. Afterwards it notes which icon cells the cursor
// may have damaged and restores them once the pen has been away for a while.
int ClDrawImage::drawPaint(int x0, int y0, int x1, int y1, ePEN_STATE state)
{
    if (!isReady()) {
        return 0;
    }
    // Tested before the locks are taken, so a step arriving while a menu is painted is dropped
    // instead of queuing up behind it. A passed deadline ends the menu wait, but this step is
    // still dropped.
    if (m_bBusy.load()) {
        const timespec wait = ClScreenMsgProc::instance()->getMenuWaitTime();
        if (deadlineSet(wait) && later(now(), wait)) {
            clearMenuWait();
        }
        return 0;
    }
    QMutexLocker draw(&m_mtxDraw);
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    if (m_iWaitCount.load() > 0) {
        --m_iWaitCount;
        return 0;
    }
    int hit = 0;
    if (state == PEN_HOVER_SUPPORT) {
        // This kind skips the hit test and lets go of a held icon, so the shared case below goes
        // straight to moving the cursor.
        setIconHeld(false);
    } else {
        hit = hitTestIcon(x0, y0, x1, y1);
    }
    const int h = m_pixPenCursor.height();
    switch (state) {
    case PEN_DOWN:
        m_bEraseStarted = false;
        hidePenCursor();
        if (hit >= 1 && hit <= 9) {
            pressRowFunc(hit - 1);
            setIconHeld(true);
        } else if (hit >= 11) {
            pressColumnFunc(hit - 11);
            setIconHeld(true);
        } else {
            setIconHeld(false);
        }
        break;
    case PEN_HOVER:
    case PEN_HOVER_SUPPORT:
        m_bEraseStarted = false;
        // Hovering after a press means that the pen was lifted. The icon is released just when the
        // pen is still on the one from the previous step; sliding off it cancels the press.
        if (m_bIconHeld) {
            if (hit == m_iLastHit) {
                if (hit >= 1 && hit <= 9) {
                    releasedRowIcon(hit - 1);
                } else if (hit >= 11) {
                    releasedColumnIcon(hit - 11);
                }
                setWaitTime(8);
            }
            setIconHeld(false);
            break;
        }
        takeCursorOver();
        m_iPenX = x1;
        m_iPenY = y1;
        m_iCursorMode = 1;
        if (m_bCalibration) {
            m_iPenX = x1 - 15;
            m_iPenY = y1 - 15;
            saveUnderCursor(m_iPenX, m_iPenY);
            drawCursorPicture(m_pixCalibration, m_iPenX, m_iPenY);
        } else {
            saveUnderCursor(x1, y1 - h);
            drawCursorPicture(m_pixPenCursor, x1, y1 - h);
        }
        m_bCursorHidden = false;
        m_bCursorDirty = false;
        break;
    case PEN_DRAW:
    case PEN_ERASE:
        if (hit != m_iLastHit && m_bIconHeld) {
            setIconHeld(false);
        }
        if (m_bKeyCursorShown) {
            eraseKeyCursor(0);
        }
        // While an icon is held no ink is drawn. The step serves as a clock for the brightness
        // repeat, sending one more up or down each time the due time has passed.
        if (m_bIconHeld) {
            timespec due;
            {
                std::lock_guard<std::mutex> lock(m_mtxTime);
                due = m_tsBrightnessRepeat;
            }
            const int direction = m_iBrightnessRepeat.load();
            if (direction != 0 && later(now(), due)) {
                ClScreenMsgProc::instance()->setBrightnessAdjustmentAction(direction == 1 ? QStringLiteral("up")
                                                                                          : QStringLiteral("down"));
                restartBrightnessRepeat();
            }
            break;
        }
        setPenForStroke(state);
        takeCursorOver();
        // Both this step and the previous one must be off the icons, so no line runs out of the
        // menu. Going from hit 15 to hit 0 draws nothing, and the next step draws again.
        if (m_iLastHit <= 0 && hit <= 0) {
            if (state == PEN_ERASE) {
                // The first erase step after a press or a hover just marks the start and erases
                // nothing.
                if (!m_bEraseStarted) {
                    m_bEraseStarted = true;
                    m_bCursorHidden = true;
                } else {
                    // Source makes the transparent pen replace the ink; with SourceOver a
                    // transparent line would change nothing.
                    m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
                    m_pPainter->drawLine(x0, y0 - 3, x1, y1 - 3);
                }
            } else {
                m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                m_pPainter->drawLine(x0, y0, x1, y1);
            }
        }
        m_iPenX = x1;
        m_iPenY = y1;
        // Saved after the line is drawn, so that the new ink is part of the copy. Saving earlier
        // would make the next takeCursorOver wipe out the end of the stroke.
        saveUnderCursor(x1, y1 - h);
        m_bCursorHidden = true;
        drawCursorPicture(state == PEN_DRAW ? m_pixPenCursor : m_pixEraserCursor, x1, y1 - h);
        m_bCursorHidden = false;
        m_bCursorDirty = false;
        break;
    default:
        break;
    }
    if (state != PEN_HOVER_SUPPORT) {
        if (hit == 0) {
            // The eleventh step in a row without a hit restores the marked cells, so icons are not
            // rewritten while the pen is still near them.
            if (++m_iNoHitCount > 10) {
                for (int number : m_setDirtyIcon) {
                    rewriteIcon(number);
                }
                m_setDirtyIcon.clear();
                m_iNoHitCount = 0;
            }
        } else {
            m_iNoHitCount = 0;
            // The neighbours are marked as well, because the cursor picture can reach over them:
            // hit 13 marks 12, 13 and 14. Hit 1 also marks 0, which rewriteIcon ignores, and the
            // corner has no following cell to mark.
            m_setDirtyIcon.insert(hit - 1);
            m_setDirtyIcon.insert(hit);
            const int columns = m_listColumnCell.size();
            if (hit != columns && hit - 10 != columns) {
                m_setDirtyIcon.insert(hit + 1);
            }
        }
    }
    m_iLastHit = hit;
    return 0;
}

// ---- icon cells and the key cursor ----

int ClDrawImage::rewriteIcon(int number)
{
    if (!isReady()) {
        return 0;
    }
    if (!ClScreenMsgProc::instance()->isLiveOrOsdScreen()) {
        LOG_DEBUG("due to not tablet mode, rewritting icon is not available");
        return 0;
    }
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
    if (number == 0) {
        return 0;
    }
    if (number <= m_listRowCell.size()) {
        if (number <= m_listRowX.size()) {
            m_pPainter->drawImage(m_listRowX[number - 1], 415, m_listRowCell[number - 1]);
        }
    } else if (number > 10 && number - 10 <= m_listColumnCell.size()) {
        const int k = number - 11;
        // The last column cell is the corner, which has a fixed place outside m_listColumnY.
        if (k == m_listColumnCell.size() - 1) {
            m_pPainter->drawImage(731, 414, m_listColumnCell[k]);
        } else if (k < m_listColumnY.size()) {
            m_pPainter->drawImage(731, m_listColumnY[k], m_listColumnCell[k]);
        }
    }
    return 0;
}

// Draws the frame over the current cell and the caption beside it, saving just the pixels under
// the caption; the cell itself comes back through rewriteIcon. During the hold-off nothing is
// drawn and m_bKeyCursorShown stays as it was.
void ClDrawImage::drawKeyCursor()
{
    if (!isReady() || holdOffRunning()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    QMutexLocker menu(&m_mtxMenu);
    m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_iCursorInColumn == 1) {
        const int c = m_iColumnCursor;
        // The position counts from the corner and the lists from the top: with five cells,
        // position 0 is index 4 and position 4 is index 0.
        const int i = m_listColumnCell.size() - c - 1;
        if (c == 0) {
            m_imgUnderKeyCursor = m_imgFrameBuffer.copy(610, 450, kLabelWidth, kLabelHeight);
            m_pPainter->drawImage(731, 414, m_pixOsdCursor);
            pauseMs(1);
            if (i >= 0 && i < m_listColumnStr.size()) {
                m_pPainter->drawImage(610, 450, m_listColumnStr[i]);
            }
        } else if (i >= 0 && i < m_listColumnY.size()) {
            const int y = m_listColumnY[i];
            // The caption sits 36 pixels below the cell's top and spans x 610 to 729, ending just
            // before the column at 731. For the corner the same offset gives 414 plus 36, which is
            // 450.
            m_imgUnderKeyCursor = m_imgFrameBuffer.copy(610, y + 36, kLabelWidth, kLabelHeight);
            m_pPainter->drawImage(731, y, m_pixOsdCursor);
            if (i < m_listColumnStr.size()) {
                m_pPainter->drawImage(610, y + 36, m_listColumnStr[i]);
            }
            pauseMs(1);
        }
    } else {
        const int j = m_listRowCell.size() - m_iRowCursor;
        const int i = j - 1;
        if (j == 1) {
            m_imgUnderKeyCursor = m_imgFrameBuffer.copy(m_listRowX[0], 390, kLabelWidth, kLabelHeight);
            m_pPainter->drawImage(m_listRowX[0], 415, m_pixOsdCursor);
            pauseMs(1);
            if (!m_listRowStr.isEmpty()) {
                m_pPainter->drawImage(m_listRowX[0], 390, m_listRowStr[0]);
            }
        } else if (i >= 0 && i < m_listRowX.size()) {
            const int x = m_listRowX[i];
            // Captions of the row lie above it, 391 plus 24 reaching exactly its top at 415, and
            // start 31 pixels left of the cell. The first cell's caption starts at the cell's own
            // left edge, one pixel higher.
            m_imgUnderKeyCursor = m_imgFrameBuffer.copy(x - 31, 391, kLabelWidth, kLabelHeight);
            m_pPainter->drawImage(x, 415, m_pixOsdCursor);
            pauseMs(1);
            if (i < m_listRowStr.size()) {
                m_pPainter->drawImage(x - 31, 391, m_listRowStr[i]);
            }
        }
    }
    m_bKeyCursorShown = true;
}

// Undoes drawKeyCursor and must see the same cursor position and cell lists as the draw did. With
// keep set to 1, m_bKeyCursorShown stays as it was.
void ClDrawImage::eraseKeyCursor(int keep)
{
    if (!isReady() || holdOffRunning()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    QMutexLocker menu(&m_mtxMenu);
    m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
    if (m_iCursorInColumn == 1) {
        const int c = m_iColumnCursor;
        const int i = m_listColumnCell.size() - c - 1;
        if (i >= 0 && (c == 0 || i < m_listColumnY.size())) {
            // Without a cursor on the screen the saved caption area is out of date, so it is not
            // painted; the icon cell is restored either way.
            if (m_bKeyCursorShown) {
                m_pPainter->drawImage(610, c == 0 ? 450 : m_listColumnY[i] + 36, m_imgUnderKeyCursor);
            }
            rewriteIcon(i + 11);
        }
    } else {
        const int j = m_listRowCell.size() - m_iRowCursor;
        const int i = j - 1;
        if (i >= 0 && i < m_listRowX.size()) {
            if (m_bKeyCursorShown) {
                if (j == 1) {
                    m_pPainter->drawImage(m_listRowX[0], 390, m_imgUnderKeyCursor);
                } else {
                    m_pPainter->drawImage(m_listRowX[i] - 31, 391, m_imgUnderKeyCursor);
                }
            }
            // j is already the row number that rewriteIcon expects: six cells at position 0 give
            // 6, the last one.
            rewriteIcon(j);
        }
    }
    if (keep != 1) {
        m_bKeyCursorShown = false;
    }
}
