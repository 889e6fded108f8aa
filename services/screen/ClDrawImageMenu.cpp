// Pen-tablet overlay: the icon menu's pages, painting and hit test, its modes, pen presses and operation keys.
#include "ClDrawImage.h"

#include "ClScreenMsgProc.h"

#include "am_log.h"

#include <QPainter>

#include <chrono>
#include <thread>
#include <vector>

namespace {

void pauseUs(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }
void pauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A cell is the 67-pixel square that is cleared, captured and framed as a unit. Icon pictures go
// in 3 pixels right and down of its corner, while drawKeyCursor puts its frame at the corner
// itself, so these origins must match the literal 731, 414 and 415 used there and in rewriteIcon.
constexpr int kCell = 67;
constexpr int kRowY = 415;
constexpr int kColumnX = 731;
constexpr int kCornerY = 414;

ClScreenMsgProc* model() { return ClScreenMsgProc::instance(); }

bool isMode(const QString& mode, const char* word) { return mode == QLatin1String(word); }

}  // namespace

// One page: its column icons top to bottom, the corner last.
struct ClDrawImage::stMenuPage_t {
    // Each entry is a member function called with a mode number that returns a picture name. Mode
    // 2 is passed where just the name is wanted, mode 1 where the icon is to act, and mode 3 at
    // the press of row icons and of the choice pages.
    std::vector<IconFunction> icons;
    // True when the names already carry their state suffix, so the path adds just ".png" and the
    // label has to cut the suffix off. The corner icon is exempt: drawMenu treats it as unsuffixed
    // on every page.
    bool suffixed;
    int shown;  // m_bMenuShown afterwards: 1, 0 or -1 unchanged
};

// Returns a reference into static storage, so callers may keep it while an icon function switches
// to another page. A page outside 0 to 13, negative ones included, gets kBeyond.
const ClDrawImage::stMenuPage_t& ClDrawImage::menuPage(int page)
{
    using D = ClDrawImage;
    // The position in this array is the page number, and drawMenu, toggleMenuDisplay, actsAtPress
    // and the column handlers compare against those numbers literally. Inserting or reordering a
    // row would therefore change the behaviour of other pages. A new last page also needs the
    // bound in the return below raised.
    static const stMenuPage_t kPages[] = {
        {{&D::iconSetting, &D::iconHideMenu}, false, -1},
        {{&D::iconPen1, &D::iconPen2, &D::iconClearScreenName, &D::iconPenSetting, &D::iconNextMenu}, true, 1},
        {{&D::iconZoomIn, &D::iconZoomOut, &D::iconAf, &D::iconBrightnessUp, &D::iconBrightnessDown, &D::iconRecordEnd},
         false, 1},
        {{&D::iconCameraMode, &D::iconWbMode, &D::iconHideMenu, &D::iconNextMenu}, false, 1},
        {{&D::iconZoomIn, &D::iconZoomOut, &D::iconAf, &D::iconBrightnessUp, &D::iconBrightnessDown, &D::iconNextMenu},
         false, 1},
        {{&D::iconZoomIn, &D::iconZoomOut, &D::iconAf, &D::iconBrightnessUp, &D::iconBrightnessDown, &D::iconHideMenu,
          &D::iconNextMenu},
         false, 0},
        {{&D::iconShowMenu}, false, 0},
        {{&D::iconPen1ColorSetting, &D::iconPen1ThicknessSetting, &D::iconPen2ColorSetting,
          &D::iconPen2ThicknessSetting, &D::iconEraserArea, &D::iconBackMenu},
         false, 1},
        {{&D::iconSettingRed, &D::iconSettingBlue, &D::iconSettingBlack, &D::iconBackMenu}, true, 1},
        {{&D::iconSettingThinLine, &D::iconSettingStandardLine, &D::iconSettingThickLine, &D::iconBackMenu}, true, 1},
        {{&D::iconEraserAreaNarrow, &D::iconEraserAreaStandard, &D::iconEraserAreaWide, &D::iconBackMenu}, true, 1},
        {{&D::iconPen1, &D::iconPen2, &D::iconClearScreenName, &D::iconPenSetting, &D::iconNextMenu}, true, 1},
        {{&D::iconCameraMode, &D::iconWbMode, &D::iconHideMenu, &D::iconNextMenu}, false, 1},
        {{&D::iconShowMenu}, false, 0},
    };
    // Above 13: page 10's cells as plain names.
    static const stMenuPage_t kBeyond = {kPages[10].icons, false, 1};
    return page >= 0 && page <= 13 ? kPages[page] : kBeyond;
}

