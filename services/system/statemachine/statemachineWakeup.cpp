// The wake-ups of the state machine and the polling threads of the five services.
#include "ClStateMachine.h"

#include "AbstState.h"
#include "ClKeyScan.h"
#include "ClStateBeforeDestination.h"
#include "ClStateWaitStartup.h"
#include "ClUevent.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "am_log_spell.h"
#include "am_path.h"
#include "clEventConnecter.h"
#include "clNetworkConnecter.h"
#include "clScreenConnecter.h"
#include "clSerialConnecter.h"
#include "clStreamConnecter.h"
#include "clsvcconnection.h"
#include "connecterMessage.h"
#include "hubMessageIds.h"
#include "networkMessageIds.h"
#include "zuvocamlink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unistd.h>

// --- Start order of the first exchanges ---

ClStateMachine::clStartOrder::clStartOrder(size_t places)
    : m_done(places, false), m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs))
{
}

bool ClStateMachine::clStartOrder::waitTurn(size_t place)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    m_cv.wait_until(lock, m_deadline, [&] {
        return m_bStopped || std::all_of(m_done.begin(), m_done.begin() + static_cast<long>(place), [](bool done) { return done; });
    });
    return !m_bStopped;
}

void ClStateMachine::clStartOrder::markDone(size_t place)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (place < m_done.size()) {
        m_done[place] = true;
    }
    m_cv.notify_all();
}

void ClStateMachine::clStartOrder::waitFor(const std::function<bool()>& settled)
{
    constexpr auto kLook = std::chrono::milliseconds(5);
    while (!settled()) {
        std::unique_lock<std::mutex> lock(m_mtx);
        if (m_bStopped || std::chrono::steady_clock::now() >= m_deadline) {
            return;
        }
        m_cv.wait_for(lock, kLook, [this] { return m_bStopped; });
    }
}

void ClStateMachine::clStartOrder::stop()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_bStopped = true;
    m_cv.notify_all();
}

// --- Polling records ---

ClStateMachine::clService::~clService()
{
    stopThread();
}

void ClStateMachine::clService::joinStartOrder(clStartOrder* order, size_t place)
{
    m_pStartOrder = order;
    m_uStartPlace = place;
}

template <typename T>
int ClStateMachine::clService::createServiceThread(int pollId)
{
    m_pConnection.store(T::getInstance());
    return startLoop(pollId, pollTick<T>);
}

template <typename T>
void ClStateMachine::clService::pollTick(uv_timer_t* timer)
{
    auto* self = static_cast<clService*>(timer->data);
    // No connecter yet (its service cannot be reached): the next tick tries again.
    T* connecter = T::getInstance();
    if (self->m_bDraining.load()) {
        // No new poll: only what is queued goes out, the answers the stop owes its services.
        if (connecter != nullptr && self->m_bStartTurnTaken && connecter->serviceConnected() &&
            connecter->hasPendingRecords()) {
            connecter->receiver();
            return;
        }
        // Drained: the loop idles until stopThread ends it.
        uv_timer_stop(timer);
        self->m_bDrained.store(true);
        return;
    }
    if (!self->m_bStartTurnTaken && !self->takeStartTurn(connecter)) {
        return;
    }
    stIPCHEADER_t poll;
    std::memset(&poll, 0, sizeof(poll));
    poll.id = self->m_iPollId;
    if (connecter == nullptr || connecter->sender(&poll) < 0) {
        LOG_ERROR("Failed sender");
    } else {
        connecter->receiver();
    }
    if (self->m_pStartOrder != nullptr) {
        self->m_pStartOrder->markDone(self->m_uStartPlace);
    }
}

bool ClStateMachine::clService::takeStartTurn(clSvcConnection* connection)
{
    m_bStartTurnTaken = true;
    if (m_pStartOrder == nullptr) {
        return true;
    }
    // A connection still being made is waited for, beside the other threads; a refused one is an
    // absent service, whose turn passes at once.
    if (connection != nullptr) {
        m_pStartOrder->waitFor([connection] { return connection->serviceConnected() || connection->serviceAbsent(); });
    }
    return m_pStartOrder->waitTurn(m_uStartPlace);
}

