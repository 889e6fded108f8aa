// Key scanner: the input device read on the loop, the key-state machine on libuv work threads.
#include "ClKeyScan.h"
#include "keyScanHandles.h"

#include "am_log.h"
#include "am_path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr const char* kKeyDevice = "/dev/input/event1";

// Fills a slot that has no callback or is switched off: calling an empty std::function would throw
// on the work thread.
int noKey(input_event)
{
    return 0;
}

int noKeyPair(input_event, input_event)
{
    return 0;
}

}  // namespace

ClKeyScan* ClKeyScan::s_pInstance = nullptr;

namespace {
// Creation and destruction of the process's scanner: the wake-ups and the screen service's
// thread may both ask for it.
std::mutex g_instanceMutex;
}  // namespace

ClKeyScan::ClKeyScan(std::string model, std::unique_ptr<AbstSpiTransport> spi)
    : m_strModel(std::move(model)),
      m_pSpi(std::move(spi)),
      m_onPress(noKey),
      m_onRelease(noKey),
      m_onHold(noKey),
      m_onRepeat(noKey),
      m_onCombination(noKeyPair),
      m_savedPress(noKey),
      m_savedRelease(noKey),
      m_savedHold(noKey),
      m_savedRepeat(noKey),
      m_savedCombination(noKeyPair)
{
    // The handles live apart from the scanner because libuv uses their memory until the close
    // callbacks have run, which is after the destructor has returned.
    m_pHandles = new stHANDLES_t;
}

ClKeyScan::~ClKeyScan()
{
    stopScan();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Queued commands capture this, so none may be left for the loop to run once the object is
        // gone.
        m_commands.clear();
        m_records.clear();
    }
    m_pHandles->closeAll();  // the loop runs the close callbacks, which release the handles
    m_pHandles = nullptr;
    // The destructor also serves a scanner whose initialization failed half-way, so each resource
    // is released only if it was obtained.
    if (m_bSemaphores) {
        sem_destroy(&m_keySem);
        sem_destroy(&m_spiSem);
    }
    if (m_iKeyFd >= 0) {
        ::close(m_iKeyFd);
    }
    gpioSysfs().closeEdgeLine(&m_gpioLine);
    m_pSpi->closeDevice();
}

int ClKeyScan::create_instance(uv_loop_t* loop)
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // A second call succeeds without looking at its loop: the scanner stays on the loop it was
    // created with.
    if (s_pInstance != nullptr) {
        return 0;
    }
    s_pInstance = new ClKeyScan(KEYSCAN_BUILD_MODEL, makeSpiTransport());
    const bool touch = s_pInstance->touchModel();
    if ((touch ? s_pInstance->initialize(loop) : s_pInstance->initialize_v9m(loop)) < 0) {
        LOG_ERROR(touch ? "Failed initialize" : "Failed initialize_v9m");
        delete s_pInstance;
        s_pInstance = nullptr;
        return -1;
    }
    return 0;
}

// The lock covers the reading of the pointer only. The caller must not go on using the scanner
// while another thread may call destroy_instance.
ClKeyScan* ClKeyScan::getInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return s_pInstance;
}

void ClKeyScan::destroy_instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    delete s_pInstance;
    s_pInstance = nullptr;
}

bool ClKeyScan::touchModel() const
{
    return m_strModel.compare(0, 5, "KD-16") == 0 || m_strModel.compare(0, 5, "KD-85") == 0;
}

// Registers the handles with the loop. Each ready flag is set right after its init succeeded, so
// that after a failure the flags tell which handles libuv knows and which were never set up.
int ClKeyScan::initHandles(bool touch)
{
    stHANDLES_t& h = *m_pHandles;
    if (uv_async_init(m_pLoop, &h.commands, &ClKeyScan::onCommands) != 0) {
        return -1;
    }
    h.commandsReady = true;
    h.commands.data = this;
    if (uv_poll_init(m_pLoop, &h.keyPoll, m_iKeyFd) != 0) {
        LOG_ERROR("Failed uv_poll_init");
        return -1;
    }
    h.keyPollReady = true;
    h.keyPoll.data = this;
    if (touch) {
        if (uv_poll_init(m_pLoop, &h.touchPoll, m_gpioLine.pollFd) != 0) {
            LOG_ERROR("Failed uv_poll_init");
            return -1;
        }
        h.touchPollReady = true;
        h.touchPoll.data = this;
    }
    uv_timer_init(m_pLoop, &h.keyTimer.timer);
    h.timerReady = true;
    h.keyTimer.scanner = this;
    // The timer's data is its own record, not the scanner as with the other handles: onKeyTimer
    // needs the kind, the key event and the step number stored there, and reaches the scanner
    // through it.
    h.keyTimer.timer.data = &h.keyTimer;
    return 0;
}

