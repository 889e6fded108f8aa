// Pen-tablet overlay: the framebuffer drawing surface, the tablet's input loop, strokes and the icon menu.
#pragma once

#include <QCursor>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <linux/input.h>
#include <uv.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class QPainter;
class QQmlApplicationEngine;
class QThread;
class ClFramebuffer;

// Kind of a pen event.
enum ePEN_STATE {
    PEN_OUT_OF_RANGE = 0,
    PEN_DOWN = 1,
    PEN_UP = 2,
    PEN_DRAW = 3,
    PEN_HOVER = 4,
    PEN_TABLET_ACTIVE = 7,
    PEN_TABLET_IDLE = 9,
    PEN_ERASE = 12,
    PEN_KEY_CAMERA = 14,
    PEN_KEY_WHITEBOARD = 15,
    PEN_KEY_2 = 16,
    PEN_KEY_3 = 17,
    PEN_KEY_PEN_SETTINGS = 18,
    PEN_KEY_MENU = 19,
    PEN_HOVER_SUPPORT = 20,
    PEN_CALIBRATION_ON = 22,
    PEN_CALIBRATION_OFF = 23,
};

// Model of the connected pen tablet.
enum TABLET_DEVICE_SERIES {
    TABLET_TQA_1 = 0,
    TABLET_TQA_2 = 1,
    TABLET_TQB = 2,
};

// One queued pen event: its kind and the segment from the previous to the current position.
struct stPenEvent_t {
    int kind;
    int x0;
    int y0;
    int x1;
    int y1;
};

class ClDrawImage : public QObject {
    Q_OBJECT
public:
    // Start values only; opens nothing.
    ClDrawImage();
    ~ClDrawImage() override;

    // The process's overlay: made and initialised on the first call; 0 in every case.
    static int createInstance();
    int initialize();
    int fbClose();
    // True once initialize succeeded; a failed overlay does nothing on every operation.
    bool isReady() const { return m_pPainter != nullptr; }

    // ---- Calls of the screen model and the hub's handlers ----
    virtual void setBusy(bool busy);
    virtual void setWaitCount(int count);
    virtual void setWaitTime(int sixteenths);
    virtual void hidePenCursor();
    virtual void drawMenu(int page);
    virtual int currentPage() const { return m_iMenuPage.load(); }
    virtual void rewriteAllIcon();
    virtual QString menuDisplayMode() const;
    virtual void changeMenuDisplayMode(const QString& mode);
    virtual void eraseMenu();
    virtual void resetAssistantMode(bool ended);
    virtual void setBrightnessRepeat(int direction);
    // Raised by a tablet enable: the next screen request from the hub clears the whole drawing once.
    virtual void setClearPending(bool raised) { m_bTabletDrawn.store(raised); }
    // True while the overlay unbinds and rebinds the tablet's USB port.
    virtual bool isUsbRebinding() const { return m_bUsbRebind.load(); }
    // True while a clear is pending (strokes may be on the framebuffer).
    virtual bool isClearPending() const { return m_bTabletDrawn.load(); }
    // Mode 5 clears the whole overlay without drawing the menu again.
    virtual void iconClearScreen(int mode) { iconClearScreenName(mode); }
    virtual void toggleMenuDisplay();
    virtual void operateKeyUp();
    virtual void operateKeyDown();
    virtual void operateKeyLeft();
    virtual void operateKeyRight();
    virtual void operateKeyEnter();
    // Asks the input thread to open the tablet and run its loop; returns at once.
    virtual void startUsbInputEvent() { emit sigStartUsbInputEvent(); }
    // Stops the input loop, reports the tablet unavailable and clears the model's connected flag.
    virtual void stopUsbInputEvent();

    // The overlay of the process, null while none exists (callers then skip the call).
    static inline std::atomic<ClDrawImage*> m_pDrawImage{nullptr};

    // ---- Discovery and port reset ----
    static std::string checkConnectZuvoUsbDevice();
    static TABLET_DEVICE_SERIES checkUseTqaOrTqb();
    static void execut_shortcut_callback(uv_work_t* request);
    // The parsers behind the two checks, on the text of "/proc/bus/input/devices".
    static std::string tabletEventNumber(const std::string& devices, const std::string& usbId);
    static TABLET_DEVICE_SERIES tabletSeries(const std::string& devices);