int ClStateMachine::clService::startLoop(int pollId, uv_timer_cb tick)
{
    m_pLoop = new uv_loop_t;
    uv_loop_init(m_pLoop);
    LOG_DEBUG("Create thread of %s", m_strName.c_str());
    if (uv_timer_init(m_pLoop, &m_uvPollTimer) < 0) {
        LOG_ERROR("failed initialize");
        uv_loop_close(m_pLoop);
        delete m_pLoop;
        m_pLoop = nullptr;
        return -1;
    }
    m_iPollId = pollId;
    m_uvPollTimer.data = this;
    uv_timer_start(&m_uvPollTimer, tick, 0, 100);
    uv_async_init(m_pLoop, &m_uvStop, [](uv_async_t* handle) { uv_stop(handle->loop); });
    if (pthread_create(&m_thread, nullptr, threadBody, this) != 0) {
        LOG_ERROR("failed initialize");
        return -1;
    }
    m_bThreadStarted = true;
    return 0;
}

void* ClStateMachine::clService::threadBody(void* argument)
{
    auto* self = static_cast<clService*>(argument);
    LOG_DEBUG("loop thread");
    uv_run(self->m_pLoop, UV_RUN_DEFAULT);
    uv_close(reinterpret_cast<uv_handle_t*>(&self->m_uvPollTimer), nullptr);
    uv_close(reinterpret_cast<uv_handle_t*>(&self->m_uvStop), nullptr);
    uv_run(self->m_pLoop, UV_RUN_DEFAULT);
    uv_loop_close(self->m_pLoop);
    LOG_DEBUG("loop thread end");
    return nullptr;
}

void ClStateMachine::clService::beginDrain()
{
    m_bDraining.store(true);
}

void ClStateMachine::clService::stopThread()
{
    if (!m_bThreadStarted) {
        if (m_pLoop != nullptr) {
            uv_close(reinterpret_cast<uv_handle_t*>(&m_uvPollTimer), nullptr);
            uv_run(m_pLoop, UV_RUN_DEFAULT);
            uv_loop_close(m_pLoop);
            delete m_pLoop;
            m_pLoop = nullptr;
        }
        return;
    }
    if (m_bDraining.load()) {
        // The start order's waits end at once: a thread still waiting for its turn took nothing.
        if (m_pStartOrder != nullptr) {
            m_pStartOrder->stop();
        }
        // A handler at work (a power-off, a factory reset) is waited for, within the drain's
        // limit; from its end, or from now, its answers have the flush's limit to go out. An
        // exchange waiting for a service's reply is no handler.
        const uint64_t begun = uv_hrtime() / 1000000;
        uint64_t flushFrom = begun;
        for (;;) {
            if (m_bDrained.load()) {
                break;
            }
            const uint64_t now = uv_hrtime() / 1000000;
            clSvcConnection* connection = m_pConnection.load();
            if (connection != nullptr && connection->dispatching()) {
                flushFrom = now;
            }
            if (now - begun >= static_cast<uint64_t>(kDrainLimitMs) || now - flushFrom >= static_cast<uint64_t>(kFlushLimitMs)) {
                LOG_WARN("%s: its answers did not all go out before the stop", m_strName.c_str());
                break;
            }
            usleep(5000);
        }
    }
    // The loop ends after the exchange it is in; one that waits for a stalled service, or for
    // its turn at the start, is ended.
    uv_async_send(&m_uvStop);
    if (m_pStartOrder != nullptr) {
        m_pStartOrder->stop();
    }
    if (clSvcConnection* connection = m_pConnection.load()) {
        connection->stopWaiting();
    }
    LOG_DEBUG("pthread_join %s", m_strName.c_str());
    pthread_join(m_thread, nullptr);
    m_bThreadStarted = false;
    // The stop was this thread's: an exchange made later on the connection (by the thread of
    // another hub in the process) waits for its answer again instead of giving it up at once.
    if (clSvcConnection* connection = m_pConnection.load()) {
        connection->resumeWaiting();
    }
    delete m_pLoop;
    m_pLoop = nullptr;
}