int ClKeyScan::initialize_v9m(uv_loop_t* loop)
{
    if (m_bInitialized) {
        return 0;
    }
    m_pLoop = loop != nullptr ? loop : uv_default_loop();
    // The device's node, or the sandbox's FIFO of the same records.
    m_iKeyFd = ::open(am::devicePath(kKeyDevice).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_iKeyFd < 0) {
        LOG_ERROR("Failed open 1");
        return -1;
    }
    sem_init(&m_keySem, 0, 1);
    sem_init(&m_spiSem, 0, 1);
    // Set before the steps that can still fail, so that the destructor destroys the semaphores
    // after a failure there too.
    m_bSemaphores = true;
    if (openSpi() < 0) {
        return -1;
    }
    if (initHandles(false) < 0) {
        return -1;
    }
    // Set last: startScan and stopScan post through the async handle, which must exist by then.
    m_bInitialized = true;
    return 0;
}

// Hands a command to the loop thread. The libuv poll and timer calls may be made only there, while
// key steps run on a work thread and callers may be on others; uv_async_send is the one call that
// any thread may make.
void ClKeyScan::post(std::function<void()> command)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_commands.push_back(std::move(command));
    }
    uv_async_send(&m_pHandles->commands);
}

void ClKeyScan::onCommands(uv_async_t* handle)
{
    auto* self = static_cast<ClKeyScan*>(handle->data);
    // libuv may merge several sends into one wake-up, so the queue is emptied here, in the order
    // of posting, instead of taking one command per call.
    for (;;) {
        std::function<void()> command;
        {
            std::lock_guard<std::mutex> lock(self->m_queueMutex);
            if (self->m_commands.empty()) {
                return;
            }
            command = std::move(self->m_commands.front());
            self->m_commands.pop_front();
        }
        // Runs with the queue unlocked: a command may itself take m_queueMutex, as the one of
        // create_virtualkeyevent does through queueRecord, and would otherwise deadlock.
        command();
    }
}

int ClKeyScan::startScan()
{
    if (!m_bInitialized) {
        LOG_ERROR("do not initialize yet");
        return -1;
    }
    const bool touch = touchModel();
    post([this, touch] {
        uv_poll_start(&m_pHandles->keyPoll, UV_READABLE, &ClKeyScan::poll_cb);
        if (touch && m_pHandles->touchPollReady) {
            // libuv has its own event flags, so the line's poll(2) event is translated: POLLPRI
            // becomes UV_PRIORITIZED, anything else UV_READABLE.
            const int events = m_gpioLine.edgeEvent == POLLPRI ? UV_PRIORITIZED : UV_READABLE;
            uv_poll_start(&m_pHandles->touchPoll, events, &ClKeyScan::key_scan_cb);
        }
    });
    return 0;
}

// Only posts the stop: polling and the key timer end when the loop gets to the command, and a step
// already on a work thread goes on. stopWork is the call that waits for that step.
void ClKeyScan::stopScan()
{
    if (!m_bInitialized) {
        return;
    }
    const bool touch = touchModel();
    post([this, touch] {
        uv_poll_stop(&m_pHandles->keyPoll);
        uv_timer_stop(&m_pHandles->keyTimer.timer);
        if (touch && m_pHandles->touchPollReady) {
            uv_poll_stop(&m_pHandles->touchPoll);
        }
    });
}

void ClKeyScan::stopWork()
{
    if (!m_bSemaphores) {
        return;
    }
    // Set before the wait: a work request that gets the semaphore later sees the flag and runs no
    // step. Do not call this from a key callback, which runs while its own step holds the
    // semaphore.
    m_bWorkStopped = true;
    // The action in flight holds the semaphore until it returns.
    sem_wait(&m_keySem);
    sem_post(&m_keySem);
}

