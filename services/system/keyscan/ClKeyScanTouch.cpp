// Key scanner's touch-key panel: set-up, touch-sensor programming and check, touches as virtual clicks.
#include "ClKeyScan.h"
#include "keyScanHandles.h"

#include "am_log.h"
#include "am_path.h"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The same number is spelled out in the paths and export text of kTouchGpioSetup, so both must
// change together.
constexpr int kTouchGpioPort = 353;

// Touch keys: key code, status register and bit.
struct stTOUCH_KEY_t {
    int code;
    uint8_t statusRegister;
    uint8_t bit;
};
// One status byte can report several keys: 0x30 from register 0x2a matches bits 0x10 and 0x20,
// giving codes 46 and 32. Each code listed here also gets its own release timer in initialize.
constexpr stTOUCH_KEY_t kTouchKeys[] = {
    {46, 0x2a, 0x10}, {32, 0x2a, 0x20}, {18, 0x2a, 0x40}, {33, 0x2a, 0x80},
    {34, 0x2b, 0x01}, {35, 0x2b, 0x02}, {23, 0x2b, 0x04},
};

struct stTOUCH_REGISTER_t {
    uint8_t reg;
    uint8_t value;
};
// Set-up table; the check list is the same table without its last entry.
constexpr stTOUCH_REGISTER_t kTouchSetup[] = {
    {0x00, 0xf0}, {0x01, 0x07}, {0x02, 0xf4}, {0x03, 0xff}, {0x04, 0x97}, {0x05, 0x55}, {0x06, 0x56},
    {0x07, 0xf9}, {0x08, 0xf6}, {0x09, 0xff}, {0x0a, 0x0d}, {0x0b, 0x0a}, {0x0c, 0x0a}, {0x0d, 0x0a},
    {0x0e, 0x0d}, {0x0f, 0x0d}, {0x10, 0x0d}, {0x11, 0x0d}, {0x12, 0x0d}, {0x13, 0x0d}, {0x14, 0x0d},
    {0x15, 0x0a}, {0x16, 0x0a}, {0x17, 0x0a}, {0x18, 0x0a}, {0x19, 0x0a}, {0x30, 0x80}, {0x31, 0x0c},
    {0x32, 0x01}, {0x33, 0x01}, {0x34, 0x05}, {0x35, 0x01}, {0x36, 0x04}, {0x37, 0x04}, {0x38, 0x04},
    {0x39, 0x20}, {0x3a, 0xd0}, {0x3b, 0x00}, {0x3c, 0x05}, {0x3d, 0x00}, {0x2f, 0x8f},
};
// Leaves 40 of the 41 entries to check. The entry for 0x2f must stay last, because the exclusion
// goes by position.
constexpr size_t kTouchCheckEntries = sizeof(kTouchSetup) / sizeof(kTouchSetup[0]) - 1;

// The GPIO set-up of the interrupt line, each text appended to its sysfs file.
struct stGPIO_STEP_t {
    const char* path;
    const char* text;
};
// Export has to come first, since the gpio353 directory appears only once the line is exported.
// Exporting a line that is already exported fails, and the remaining steps still apply.
constexpr stGPIO_STEP_t kTouchGpioSetup[] = {
    {"/sys/class/gpio/export", "353\n"},
    {"/sys/class/gpio/gpio353/direction", "in\n"},
    {"/sys/class/gpio/gpio353/active_low", "0\n"},
    {"/sys/class/gpio/gpio353/edge", "rising\n"},
};

constexpr useconds_t kFramePauseUs = 10;
constexpr int kInterruptWaitMs = 100;

}  // namespace

