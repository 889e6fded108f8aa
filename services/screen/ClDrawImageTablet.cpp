// Pen-tablet overlay: discovery, port reset and the input loop that turns tablet reports into pen events.
#include "ClDrawImage.h"

#include "ClScreenMsgProc.h"

#include "am_log.h"
#include "am_path.h"

#include <QThread>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/select.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Finds the pen tablet in the kernel's input device list, opens its event node and turns the
// reports into queued pen events. The start slot runs a libuv loop on the calling thread and
// returns only when a stop has closed the loop's handles. One timer reads and decodes a single
// input event per tick, the other runs the dequeue callback on the same thread. A stop from
// another thread goes through an async handle, so that the input thread closes timers and
// descriptor itself. m_mtxLoop guards m_bLoopRunning, and m_iTabletInput is 1 while a tablet
// session is active.
constexpr const char* kDevices = "/proc/bus/input/devices";
constexpr const char* kTabletPort = "/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0";
constexpr const char* kTabletPortName = "2-1";
constexpr int EV_ZUVO_TQ_STATUS = 26;
constexpr int EV_ZUVO_TQ_DATA = 27;
constexpr int EV_ZUVO_TQ_WORD = 28;
// Report wait (select time-out) of each series, seconds.
constexpr int kReportWait[] = {5, 2, 3};

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Each line gets its newline back, also a last one that had none, and the length cuts below count
// it. Empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line + "\n");
    }
    return out;
}

// A list that can't be opened reads as empty text, which the callers treat like a list without the
// tablet.
std::string readDevices()
{
    std::ifstream in(am::devicePath(kDevices), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Searches from the start after each cut, so a part formed by joining the rest goes too: "aabb"
// without "ab" ends empty. The part must not be empty, since an empty one is found forever.
void removeAll(std::string& text, const std::string& part)
{
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part)) {
        text.erase(at, part.size());
    }
}

// The flush makes the write happen before the stream's state is taken as the result; a failed open
// or write gives false.
bool writeBindFile(const char* name)
{
    std::ofstream out(am::devicePath(std::string("/sys/bus/usb/drivers/usb/") + name));
    out << kTabletPortName;
    return static_cast<bool>(out.flush());
}

ClScreenMsgProc* model() { return ClScreenMsgProc::instance(); }

}  // namespace

// ---- discovery ----

// The lines the device's grep and sed pick: the first with the port path, the one two below
// it; each cut at the length the commands' readers took.
std::string ClDrawImage::tabletEventNumber(const std::string& devices, const std::string& usbId)
{
    const std::vector<std::string> all = lines(devices);
    size_t n = 0;
    // Stops at the first line with the port path; n equal to the size means that no line has it,
    // which includes an empty list.
    while (n < all.size() && all[n].find(kTabletPort) == std::string::npos) {
        ++n;
    }
    if (n == all.size()) {
        LOG_ERROR("buf is empty");
        return "";
    }
    // The USB id has to lie within the first 127 characters of that line; one beyond the cut
    // counts as absent.
    const std::string sysfs = all[n].substr(0, 127);
    if (sysfs.find(usbId) == std::string::npos) {
        LOG_ERROR("qtstr_org:%s", sysfs.c_str());
        return "";
    }
    // The kernel's list has Uniq between Sysfs and Handlers, hence two below. A list that ends
    // earlier gives an empty string, which the "event" check turns down.
    std::string handlers = n + 2 < all.size() ? all[n + 2].substr(0, 63) : std::string();
    if (handlers.find("event") == std::string::npos) {
        LOG_ERROR("qtstr:%s", handlers.c_str());
        return "";
    }
    // Leaves the bare number: "H: Handlers=event3 \n" becomes "3".
    removeAll(handlers, "H: Handlers=event");
    removeAll(handlers, "\n");
    removeAll(handlers, " ");
    return handlers;
}