// ---- picture names ----

QString ClDrawImage::iconNormalPicturePath(const QString& name, bool suffixed)
{
    // An empty name stays an empty path instead of becoming the path of a file with no name part.
    if (name.isEmpty()) {
        return QString();
    }
    return QStringLiteral("/usr/picture/V9M_OSD_") + name + (suffixed ? QStringLiteral(".png") : QStringLiteral("_N.png"));
}

QString ClDrawImage::iconPressedPicturePath(const QString& name)
{
    return name.isEmpty() ? QString() : QStringLiteral("/usr/picture/V9M_OSD_") + name + QStringLiteral("_P.png");
}

QString ClDrawImage::iconPicturePath(const QString& name)
{
    return name.isEmpty() ? QString() : QStringLiteral("/usr/picture/V9M_OSD_") + name + QStringLiteral(".png");
}

// Builds the path of the caption shown beside the key cursor. Language 1 with the suffixed name
// ROTATION_270 loses its last four characters and gives /usr/picture/V9M_OSD_J_ROTATION_STR.png. A
// language outside 0 to 4 gets no prefix.
QString ClDrawImage::iconLabelPicturePath(const QString& name, bool suffixed) const
{
    if (name.isEmpty()) {
        return QString();
    }
    static const char* const kPrefix[] = {"E_", "J_", "D_", "F_", "Z_"};
    const int language = model()->copyWord(&stAllSettingValue_t::iLanguageState);
    const QString prefix = language >= 0 && language <= 4 ? QLatin1String(kPrefix[language]) : QString();
    QString base = name;
    if (suffixed) {
        // The rotation names end in an underscore and three digits, so four characters go; the
        // other suffixed names lose two.
        const bool rotation = name.contains(QLatin1String("ROTATION_270")) ||
                              name.contains(QLatin1String("ROTATION_180")) ||
                              name.contains(QLatin1String("ROTATION_090"));
        base.chop(rotation ? 4 : 2);
    }
    return QStringLiteral("/usr/picture/V9M_OSD_") + prefix + base + QStringLiteral("_STR.png");
}

// Mode 2 asks the icon function for its name, as drawMenu does for the picture, so caption and
// icon come from the same name.
QImage ClDrawImage::labelPicture(IconFunction function, bool suffixed)
{
    return loadPicture(iconLabelPicturePath((this->*function)(2), suffixed));
}

// ---- painting the menu ----

void ClDrawImage::saveCells()
{
    // Empties the four lists so that drawMenu can append the new page's captures. The old lists
    // must survive until then, because the clearing step reads the size of m_listColumnCell.
    m_listRowCell.clear();
    m_listColumnCell.clear();
    m_listRowStr.clear();
    m_listColumnStr.clear();
}