void ClKeyScan::poll_cb(uv_poll_t* handle, int status, int events)
{
    auto* self = static_cast<ClKeyScan*>(handle->data);
    if ((events & UV_READABLE) == 0) {
        LOG_WARN("This events parameter are violation");
        return;
    }
    input_event event{};
    // One record is read per call; libuv polls by level, so it calls again while more are waiting.
    // Short or failed reads and events other than keys, such as the sync events, are dropped.
    const ssize_t got = ::read(self->m_iKeyFd, &event, sizeof(event));
    if (got != static_cast<ssize_t>(sizeof(event)) || event.type != EV_KEY) {
        return;
    }
    keyscan_context_s record{};
    record.event = event;
    // In these records value 0 is the press and 1 the release, as create_virtualkeyevent writes
    // them too. An unlisted value still goes through the state machine, as KEY_STATE_NONE.
    switch (event.value) {
    case 0:
        record.state = KEY_STATE_PRESS;
        break;
    case 1:
        record.state = KEY_STATE_RELEASE;
        break;
    case 32:
        record.state = KEY_STATE_REPEAT;
        break;
    default:
        record.state = KEY_STATE_NONE;
        break;
    }
    self->queueRecord(record, false, 0);
}

// Runs on the loop thread, for device, timer and virtual records alike, so m_bWorkInFlight needs
// no lock. With one request at a time the records are handled in their order; two requests could
// overtake each other on the thread pool.
void ClKeyScan::queueRecord(const keyscan_context_s& record, bool fromTimer, uint64_t step)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_records.push_back({std::make_shared<keyscan_context_s>(record), fromTimer, step});
    }
    if (!m_bWorkInFlight) {
        queueWork();
    }
}

void ClKeyScan::queueWork()
{
    auto* request = new uv_work_t;
    request->data = this;
    const int result = uv_queue_work(m_pLoop, request, &ClKeyScan::proc_func_callback, &ClKeyScan::afterWork);
    if (result != 0) {
        LOG_ERROR("Failed uv_queue_work : %s", uv_strerror(result));
        delete request;
        // The record that found no request is lost; the ones before it had theirs.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_records.pop_front();
        return;
    }
    m_bWorkInFlight = true;
}

void ClKeyScan::afterWork(uv_work_t* request, int)
{
    auto* self = static_cast<ClKeyScan*>(request->data);
    delete request;
    self->m_bWorkInFlight = false;
    bool pending = false;
    {
        std::lock_guard<std::mutex> lock(self->m_queueMutex);
        pending = !self->m_records.empty();
    }
    // Records that came while the request was in flight started none of their own. Each request
    // takes one record, so the chain goes on from here until the queue is empty.
    if (pending) {
        self->queueWork();
    }
}

void ClKeyScan::proc_func_callback(uv_work_t* request)
{
    auto* self = static_cast<ClKeyScan*>(request->data);
    sem_wait(&self->m_keySem);
    if (self->m_bWorkStopped) {
        sem_post(&self->m_keySem);
        return;
    }
    stQUEUED_t queued;
    {
        std::lock_guard<std::mutex> lock(self->m_queueMutex);
        queued = std::move(self->m_records.front());
        self->m_records.pop_front();
    }
    self->step(queued);
    sem_post(&self->m_keySem);
}

bool ClKeyScan::isRepeatKey(uint16_t code)
{
    for (uint16_t key : kRepeatKeys) {
        if (key == code) {
            return true;
        }
    }
    return false;
}

void ClKeyScan::notify(fnKEY ClKeyScan::*slot, const input_event& event)
{
    fnKEY callback;
    {
        std::lock_guard<std::mutex> lock(m_slotMutex);
        // The callback is copied under the lock and called outside it, so it may itself use the
        // setters and switches, and a change made meanwhile cannot destroy the function that is
        // running.
        callback = this->*slot;
    }
    (void)callback(event);
}

// Called from a step on the work thread. The event and step number are copied here, not in the
// command, because the next step may already have changed them when the loop runs it.
void ClKeyScan::orderTimer(bool start, eTimer kind, unsigned ms)
{
    const input_event current = m_current.event;
    const uint64_t step = m_uiStep;
    post([this, start, kind, ms, current, step] {
        stKEY_TIMER_t& timer = m_pHandles->keyTimer;
        // There is one timer for all kinds: a new order replaces the one before, and each order
        // fires once.
        uv_timer_stop(&timer.timer);
        if (start) {
            timer.kind = static_cast<int>(kind);
            timer.current = current;
            timer.step = step;
            uv_timer_start(&timer.timer, &ClKeyScan::onKeyTimer, ms, 0);
        }
    });
}