// Takes the first line that has the maker's prefix and a closing quote after it, then looks for
// the model in its first 63 characters. Without such a line or a known model it logs and falls
// back to TABLET_TQA_1, so callers always get a usable series.
TABLET_DEVICE_SERIES ClDrawImage::tabletSeries(const std::string& devices)
{
    std::string name;
    for (const std::string& line : lines(devices)) {
        const size_t at = line.find("Name=\"ZUVO Co.,Ltd. TQ");
        // 22 is the length of the searched prefix, so the quote that opens the name can't pass for
        // the closing one.
        if (at != std::string::npos && line.find('"', at + 22) != std::string::npos) {
            name = line.substr(0, 63);
            break;
        }
    }
    if (name.find("TQA-1") != std::string::npos) {
        return TABLET_TQA_1;
    }
    if (name.find("TQA-2") != std::string::npos) {
        return TABLET_TQA_2;
    }
    if (name.find("TQB") != std::string::npos) {
        return TABLET_TQB;
    }
    LOG_ERROR("unknown device");
    return TABLET_TQA_1;
}

std::string ClDrawImage::checkConnectZuvoUsbDevice() { return tabletEventNumber(readDevices(), am::tabletUsbId()); }

TABLET_DEVICE_SERIES ClDrawImage::checkUseTqaOrTqb() { return tabletSeries(readDevices()); }

void ClDrawImage::execut_shortcut_callback(uv_work_t*)
{
    LOG_DEBUG("execut_shortcut_callback");
    if (ClDrawImage* drawing = m_pDrawImage.load()) {
        // Set before the unbind, so that a slotClStopUsbInputEvent brought on by the port's reset
        // finds it and leaves the menu state alone.
        drawing->m_bUsbRebind.store(true);
    }
    writeBindFile("unbind");
    sleepMs(200);
    writeBindFile("bind");
}

// ---- start and stop ----

void ClDrawImage::slotClStartUsbInputEvent()
{
    LOG_DEBUG("slotClStartUsbInputEvent");
    ClScreenMsgProc* m = model();
    if (m_iUsbFd.load() > 0) {
        LOG_WARN("tablet usb device is opened already");
        m->m_bTabletConnected.store(false);
        return;
    }
    // Also the start at the thread's start, which no "connected" asked for: the hub's
    // "disconnected" stops what runs, and a second "connected" starts nothing.
    m->m_bTabletConnected.store(true);
    // Both failing exits below, no number found and no open node, take the connected flag back and
    // leave m_iUsbFd untouched.
    const std::string number = checkConnectZuvoUsbDevice();
    if (number.empty()) {
        LOG_ERROR("device event num is nothing");
        m->m_bTabletConnected.store(false);
        return;
    }
    // Needed before the loop runs: the series picks the report wait and the rule by which a
    // session starts and ends.
    m_eTabletSeries = checkUseTqaOrTqb();
    const std::string path = "/dev/input/event" + number;
    LOG_DEBUG("strOpenDevice:%s", path.c_str());
    const int fd = open(am::devicePath(path).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        LOG_WARN("Failed open %s", path.c_str());
        m->m_bTabletConnected.store(false);
        return;
    }
    m_iUsbFd.store(fd);
    LOG_DEBUG("m_pDrawImage->m_iUsbFd:%d", fd);
    if (m_pLoop == nullptr) {
        m_pLoop = uv_default_loop();
    }
    {
        std::lock_guard<std::mutex> lock(m_mtxLoop);
        // A "disconnected" while the tablet was looked for and opened: the tablet is gone.
        if (!m->m_bTabletConnected.load()) {
            m_iUsbFd.store(-1);
            close(fd);
            LOG_DEBUG("end slotClStartUsbInputEvent");
            return;
        }
        // Handle, data pointer and flag are set under one lock, since stopInput sends to the
        // handle as soon as it sees m_bLoopRunning. A stop sent before uv_run stays pending and is
        // served once the loop turns.
        uv_async_init(m_pLoop, &m_stStopAsync, [](uv_async_t* async) {
            static_cast<ClDrawImage*>(async->data)->stopLoopOnThread();
        });
        m_stStopAsync.data = this;
        m_bLoopRunning = true;
    }
    uv_timer_init(m_pLoop, &m_stEnqueueTimer);
    uv_timer_init(m_pLoop, &m_stDequeueTimer);
    m_stEnqueueTimer.data = this;
    m_stDequeueTimer.data = this;
    // Both timers fire at once and then every millisecond, one after the other on this thread, so
    // a wait in the reading holds up the dequeue callback too.
    uv_timer_start(&m_stEnqueueTimer, usb_event_enqueue_cb, 0, 1);
    uv_timer_start(&m_stDequeueTimer, usb_event_dequeue_cb, 0, 1);
    // Runs until the stop has closed every handle.
    uv_run(m_pLoop, UV_RUN_DEFAULT);
    LOG_DEBUG("end slotClStartUsbInputEvent");
}