// --- Wake-ups ---

int ClStateMachine::normalWakeup()
{
    if (ClUevent::create_instance(getMessage_cb) < 0) {
        LOG_ERROR("Failed create");
        return -1;
    }
    m_pUevent = ClUevent::getInstance();
    if (wakeupCore(new ClStateWaitStartup(), KEYSCAN_MODE_STARTUP) < 0) {
        return -1;
    }
    return startNormalOperation();
}

void ClStateMachine::cameraModeAtStart()
{
    // The camera's answer counts however late it comes within the link's own wait, but a query or a mode
    // holds the link only a second of it: the tick's alive notify and a user's command go between. The
    // hub's stop ends the waits at once; it is set under the gate each send is checked under, so nothing
    // goes to the camera after it.
    constexpr unsigned int kHeldSleeps = 1000;
    constexpr auto kPace = std::chrono::seconds(1);
    // A camera that answers and refuses the standby is asked again less and less often.
    constexpr auto kSlowestPace = std::chrono::seconds(60);
    constexpr int kStandbyMode = 15;
    pthread_setname_np(pthread_self(), "camera mode");
    const ClZuvoZodo::stANSWER_WAIT_t wait{kHeldSleeps, &m_mtxModeWatch, &m_bModeWatchStopped};
    ClZuvoZodo::setThreadAnswerWait(&wait);
    // What a silent or refusing camera makes this repeat is written once, and counted when it ends.
    ClLogSpell spell;
    const ClLogSpell::Scope lines(spell);
    auto refusedPace = kPace;
    for (int query = 1;; ++query) {
        unsigned int mode[4] = {0, 0, 0, 0};
        const int result = ClZuvoZodo::getInstance()->getChangeMode(mode);
        // Standby ended or the hub stops: nothing more goes to the camera from here.
        if (m_bModeWatchStopped.load() || !m_bStandby) {
            break;
        }
        auto pace = kPace;
        if (result == 0 && mode[0] == kStandbyMode) {
            LOG_INFO("the camera is in standby: the hub starts in standby (query %d)", query);
            break;
        }
        if (result == 0) {
            // The hub before was ended inside its power-off, before the camera's standby.
            LOG_INFO_SPELL("the camera is awake (mode %u): the hub finishes the power-off the hub before began", mode[0]);
            ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance();
            if (library != nullptr && library->sendStandbyModes() == 0) {
                LOG_INFO("the camera went into standby (query %d)", query);
                break;
            }
            if (m_bModeWatchStopped.load()) {
                break;
            }
            LOG_ERROR_SPELL("the camera did not go into standby");
            pace = refusedPace;
            refusedPace = std::min(refusedPace * 2, kSlowestPace);
        } else {
            LOG_WARN_SPELL("the camera's mode is not known (%d)", result);
        }
        std::unique_lock<std::mutex> lock(m_mtxModeWatch);
        m_cvModeWatch.wait_for(lock, pace, [this] { return m_bModeWatchStopped.load(); });
    }
    ClZuvoZodo::setThreadAnswerWait(nullptr);
}

void ClStateMachine::stopCameraModeWatch()
{
    {
        // The gate of the thread's sends: none goes out once this is set.
        std::lock_guard<std::mutex> lock(m_mtxModeWatch);
        m_bModeWatchStopped.store(true);
    }
    m_cvModeWatch.notify_all();
    if (m_cameraModeWatch.joinable()) {
        m_cameraModeWatch.join();
    }
}

