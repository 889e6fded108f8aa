// Front-panel key scanner: key events to notifications, the panel SPI link, LEDs, FPGA and touch keys.
#pragma once

#include "gpioSysfs.h"
#include "spiTransport.h"

#include <uv.h>

#include <linux/input.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The key record is the kernel's own evdev record as the input device writes it: 16 bytes on the
// 32-bit target (int32 seconds and microseconds, type, code, value), 24 on a 64-bit build.

typedef enum {
    KEY_STATE_NONE = 0,
    KEY_STATE_PRESS = 1,
    KEY_STATE_RELEASE = 2,
    KEY_STATE_REPEAT = 3,
    KEY_STATE_HOLD = 4,
} E_KEY_STATE;

struct keyscan_context_s {
    input_event event;
    E_KEY_STATE state;
};

// This build's model; "KD-16" and "KD-85" carry the touch-key panel.
constexpr const char* KEYSCAN_BUILD_MODEL = "Q-47T";

class ClKeyScan {
public:
    using fnKEY = std::function<int(input_event)>;
    using fnKEY_PAIR = std::function<int(input_event, input_event)>;

    // Key timing (ms) and the keys the machine treats apart.
    static constexpr unsigned kHoldMs = 1000;
    static constexpr unsigned kLongHoldMs = 5000;
    static constexpr unsigned kRepeatMs = 350;
    static constexpr unsigned kVirtualReleaseMs = 200;
    static constexpr uint16_t kLongHoldKey = 35;
    static constexpr uint16_t kRepeatKeys[] = {36, 23};

    // The process's scanner: created and initialised for the build's model unless one exists;
    // 0 when one exists afterwards, -1 when initialisation failed (nothing is left behind).
    // The loop must not run yet, or this must run on its thread.
    static int create_instance(uv_loop_t* loop);
    static ClKeyScan* getInstance();
    static void destroy_instance();

    // A scanner for model, with its SPI transport. The scanner's handles belong to its loop:
    // destroy it with that loop not running; the handles' memory is released as the loop
    // next runs their close callbacks.
    ClKeyScan(std::string model, std::unique_ptr<AbstSpiTransport> spi);
    ClKeyScan(const ClKeyScan&) = delete;
    ClKeyScan& operator=(const ClKeyScan&) = delete;

    // Scan control and notification switches; from any thread (handle work goes to the loop).
    virtual int startScan();
    virtual void stopScan();
    // Ends the key actions for good: waits for the one running, and none runs after it. Not from
    // a key action.
    virtual void stopWork();
    virtual void setKeyEventsEnable(bool enable);
    virtual void setPressEnable(bool enable);
    virtual void setReleaseEnable(bool enable);
    virtual void setHoldEnable(bool enable);
    virtual void setCombinationEnable(bool enable);
    // Panel backlight and power LED (touch-key panels).
    virtual void setBacklightOn(bool on);
    virtual void setPowerLEDMode(int mode);
    virtual void setRepeatEnable(bool enable);
    // A callback set while its notification is switched off takes effect when it is switched on.
    virtual void setPressCallback(fnKEY callback);
    virtual void setReleaseCallback(fnKEY callback);
    virtual void setHoldCallback(fnKEY callback);
    virtual void setCombinationCallback(fnKEY_PAIR callback);
    virtual void setRepeatCallback(fnKEY callback);
    virtual int getPanelVersion();
    virtual char getBacklight();
    virtual void setBacklight(char level);
    virtual char getPowerLED();
    virtual void setPowerLED(char value);
    // RGB-output FPGA.
    virtual int setForResolution(int resolution);
    virtual int setRgbInit(char value);
    virtual int setRgbEn(char value);
    virtual char getRgbOutReady();
    virtual ~ClKeyScan();
    virtual int initialize(uv_loop_t* loop);
    virtual int initialize_v9m(uv_loop_t* loop);
    virtual void init_touchsensor();
    virtual int chk_touchsensor();
    virtual void reset_touchsensor();
    // One full-duplex frame of at most 16 bytes: rx gets one byte per byte sent. 0 or -1.
    virtual int transdata(std::vector<char>& tx, std::vector<char>& rx);
    // A key press (1) or release (2) of code, as if the panel had sent it.
    virtual void create_virtualkeyevent(char code, E_KEY_STATE state);
    virtual void pushVirtualKey(int code);

