// Pen-tablet overlay as the screen model reaches it: the operations it calls, behind one process-wide pointer.
#pragma once

#include <QString>

#include <atomic>

class ClDrawImage {
public:
    virtual ~ClDrawImage() = default;

    virtual void setBusy(bool busy) = 0;
    virtual void setWaitCount(int count) = 0;
    virtual void setWaitTime(int sixteenths) = 0;
    virtual void hidePenCursor() = 0;
    virtual void drawMenu(int page) = 0;
    virtual int currentPage() const = 0;
    virtual void rewriteAllIcon() = 0;
    virtual QString menuDisplayMode() const = 0;
    virtual void changeMenuDisplayMode(const QString& mode) = 0;
    virtual void eraseMenu() = 0;
    virtual void resetAssistantMode(bool reset) = 0;
    virtual void setBrightnessRepeat(int direction) = 0;
    // Raised by a tablet enable: the next screen request from the hub clears the whole drawing once.
    virtual void setClearPending(bool raised) = 0;
    // True while the overlay unbinds and rebinds the tablet's USB port.
    virtual bool isUsbRebinding() const = 0;
    // True while a clear is pending (strokes may be on the framebuffer).
    virtual bool isClearPending() const = 0;
    // Mode 5 clears the whole overlay without drawing the menu again.
    virtual void iconClearScreen(int mode) = 0;
    virtual void toggleMenuDisplay() = 0;
    // Keys of the tablet icon menu.
    virtual void operateKeyUp() = 0;
    virtual void operateKeyDown() = 0;
    virtual void operateKeyLeft() = 0;
    virtual void operateKeyRight() = 0;
    virtual void operateKeyEnter() = 0;
    // Asks the input thread to open the tablet and run its loop; returns at once.
    virtual void startUsbInputEvent() = 0;
    // Stops the input loop, reports the tablet unavailable and clears the model's connected flag.
    virtual void stopUsbInputEvent() = 0;

    // The overlay of the process, null while none exists (callers then skip the call).
    // Set by main on the GUI thread; read by the model on any thread.
    static inline std::atomic<ClDrawImage*> m_pDrawImage{nullptr};
};