// A repeated call after success returns 0 at once, and a null loop selects libuv's default one.
// m_pHandles must already exist. Failures return -1 without undoing earlier steps, and
// m_bInitialized is set only after initHandles succeeds.
int ClKeyScan::initialize(uv_loop_t* loop)
{
    if (m_bInitialized) {
        return 0;
    }
    m_pLoop = loop != nullptr ? loop : uv_default_loop();
    for (const auto& key : kTouchKeys) {
        auto* timer = new stKEY_TIMER_t;
        timer->scanner = this;
        m_pHandles->virtualKeyTimers[key.code] = timer;
    }
    for (auto& entry : m_pHandles->virtualKeyTimers) {
        uv_timer_init(m_pLoop, &entry.second->timer);
        // onVirtualRelease gets only the libuv handle, so data leads it back to the key code and
        // the scanner. The timers stay idle until pushVirtualKey starts them.
        entry.second->timer.data = entry.second;
    }
    m_iKeyFd = ::open(am::devicePath("/dev/input/event1").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_iKeyFd < 0) {
        LOG_ERROR("Failed open 1");
        return -1;
    }
    // The interrupt line's set-up; its results are not looked at, the value file's open is the check.
    AbstGpioSysfs& sysfs = gpioSysfs();
    for (const auto& step : kTouchGpioSetup) {
        const int fd = sysfs.openFile(step.path, O_WRONLY | O_APPEND);
        if (fd >= 0) {
            (void)sysfs.writeFile(fd, step.text, std::strlen(step.text));
            sysfs.closeFile(fd);
        }
    }
    if (sysfs.openEdgeLine(kTouchGpioPort, &m_gpioLine) < 0) {
        LOG_ERROR("Failed open 1");
        return -1;
    }
    sysfs.rearmEdgeLine(m_gpioLine);
    // Both start at 1 and so act as locks. They must be ready before reset_touchsensor, whose
    // frames wait on m_spiSem in transdata.
    sem_init(&m_keySem, 0, 1);
    sem_init(&m_spiSem, 0, 1);
    m_bSemaphores = true;
    if (openSpi() < 0) {
        return -1;
    }
    reset_touchsensor();
    if (initHandles(true) < 0) {
        return -1;
    }
    m_bInitialized = true;
    setPowerLED(2);
    return 0;
}

// Sends 1 and then 0 to 0x0b with a 1 ms gap, waits for the interrupt line, then programs and
// checks the registers. Failures are logged and the sequence carries on. It needs the SPI link and
// m_gpioLine open.
void ClKeyScan::reset_touchsensor()
{
    if (frame({0x00, 0x0b, 0x01}) < 0) {
        LOG_ERROR("Failed transfer data on spi");
    }
    usleep(1000);
    if (frame({0x00, 0x0b, 0x00}) < 0) {
        LOG_ERROR("Failed transfer data on spi");
    }
    gpioSysfs().rearmEdgeLine(m_gpioLine);
    struct pollfd wait {};
    wait.fd = m_gpioLine.pollFd;
    wait.events = static_cast<short>(m_gpioLine.edgeEvent | POLLERR);
    // Waits at most 100 ms for the edge. A timeout returns 0, which is not logged, and programming
    // goes ahead regardless.
    if (::poll(&wait, 1, kInterruptWaitMs) < 0) {
        LOG_ERROR("Failed poll function");
    }
    if (frame({0x80, 0x2f, 0x88}) < 0) {
        LOG_ERROR("Failed transfer data on spi");
    }
    init_touchsensor();
    (void)chk_touchsensor();
}

void ClKeyScan::init_touchsensor()
{
    std::vector<char> rx;
    if (frame({0x00, 0x80, 0x00}, &rx) < 0) {
        LOG_ERROR("Failed transfer data on spi");
    }
    // Converting through uint8_t keeps the version within 0 to 255, so 0x90 is stored as 144 and
    // not as a negative number. After a failed transfer it is 0.
    m_iPanelVersion = static_cast<uint8_t>(rx.back());
    for (const auto& entry : kTouchSetup) {
        if (frame({0x80, entry.reg, entry.value}) < 0) {
            LOG_ERROR("Failed transfer data on spi");
        }
        usleep(kFramePauseUs);
    }
}