int ClStateMachine::standbyWakeup()
{
    // As after the power-off: only the power keys and Wake-on-LAN act, and they find it done; nothing
    // is saved. The device comes back through a new start.
    m_bPowerOffPending = true;
    setStandby(true);
    LOG_INFO("the hub before left standby: the hub starts in standby and asks the camera its mode");
    if (ClUevent::create_instance(getMessage_cb) < 0) {
        LOG_ERROR("Failed create");
        return -1;
    }
    m_pUevent = ClUevent::getInstance();
    if (wakeupCore(new ClStateWaitStartup(), KEYSCAN_MODE_STARTUP) < 0) {
        return -1;
    }
    // After the announcements: the closing scene and port 5136 closed, whatever the services showed.
    if (sendScreenNote(IPC_SYSTEM_SCREEN_REQ, "screen", "finish screen") < 0 ||
        sendEmptyToService("network", IPC_SYSTEM_NETWORK_STOP_TCP_SERVER) < 0) {
        LOG_ERROR("Failed sender");
    }
    // The camera may still be awake (the hub before ended inside its power-off) and may answer late or
    // not at all: it is asked on a thread of its own, as long as standby lasts.
    m_cameraModeWatch = std::thread([this] { cameraModeAtStart(); });
    return 0;
}

int ClStateMachine::destinationWakeup()
{
    return wakeupCore(new ClStateBeforeDestination(), KEYSCAN_MODE_DESTINATION);
}

int ClStateMachine::wakeupCore(AbstState* firstState, uint32_t keyscanMode)
{
    if (m_pCurrentState) {
        AbstState::forgetState(m_pCurrentState.get());
    }
    m_pCurrentState.reset(firstState);
    if (m_pCurrentState->initialize() < 0) {
        LOG_ERROR("failed initialize");
        return -1;
    }
    // The first state has put the start-up settings into the block.
    syncMiniStatesWithBlock();
    keepDeviceState();
    if (!m_bSemStateReady) {
        sem_init(&m_semState, 0, 1);
        m_bSemStateReady = true;
    }
    m_uvTickTimer = new uv_timer_t;
    m_uvTickTimer->data = this;
    if (uv_timer_init(m_pEventLoop, m_uvTickTimer) < 0) {
        delete m_uvTickTimer;
        m_uvTickTimer = nullptr;
        LOG_ERROR("failed initialize");
        return -1;
    }
    uv_timer_start(m_uvTickTimer, main_loop_cb, 0, 100);

    // A service restarted alone gets from its connecter what it got at the hub's start.
    for (const char* word : {"screen", "serial", "event", "network", "stream"}) {
        if (clSvcConnection* connecter = serviceConnecter(word)) {
            const std::string service = word;
            connecter->setReconnectHook([this, service] { return startMessagesFor(service); });
        }
    }

    // The polling threads in start order: screen, serial, event, network, stream, started without
    // waiting for each other; their first exchanges keep that order among the services that are up.
    m_pStartOrder = std::make_unique<clStartOrder>(5);
    struct stPOLL_START_t {
        std::unique_ptr<clService> ClStateMachine::*record;
        int (clService::*start)(int);
        int pollId;
        const char* failure;
    };
    static const stPOLL_START_t kPollStarts[] = {
        {&ClStateMachine::m_pPanelward, &clService::createServiceThread<clScreenConnecter>,
         IPC_SYSTEM_TO_SCREEN_SOMETHING, "Failed m_pPanelward"},
        {&ClStateMachine::m_pPortward, &clService::createServiceThread<clSerialConnecter>,
         IPC_SYSTEM_TO_SERIAL_SOMETHING, "Failed m_pPortward"},
        {&ClStateMachine::m_pNoticeward, &clService::createServiceThread<clEventConnecter>,
         IPC_SYSTEM_TO_EVENT_SOMETHING, "Failed m_pNoticeward"},
        {&ClStateMachine::m_pLanward, &clService::createServiceThread<clNetworkConnecter>,
         IPC_SYSTEM_TO_NETWORK_SOMETHING, "Failed m_pLanward"},
        {&ClStateMachine::m_pFeedward, &clService::createServiceThread<clStreamConnecter>,
         IPC_SYSTEM_TO_STREAM_SOMETHING, "Failed m_pFeedward"},
    };
    size_t place = 0;
    for (const auto& poll : kPollStarts) {
        clService& record = *(this->*poll.record);
        record.joinStartOrder(m_pStartOrder.get(), place++);
        if ((record.*poll.start)(poll.pollId) < 0) {
            LOG_ERROR("%s", poll.failure);
            return -1;
        }
    }
    std::lock_guard<std::mutex> lock(m_screenReadyLock);
    m_bWokenUp = true;
    // The screen service may have reported its start-up picture hidden already (to a hub started
    // again): its report found no key scan, so the keys start in operation mode here.
    const uint32_t mode = keyscanMode == KEYSCAN_MODE_STARTUP && m_bScreenReady ? KEYSCAN_MODE_OPERATION : keyscanMode;
    if (startKeyscan(mode) < 0) {
        LOG_ERROR("Failed startKeyscan");
        return -1;
    }
    return 0;
}