    // ---- Input ----
    // Steps 5 to 10 of a read event: gates, report assembly, activation and the pen-state table.
    void decodeInputEvent(const input_event& event);
    // Appends one record; at most kEventQueueBound, the oldest drawing records dropped first.
    void queueEvent(int kind, bool withPosition);
    static constexpr size_t kEventQueueBound = 1000;
    const std::deque<stPenEvent_t>& eventQueue() const { return m_listEvent; }
    static void usb_event_enqueue_cb(uv_timer_t* timer);
    static void usb_event_dequeue_cb(uv_timer_t* timer);
    // One dispatch of the oldest record (the dequeue timer's work).
    void dispatchEvent();
    // Hands a drawing step to the one drawing thread, which runs them in dispatch order.
    void queueDrawing(const stPenEvent_t& event);
    // Waits until the drawing thread has run every queued step.
    void waitDrawingIdle();

    // ---- Drawing ----
    int drawPaint(int x0, int y0, int x1, int y1, ePEN_STATE state);
    int rewriteIcon(int number);
    void drawKeyCursor();
    void eraseKeyCursor(int keep);

    // ---- Menu ----
    int hitTestIcon(int x0, int y0, int x1, int y1) const;
    int pressRowFunc(int i);
    int releasedRowIcon(int i);
    int pressColumnFunc(int j);
    int releasedColumnIcon(int j);
    void setIconHeld(bool held);
    static QString iconNormalPicturePath(const QString& name, bool suffixed);
    static QString iconPressedPicturePath(const QString& name);
    static QString iconPicturePath(const QString& name);
    QString iconLabelPicturePath(const QString& name, bool suffixed) const;

    // Icon functions: (mode) -> icon name; 1 execute, 2 name only, 3 select, 5 clear without a page.
    using IconFunction = QString (ClDrawImage::*)(int);
    QString iconSetting(int mode);
    QString iconPenSetting(int mode);
    QString iconPen1(int mode);
    QString iconPen2(int mode);
    QString iconClearScreenName(int mode);
    QString iconNextMenu(int mode);
    QString iconHideMenu(int mode);
    QString iconShowMenu(int mode);
    QString iconBackMenu(int mode);
    QString iconZoomIn(int mode);
    QString iconZoomOut(int mode);
    QString iconAf(int mode);
    QString iconBrightnessUp(int mode);
    QString iconBrightnessDown(int mode);
    QString iconRecordEnd(int mode);
    QString iconCameraMode(int mode);
    QString iconWbMode(int mode);
    QString iconPen1ColorSetting(int mode);
    QString iconPen1ThicknessSetting(int mode);
    QString iconPen2ColorSetting(int mode);
    QString iconPen2ThicknessSetting(int mode);
    QString iconEraserArea(int mode);
    QString iconSettingRed(int mode);
    QString iconSettingBlue(int mode);
    QString iconSettingBlack(int mode);
    QString iconSettingThinLine(int mode);
    QString iconSettingStandardLine(int mode);
    QString iconSettingThickLine(int mode);
    QString iconEraserAreaNarrow(int mode);
    QString iconEraserAreaStandard(int mode);
    QString iconEraserAreaWide(int mode);
    QString iconHighlight(int mode);
    QString iconMask(int mode);
    QString iconMicroscope(int mode);
    QString iconComparePicture(int mode);
    QString iconFreeze(int mode);
    QString iconRotation(int mode);
    QString pen1PictureName() const;
    QString pen2PictureName() const;
    QString pen1ColorSettingName() const;
    QString pen2ColorSettingName() const;
    QString pen1ThicknessSettingName() const;
    QString pen2ThicknessSettingName() const;

    // ---- Busy flag and waits ----
    void clearMenuWait();
    void setMenuWaitSeconds(int seconds);
    void restartBrightnessRepeat();