void ClDrawImage::stopUsbInputEvent() { stopInput("stopUsbInputEvent", false); }

void ClDrawImage::slotClStopUsbInputEvent() { stopInput("slotClStopUsbInputEvent", true); }

// Resets the session's flags at once, whichever thread calls, and leaves the loop's end to the
// input thread. rebindKeepsMenu skips the menu update while a port reset is under way.
void ClDrawImage::stopInput(const char* name, bool rebindKeepsMenu)
{
    LOG_DEBUG("%s", name);
    ClScreenMsgProc* m = model();
    if (!(rebindKeepsMenu && m_bUsbRebind.load())) {
        m->forceUpdateMenuStateOnlyNotify(false);
    }
    m_bInputSuspended.store(false);
    // Set directly and not through endTabletInput, so a stop queues no PEN_TABLET_IDLE; the
    // positions are reset when the next session starts.
    m_iTabletInput.store(0);
    m->setTabletEnable(false);
    // The timers, the loop and the device belong to the input thread.
    std::unique_lock<std::mutex> lock(m_mtxLoop);
    // Cleared as the stop is asked, under the lock: a "connected" from now on starts the input again
    // once this stop has ended it, and a start between its open and its loop gives up.
    m->m_bTabletConnected.store(false);
    if (m_bLoopRunning && QThread::currentThread() == thread()) {
        // stopLoopOnThread takes the same non-recursive mutex, so holding it here would deadlock.
        lock.unlock();
        stopLoopOnThread();
    } else if (m_bLoopRunning) {
        // Sent with the lock held: stopLoopOnThread closes the handle under the same lock, so it
        // can't be closed between the check and the send.
        uv_async_send(&m_stStopAsync);
    }
}

// Must run on the loop's thread, as libuv handles other than the async send aren't thread-safe.
// Closing all three handles leaves the loop nothing to wait for, which lets uv_run return. A
// second call finds m_bLoopRunning false and does nothing.
void ClDrawImage::stopLoopOnThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mtxLoop);
        if (!m_bLoopRunning) {
            return;
        }
        m_bLoopRunning = false;
        uv_close(reinterpret_cast<uv_handle_t*>(&m_stStopAsync), nullptr);
    }
    uv_timer_stop(&m_stEnqueueTimer);
    uv_timer_stop(&m_stDequeueTimer);
    uv_close(reinterpret_cast<uv_handle_t*>(&m_stEnqueueTimer), nullptr);
    uv_close(reinterpret_cast<uv_handle_t*>(&m_stDequeueTimer), nullptr);
    m_iReadRetry = 300;
    m_iPenButtonState = 0;
    m_stEvent = stPenEvent_t{};
    // The exchange gives the descriptor to one closer only, and readOneEvent returns early once it
    // sees -1.
    const int fd = m_iUsbFd.exchange(-1);
    if (fd >= 0) {
        close(fd);
    }
}

// ---- reading ----

void ClDrawImage::usb_event_enqueue_cb(uv_timer_t* timer) { static_cast<ClDrawImage*>(timer->data)->readOneEvent(); }