// Reads each register back and continues past a mismatch, so one run logs every differing entry
// before returning -1.
int ClKeyScan::chk_touchsensor()
{
    int result = 0;
    for (size_t i = 0; i < kTouchCheckEntries; ++i) {
        const stTOUCH_REGISTER_t& entry = kTouchSetup[i];
        // The top bit marks a read, so register 0x01 is requested as 0x81. The error log prints
        // this address, in decimal 129, and not the table's number.
        const uint8_t sent = static_cast<uint8_t>(entry.reg | 0x80);
        std::vector<char> rx;
        if (frame({0x80, sent, entry.value}, &rx) < 0) {
            LOG_ERROR("Failed transfer data on spi");
        }
        const uint8_t read = static_cast<uint8_t>(rx.back());
        if (read != entry.value) {
            LOG_ERROR("reg error(%d) : %d %d", sent, entry.value, read);
            result = -1;
        }
        usleep(kFramePauseUs);
    }
    return result;
}

int ClKeyScan::getPanelVersion()
{
    return m_iPanelVersion;
}

void ClKeyScan::key_scan_cb(uv_poll_t* handle, int status, int events)
{
    auto* self = static_cast<ClKeyScan*>(handle->data);
    if (status < 0) {
        LOG_ERROR("Failed Poll : %d", status);
        return;
    }
    // Done before the event test, so the line is rearmed even when the event is then rejected.
    gpioSysfs().rearmEdgeLine(self->m_gpioLine);
    // The line is watched with a poll(2) bit, but libuv reports its own flags, so the expected bit
    // is translated first. The comparison below is exact: an extra flag beside the expected one
    // also rejects the event.
    const int edge = self->m_gpioLine.edgeEvent == POLLPRI ? UV_PRIORITIZED : UV_READABLE;
    if (events != edge) {
        LOG_ERROR("This events parameter are violation");
        return;
    }
    // Both registers are read on each edge, as 0xaa and 0xab, because the keys are spread over the
    // two. A failed transfer yields 0 and therefore no key.
    for (uint8_t reg : {uint8_t{0x2a}, uint8_t{0x2b}}) {
        std::vector<char> rx;
        if (self->frame({0x80, static_cast<uint8_t>(reg | 0x80), 0x00}, &rx) < 0) {
            LOG_ERROR("Failed transfer data on spi");
        }
        const uint8_t touched = static_cast<uint8_t>(rx.back());
        for (const auto& key : kTouchKeys) {
            if (key.statusRegister == reg && (touched & key.bit) != 0) {
                self->pushVirtualKey(key.code);
            }
        }
    }
}

// Sends the press at once and leaves the release to the key's timer. Another push within 200 ms
// restarts the timer: pushes at 0 and 150 ms give two presses and one release at about 350 ms.
// Codes without a timer are ignored. Call it on the loop thread, as libuv timers are not
// thread-safe.
void ClKeyScan::pushVirtualKey(int code)
{
    const auto it = m_pHandles->virtualKeyTimers.find(code);
    if (it == m_pHandles->virtualKeyTimers.end()) {
        return;
    }
    create_virtualkeyevent(static_cast<char>(code), KEY_STATE_PRESS);
    stKEY_TIMER_t* timer = it->second;
    timer->code = code;
    uv_timer_stop(&timer->timer);
    uv_timer_start(&timer->timer, &ClKeyScan::onVirtualRelease, kVirtualReleaseMs, 0);
}

void ClKeyScan::onVirtualRelease(uv_timer_t* handle)
{
    auto* timer = static_cast<stKEY_TIMER_t*>(handle->data);
    const int code = timer->code;
    // Cleared before the release is sent, so a further expiry without a new push would send
    // nothing.
    timer->code = -1;
    uv_timer_stop(handle);
    if (code >= 0) {
        timer->scanner->create_virtualkeyevent(static_cast<char>(code), KEY_STATE_RELEASE);
    }
}