// Turns the expired timer into a record for the stored key, so the state machine handles it like a
// device record. The time is the stored event's plus one second, not a clock reading.
void ClKeyScan::onKeyTimer(uv_timer_t* handle)
{
    auto* timer = static_cast<stKEY_TIMER_t*>(handle->data);
    keyscan_context_s record{};
    record.event = timer->current;
    record.event.input_event_sec += 1;
    switch (static_cast<eTimer>(timer->kind)) {
    case eTimer::HOLD:
        record.state = KEY_STATE_HOLD;
        record.event.value = 16;
        break;
    case eTimer::REPEAT_START:
        // Goes in as a second press of the same key. The step then makes no callback and only
        // orders the first REPEAT timer.
        record.state = KEY_STATE_PRESS;
        record.event.value = 0;
        break;
    case eTimer::REPEAT:
        record.state = KEY_STATE_REPEAT;
        record.event.value = 32;
        break;
    }
    timer->scanner->queueRecord(record, true, timer->step);
}

void ClKeyScan::step(const stQUEUED_t& queued)
{
    // A timer's record is stale once another step has run: that step stopped the timer, but
    // the stop reached the loop after the timer had fired.
    if (queued.fromTimer && queued.step != m_uiStep) {
        return;
    }
    // If a press runs as step 5, its timer carries 5. When the release has run as step 6 before
    // the timer's record is taken, 5 no longer matches and the record is dropped, so no hold
    // follows the release.
    ++m_uiStep;
    const keyscan_context_s& record = *queued.record;
    const bool sameKey = record.event.code == m_current.event.code;
    auto reset = [this] { m_current = keyscan_context_s{}; };
    // No key is held. Only a press starts something here; the release that follows a hold or a
    // combination also arrives in this state, as both have reset it, and so makes no release
    // callback.
    if (m_current.state == 0) {
        if (record.state == KEY_STATE_PRESS) {
            m_current = record;
            notify(&ClKeyScan::m_onPress, record.event);
            if (m_current.event.code == kLongHoldKey) {
                orderTimer(true, eTimer::HOLD, kLongHoldMs);
            } else if (isRepeatKey(m_current.event.code)) {
                // A repeat key acts at once, then with gaps: the first repeat callback comes with
                // the press at 0, REPEAT_START passes silently at kRepeatMs, and further callbacks
                // follow at 2, 3, 4 times kRepeatMs until the release.
                notify(&ClKeyScan::m_onRepeat, record.event);
                orderTimer(true, eTimer::REPEAT_START, kRepeatMs);
            } else {
                orderTimer(true, eTimer::HOLD, kHoldMs);
            }
            return;
        }
        orderTimer(false);
        if (record.state == KEY_STATE_RELEASE) {
            reset();
        }
        return;
    }
    if (m_current.state != 1) {
        LOG_WARN("irregular");
        reset();
        return;
    }
    // The running timer is stopped before the record is looked at; a key that goes on repeating
    // gets a new one below.
    orderTimer(false);
    switch (record.state) {
    case KEY_STATE_HOLD:
        if (sameKey) {
            notify(&ClKeyScan::m_onHold, record.event);
        }
        reset();
        break;
    case KEY_STATE_RELEASE:
        // The release of another key ends the press as well, but without a callback.
        if (sameKey) {
            notify(&ClKeyScan::m_onRelease, record.event);
        }
        reset();
        break;
    case KEY_STATE_PRESS:
        if (sameKey) {
            if (isRepeatKey(record.event.code)) {
                orderTimer(true, eTimer::REPEAT, kRepeatMs);
            }
        } else {
            fnKEY_PAIR callback;
            {
                std::lock_guard<std::mutex> lock(m_slotMutex);
                // Two keys make a combination when the second is pressed while the first is held,
                // and the callback gets them in that order. It is copied out of the lock as in
                // notify.
                callback = m_onCombination;
            }
            (void)callback(m_current.event, record.event);
            reset();
        }
        break;
    case KEY_STATE_REPEAT:
        LOG_INFO("REPEAT STATE");
        if (isRepeatKey(m_current.event.code)) {
            notify(&ClKeyScan::m_onRepeat, record.event);
            orderTimer(true, eTimer::REPEAT, kRepeatMs);
        }
        break;
    case KEY_STATE_NONE:
        break;
    }
}