// One timer tick: waits for a report, reads one input_event and hands it to decodeInputEvent.
// Every failure just returns, and the next tick tries again.
void ClDrawImage::readOneEvent()
{
    const int fd = m_iUsbFd.load();
    if (fd < 0) {
        return;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    // The enum's values index kReportWait, so a new series needs its entry there. Built anew each
    // time because Linux select changes the time it is given.
    timeval wait{kReportWait[m_eTabletSeries], 0};
    // Blocks the whole loop for up to the wait, so a stop sent by another thread is served only
    // after this returns.
    const int ready = select(fd + 1, &readable, nullptr, nullptr, &wait);
    if (ready == 0) {
        // Silence for the whole wait ends an active session; without one the time-out means
        // nothing.
        if (m_iTabletInput.load() == 1) {
            endTabletInput();
        }
        return;
    }
    if (ready < 0) {
        LOG_ERROR("error select()");
        return;
    }
    if (!FD_ISSET(fd, &readable)) {
        LOG_ERROR("FD_ISSET error");
        return;
    }
    if (read(fd, &m_stInputEvent, sizeof m_stInputEvent) != static_cast<ssize_t>(sizeof m_stInputEvent)) {
        // Saved first, as the signal and the log may change errno. A short read counts as a
        // failure too.
        const int error = errno;
        // Counting from 300, 300 failures use up the retries and the next one asks for the stop,
        // after about 3 s of 10 ms pauses. The failures need not be in a row.
        if (m_iReadRetry < 1) {
            m_iReadRetry = 300;
            emit sigStopUsbInputEvent();
        } else {
            --m_iReadRetry;
        }
        LOG_WARN("errno = %d", error);
        sleepMs(10);
        return;
    }
    decodeInputEvent(m_stInputEvent);
}

void ClDrawImage::endTabletInput()
{
    m_iTabletInput.store(0);
    queueEvent(PEN_TABLET_IDLE, false);
    // -1 means no earlier position, so the next session doesn't draw a line from where this one
    // ended.
    m_iPrevX = m_iPrevY = m_iCurX = m_iCurY = -1;
}

// Builds an eight-byte report from one or two events, lets it start, continue or end the session,
// and passes it to handleReport only while a session is active.
void ClDrawImage::decodeInputEvent(const input_event& event)
{
    ClScreenMsgProc* m = model();
    if (!m->cameraJsonExist() || m_bInputSuspended.load()) {
        return;
    }
    const uint32_t value = static_cast<uint32_t>(event.value);
    // Highest byte first: 0x10118813 gives 0x10, 0x11, 0x88, 0x13.
    const int bytes[4] = {static_cast<int>((value >> 24) & 0xFF), static_cast<int>((value >> 16) & 0xFF),
                          static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)};
    int report[8] = {};
    if (event.type == EV_ZUVO_TQ_STATUS || event.type == EV_ZUVO_TQ_DATA) {
        // Code 33 brings the first four bytes, which wait in m_iHalf until code 34 brings the rest
        // and completes the report.
        if (event.code == 33) {
            std::copy(bytes, bytes + 4, m_iHalf);
            return;
        }
        if (event.code != 34) {
            LOG_ERROR(event.type == EV_ZUVO_TQ_STATUS ? "EV_ZUVO_TQ_STATUS: unknown data"
                                                      : "EV_ZUVO_TQ_DATA: unknown data");
            return;
        }
        std::copy(m_iHalf, m_iHalf + 4, report);
        std::copy(bytes, bytes + 4, report + 4);
    } else if (event.type == EV_ZUVO_TQ_WORD) {
        // A word report has four bytes only; the other four stay 0.
        std::copy(bytes, bytes + 4, report);
    } else {
        return;
    }
    std::copy(report, report + 8, m_iData);

    // TABLET_TQA_2 skips this: any complete report may start its session, and only the select
    // time-out ends it. For the others 0x11 counts only within a session, and a report that is no
    // start ends it: 0x12 0x53 0x00 starts, 0x12 0x53 0x04 ends.
    if (m_eTabletSeries != TABLET_TQA_2) {
        const bool starts = m_iData[0] == 0x10 || (m_iData[0] == 0x12 && m_iData[1] == 0x53 && (m_iData[2] & 4) == 0);
        if (m_iData[0] == 0x11) {
            if (m_iTabletInput.load() != 1) {
                return;
            }
        } else if (!starts) {
            if (m_iTabletInput.load() == 1) {
                endTabletInput();
            }
            return;
        }
    }
    if (m_iTabletInput.load() != 1) {
        // Reports before the live picture has started are dropped but remembered, and the first
        // one after it waits a second before the session opens.
        if (!m->liveStarted()) {
            m_bDeferredStart = true;
            return;
        }
        if (m_bDeferredStart) {
            m_bDeferredStart = false;
            sleepMs(1000);
        }
        m_iTabletInput.store(1);
        // Queued before the report itself is handled, so the session's start precedes its first
        // pen event.
        queueEvent(PEN_TABLET_ACTIVE, false);
        m_iPrevX = m_iPrevY = m_iCurX = m_iCurY = -1;
    }
    handleReport();
}