    static void poll_cb(uv_poll_t* handle, int status, int events);
    static void key_scan_cb(uv_poll_t* handle, int status, int events);
    static void proc_func_callback(uv_work_t* request);

    int waitRgbInit(int value);
    std::string getRgbEnFpgaVersion();
    int getRgbFpgaDebugStatus();
    int atStartupRgbSequence(int resolution);
    int afterStartingRgbSequence(int resolution);

private:
    enum class eTimer { HOLD, REPEAT_START, REPEAT };
    // The libuv handles; released by the last close callback, since the loop may still hold them.
    struct stHANDLES_t;
    // One record waiting for its work request; a timer's record names the step that started it.
    struct stQUEUED_t {
        std::shared_ptr<keyscan_context_s> record;
        bool fromTimer;
        uint64_t step;
    };

    bool touchModel() const;
    int openSpi();
    int initHandles(bool touch);
    void post(std::function<void()> command);
    static void onCommands(uv_async_t* handle);
    // Loop thread: queues one record for the key-state machine. One work request is in flight at
    // a time and takes the oldest record; its completion queues the next, so the records are
    // handled in arrival order and a long notification holds one pool thread only.
    void queueRecord(const keyscan_context_s& record, bool fromTimer, uint64_t step);
    void queueWork();
    static void afterWork(uv_work_t* request, int status);
    // Work thread, m_keySem held: one step of the key-state machine.
    void step(const stQUEUED_t& queued);
    // Orders the loop to stop m_keyTimer and, with ms, to start it for kind on the current key.
    void orderTimer(bool start, eTimer kind = eTimer::HOLD, unsigned ms = 0);
    static void onKeyTimer(uv_timer_t* timer);
    static void onVirtualRelease(uv_timer_t* timer);
    void notify(fnKEY ClKeyScan::*slot, const input_event& event);
    template <typename Fn>
    void switchEnable(bool& flag, Fn& active, Fn& saved, bool enable, const Fn& noop);
    static bool isRepeatKey(uint16_t code);
    // One frame through transdata; rx, when given, receives the answer.
    int frame(std::initializer_list<uint8_t> bytes, std::vector<char>* rx = nullptr);
    // A read frame's answer byte (its last), or 0xff after a failed transfer (logged).
    char readFrame(std::initializer_list<uint8_t> bytes);

    static ClKeyScan* s_pInstance;

    std::string m_strModel;
    std::unique_ptr<AbstSpiTransport> m_pSpi;  // owned; open from set-up to destruction
    bool m_bInitialized = false;
    bool m_bPressEnable = true;
    bool m_bReleaseEnable = true;
    bool m_bHoldEnable = true;
    bool m_bCombinationEnable = true;
    bool m_bRepeatEnable = true;
    uv_loop_t* m_pLoop = nullptr;
    stHANDLES_t* m_pHandles = nullptr;  // m_keyPoll, m_touchPoll, m_keyTimer, m_virtualKeyTimers
    int m_iKeyFd = -1;
    AbstGpioSysfs::stEDGE_LINE_t m_gpioLine;  // the GPIO 353 value file (touch-key models)
    int m_iSpiFd = -1;
    keyscan_context_s m_current{};  // guarded by m_keySem
    uint64_t m_uiStep = 0;          // steps taken; guarded by m_keySem
    sem_t m_keySem;
    sem_t m_spiSem;
    bool m_bSemaphores = false;
    int m_iPanelVersion = 0;

    std::mutex m_slotMutex;  // guards the flags and callables below
    fnKEY m_onPress, m_onRelease, m_onHold, m_onRepeat;
    fnKEY_PAIR m_onCombination;
    fnKEY m_savedPress, m_savedRelease, m_savedHold, m_savedRepeat;
    fnKEY_PAIR m_savedCombination;

    std::mutex m_queueMutex;  // guards m_records and m_commands
    std::deque<stQUEUED_t> m_records;  // in arrival order; each work request takes the oldest
    bool m_bWorkInFlight = false;      // loop thread only
    std::atomic<bool> m_bWorkStopped{false};
    std::deque<std::function<void()>> m_commands;  // handle work for the loop thread
};