// Clears the cells of the previous page, paints the new icons, then copies the finished cells back
// out of the frame buffer. Those copies are what rewriteIcon later restores, and their counts
// drive the numbering in hitTestIcon. It also puts the key cursor position back at the corner.
void ClDrawImage::drawMenu(int page)
{
    if (!isReady()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    setBrightnessRepeat(0);
    // drawPaint drops every step while m_bBusy is set and afterwards drops one more step per
    // count, here 15, so pen steps do not paint into a half-drawn menu.
    m_iWaitCount.store(15);
    m_bBusy.store(true);
    hidePenCursor();
    m_iMenuPage.store(page);
    m_bSkipIconRedraw = false;
    setWaitTime(16);
    // m_mtxMenu is taken after m_mtxPaint, the same order as in drawKeyCursor and eraseKeyCursor.
    // Reversing it in one place could deadlock two threads.
    QMutexLocker menu(&m_mtxMenu);
    const stMenuPage_t& table = menuPage(page);
    const int count = static_cast<int>(table.icons.size());
    if (table.shown >= 0) {
        m_bMenuShown = table.shown == 1;
    }
    // These pages hold a single icon, the one that brings the menu back, and are shown without a
    // key cursor.
    if (page == 6 || page == 13) {
        m_bKeyCursorShown = false;
    }
    const bool wb = isMode(m_strMenuMode, "TabletWBMode");
    m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
    const QImage cell = background(kCell, kCell);
    // The row belongs to neither the whiteboard nor the UVC mode, and pages 2 and 6 go without it
    // too.
    const bool row = !wb && !isMode(m_strMenuMode, "TabletUVCMode") && page != 2 && page != 6;
    if (m_iRowCellCount >= 1) {
        // The whiteboard has no row: the row of the mode it leaves goes transparent, not white.
        QImage clearRow = cell;
        if (wb) {
            clearRow.fill(Qt::transparent);
        }
        for (int i = 0; i < m_iRowCellCount && i < m_listRowX.size(); ++i) {
            m_pPainter->drawImage(m_listRowX[i], kRowY, clearRow);
        }
    }
    // When the new column is shorter, the old page's extra cells must go as well. From page 5 with
    // 7 icons to page 1 with 5, clear is 7 and up to six column slots are wiped; from page 6 with
    // 1 icon to page 1, clear is 5 and up to four are wiped. The corner is not in the loop since
    // it has its own position.
    const int clear = count < m_iColumnCellCount ? m_listColumnCell.size() : count;
    for (int j = 0; j < clear - 1 && j < m_listColumnY.size(); ++j) {
        m_pPainter->drawImage(kColumnX, m_listColumnY[j], cell);
    }
    m_pPainter->drawImage(kColumnX, kCornerY, cell);
    // The whiteboard keeps its background under the transparent parts of the icon pictures. Source
    // mode would replace those pixels with transparency.
    if (wb) {
        m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (row) {
        for (int i = 0; i < 6; ++i) {
            const QString name = (this->*pictureIcon(i))(2);
            // The first four row names need the "_N" ending. The names of the last two, freeze and
            // rotation, are complete already, which is also why their captions below are built as
            // suffixed.
            const QString path = i < 4 ? iconNormalPicturePath(name, false) : iconPicturePath(name);
            m_pPainter->drawImage(m_listRowX[i] + 3, kRowY + 3, loadPicture(path));
            pauseUs(50);
        }
    }
    for (int j = 0; j < count; ++j) {
        const QString name = (this->*table.icons[j])(2);
        if (j == count - 1) {
            m_pPainter->drawImage(kColumnX + 3, kCornerY + 3, loadPicture(iconNormalPicturePath(name, false)));
        } else if (j < m_listColumnY.size()) {
            m_pPainter->drawImage(kColumnX + 3, m_listColumnY[j] + 3,
                                  loadPicture(iconNormalPicturePath(name, table.suffixed)));
        }
        pauseUs(50);
    }
    // The lists are refilled from the frame buffer after all painting is done, so each copy holds
    // the icon together with its 3-pixel margin.
    saveCells();
    m_iRowCellCount = row ? 6 : 0;
    m_iColumnCellCount = count;
    pauseUs(100);
    for (int i = 0; i < m_iRowCellCount; ++i) {
        m_listRowCell.append(m_imgFrameBuffer.copy(m_listRowX[i], kRowY, kCell, kCell));
        m_listRowStr.append(labelPicture(pictureIcon(i), i >= 4));
    }
    for (int j = 0; j < count; ++j) {
        const bool corner = j == count - 1;
        // The index is capped, so an icon without a column position of its own still gets an
        // entry. The list has to stay as long as the page's icon list, because hit numbers and
        // cursor positions are counted from its size.
        const int y = corner ? kCornerY : m_listColumnY[std::min(j, m_listColumnY.size() - 1)];
        m_listColumnCell.append(m_imgFrameBuffer.copy(kColumnX, y, kCell, kCell));
        m_listColumnStr.append(labelPicture(table.icons[j], table.suffixed && !corner));
    }
    setWaitTime(8);
    model()->startMenuWait(8);
    // Cursor positions count away from the corner: column position 0 is the corner, which is the
    // last entry of the column lists, and row position 0 is the last row cell.
    m_iCursorInColumn = 1;
    m_iColumnCursor = 0;
    m_iRowCursor = 0;
}

// The order here is the order of m_listRowX, and other code relies on 4 and 5 being freeze and
// rotation. The index is not checked, so callers must keep it within 0 to 5.
ClDrawImage::IconFunction ClDrawImage::pictureIcon(int i)
{
    static const IconFunction kRow[] = {&ClDrawImage::iconHighlight,      &ClDrawImage::iconMask,
                                        &ClDrawImage::iconMicroscope,     &ClDrawImage::iconComparePicture,
                                        &ClDrawImage::iconFreeze,         &ClDrawImage::iconRotation};
    return kRow[i];
}

// Paints the background over the captured cells but keeps the lists, the page number and
// m_bMenuShown as they were.
void ClDrawImage::eraseMenu()
{
    if (!isReady()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    // The key cursor has to go first: eraseKeyCursor puts the icon back into its cell, which would
    // leave an icon on the screen if done after the wipe.
    if (m_bKeyCursorShown) {
        eraseKeyCursor(0);
    }
    m_iWaitCount.store(15);
    m_bBusy.store(true);
    hidePenCursor();
    m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
    const QImage cell = background(kCell, kCell);
    for (int i = 0; i < m_listRowCell.size() && i < m_listRowX.size(); ++i) {
        m_pPainter->drawImage(m_listRowX[i], kRowY, cell);
        pauseUs(20);
    }
    if (m_listColumnCell.size() >= 2) {
        for (int j = 0; j < m_listColumnCell.size() - 1 && j < m_listColumnY.size(); ++j) {
            m_pPainter->drawImage(kColumnX, m_listColumnY[j], cell);
            pauseUs(20);
        }
    }
    m_pPainter->drawImage(kColumnX, kCornerY, cell);
    model()->setMenuWaitTime(timespec{});
    m_bBusy.store(false);
}

// Swaps between the mode's first page and its one-icon page. drawMenu updates m_bMenuShown from
// the page table, so the next call goes the other way: in camera mode page 6 clears the flag and
// page 1 sets it. Page 5 clears it too, so a toggle from there leads to page 1. An unknown mode
// draws nothing.
void ClDrawImage::toggleMenuDisplay()
{
    if (!isReady()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    if (m_bKeyCursorShown) {
        eraseKeyCursor(0);
    }
    const bool wb = isMode(m_strMenuMode, "TabletWBMode");
    if (m_bMenuShown) {
        drawMenu(wb ? 13 : 6);
    } else if (wb) {
        drawMenu(11);
    } else if (isMode(m_strMenuMode, "TabletCameraMode") || isMode(m_strMenuMode, "TabletUVCMode")) {
        drawMenu(1);
    } else if (isMode(m_strMenuMode, "NoTabletMode")) {
        drawMenu(0);
    }
    m_iWaitCount.store(10);
    clearMenuWait();
}

void ClDrawImage::rewriteAllIcon()
{
    if (!isReady()) {
        return;
    }
    m_bBusy.store(true);
    m_iWaitCount.store(20);
    hidePenCursor();
    pauseMs(1);
    const QString input = model()->get_state_input();
    if (input == QLatin1String("USB Still Playback") || input == QLatin1String("SD Still Playback") ||
        input == QLatin1String("SD Video Playback")) {
        return;
    }
    int checks = 0;
    // Waits for at most 100 pauses of 25 ms, about 2.5 seconds, and does so before taking
    // m_mtxPaint so that other painting is not blocked meanwhile. On a timeout checks ends at 101,
    // which the two tests below rely on.
    while (!model()->isLiveOrOsdScreen() && ++checks <= 100) {
        pauseMs(25);
    }
    if (checks > 100) {
        LOG_DEBUG("due to not tablet mode, rewritting All icon is not available");
    }
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    if (checks <= 100 && isMode(m_strMenuMode, "TabletCameraMode") && m_bMenuShown) {
        // Freeze and rotation are asked for their names again, and their new pictures are
        // captured. This must come before the loops below, which would otherwise put the old
        // copies back.
        for (int i = 4; i < 6; ++i) {
            m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
            m_pPainter->drawImage(m_listRowX[i] + 3, kRowY + 3, loadPicture(iconPicturePath((this->*pictureIcon(i))(2))));
            pauseMs(1);
            if (i < m_listRowCell.size()) {
                m_listRowCell[i] = m_imgFrameBuffer.copy(m_listRowX[i], kRowY, kCell, kCell);
            }
        }
    }
    // Column cells are numbered from 11 and row cells from 1, the numbering of hitTestIcon.
    // rewriteIcon checks the screen state itself, so after a timeout these calls paint nothing
    // unless the screen has come back.
    for (int j = 0; j < m_listColumnCell.size(); ++j) {
        rewriteIcon(11 + j);
        pauseMs(2);
    }
    for (int i = 1; i <= m_listRowCell.size(); ++i) {
        rewriteIcon(i);
        pauseMs(2);
    }
    clearMenuWait();
}

// Turns the step's end point into an icon number: 0 for none, from 1 for the row, from 11 down the
// column, and 10 plus the column count for the corner. With five column icons the corner is 15,
// the same as 11 plus its index 4. With no column cells it gives 10, which drawPaint handles
// neither as row nor as column.
int ClDrawImage::hitTestIcon(int, int, int x1, int y1) const
{
    const int rows = m_listRowCell.size();
    const int columns = m_listColumnCell.size();
    if (x1 >= 728 && x1 <= 800) {
        if (y1 >= 411 && y1 <= 480) {
            return 10 + columns;
        }
        if (columns < 2) {
            return 0;
        }
        for (int j = 0; j < columns - 1 && j < m_listColumnY.size(); ++j) {
            // The touch area is moved 3 pixels up from the cell and spans 67 pixels, from the
            // position minus 3 to the position plus 63, both included. The row below does the same
            // in x.
            if (m_listColumnY[j] - 3 <= y1 && y1 <= m_listColumnY[j] + 63) {
                return 11 + j;
            }
        }
        return 0;
    }
    if (y1 < 412 || y1 > 480 || rows == 0) {
        return 0;
    }
    for (int i = 0; i < rows && i < m_listRowX.size(); ++i) {
        if (m_listRowX[i] - 3 <= x1 && x1 <= m_listRowX[i] + 63) {
            return i + 1;
        }
    }
    return 0;
}

// ---- modes, presses and keys ----

QString ClDrawImage::menuDisplayMode() const
{
    // changeMenuDisplayMode assigns the string under this lock, so the copy has to be made under
    // it too.
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    return m_strMenuMode;
}

// Switches the overlay to another mode: drops the key cursor, reloads the pen and eraser settings,
// stops a running recording for the tablet modes and draws the mode's first page. An unknown mode
// is stored, but no page is drawn for it.
void ClDrawImage::changeMenuDisplayMode(const QString& mode)
{
    if (!isReady()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    ClScreenMsgProc* m = model();
    // eraseKeyCursor finds the cell from the cursor position, so it must run before the position
    // is reset below. When either mode is the whiteboard the cursor is not erased here, and just
    // its flag is dropped.
    if (!isMode(mode, "TabletWBMode") && !isMode(m_strMenuMode, "TabletWBMode")) {
        eraseKeyCursor(0);
    }
    m_iCursorInColumn = 1;
    m_iColumnCursor = 0;
    m_iRowCursor = 0;
    m_bKeyCursorShown = false;
    setWaitTime(32);
    // The numbers are Qt::GlobalColor values, cast back in setPenForStroke: 2 is black, 9 is blue
    // and 7 is red, which also stands for any other word.
    auto color = [](const QString& word) { return word == QLatin1String("black") ? 2 : word == QLatin1String("blue") ? 9 : 7; };
    // Any word other than thin or thick gives the standard width 12. The eraser size below falls
    // back to 12 in the same way.
    auto width = [](const QString& word) { return word == QLatin1String("thin") ? 6 : word == QLatin1String("thick") ? 18 : 12; };
    m_iSelectedPen = m->get_selected_pen() == QLatin1String("pen1") ? 1 : 2;
    m_iPen1Color = color(m->get_pen1_color());
    m_iPen2Color = color(m->get_pen2_color());
    m_iPen1Thickness = width(m->get_pen1_thickness());
    m_iPen2Thickness = width(m->get_pen2_thickness());
    const QString eraser = m->get_size_of_eraser();
    m_iEraserSize = eraser == QLatin1String("small") ? 6 : eraser == QLatin1String("large") ? 18 : 12;
    // Must be set before drawMenu, which reads it to choose the row, the background handling and
    // the composition mode.
    m_strMenuMode = mode;
    const bool recording = m->copyWord(&stAllSettingValue_t::iRecordState) == 1;
    if (isMode(mode, "TabletCameraMode") || isMode(mode, "TabletUVCMode")) {
        LOG_DEBUG("change Camera mode with tablet");
        pauseUs(500);
        if (recording) {
            m->recordingStartAndStop();
            m->set_state_scene(QStringLiteral("state_rec_failure_changesetting"));
        }
        drawMenu(1);
    } else if (isMode(mode, "TabletWBMode")) {
        if (recording) {
            m->set_state_scene(QStringLiteral("state_rec_failure_changesetting"));
            m->recordingStartAndStop();
        }
        LOG_DEBUG("change WB mode with tablet");
        pauseUs(500);
        drawMenu(11);
    } else if (isMode(mode, "NoTabletMode")) {
        LOG_DEBUG("change WB mode without tablet");
        drawMenu(0);
    }
    m->startMenuWait(20);
    m_iWaitCount.store(20);
    setWaitTime(8);
    m->set_assistant_mode(QStringLiteral("OFF"));
    m_bInputSuspended.store(false);
}

// Asks the row icon for its pressed name in mode 3 and paints that picture into the cell;
// releasedRowIcon then runs the icon with mode 1. The UVC mode has no row, so nothing is called or
// painted there.
int ClDrawImage::pressRowFunc(int i)
{
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    const bool uvc = isMode(m_strMenuMode, "TabletUVCMode");
    QString name;
    if (!uvc) {
        if (i > 5) {
            LOG_ERROR("invalid value");
            return 0;
        }
        if (i >= 0) {
            name = (this->*pictureIcon(i))(3);
        }
    }
    // An icon function can set this flag to keep its cell from being painted over. It holds for
    // one press or release and is used up here.
    if (m_bSkipIconRedraw) {
        m_bSkipIconRedraw = false;
        return 0;
    }
    // A negative index reaches this point when operateKeyEnter works on an empty row list: size 0
    // minus 1 minus cursor 0 is -1.
    if (uvc || i < 0) {
        return 0;
    }
    m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
    const QString path = i < 4 ? iconPressedPicturePath(name) : iconPicturePath(name);
    m_pPainter->drawImage(m_listRowX[i] + 3, kRowY + 3, loadPicture(path));
    return 0;
}

int ClDrawImage::releasedRowIcon(int i)
{
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    model()->startMenuWait(3);
    m_iWaitCount.store(15);
    const bool uvc = isMode(m_strMenuMode, "TabletUVCMode");
    if (i >= 0 && i < 6 && !uvc) {
        (this->*pictureIcon(i))(1);
    }
    if (m_bSkipIconRedraw) {
        m_bSkipIconRedraw = false;
    } else if (!uvc) {
        m_listRowCell.clear();
        if (i == 4 || i == 5) {
            for (int k = 0; k < 6; ++k) {
                m_listRowCell.append(m_imgFrameBuffer.copy(m_listRowX[k], kRowY, kCell, kCell));
            }
        }
    }
    return 0;
}

namespace {

// On pages 4 and 5 the zoom cells 0 and 1 and the brightness cells 3 and 4 act when the pen goes
// down, so that holding the icon has an effect. Their release then passes mode 2 instead of 1,
// which keeps the action from running twice.
bool actsAtPress(int page, int j) { return (page == 4 || page == 5) && (j == 0 || j == 1 || j == 3 || j == 4); }

}  // namespace

// Calls the icon with the mode its page needs and paints the pressed picture over the cell. The
// page number and table are read before the call, because the icon function may switch pages.
int ClDrawImage::pressColumnFunc(int j)
{
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    const int page = m_iMenuPage.load();
    const stMenuPage_t& table = menuPage(page);
    const int count = static_cast<int>(table.icons.size());
    if (j < 0 || j >= count) {
        LOG_ERROR("invalid value");
        return 0;
    }
    // These are the pages whose names are suffixed in the table. Mode 3 returns a complete name
    // for them, so the path below gets no "_P".
    const bool choice = page == 1 || page == 8 || page == 9 || page == 10 || page == 11;
    const int mode = choice ? 3 : actsAtPress(page, j) ? 1 : 2;
    const QString name = (this->*table.icons[j])(mode);
    if (m_bSkipIconRedraw) {
        m_bSkipIconRedraw = false;
        return 0;
    }
    const bool corner = j == count - 1;
    if (!corner && j >= m_listColumnY.size()) {
        LOG_ERROR("invalid value");
        return 0;
    }
    const int y = corner ? kCornerY : m_listColumnY[j];
    m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
    if (isMode(m_strMenuMode, "TabletWBMode")) {
        // The cell is wiped first because SourceOver would otherwise blend the pressed picture
        // with the normal one still showing.
        m_pPainter->drawImage(kColumnX, y, background(kCell, kCell));
        m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const QString path = choice ? iconPicturePath(name) : iconPressedPicturePath(name);
    m_pPainter->drawImage(kColumnX + 3, y + 3, loadPicture(path));
    return 0;
}

// Finishes what pressColumnFunc began: runs the icon, then either redraws the page or puts the
// captured picture back into the cell.
int ClDrawImage::releasedColumnIcon(int j)
{
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    model()->startMenuWait(3);
    m_iWaitCount.store(15);
    const int page = m_iMenuPage.load();
    const stMenuPage_t& table = menuPage(page);
    if (j < 0 || j >= static_cast<int>(table.icons.size())) {
        LOG_ERROR("invalid value");
        return 0;
    }
    (this->*table.icons[j])(actsAtPress(page, j) ? 2 : 1);
    // A pen on pages 1 and 11, or a value on pages 8 to 10, changes which icon shows as selected,
    // so the whole page is drawn and captured again. Index 3 on pages 8 to 10 is the back icon and
    // is left out, since redrawing would undo its page change.
    if (((page == 1 || page == 11) && (j == 0 || j == 1)) || ((page == 8 || page == 9 || page == 10) && j != 3)) {
        drawMenu(page);
        m_bSkipIconRedraw = false;
        return 0;
    }
    if (m_bSkipIconRedraw) {
        m_bSkipIconRedraw = false;
    } else {
        rewriteIcon(j + 11);
    }
    return 0;
}

// Sends the stop once per movement, so calling it again is harmless; operateKeyEnter does so after
// both press and release.
void ClDrawImage::stopZoomStep()
{
    if (m_bZoomMoving) {
        model()->setZoomAction(QStringLiteral("stop"));
        m_bZoomMoving = false;
    }
}

// Letting go ends what holding started: a zoom movement if an icon was held, and the brightness
// repeat in any case. The zoom test needs the old value of m_bIconHeld, so the field is assigned
// last.
void ClDrawImage::setIconHeld(bool held)
{
    if (!held) {
        if (m_bIconHeld) {
            stopZoomStep();
        }
        if (m_iBrightnessRepeat.load() != 0) {
            m_iBrightnessRepeat.store(0);
            restartBrightnessRepeat();
        }
    }
    m_bIconHeld = held;
}

// Wraps the four arrow keys. While the key cursor is hidden, the first press just shows it without
// moving, and in NoTabletMode it does not even do that. m_bBusy keeps pen steps out during the
// move.
void ClDrawImage::keyMove(const std::function<void()>& move)
{
    if (!isReady()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    m_bBusy.store(true);
    hidePenCursor();
    if (!m_bKeyCursorShown) {
        if (!isMode(m_strMenuMode, "NoTabletMode")) {
            drawKeyCursor();
        }
    } else {
        move();
    }
    model()->setMenuWaitTime(timespec{});
    m_bBusy.store(false);
    m_iWaitCount.store(15);
}

namespace {

// Moving the cursor: erase, change the position, 1 ms, draw.
template <class F>
void moveCursor(ClDrawImage& drawing, F change)
{
    // The erase works out its cell from the current position, so changing the position first would
    // restore the wrong cell and leave the old frame behind.
    drawing.eraseKeyCursor(0);
    change();
    pauseMs(1);
    drawing.drawKeyCursor();
}

}  // namespace

// In the row, left raises m_iRowCursor because it counts from the right end: with six cells,
// positions 0 to 5 are indexes 5 to 0. In the column, left goes to the corner first and from there
// to the right end of the row, if the mode has one.
void ClDrawImage::operateKeyLeft()
{
    keyMove([this] {
        const bool corner = m_iCursorInColumn == 1 && m_iColumnCursor == 0;
        if (m_iCursorInColumn == 0) {
            if (m_iRowCursor < m_listRowCell.size() - 1) {
                moveCursor(*this, [this] { ++m_iRowCursor; });
            }
        } else if (!corner) {
            moveCursor(*this, [this] { m_iColumnCursor = 0; });
        } else if (!isMode(m_strMenuMode, "TabletWBMode") && !isMode(m_strMenuMode, "TabletUVCMode") &&
                   !m_listRowCell.isEmpty()) {
            moveCursor(*this, [this] {
                m_iCursorInColumn = 0;
                m_iRowCursor = 0;
            });
        }
    });
}

// Works in the row alone: steps towards position 0, then crosses over to the corner.
void ClDrawImage::operateKeyRight()
{
    keyMove([this] {
        if (m_iCursorInColumn != 0) {
            return;
        }
        if (m_iRowCursor > 0) {
            moveCursor(*this, [this] { --m_iRowCursor; });
        } else {
            moveCursor(*this, [this] {
                m_iCursorInColumn = 1;
                m_iColumnCursor = 0;
            });
        }
    });
}

// From the row it jumps to the corner; in the column it climbs until the top cell, which is
// position 4 when there are five cells.
void ClDrawImage::operateKeyUp()
{
    keyMove([this] {
        if (m_iCursorInColumn == 0) {
            moveCursor(*this, [this] {
                m_iCursorInColumn = 1;
                m_iColumnCursor = 0;
            });
        } else if (m_iColumnCursor < m_listColumnCell.size() - 1) {
            moveCursor(*this, [this] { ++m_iColumnCursor; });
        }
    });
}

void ClDrawImage::operateKeyDown()
{
    keyMove([this] {
        if (m_iCursorInColumn == 1 && m_iColumnCursor > 0) {
            moveCursor(*this, [this] { --m_iColumnCursor; });
        }
    });
}

// Plays a pen press and release on the icon under the key cursor, with a pause between them so
// that the pressed picture can be seen. With no cursor showing, it brings the cursor up instead,
// after toggling the menu if a support function has ended.
void ClDrawImage::operateKeyEnter()
{
    if (!isReady()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
    m_bBusy.store(true);
    if (m_bKeyCursorShown) {
        eraseKeyCursor(0);
        setWaitTime(48);
        if (m_iCursorInColumn == 0) {
            const int i = m_listRowCell.size() - 1 - m_iRowCursor;
            // Kept from before the release, because an icon that draws a page resets m_iRowCursor
            // to 0. With six cells, positions 0 and 1 are rotation and freeze, the two that get
            // the cursor back.
            const int cursor = m_iRowCursor;
            pressRowFunc(i);
            pauseMs(250);
            releasedRowIcon(i);
            if (cursor == 0 || cursor == 1) {
                setWaitTime(1);
                pauseMs(1);
                drawKeyCursor();
            }
        } else {
            pressColumnFunc(m_listColumnCell.size() - 1 - m_iColumnCursor);
            pauseMs(25);
            // A key press has no lifted pen to end a zoom begun at the press, so the movement is
            // stopped after about 25 ms.
            stopZoomStep();
            pauseMs(240);
            releasedColumnIcon(m_listColumnCell.size() - 1 - m_iColumnCursor);
            // Page 2 zooms at the release: a short step, stopped as a lifted pen stops it.
            stopZoomStep();
            const int page = m_iMenuPage.load();
            // The menu has just been hidden, so no key cursor is drawn.
            if (page == 6 || page == 13) {
                return;
            }
            if (m_bModeChangeRequested) {
                m_bModeChangeRequested = false;
                return;
            }
            setWaitTime(0);
            pauseMs(1);
            drawKeyCursor();
        }
    } else {
        if (m_bSupportFunctionEnded.load()) {
            clearMenuWait();
            m_bSupportFunctionEnded.store(false);
            pauseMs(100);
            toggleMenuDisplay();
        }
        if (!isMode(m_strMenuMode, "NoTabletMode")) {
            drawKeyCursor();
        }
    }
    m_iWaitCount.store(15);
    clearMenuWait();
}
