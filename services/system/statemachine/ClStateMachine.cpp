// The hub's state machine: the libuv default loop, the settings documents and block, and the saving of settings.
#include "ClStateMachine.h"

#include "AbstState.h"
#include "am_log.h"
#include "am_path.h"
#include "factorySettings.h"

#include <unistd.h>

ClStateMachine* ClStateMachine::s_pInstance = nullptr;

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

}  // namespace

int ClStateMachine::createInstance()
{
    if (s_pInstance != nullptr) {
        return 0;
    }
    s_pInstance = new ClStateMachine();
    return s_pInstance->initialize();
}

void ClStateMachine::destroyInstance()
{
    if (s_pInstance == nullptr) {
        return;
    }
    delete s_pInstance;
    s_pInstance = nullptr;
}

ClStateMachine::~ClStateMachine()
{
    closeAndFree(m_uvSaveTimer);
    for (uv_timer_t* timer : m_uvResetTimers) {
        closeAndFree(timer);
    }
    closeAndFree(m_uvMainPost);
}

int ClStateMachine::initialize()
{
    m_bCameraSettingExisted = access(am::devicePath(factory_settings::kCameraJson).c_str(), F_OK) == 0;

    m_pEventLoop = uv_default_loop();
    m_mainThread = std::this_thread::get_id();
    m_uvMainPost = new uv_async_t;
    uv_async_init(m_pEventLoop, m_uvMainPost, onMainLoopPost);
    m_uvMainPost->data = this;
    // Waiting for posts alone does not keep the loop running.
    uv_unref(reinterpret_cast<uv_handle_t*>(m_uvMainPost));

    m_uvSaveTimer = new uv_timer_t;
    uv_timer_init(m_pEventLoop, m_uvSaveTimer);
    m_uvSaveTimer->data = this;

    if (AbstState::advancePreparation() < 0) {
        LOG_ERROR("failed advancePreparation");
        return -1;
    }
    return 0;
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