std::vector<stIPCHEADER_t> ClStateMachine::startMessagesFor(const std::string& service) const
{
    std::vector<stIPCHEADER_t> records;
    const auto add = [&records](int id, const std::string& text) {
        stIPCHEADER_t record;
        if (makeSystemMessage(id, text, record)) {
            records.push_back(record);
        }
    };
    add(IPC_SYSTEM_SHARED_MEMORY,
        am::json::dump(am::json::Json{{"dest", service}, {"src", "system"}, {"shared memory", "already"}}));
    if (m_bStandby) {
        // What the power-off sent: the closing scene, the TCP server stopped (Wake-on-LAN heard
        // instead); the stream service opens nothing, so the USB output stays as the power-off left it.
        if (service == "screen") {
            add(IPC_SYSTEM_SCREEN_REQ,
                am::json::dump(am::json::Json{{"dest", "screen"}, {"src", "system"}, {"screen", "finish screen"}}));
        } else if (service == "network") {
            add(IPC_SYSTEM_NETWORK_STOP_TCP_SERVER, "");
        }
        return records;
    }
    if (service == "screen" && m_pSettingBlock != nullptr && m_pSettingBlock->iMassStorageState == 1) {
        add(IPC_SYSTEM_SCREEN_MASS_STORAGE_NOTIFY,
            am::json::dump(am::json::Json{{"dest", "screen"}, {"src", "system"}, {"mass storage", "start"}}));
    }
    if (service == "stream" && m_pSettingBlock != nullptr) {
        if (m_pSettingBlock->iUsbModeState != 0) {
            add(IPC_SYSTEM_STREAM_CH_OPEN, "");
        } else if (m_bUsbOutputDone.load()) {
            add(IPC_SYSTEM_UVC_OPEN, "");
        }
    }
    return records;
}

int ClStateMachine::startNormalOperation()
{
    if (m_pSettingBlock != nullptr && m_pSettingBlock->iUsbModeState != 0) {
        if (sendEmptyToService("stream", IPC_SYSTEM_STREAM_CH_OPEN) < 0) {
            LOG_ERROR("Failed sender");
            return -1;
        }
        if (m_pSettingBlock->iUsbModeState != 0) {
            setupUsbOutput(1);
        }
    }
    if (m_pSettingBlock != nullptr) {
        noteUsbMemory();
    }
    return 0;
}

void ClStateMachine::startUeventListener()
{
    if (m_bUeventStarted || m_pUevent == nullptr) {
        return;
    }
    m_pUevent->start();
    m_bUeventStarted = true;
    // What came before the listener sent no uevent it hears.
    notePlugged();
}

int ClStateMachine::destinationToNormalWakeup()
{
    if (m_bWokenUp) {
        if (ClKeyScan* scanner = ClKeyScan::getInstance()) {
            scanner->stopScan();
        }
    }
    if (ClUevent::create_instance(getMessage_cb) < 0) {
        LOG_ERROR("Failed create");
        return -1;
    }
    m_pUevent = ClUevent::getInstance();
    // The tick's one-time USB step may have run before the listener existed: start it here then.
    if (m_bUsbOutputDone) {
        startUeventListener();
    }
    // The region's settings are in the block now.
    syncMiniStatesWithBlock();
    if (startKeyscan(KEYSCAN_MODE_OPERATION) < 0) {
        LOG_ERROR("Failed startKeyscan");
        return -1;
    }
    return startNormalOperation();
}