template <typename Fn>
void ClKeyScan::switchEnable(bool& flag, Fn& active, Fn& saved, bool enable, const Fn& noop)
{
    std::lock_guard<std::mutex> lock(m_slotMutex);
    // Nothing moves unless the state really changes. A second switch-off would otherwise save the
    // no-op over the parked callback, and the next switch-on would bring back a dead key.
    if (flag && !enable) {
        saved = std::move(active);
        active = noop;
    } else if (!flag && enable) {
        active = std::move(saved);
        saved = noop;
    }
    flag = enable;
}

void ClKeyScan::setPressEnable(bool enable)
{
    switchEnable(m_bPressEnable, m_onPress, m_savedPress, enable, fnKEY(noKey));
}

void ClKeyScan::setReleaseEnable(bool enable)
{
    switchEnable(m_bReleaseEnable, m_onRelease, m_savedRelease, enable, fnKEY(noKey));
}

void ClKeyScan::setHoldEnable(bool enable)
{
    switchEnable(m_bHoldEnable, m_onHold, m_savedHold, enable, fnKEY(noKey));
}

void ClKeyScan::setCombinationEnable(bool enable)
{
    switchEnable(m_bCombinationEnable, m_onCombination, m_savedCombination, enable, fnKEY_PAIR(noKeyPair));
}

void ClKeyScan::setRepeatEnable(bool enable)
{
    switchEnable(m_bRepeatEnable, m_onRepeat, m_savedRepeat, enable, fnKEY(noKey));
}

// Leaves the repeat callback as it is, which has its own switch, setRepeatEnable. The four
// switches lock one after the other, so a key handled meanwhile may meet some of them changed and
// others not.
void ClKeyScan::setKeyEventsEnable(bool enable)
{
    setPressEnable(enable);
    setReleaseEnable(enable);
    setHoldEnable(enable);
    setCombinationEnable(enable);
}

// The callback setters: a handler switched off stays off, the new callback takes effect when it is
// switched on again. A hub started while the card is lent binds its operation keys in mass storage:
// set over the switched-off slot, the short presses would act there, and the switch on at its end
// would bring back the start-up callback over the operation one.
void ClKeyScan::setPressCallback(fnKEY callback)
{
    std::lock_guard<std::mutex> lock(m_slotMutex);
    (m_bPressEnable ? m_onPress : m_savedPress) = std::move(callback);
}

void ClKeyScan::setReleaseCallback(fnKEY callback)
{
    std::lock_guard<std::mutex> lock(m_slotMutex);
    (m_bReleaseEnable ? m_onRelease : m_savedRelease) = std::move(callback);
}

void ClKeyScan::setHoldCallback(fnKEY callback)
{
    std::lock_guard<std::mutex> lock(m_slotMutex);
    (m_bHoldEnable ? m_onHold : m_savedHold) = std::move(callback);
}

void ClKeyScan::setCombinationCallback(fnKEY_PAIR callback)
{
    std::lock_guard<std::mutex> lock(m_slotMutex);
    (m_bCombinationEnable ? m_onCombination : m_savedCombination) = std::move(callback);
}

void ClKeyScan::setRepeatCallback(fnKEY callback)
{
    std::lock_guard<std::mutex> lock(m_slotMutex);
    (m_bRepeatEnable ? m_onRepeat : m_savedRepeat) = std::move(callback);
}

// Feeds a key press or release into the state machine as if the device had sent it, so holds,
// repeats and combinations follow from it. Those states themselves are refused, as they arise from
// the timers or the device.
void ClKeyScan::create_virtualkeyevent(char code, E_KEY_STATE state)
{
    if (state != KEY_STATE_PRESS && state != KEY_STATE_RELEASE) {
        LOG_ERROR("Invalied Parameter");
        return;
    }
    keyscan_context_s record{};
    struct timeval now {};
    gettimeofday(&now, nullptr);
    record.event.input_event_sec = now.tv_sec;
    record.event.input_event_usec = now.tv_usec;
    record.event.type = EV_KEY;
    // The cast keeps codes above 127 right where char is signed: 200 is held as -56 and would
    // become 65480 in the 16-bit code without it.
    record.event.code = static_cast<uint8_t>(code);
    record.event.value = state == KEY_STATE_PRESS ? 0 : 1;
    record.state = state;
    // Posted because queueRecord belongs to the loop thread, while the caller may be on another
    // one.
    post([this, record] { queueRecord(record, false, 0); });
}
