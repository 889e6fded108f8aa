// Pen-tablet overlay: the icon functions, each a cell's picture name and action, and the pen picture names.
#include "ClDrawImage.h"

#include "ClScreenMsgProc.h"

#include <QPainter>
#include <QPixmap>

#include <chrono>
#include <thread>

namespace {

void pauseUs(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

ClScreenMsgProc* model() { return ClScreenMsgProc::instance(); }

// These are Qt::GlobalColor enum numbers, not RGB values. None of the three is 0, which leaves 0
// free to mean that the colour is not yet known.
constexpr int kBlack = Qt::black;
constexpr int kRed = Qt::red;
constexpr int kBlue = Qt::blue;

QString suffixed(const QString& name, bool chosen) { return name + (chosen ? QStringLiteral("_P") : QStringLiteral("_N")); }

// "PEN1_BLACK" and the like: the field's colour, or the model's word while it is not yet known.
QString colorPart(int color, const QString& word)
{
    // Only 0 sends the choice to the model's word. RED is the fallback on both paths, for an
    // unlisted word as for an unlisted number.
    if (color == 0) {
        return word == QLatin1String("black") ? QStringLiteral("BLACK")
                                              : word == QLatin1String("blue") ? QStringLiteral("BLUE") : QStringLiteral("RED");
    }
    return color == kBlack ? QStringLiteral("BLACK") : color == kBlue ? QStringLiteral("BLUE") : QStringLiteral("RED");
}

QString widthPart(int width, const QString& word)
{
    // Here 255 marks a width not yet known, as 0 does for colours. Widths 6 and 18 have their own
    // names; 12 and any other number give STANDARD.
    if (width == 255) {
        return word == QLatin1String("thin") ? QStringLiteral("THIN") : word == QLatin1String("thick") ? QStringLiteral("THICK") : QStringLiteral("STANDARD");
    }
    return width == 6 ? QStringLiteral("THIN") : width == 18 ? QStringLiteral("THICK") : QStringLiteral("STANDARD");
}

bool inMode(const QString& mode, const char* word) { return mode == QLatin1String(word); }

}  // namespace

// The name must match a picture's name: a field equal to kBlue gives "PEN1_BLUE", to which
// iconPen1 adds "_P" or "_N" and the settings page "_SETTING".
QString ClDrawImage::pen1PictureName() const { return QStringLiteral("PEN1_") + colorPart(m_iPen1Color, model()->get_pen1_color()); }
QString ClDrawImage::pen2PictureName() const { return QStringLiteral("PEN2_") + colorPart(m_iPen2Color, model()->get_pen2_color()); }
QString ClDrawImage::pen1ColorSettingName() const { return pen1PictureName() + QStringLiteral("_SETTING"); }
QString ClDrawImage::pen2ColorSettingName() const { return pen2PictureName() + QStringLiteral("_SETTING"); }
QString ClDrawImage::pen1ThicknessSettingName() const
{
    // A width of 6 gives "PEN1_THIN_LINE_SETTING"; with 255 and the model's word "thick" it is
    // "PEN1_THICK_LINE_SETTING".
    return QStringLiteral("PEN1_") + widthPart(m_iPen1Thickness, model()->get_pen1_thickness()) + QStringLiteral("_LINE_SETTING");
}
QString ClDrawImage::pen2ThicknessSettingName() const
{
    return QStringLiteral("PEN2_") + widthPart(m_iPen2Thickness, model()->get_pen2_thickness()) + QStringLiteral("_LINE_SETTING");
}

// ---- page icons ----

QString ClDrawImage::iconSetting(int mode)
{
    if (mode == 1) {
        model()->set_state_scene(QStringLiteral("state_setting"));
    }
    return QStringLiteral("SETTING");
}

QString ClDrawImage::iconPenSetting(int mode)
{
    if (mode == 1) {
        drawMenu(7);
    }
    // Only mode 3 gives the "_P" picture. Mode 1 opens page 7 and still returns the "_N" name.
    return suffixed(QStringLiteral("SETTING"), mode == 3);
}

QString ClDrawImage::iconPen1(int mode)
{
    // Modes 1 and 3 both move the selection, but only mode 1 tells the model. The field is set
    // before the name is built, so the returned name already shows pen 1 as chosen.
    if (mode == 1 || mode == 3) {
        m_iSelectedPen = 1;
    }
    if (mode == 1) {
        model()->set_selected_pen(QStringLiteral("pen1"));
    }
    return suffixed(pen1PictureName(), m_iSelectedPen == 1);
}

QString ClDrawImage::iconPen2(int mode)
{
    if (mode == 1 || mode == 3) {
        m_iSelectedPen = 2;
    }
    if (mode == 1) {
        model()->set_selected_pen(QStringLiteral("pen2"));
    }
    return suffixed(pen2PictureName(), m_iSelectedPen == 2);
}

QString ClDrawImage::iconClearScreenName(int mode)
{
    // Set in every mode, even when a caller wants only the name; each path then runs clearMenuWait
    // before it returns.
    m_bBusy.store(true);
    if (mode == 3) {
        clearMenuWait();
        return QStringLiteral("CLEAR_SCREEN_P");
    }
    // Modes 1 and 5 both wipe the overlay, but only mode 1 draws the menu again. Mode 5 serves
    // supportFunctionStart, where another function takes over the screen. If the painter is not
    // ready, the wipe is skipped and the name is still returned.
    if ((mode == 1 || mode == 5) && isReady()) {
        std::lock_guard<std::recursive_mutex> paint(m_mtxPaint);
        // Source mode makes the background replace the strokes, alpha included; blending would
        // leave strokes visible under its transparent parts.
        m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
        m_pPainter->drawImage(0, 0, background(800, 480));
        if (m_bIconHeld) {
            setIconHeld(false);
        }
        // An entirely transparent cursor, so the pointer cannot be seen during the sweep below.
        QImage clear(64, 64, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        // The image is captured by value because the lambda may outlive this block, and QPixmap
        // has to be made on the GUI thread.
        onGuiThread([this, clear] { setOverride(QCursor(QPixmap::fromImage(clear), -1, -1)); });
        // The pointer sweeps the upper left so that the scene drops its hover states.
        for (int x : {3, 66, 129, 192}) {
            for (int y : {3, 66, 129, 192, 255, 318}) {
                movePointer(x, y);
                // Four columns by six rows make 24 stops, so the sweep takes at least 240 ms, all
                // of it with the paint mutex held. Other painting waits that long.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (mode == 1) {
            drawMenu(inMode(m_strMenuMode, "TabletWBMode") ? 11 : 1);
        }
        m_bCursorDirty = true;
        onGuiThread([this] { setOverride(m_curEraser); });
        m_iCursorMode = 0;
        // Parks the pointer just past the right edge: the background is 800 pixels wide, so its
        // last column is 799.
        movePointer(800, 400);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The pen position has to follow the parked pointer, or later cursor work would start from
        // the place before the sweep.
        m_iPenX = 800;
        m_iPenY = 400;
        onGuiThread([this] {
            m_curOverride = m_curBlank;
            setOverride(m_curOverride);
        });
    }
    clearMenuWait();
    return QStringLiteral("CLEAR_SCREEN_N");
}

QString ClDrawImage::iconNextMenu(int mode)
{
    if (mode == 1) {
        // Next cycles through the pages of the mode: 1, 3, 4 and back to 1 with the camera, 1, 5
        // and back to 1 with UVC, 11 and 12 in turn on the whiteboard. On other pages it does
        // nothing.
        switch (m_iMenuPage.load()) {
        case 1:
            drawMenu(inMode(m_strMenuMode, "TabletUVCMode") ? 5 : 3);
            break;
        case 3:
            drawMenu(4);
            break;
        case 4:
        case 5:
            drawMenu(1);
            break;
        case 11:
            drawMenu(12);
            break;
        case 12:
            drawMenu(11);
            break;
        default:
            break;
        }
    }
    return QStringLiteral("NEXT_MENU");
}

QString ClDrawImage::iconHideMenu(int mode)
{
    if (mode == 1) {
        // Pages 13 and 6 are the hidden forms of the whiteboard menu and of the others;
        // iconShowMenu leads back to 11 and 1.
        drawMenu(inMode(m_strMenuMode, "TabletWBMode") ? 13 : 6);
    }
    return QStringLiteral("HIDE_MENU");
}

QString ClDrawImage::iconShowMenu(int mode)
{
    if (mode == 1) {
        if (inMode(m_strMenuMode, "TabletWBMode")) {
            drawMenu(11);
        } else if (inMode(m_strMenuMode, "TabletCameraMode") || inMode(m_strMenuMode, "TabletUVCMode")) {
            drawMenu(1);
        } else if (inMode(m_strMenuMode, "NoTabletMode")) {
            drawMenu(0);
        }
    }
    return QStringLiteral("SHOW_MENU");
}

QString ClDrawImage::iconBackMenu(int mode)
{
    if (mode == 1) {
        const int page = m_iMenuPage.load();
        // Goes up one level: from a choice page (8 to 10) to page 7, and from page 7 to the first
        // page of the mode.
        if (page == 7) {
            drawMenu(inMode(m_strMenuMode, "TabletWBMode") ? 11 : 1);
        } else if (page >= 8 && page <= 10) {
            drawMenu(7);
        }
    }
    return QStringLiteral("BACK_MENU");
}

QString ClDrawImage::iconZoomIn(int mode)
{
    if (mode == 1) {
        m_bZoomMoving = true;
        model()->setZoomAction(QStringLiteral("tele"));
    }
    return QStringLiteral("ZOOM_IN");
}

QString ClDrawImage::iconZoomOut(int mode)
{
    if (mode == 1) {
        m_bZoomMoving = true;
        model()->setZoomAction(QStringLiteral("wide"));
    }
    return QStringLiteral("ZOOM_OUT");
}

QString ClDrawImage::iconAf(int mode)
{
    if (mode == 1) {
        model()->setAfAction();
    }
    return QStringLiteral("AF");
}

QString ClDrawImage::iconBrightnessUp(int mode)
{
    if (mode == 1) {
        model()->setBrightnessAdjustmentAction(QStringLiteral("up"));
        // The first step is sent at once and 1 then selects repeating upwards; iconBrightnessDown
        // uses 2.
        setBrightnessRepeat(1);
    } else {
        // Any mode but 1 stops the repeat, so even a call made only for the picture name ends it.
        setBrightnessRepeat(0);
    }
    return QStringLiteral("BRIGHTNESS_UP");
}

QString ClDrawImage::iconBrightnessDown(int mode)
{
    if (mode == 1) {
        model()->setBrightnessAdjustmentAction(QStringLiteral("down"));
        setBrightnessRepeat(2);
    } else {
        setBrightnessRepeat(0);
    }
    return QStringLiteral("BRIGHTNESS_DOWN");
}

QString ClDrawImage::iconRecordEnd(int mode)
{
    if (mode == 1) {
        // recordingStartAndStop takes no direction, so the state is tested first; this key is
        // meant only to end a running recording.
        if (model()->copyWord(&stAllSettingValue_t::iRecordState) == 1) {
            model()->recordingStartAndStop();
        }
        if (m_iMenuPage.load() != 1) {
            drawMenu(1);
        }
    }
    return QStringLiteral("RECORD_END");
}

void ClDrawImage::modeSwitch(const char* input)
{
    // The request flag, the menu wait and the hidden cursor are all in place before
    // set_state_input, which comes last so that the overlay is quiet when the input changes.
    m_bModeChangeRequested = true;
    model()->startMenuWait(32);
    m_bBusy.store(true);
    m_iWaitCount.store(15);
    hidePenCursor();
    eraseKeyCursor(0);
    setWaitTime(48);
    model()->set_state_input(QLatin1String(input));
}

QString ClDrawImage::iconCameraMode(int mode)
{
    if (mode == 1) {
        // Pressing the key of the mode already in use clears the drawing instead of switching. The
        // returned name is not needed here.
        if (inMode(m_strMenuMode, "TabletCameraMode")) {
            iconClearScreenName(1);
        } else {
            modeSwitch("Camera");
        }
    }
    return QStringLiteral("CAMERA_MODE");
}

QString ClDrawImage::iconWbMode(int mode)
{
    if (mode == 1) {
        if (inMode(m_strMenuMode, "TabletWBMode")) {
            iconClearScreenName(1);
        } else {
            modeSwitch("whiteboard");
        }
    }
    return QStringLiteral("WB_MODE");
}

// ---- pen settings (page 7 and the choice pages) ----

QString ClDrawImage::iconPen1ColorSetting(int mode)
{
    if (mode == 1) {
        m_iSelectedPen = 1;
        model()->set_selected_pen(QStringLiteral("pen1"));
        // Pages 8 and 9 serve both pens, and penColorChoice and penWidthChoice read m_iEditPen to
        // know which one to change. It must be set before drawMenu, or the page would mark the
        // other pen's value.
        m_iEditPen = 1;
        drawMenu(8);
    }
    return pen1ColorSettingName();
}

QString ClDrawImage::iconPen1ThicknessSetting(int mode)
{
    if (mode == 1) {
        m_iSelectedPen = 1;
        model()->set_selected_pen(QStringLiteral("pen1"));
        m_iEditPen = 1;
        drawMenu(9);
    }
    return pen1ThicknessSettingName();
}

QString ClDrawImage::iconPen2ColorSetting(int mode)
{
    if (mode == 1) {
        m_iSelectedPen = 2;
        model()->set_selected_pen(QStringLiteral("pen2"));
        // Opens the same page 8 as pen 1 does; only m_iEditPen tells the two apart.
        m_iEditPen = 2;
        drawMenu(8);
    }
    return pen2ColorSettingName();
}

QString ClDrawImage::iconPen2ThicknessSetting(int mode)
{
    if (mode == 1) {
        m_iSelectedPen = 2;
        model()->set_selected_pen(QStringLiteral("pen2"));
        m_iEditPen = 2;
        drawMenu(9);
    }
    return pen2ThicknessSettingName();
}

QString ClDrawImage::iconEraserArea(int mode)
{
    if (mode == 1) {
        drawMenu(10);
    }
    return QStringLiteral("ERASER_AREA");
}

// The frame of every choice: mode 1 stores and sends, mode 3 stores only; the name marks the choice.
QString ClDrawImage::penColorChoice(int mode, int color, const char* word, const char* name)
{
    // A reference, so the store and the comparison below work on the pen being edited. Any
    // m_iEditPen other than 1 means pen 2.
    int& field = m_iEditPen == 1 ? m_iPen1Color : m_iPen2Color;
    if (mode == 1 || mode == 3) {
        field = color;
    }
    if (mode == 1) {
        if (m_iEditPen == 1) {
            model()->set_pen1_color(QLatin1String(word));
        } else {
            model()->set_pen2_color(QLatin1String(word));
        }
    }
    // Compared after the store, so modes 1 and 3 always return the "_P" name; in other modes the
    // name tells whether this colour is the current one.
    return suffixed(QLatin1String(name), field == color);
}

QString ClDrawImage::penWidthChoice(int mode, int width, const char* word, const char* name)
{
    int& field = m_iEditPen == 1 ? m_iPen1Thickness : m_iPen2Thickness;
    if (mode == 1 || mode == 3) {
        // With m_iEditPen 1, mode 3 and width 18, m_iPen1Thickness becomes 18 and the result is
        // "SETTING_THICK_LINE_P", while the model keeps its old word.
        field = width;
    }
    if (mode == 1) {
        if (m_iEditPen == 1) {
            model()->set_pen1_thickness(QLatin1String(word));
        } else {
            model()->set_pen2_thickness(QLatin1String(word));
        }
    }
    return suffixed(QLatin1String(name), field == width);
}

QString ClDrawImage::eraserChoice(int mode, int size, char letter, const char* word, const char* name)
{
    // Mode 3 changes only the size. The cursor picture and the model's word change in mode 1, so
    // until then the cursor keeps its former shape.
    if (mode == 1 || mode == 3) {
        m_iEraserSize = size;
    }
    if (mode == 1) {
        // The letter completes the file name, so 's' loads Q47T_Cursor_ERASER_s.png; its case must
        // match the file's.
        const QImage picture = loadPicture(QStringLiteral("/usr/picture/Q47T_Cursor_ERASER_") + QLatin1Char(letter) +
                                           QStringLiteral(".png"));
        m_imgCurEraser = picture;
        // The picture travels by value into the GUI thread, where the pixmap must be built. A hot
        // spot of -1, -1 puts it at the centre of the picture.
        onGuiThread([this, picture] { m_curEraser = QCursor(QPixmap::fromImage(picture), -1, -1); });
        model()->set_size_of_eraser(QLatin1String(word));
    }
    return suffixed(QLatin1String(name), m_iEraserSize == size);
}

QString ClDrawImage::iconSettingRed(int mode) { return penColorChoice(mode, kRed, "red", "SETTING_RED"); }
QString ClDrawImage::iconSettingBlue(int mode) { return penColorChoice(mode, kBlue, "blue", "SETTING_BLUE"); }
QString ClDrawImage::iconSettingBlack(int mode) { return penColorChoice(mode, kBlack, "black", "STTING_BLACK"); }
QString ClDrawImage::iconSettingThinLine(int mode) { return penWidthChoice(mode, 6, "thin", "SETTING_THIN_LINE"); }
QString ClDrawImage::iconSettingStandardLine(int mode)
{
    return penWidthChoice(mode, 12, "standard", "SETTING_STANDARD_LINE");
}
QString ClDrawImage::iconSettingThickLine(int mode) { return penWidthChoice(mode, 18, "thick", "SETTING_THICK_LINE"); }
QString ClDrawImage::iconEraserAreaNarrow(int mode)
{
    return eraserChoice(mode, 6, 's', "small", "SETTING_ERASER_AREA_NARROW");
}
QString ClDrawImage::iconEraserAreaStandard(int mode)
{
    return eraserChoice(mode, 12, 'm', "standard", "SETTING_ERASER_AREA_STANDARD");
}
QString ClDrawImage::iconEraserAreaWide(int mode)
{
    return eraserChoice(mode, 18, 'l', "large", "SETTING_ERASER_AREA_WIDE");
}

// ---- the row: support functions, freeze and rotation ----

void ClDrawImage::supportFunctionStart(const char* word, bool clearFirst, bool holdMenuWait)
{
    setBrightnessRepeat(0);
    if (clearFirst) {
        // Must run before the fields below are set: it sweeps the pointer, changes the cursor and
        // ends the menu wait, which would disturb the state prepared for the new function.
        iconClearScreenName(5);
    }
    m_bSkipIconRedraw = true;
    m_iWaitCount.store(10);
    m_bBusy.store(true);
    m_bCursorHidden = true;
    // Its callers set either clearFirst or holdMenuWait, never both: highlight and compare hold
    // the wait and keep the drawing, mask and microscope clear it.
    if (holdMenuWait) {
        timespec due = now();
        // Adding whole seconds leaves tv_nsec as it was, so no carry is needed.
        due.tv_sec += 2;
        model()->setMenuWaitTime(due);
    }
    pauseUs(20);
    setAssistant(QLatin1String(word));
}

QString ClDrawImage::iconHighlight(int mode)
{
    if (mode == 1) {
        supportFunctionStart("hightlight", false, true);
    }
    return QStringLiteral("HIGHLIGHT");
}

QString ClDrawImage::iconMask(int mode)
{
    if (mode == 1) {
        supportFunctionStart("mask", true, false);
    }
    return QStringLiteral("MASK_ICON");
}

QString ClDrawImage::iconMicroscope(int mode)
{
    if (mode == 1) {
        supportFunctionStart("microscope", true, false);
    }
    return QStringLiteral("MICROSCOPE");
}

QString ClDrawImage::iconComparePicture(int mode)
{
    if (mode == 1) {
        supportFunctionStart("compare", false, true);
    }
    return QStringLiteral("COMPAREPICTURE");
}

QString ClDrawImage::iconFreeze(int mode)
{
    // Read before the action, so mode 1 returns the name for the state before the press.
    const bool frozen = model()->copyWord(&stAllSettingValue_t::iFreezeState) == 1;
    if (mode == 1) {
        model()->setFreezeAction();
    }
    // Mode 3 shows the state the press will lead to: frozen gives "FREEZE_N", not frozen gives
    // "FREEZE_P".
    return suffixed(QStringLiteral("FREEZE"), mode == 3 ? !frozen : frozen);
}

QString ClDrawImage::iconRotation(int mode)
{
    const int angle = model()->copyWord(&stAllSettingValue_t::iRotationState);
    const bool frozen = model()->copyWord(&stAllSettingValue_t::iFreezeState) != 0;
    int next;
    if (model()->get_S1_20() == QLatin1String("Rotation180")) {
        // With "Rotation180" there are only two positions: 90, 180 and 270 all go to 0, and any
        // other angle goes to 180.
        next = angle == 90 || angle == 180 || angle == 270 ? 0 : 180;
    } else {
        // Otherwise quarter turns: 0 to 90, 90 to 180, 180 to 270 and 270 back to 0. An unlisted
        // angle is treated as 0.
        next = angle == 180 ? 270 : angle == 270 ? 0 : angle == 90 ? 180 : 90;
    }
    // Any non-zero freeze state blocks the turn, and the line below then shows the current angle
    // even in mode 3.
    if (mode == 1 && !frozen) {
        model()->setRotationAction();
    }
    // Only mode 3 shows the angle to come. At 90 without "Rotation180" it returns "ROTATION_180",
    // while mode 1 asks for the turn and still returns "ROTATION_090".
    const int shown = mode == 3 && !frozen ? next : angle;
    switch (shown) {
    case 180:
        return QStringLiteral("ROTATION_180");
    case 270:
        return QStringLiteral("ROTATION_270");
    case 90:
        return QStringLiteral("ROTATION_090");
    default:
        return QStringLiteral("ROTATION_N");
    }
}
