// The hub's state machine: its initialisation, the tick, the stop, the key block and the recording limit;
// the main-loop hand-over and the settings documents.
#include "ClStateMachine.h"

#include "AbstState.h"
#include "ClKeyScan.h"
#include "ClZuvoFunctionExecution.h"
#include "startupSteps.h"
#include "clsvcconnection.h"
#include "connecterReply.h"
#include "am_log.h"
#include "am_log_spell.h"
#include "am_path.h"
#include "am_regular_file.h"
#include "factorySettings.h"
#include "hubFunctionLinks.h"
#include "connecterMessage.h"
#include "hubMessageIds.h"
#include "miniStateMachine.h"
#include "requestWords.h"
#include "stateAnswer.h"
#include "ClUevent.h"

#include <unistd.h>

ClStateMachine* ClStateMachine::s_pInstance = nullptr;
std::atomic<bool> ClStateMachine::s_bStopSignalled{false};

namespace {

template <typename Handle>
void closeAndFree(Handle* handle)
{
    if (handle == nullptr) {
        return;
    }
    uv_close(reinterpret_cast<uv_handle_t*>(handle),
             [](uv_handle_t* closed) { delete reinterpret_cast<Handle*>(closed); });
}

uv_timer_t* newTimer(uv_loop_t* loop, ClStateMachine* owner)
{
    auto* timer = new uv_timer_t;
    uv_timer_init(loop, timer);
    timer->data = owner;
    return timer;
}

// The alive notification needs no data of the library; its object is made here when the
// notification comes before the preparation that normally makes it.
int sendAliveNotify()
{
    ClZuvoFunctionExecution::setLinks(&HubFunctionLinks::instance());
    ClZuvoFunctionExecution::create_instance();
    ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance();
    return library == nullptr ? -1 : library->setAliveNotify();
}

}  // namespace

ClStateMachine::ClStateMachine()
    : m_pPanelward(std::make_unique<clService>("panelward")),
      m_pPortward(std::make_unique<clService>("portward")),
      m_pNoticeward(std::make_unique<clService>("noticeward")),
      m_pLanward(std::make_unique<clService>("lanward")),
      m_pFeedward(std::make_unique<clService>("feedward"))
{
}

int ClStateMachine::createInstance()
{
    if (s_pInstance != nullptr) {
        return 0;
    }
    clSvcConnection::setHubStopping(false);
    s_pInstance = new ClStateMachine();
    return s_pInstance->initialize();
}

void ClStateMachine::destroyInstance()
{
    if (s_pInstance == nullptr) {
        return;
    }
    s_pInstance->stopEventLoop();
    delete s_pInstance;
    s_pInstance = nullptr;
}

void ClStateMachine::endInstance()
{
    if (s_pInstance == nullptr) {
        return;
    }
    // No record received from now on is carried out; what was taken is answered before the end.
    clSvcConnection::setHubStopping(true);
    s_pInstance->writePendingAtEnd();
    s_pInstance->stopEventLoop(true);
    s_pInstance->writePendingAtEnd();
    destroyInstance();
}

