// Saving settings: the 2000 ms debounce of camera.json, the reset after a USB-mode save, the flush and the profile.
#include "ClStateMachine.h"

#include "am_log.h"
#include "factorySettings.h"
#include "settingsFileText.h"
#include "zuvocamlink.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>

void ClStateMachine::saveCameraSetting()
{
    if (m_bPowerOffPending || m_bWaitingPowerOff) {
        LOG_INFO("Waiting power off now!");
        // Made when the wait ends or the power-off or factory reset stops short of the reset.
        m_bSaveAfterPowerOffWait = true;
        // Both may have ended between the reads: then nobody else makes the save.
        if (m_bPowerOffPending || m_bWaitingPowerOff || !m_bSaveAfterPowerOffWait.exchange(false)) {
            return;
        }
    }
    m_bSavePending = true;
    // The timer belongs to the main loop; a change on another thread is handed over.
    if (!postToMainLoop([this] { restartSaveTimer(); })) {
        LOG_ERROR("Failed to schedule the save: no main loop");
    }
}

void ClStateMachine::waitPowerOff()
{
    if (m_uvPowerOffWaitTimer == nullptr) {
        return;
    }
    m_bWaitingPowerOff = true;
    uv_update_time(m_pEventLoop);
    uv_timer_stop(m_uvPowerOffWaitTimer);
    uv_timer_start(m_uvPowerOffWaitTimer, onPowerOffWaitTimer, kPowerOffWaitMs, 0);
}

void ClStateMachine::resumeSaving()
{
    m_bPowerOffPending = false;
    if (!m_bWaitingPowerOff && m_bSaveAfterPowerOffWait.exchange(false)) {
        saveCameraSetting();
    }
}

void ClStateMachine::onPowerOffWaitTimer(uv_timer_t* handle)
{
    auto* self = static_cast<ClStateMachine*>(handle->data);
    self->m_bWaitingPowerOff = false;
    if (self->m_bSaveAfterPowerOffWait.exchange(false)) {
        self->saveCameraSetting();
    }
}

void ClStateMachine::saveCameraSettingAndReset()
{
    m_bResetAfterSave = true;
    saveCameraSetting();
}

void ClStateMachine::restartSaveTimer()
{
    // A series of changes less than 2 s apart gives one write, 2 s after the last.
    uv_timer_stop(m_uvSaveTimer);
    uv_update_time(m_pEventLoop);
    uv_timer_start(m_uvSaveTimer, onSaveCameraSettingTimer, kSaveDelayMs, 0);
}

void ClStateMachine::onSaveCameraSettingTimer(uv_timer_t* handle)
{
    static_cast<ClStateMachine*>(handle->data)->completeSave();
}

int ClStateMachine::completeSave()
{
    const int result = writeCameraSetting();
    LOG_DEBUG("save done");
    m_bSavePending = false;
    uv_timer_stop(m_uvSaveTimer);
    // Asked once per USB-mode change: later saves do not reset the camera again.
    if (m_bResetAfterSave.exchange(false)) {
        startResetTimer();
    }
    return result;
}

void ClStateMachine::startResetTimer()
{
    auto* timer = new uv_timer_t;
    uv_timer_init(m_pEventLoop, timer);
    timer->data = this;
    m_uvResetTimers.push_back(timer);
    uv_update_time(m_pEventLoop);
    uv_timer_start(timer, requestResetAfterSave, kResetAfterSaveMs, 0);
}

void ClStateMachine::requestResetAfterSave(uv_timer_t* handle)
{
    auto* self = static_cast<ClStateMachine*>(handle->data);
    unsigned int result[4] = {0, 0, 0, 0};
    if (ClZuvoZodo::getInstance()->setZuvoRequestSysteReset(result) < 0) {
        LOG_ERROR("Failed setZuvoRequestSysteReset");
    }
    auto& timers = self->m_uvResetTimers;
    timers.erase(std::remove(timers.begin(), timers.end(), handle), timers.end());
    uv_close(reinterpret_cast<uv_handle_t*>(handle),
             [](uv_handle_t* closed) { delete reinterpret_cast<uv_timer_t*>(closed); });
}

int ClStateMachine::flushCameraSetting(int waitMs)
{
    if (isMainThread()) {
        return m_bSavePending ? completeSave() : 0;
    }
    if (!m_bSavePending) {
        return 0;
    }
    // The documents' lock is not held here: the main loop takes it to write.
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> written = done->get_future();
    if (postToMainLoop([this, done] { done->set_value(m_bSavePending ? completeSave() : 0); }) &&
        written.wait_for(std::chrono::milliseconds(waitMs)) == std::future_status::ready) {
        return written.get();
    }
    // The main loop is busy (or gone): write from here so the change is not lost.
    LOG_WARN("main loop did not write within %d ms, writing camera.json now", waitMs);
    if (!m_bSavePending.exchange(false)) {
        return 0;
    }
    const int result = writeCameraSetting();
    LOG_DEBUG("save done");
    if (m_bResetAfterSave.exchange(false)) {
        postToMainLoop([this] { startResetTimer(); });
    }
    return result;
}

int ClStateMachine::writePendingAtEnd(int waitMs)
{
    if (!m_bPowerOffPending && m_bSaveAfterPowerOffWait.exchange(false)) {
        m_bSavePending = true;
    }
    return flushCameraSetting(waitMs);
}

void ClStateMachine::saveCameraSettingToFile()
{
    writeCameraSetting();
}

int ClStateMachine::writeCameraSetting()
{
    if (m_bSettingsReset) {
        LOG_INFO("camera.json is not written after the factory reset");
        return 0;
    }
    if (!m_bRegionChosen) {
        LOG_WARN("camera.json is not written before the region is chosen");
        return 0;
    }
    const std::string text = am::json::dump(cameraDocument()) + "\n";
    const settings_file::eWRITE_RESULT result = settings_file::writeWhole(factory_settings::kCameraJson, text);
    if (result == settings_file::WRITE_NOT_OPENED) {
        LOG_ERROR("camera.json not opened");
        LOG_ERROR("Failed open camera setting!");
        return -1;
    }
    if (result != settings_file::WRITE_DONE) {
        return -1;
    }
    LOG_DEBUG("camera.json opened");
    return 0;
}

int ClStateMachine::saveProfile()
{
    const std::string text = am::json::dump(profileDocument()) + "\n";
    const settings_file::eWRITE_RESULT written = settings_file::writeWhole(factory_settings::kProfileJson, text);
    if (written == settings_file::WRITE_NOT_OPENED) {
        LOG_ERROR("Failed open profile!");
    }
    return written == settings_file::WRITE_DONE ? 0 : -1;
}