// Splits shortcut keys (0x11 0x4B) from pen reports (0x10). A 0x12 report has done its work in
// decodeInputEvent and queues nothing here.
void ClDrawImage::handleReport()
{
    if (m_iData[0] == 0x11) {
        if (m_iData[1] != 0x4B) {
            return;
        }
        const int key = m_iData[2];
        int kind = -1;
        if (key >= 0 && key <= 5) {
            // Keys 0 to 5 are added to PEN_KEY_CAMERA, so the six kinds must stay consecutive and
            // in key order.
            kind = PEN_KEY_CAMERA + key;
        } else if (key == 16) {
            kind = PEN_CALIBRATION_ON;
        } else if (key == 17) {
            kind = PEN_CALIBRATION_OFF;
        }
        if (kind < 0) {
            LOG_ERROR("tablet shortcut command:unknown:0x%x", key);
            return;
        }
        queueEvent(kind, false);
        // The next pen report starts afresh and isn't joined to the position before the key.
        m_iPrevX = m_iPrevY = m_iCurX = m_iCurY = -1;
    } else if (m_iData[0] == 0x10) {
        penReport();
    }
}

// Scales the position, then steps the pen's state: 0 out of range, 4 hovering, 1 touching. State 0
// is left only by a hover report, so a touch there is ignored until the pen has hovered.
void ClDrawImage::penReport()
{
    // Low byte first: 0x80 0x3E is 128 + 256 * 62 = 16000, so x is 800.
    const int x = (m_iData[2] + 256 * m_iData[3]) / 20;
    // Multiplied before the division to keep the precision: 5000 * 480 / 10000 is 240. The largest
    // raw value, 65535, still fits an int. Neither axis is clamped.
    const int y = (m_iData[4] + 256 * m_iData[5]) * 480 / 10000;
    // The first report is its own predecessor, a segment of no length. After 100, a report of 110
    // gives the segment 100 to 110.
    m_iPrevX = m_iCurX == -1 ? x : m_iCurX;
    m_iCurX = x;
    m_iPrevY = m_iCurY == -1 ? y : m_iCurY;
    m_iCurY = y;
    const int status = m_iData[1];
    const bool side = status == 0x12 || status == 0x13;
    switch (m_iPenButtonState) {
    case 0:
        if (status == 0x10) {
            m_iPenButtonState = 4;
            queueEvent(PEN_HOVER, true);
        }
        break;
    case 4:
        if (status == 0x10) {
            // A resting pen queues nothing, which keeps repeated reports out of the queue.
            if (m_iPrevX != m_iCurX || m_iPrevY != m_iCurY) {
                queueEvent(PEN_HOVER, true);
            }
        } else if (status == 0x11) {
            m_iPenButtonState = 1;
            queueEvent(PEN_DOWN, true);
        } else if (side) {
            queueEvent(PEN_ERASE, true);
        } else if (status == 0x00) {
            m_iPenButtonState = 0;
            m_iPrevX = m_iPrevY = m_iCurX = m_iCurY = -1;
            // Only the kind is set; leaving the range queues no event.
            m_stEvent.kind = PEN_OUT_OF_RANGE;
        }
        break;
    case 1:
        if (status == 0x10) {
            m_iPenButtonState = 4;
            queueEvent(PEN_UP, true);
        } else if (status == 0x11) {
            queueEvent(PEN_DRAW, true);
        } else if (side) {
            queueEvent(PEN_ERASE, true);
        } else {
            LOG_ERROR("data[0]:0x%x data[1]:0x%x", 0x10, status);
        }
        break;
    default:
        break;
    }
}

// Queues a copy of m_stEvent. Without a position the copy still carries the coordinates of the
// last positioned event, so readers must go by the kind.
void ClDrawImage::queueEvent(int kind, bool withPosition)
{
    m_stEvent.kind = kind;
    if (withPosition) {
        m_stEvent.x0 = m_iPrevX;
        m_stEvent.y0 = m_iPrevY;
        m_stEvent.x1 = m_iCurX;
        m_stEvent.y1 = m_iCurY;
    }
    if (m_listEvent.size() >= kEventQueueBound) {
        // Strokes and cursor moves go first; the state changes and keys are kept.
        auto drop = std::find_if(m_listEvent.begin(), m_listEvent.end(), [](const stPenEvent_t& e) {
            return e.kind == PEN_DRAW || e.kind == PEN_ERASE || e.kind == PEN_HOVER;
        });
        // One event goes for each that comes, so the queue stays within its bound: of down, draw,
        // up the draw is dropped. With nothing but state changes and keys the oldest goes.
        m_listEvent.erase(drop != m_listEvent.end() ? drop : m_listEvent.begin());
    }
    m_listEvent.push_back(m_stEvent);
}