    // ---- State read by tests and the handlers ----
    bool busy() const { return m_bBusy.load(); }
    int waitCount() const { return m_iWaitCount.load(); }
    timespec waitTime() const;
    bool menuShown() const { return m_bMenuShown; }
    int rowCellCount() const { return m_iRowCellCount; }
    int columnCellCount() const { return m_iColumnCellCount; }
    bool keyCursorShown() const { return m_bKeyCursorShown; }
    int tabletInput() const { return m_iTabletInput.load(); }
    const QImage& frameBuffer() const { return m_imgFrameBuffer; }
    // The painting lock every painting path takes (recursive: menu operations nest).
    std::recursive_mutex& paintLock() const { return m_mtxPaint; }
    void setTabletSeries(TABLET_DEVICE_SERIES series) { m_eTabletSeries = series; }

    // The raw monotonic clock of every deadline (the model's too); tests replace it.
    static inline std::function<timespec()> s_clock;
    static timespec now();
    // The time plus seconds and nanoseconds, the nanoseconds carried into seconds.
    static timespec laterBy(timespec at, long seconds, long nanos);
    // now + n sixteenths of a second: n x 62.5 ms below 64, else n / 16 whole seconds.
    static timespec waitDeadline(const timespec& from, int sixteenths);
    // A deadline is set when either field is non-zero.
    static bool deadlineSet(const timespec& deadline);
    static bool later(const timespec& a, const timespec& b);

    // Target of the mouse events of pen presses; set by main, cleared before the engine goes.
    std::atomic<QQmlApplicationEngine*> m_pQmlEngine{nullptr};

signals:
    void sigStartUsbInputEvent();
    void sigStopUsbInputEvent();

public slots:
    void slotClStartUsbInputEvent();
    void slotClStopUsbInputEvent();

private:
    struct stMenuPage_t;
    static const stMenuPage_t& menuPage(int page);
    // The row's icon functions, cells 1 to 6.
    static IconFunction pictureIcon(int i);
    // Stop steps of both stop operations; rebindKeepsMenu: the twin's exception.
    void stopInput(const char* name, bool rebindKeepsMenu);
    // The loop's part of a stop, on the input thread.
    void stopLoopOnThread();
    void readOneEvent();
    void handleReport();
    void penReport();
    void endTabletInput();
    bool holdOffRunning() const;
    QImage background(int width, int height) const;
    void takeCursorOver();
    void saveUnderCursor(int x, int y);
    void drawCursorPicture(const QImage& picture, int x, int y);
    void setPenForStroke(ePEN_STATE state);
    void saveCells();
    // A running zoom of the menu ("tele" or "wide") is stopped.
    void stopZoomStep();
    QImage loadPicture(const QString& path) const;
    QImage labelPicture(IconFunction function, bool suffixed);
    QString pictureName(IconFunction function, int mode);
    void supportFunctionStart(const char* word, bool clearFirst, bool holdMenuWait);
    QString choiceName(const char* name, bool chosen) const;
    QString penColorChoice(int mode, int color, const char* word, const char* name);
    QString penWidthChoice(int mode, int width, const char* word, const char* name);
    QString eraserChoice(int mode, int size, char letter, const char* word, const char* name);
    void modeSwitch(const char* input);
    void keyMove(const std::function<void()>& move);
    void dispatchKey(int kind);
    void dispatchCamera();
    void dispatchWhiteboard();
    void dispatchMenuKey(bool penSettings);
    void dispatchCalibration(bool on);
    void forceMenuNotice();
    void postMouse(bool press, int x, int y);
    void setAssistant(const QString& mode);
    // Cursor calls belong to the GUI thread: posted there (dropped without an application).
    void onGuiThread(std::function<void()> call);
    void setOverride(const QCursor& cursor);
    void movePointer(int x, int y);
    void drawingThread();

    // Framebuffer; initialised once by the GUI thread, then read only.
    std::unique_ptr<ClFramebuffer> m_pFramebuffer;
    int m_iFbFd = 0;
    unsigned long m_ulScreenSize = 0;
    QImage m_imgFrameBuffer;
    QPainter* m_pPainter = nullptr;
    QThread* m_pUsbThread = nullptr;
    mutable std::recursive_mutex m_mtxPaint;  // every painting and menu state change
    QMutex m_mtxDraw;                         // a drawing step
    QMutex m_mtxMenu;                         // menu cells and key cursor