void ClStateMachine::endAtBound(int flushLimitMs, int saveWaitMs)
{
    state_answer::failOwedVerdicts();
    ClStateMachine* machine = s_pInstance;
    if (machine == nullptr) {
        return;
    }
    // The polling threads send what is queued (the answers just made among it), polling no more;
    // the main thread is left where it is, and nothing is destroyed under it.
    const auto services = {&machine->m_pPanelward, &machine->m_pPortward, &machine->m_pNoticeward,
                           &machine->m_pLanward, &machine->m_pFeedward};
    for (std::unique_ptr<clService>* record : services) {
        if (*record) {
            (*record)->beginDrain();
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(flushLimitMs);
    machine->writePendingAtEnd(saveWaitMs);
    for (;;) {
        bool drained = true;
        for (std::unique_ptr<clService>* record : services) {
            drained = drained && (!*record || (*record)->drained());
        }
        if (drained) {
            return;
        }
        if (std::chrono::steady_clock::now() >= until) {
            LOG_WARN("the stop's bound: the answers did not all go out");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ClStateMachine::~ClStateMachine()
{
    stopCameraModeWatch();
    if (m_pCurrentState) {
        AbstState::forgetState(m_pCurrentState.get());
        m_pCurrentState.reset();
    }
    closeAndFree(m_uvTickTimer);
    closeAndFree(m_uvAutoPowerOffTimer);
    closeAndFree(m_uvRecordingLimitTimer);
    closeAndFree(m_uvKeyBlockTimer);
    closeAndFree(m_uvPowerOffWaitTimer);
    closeAndFree(m_uvSaveTimer);
    for (uv_timer_t* timer : m_uvResetTimers) {
        closeAndFree(timer);
    }
    closeAndFree(m_uvMainPost);
}

int ClStateMachine::initialize()
{
    if (m_bWokenUp) {
        return 0;
    }
    // A camera not up yet (it may come after Linux) gets the start's camera steps it missed once it
    // answers (keepaliveWdt).
    if (!aliveNotified()) {
        m_owedCameraSteps.awaitCamera();
    }
    LOG_INFO("Start Watchdog Timer!");
    // A service told its record, still, resolution or input request was taken waits for its verdict.
    connecter_reply::ClReplyEnvelope::setSuccessHook(&ClStateMachine::verdictOwed);
    // Whatever stands at the name itself (a link to nothing too) is a camera.json the start repairs,
    // not a first start.
    m_bCameraSettingExisted = am::standsAt(am::devicePath(factory_settings::kCameraJson));
    m_bRegionChosen = m_bCameraSettingExisted;

    m_pEventLoop = uv_default_loop();
    m_mainThread = std::this_thread::get_id();
    m_uvMainPost = new uv_async_t;
    uv_async_init(m_pEventLoop, m_uvMainPost, onMainLoopPost);
    m_uvMainPost->data = this;
    // Waiting for posts alone does not keep the loop running.
    uv_unref(reinterpret_cast<uv_handle_t*>(m_uvMainPost));
    // Delayed mini-state events run on this loop; other threads hand them over like any timer work.
    // The machines outlive this instance, so the hand-over looks for the instance when it runs.
    setMiniEventLoop(miniStateRegistry(), m_pEventLoop, [](std::function<void()> operation) {
        if (ClStateMachine* machine = s_pInstance) {
            machine->postToMainLoop(std::move(operation));
        }
    });

    if (ClKeyScan::create_instance(m_pEventLoop) < 0) {
        LOG_ERROR("Failed create");
        return -1;
    }
    lendKeyScanToSettingsLoader();
    m_uvAutoPowerOffTimer = newTimer(m_pEventLoop, this);
    m_uvSaveTimer = newTimer(m_pEventLoop, this);
    m_uvRecordingLimitTimer = newTimer(m_pEventLoop, this);
    m_uvKeyBlockTimer = newTimer(m_pEventLoop, this);
    m_uvPowerOffWaitTimer = newTimer(m_pEventLoop, this);
    buildMiniStateMachines();

    if (AbstState::advancePreparation() < 0) {
        LOG_ERROR("failed advancePreparation");
        return -1;
    }
    // The kept state decides, the camera confirms: no kept state (the first hub of this boot) or a
    // kept awake is a normal start, however late the camera answers; a kept standby a start in standby.
    m_lastHub = readDeviceState();
    if (m_lastHub.standby) {
        if (standbyWakeup() != 0) {
            LOG_ERROR("Failed standbyWakeup()");
            return -1;
        }
    } else if (m_bCameraSettingExisted) {
        if (normalWakeup() != 0) {
            LOG_ERROR("Failed normalWakeup()");
            return -1;
        }
    } else if (destinationWakeup() != 0) {
        LOG_ERROR("Failed destinationWakeup()");
        return -1;
    }
    return 0;
}

int ClStateMachine::runEventLoop()
{
    LOG_DEBUG("Called runEventLoop");
    if (m_pEventLoop == nullptr) {
        LOG_ERROR("Failed invalid m_pEventLoop");
        return -1;
    }
    return uv_run(m_pEventLoop, UV_RUN_DEFAULT);
}

int ClStateMachine::stopEventLoop(bool drain)
{
    LOG_DEBUG("Called stopEventLoop");
    if (m_pEventLoop != nullptr) {
        if (m_uvTickTimer != nullptr) {
            uv_timer_stop(m_uvTickTimer);
        }
        uv_stop(m_pEventLoop);
    }
    // What runs on threads of its own and uses the machine ends before the machine does: the
    // key action in flight, the hot-plug listener, then the polling threads.
    if (ClKeyScan* scanner = ClKeyScan::getInstance()) {
        scanner->stopScan();
        scanner->stopWork();
    }
    if (m_pUevent != nullptr) {
        m_pUevent->stop();
    }
    stopCameraModeWatch();
    const auto services = {&m_pPanelward, &m_pPortward, &m_pNoticeward, &m_pLanward, &m_pFeedward};
    if (drain) {
        for (std::unique_ptr<clService>* record : services) {
            if (*record) {
                (*record)->beginDrain();
            }
        }
    }
    for (std::unique_ptr<clService>* record : services) {
        if (*record) {
            (*record)->stopThread();
        }
    }
    for (std::unique_ptr<clService>* record : {&m_pPanelward, &m_pPortward, &m_pNoticeward, &m_pLanward, &m_pFeedward}) {
        record->reset();
    }
    return 0;
}

void ClStateMachine::main_loop_cb(uv_timer_t* handle)
{
    auto* self = static_cast<ClStateMachine*>(handle->data);
    if (self->m_bScreenReady && !self->m_bUsbOutputDone) {
        self->m_bUsbOutputDone = true;
        if (self->m_bStandby) {
            // The gadget stays as the power-off left it.
            LOG_INFO("no USB output in standby");
        } else if (self->m_pSettingBlock != nullptr && self->m_pSettingBlock->iUsbModeState == 0) {
            self->setupUsbOutput(0);
            if (sendEmptyToService("stream", IPC_SYSTEM_UVC_OPEN) < 0) {
                LOG_ERROR("Failed sender");
            }
            LOG_INFO("Init start UVC");
        } else {
            LOG_INFO("Init start Mass Storage");
        }
        if (self->m_bWokenUp) {
            self->startUeventListener();
        }
    }
    self->keepaliveWdt();

    self->runStateTick();
}

void ClStateMachine::runStateTick()
{
    sem_wait(&m_semState);
    AbstState* next = m_pCurrentState->execute();
    sem_post(&m_semState);
    if (next == STATE_PTR_REBOOT) {
        m_uiExitRequest.fetch_or(request_words::REQ_REBOOT);
        stopEventLoop();
        return;
    }
    if (next != nullptr && !replaceCurrentState(next)) {
        return;
    }
    if ((m_uiExitRequest.load() & request_words::REQ_REBOOT) != 0) {
        stopEventLoop();
    }
}

bool ClStateMachine::replaceCurrentState(AbstState* state)
{
    // Readers on other threads hold the old state alive until they are done with it.
    if (m_pCurrentState) {
        AbstState::forgetState(m_pCurrentState.get());
    }
    m_pCurrentState.reset(state);
    sem_wait(&m_semState);
    const int result = state->initialize();
    AbstState::publishCurrentState(state);
    if (result < 0) {
        stopEventLoop();
        sem_post(&m_semState);
        return false;
    }
    sem_post(&m_semState);
    keepDeviceState();
    return true;
}

int ClStateMachine::currentStateIdOfTick() const
{
    return m_pCurrentState ? m_pCurrentState->getStateId() : 0;
}

void ClStateMachine::keepaliveWdt()
{
    if (m_iWdtCount > 0) {
        --m_iWdtCount;
        return;
    }
    m_iWdtCount = 30;
    if (!aliveNotified()) {
        return;
    }
    startup_steps::ClOwedCameraSteps::stOWED_t owed;
    if (m_pSettingBlock != nullptr && m_owedCameraSteps.cameraAnswered(owed)) {
        startup_steps::doOwedCameraSteps(owed);
    }
}

bool ClStateMachine::aliveNotified()
{
    const ClLogSpell::Scope lines(m_aliveSpell);
    if (sendAliveNotify() < 0) {
        LOG_ERROR_SPELL("Failed setAliveNotify");
        return false;
    }
    m_aliveSpell.end();
    return true;
}

void ClStateMachine::blockKeyInput300ms()
{
    startKeyBlock(300);
}

void ClStateMachine::blockKeyInput200ms()
{
    startKeyBlock(200);
}

void ClStateMachine::blockKeyInput500ms()
{
    startKeyBlock(500);
}

void ClStateMachine::blockKeyInput1500ms()
{
    startKeyBlock(1500);
}

void ClStateMachine::startKeyBlock(uint64_t milliseconds)
{
    m_bKeyBlocked = true;
    // The timer belongs to the main loop: a key action's call is carried out there, in order.
    postToMainLoop([this, milliseconds] {
        m_bKeyBlocked = true;
        uv_update_time(m_pEventLoop);  // the duration counts from this call, not the last loop pass
        uv_timer_stop(m_uvKeyBlockTimer);
        uv_timer_start(m_uvKeyBlockTimer, onKeyBlockTimer, milliseconds, 0);
    });
}

void ClStateMachine::onKeyBlockTimer(uv_timer_t* handle)
{
    static_cast<ClStateMachine*>(handle->data)->m_bKeyBlocked = false;
}

bool ClStateMachine::recordingLimitApplies() const
{
    return m_pSettingBlock != nullptr && m_pSettingBlock->iVideoModeState == 0 && m_pSettingBlock->iDestination == 2;
}

void ClStateMachine::startRecordingLimitTimer()
{
    if (!recordingLimitApplies()) {
        return;
    }
    m_iRecordingLimitCount = 0;
    uv_update_time(m_pEventLoop);
    uv_timer_start(m_uvRecordingLimitTimer, onRecordingLimitTimer, 0, 1000);
}

void ClStateMachine::stopRecordingLimitTimer()
{
    if (!recordingLimitApplies()) {
        return;
    }
    uv_timer_stop(m_uvRecordingLimitTimer);
}

bool ClStateMachine::isRecordingLimitTimerRunning() const
{
    return m_uvRecordingLimitTimer != nullptr &&
           uv_is_active(reinterpret_cast<const uv_handle_t*>(m_uvRecordingLimitTimer)) != 0;
}

void ClStateMachine::onRecordingLimitTimer(uv_timer_t* handle)
{
    auto* self = static_cast<ClStateMachine*>(handle->data);
    if (self->m_iRecordingLimitCount <= kRecordingLimitCount) {
        ++self->m_iRecordingLimitCount;
    } else {
        setRequest(request_words::REQ_RECORD_STOP, 1, 1);
    }
}

void ClStateMachine::setSettingBlock(stAllSettingValue_t* block)
{
    if (m_pSettingBlock == nullptr) {
        m_pSettingBlock = block;
    }
}

bool ClStateMachine::isMainThread() const
{
    return m_uvMainPost != nullptr && std::this_thread::get_id() == m_mainThread;
}

bool ClStateMachine::postToMainLoop(std::function<void()> operation)
{
    if (m_uvMainPost == nullptr) {
        return false;
    }
    if (isMainThread()) {
        operation();
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mtxMainPost);
        m_queMainPost.push_back(std::move(operation));
    }
    uv_async_send(m_uvMainPost);
    return true;
}

void ClStateMachine::onMainLoopPost(uv_async_t* handle)
{
    auto* self = static_cast<ClStateMachine*>(handle->data);
    std::deque<std::function<void()>> operations;
    {
        std::lock_guard<std::mutex> lock(self->m_mtxMainPost);
        operations.swap(self->m_queMainPost);
    }
    for (auto& operation : operations) {
        operation();
    }
}

am::json::Json ClStateMachine::cameraDocument() const
{
    std::lock_guard<std::mutex> lock(m_mtxDocuments);
    return m_jsonCamera;
}

am::json::Json ClStateMachine::profileDocument() const
{
    std::lock_guard<std::mutex> lock(m_mtxDocuments);
    return m_jsonProfile;
}

void ClStateMachine::setCameraSetting(const std::string& key, const am::json::Json& value)
{
    std::lock_guard<std::mutex> lock(m_mtxDocuments);
    if (!m_jsonCamera.is_object()) {
        m_jsonCamera = am::json::Json::object();
    }
    am::json::Json& camera = m_jsonCamera["camera"];
    if (!camera.is_object()) {
        camera = am::json::Json::object();
    }
    camera[key] = value;
}

void ClStateMachine::setProfileValue(const std::string& key, const am::json::Json& value)
{
    std::lock_guard<std::mutex> lock(m_mtxDocuments);
    if (!m_jsonProfile.is_object()) {
        m_jsonProfile = am::json::Json::object();
    }
    m_jsonProfile[key] = value;
}

void ClStateMachine::replaceDocuments(am::json::Json camera, am::json::Json profile)
{
    std::lock_guard<std::mutex> lock(m_mtxDocuments);
    m_jsonCamera = std::move(camera);
    m_jsonProfile = std::move(profile);
}