    // Input loop; the input thread's alone, except where atomic.
    uv_loop_t* m_pLoop = nullptr;
    uv_timer_t m_stEnqueueTimer{};
    uv_timer_t m_stDequeueTimer{};
    uv_async_t m_stStopAsync{};
    std::mutex m_mtxLoop;  // guards m_bLoopRunning and the stop handle
    bool m_bLoopRunning = false;
    int m_iPrevX = -1;
    int m_iPrevY = -1;
    int m_iCurX = -1;
    int m_iCurY = -1;
    std::atomic<int> m_iUsbFd{-1};
    std::atomic<int> m_iTabletInput{0};
    int m_iReadRetry = 300;
    int m_iPenButtonState = 0;
    stPenEvent_t m_stEvent{};
    input_event m_stInputEvent{};
    TABLET_DEVICE_SERIES m_eTabletSeries = TABLET_TQA_1;
    int m_iData[8] = {};
    int m_iHalf[4] = {};
    bool m_bDeferredStart = false;
    std::atomic<bool> m_bInputSuspended{false};
    std::atomic<bool> m_bUsbRebind{false};
    std::deque<stPenEvent_t> m_listEvent;

    // Drawing thread: steps in dispatch order.
    std::thread m_drawThread;
    std::mutex m_mtxDrawQueue;  // guards the three below
    std::condition_variable m_cvDrawQueue;
    std::deque<stPenEvent_t> m_drawQueue;
    bool m_bDrawRunning = false;
    bool m_bDrawStop = false;

    // Pen cursor and strokes (under m_mtxPaint).
    int m_iPenX = 0;
    int m_iPenY = 0;
    int m_iNoHitCount = 0;
    bool m_bCursorDirty = false;
    bool m_bCursorHidden = false;
    bool m_bEraseStarted = false;
    int m_iCursorMode = 1;
    bool m_bCalibration = false;
    int m_iLastHit = 0;
    std::set<int> m_setDirtyIcon;
    // Pictures are held as images: the drawing thread paints them.
    QImage m_pixCalibration;
    QImage m_pixPenCursor;
    QImage m_pixEraserCursor;
    QImage m_pixOsdCursor;
    QImage m_imgUnderCursor;
    QImage m_imgUnderKeyCursor;
    QCursor m_curEraser;
    QImage m_imgCurEraser;  // m_curEraser's picture, for painting off the GUI thread
    QCursor m_curOverride;
    QCursor m_curBlank;

    // Menu (under m_mtxPaint).
    int m_iRowCursor = 0;
    int m_iColumnCursor = 0;
    int m_iCursorInColumn = 1;
    int m_iRowCellCount = 0;
    int m_iColumnCellCount = 0;
    std::atomic<int> m_iMenuPage{0};
    bool m_bMenuShown = false;
    bool m_bKeyCursorShown = false;
    bool m_bIconHeld = false;
    bool m_bSkipIconRedraw = false;
    bool m_bModeChangeRequested = false;
    bool m_bZoomMoving = false;
    QString m_strMenuMode;
    QList<int> m_listRowX = {5, 72, 139, 206, 273, 340};
    QList<int> m_listColumnY = {3, 65, 127, 189, 251, 313, 375, 414};
    QList<QString> m_listSupportIcon = {QStringLiteral("HIGHLIGHT"), QStringLiteral("MASK_ICON"),
                                        QStringLiteral("MICROSCOPE"), QStringLiteral("COMPAREPICTURE"),
                                        QStringLiteral("FREEZE"), QStringLiteral("ROTATION")};
    QList<QImage> m_listColumnCell;
    QList<QImage> m_listRowCell;
    QList<QImage> m_listColumnStr;
    QList<QImage> m_listRowStr;
    int m_iPen1Color = 0;
    int m_iPen1Thickness = 255;
    int m_iPen2Color = 0;
    int m_iPen2Thickness = 255;
    int m_iEraserSize = 255;
    int m_iEditPen = 255;
    int m_iSelectedPen = 255;

    // Busy flag and waits: plain values read by every thread.
    std::atomic<bool> m_bBusy{false};
    std::atomic<int> m_iWaitCount{0};
    mutable std::mutex m_mtxTime;  // guards the two timespecs
    timespec m_tsWaitTime{};
    timespec m_tsBrightnessRepeat{};
    std::atomic<int> m_iBrightnessRepeat{0};
    std::atomic<bool> m_bSupportFunctionEnded{false};
    std::atomic<bool> m_bTabletDrawn{false};
};
