// Stream service: the service object of feedward, its message map and its copy of the shared settings.
#include "feedward.h"

#include "sharedMemUpdate.h"
#include "serviceShell.h"

#include "cmfwk.h"

#include "am_log.h"

#include <atomic>

namespace apps_service {

uint8_t feedward::s_streamReceiveChannel = feedward::kNoChannel;
uint8_t feedward::s_streamSendChannel = feedward::kNoChannel;

namespace {

std::atomic<int32_t> g_pollCount{0};

int ON_IPC_EVENT_TEST_MESSAGE(void*, int, void*, int)
{
    LOG_DEBUG("ON_IPC_EVENT_TEST_MESSAGE");
    return IPC_RESULT_NO_REPLY;
}

int ON_IPC_SYSTEM_TO_STREAM_SOMETHING(void*, int, void*, int)
{
    if (am::service::countPoll(g_pollCount)) {
        LOG_DEBUG("ON_IPC_SYSTEM_TO_STREAM_SOMETHING");
    }
    return IPC_RESULT_NO_REPLY;
}

bool refreshCopy(stAllSettingValue_t& copy)
{
    stAllSettingValue_t block{};
    if (!getSharedSetting(&block)) {
        LOG_ERROR("Failed getSharedSetting");
        return false;
    }
    copy = block;
    return true;
}

int ON_IPC_SYSTEM_SHARED_MEMORY(void* data, int length, void*, int)
{
    return am::service::serveSharedMemoryAnnouncement(
        data, length, [] { return feedward::getInstance()->readSettingsCopy(); },
        [] { emit sharedMemUpdate::getInstance()->sigStartPollingAccessMemory(); });
}

// The stream channel and the UVC gadget are served by their own units; until
// they are there the messages are taken and answered like any other.
int ON_IPC_SYSTEM_STREAM_CH_OPEN(void*, int, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_STREAM_CH_OPEN");
    return IPC_RESULT_NO_REPLY;
}

int ON_IPC_SYSTEM_UVC_OPEN(void*, int, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_UVC_OPEN");
    return IPC_RESULT_NO_REPLY;
}

}  // namespace

const stMSGHANDLER_t feedward::kMsgmap[] = {
    {IPC_EVENT_TEST_MESSAGE, ON_IPC_EVENT_TEST_MESSAGE},
    {IPC_SYSTEM_TO_STREAM_SOMETHING, ON_IPC_SYSTEM_TO_STREAM_SOMETHING},
    {IPC_SYSTEM_SHARED_MEMORY, ON_IPC_SYSTEM_SHARED_MEMORY},
    {IPC_SYSTEM_STREAM_CH_OPEN, ON_IPC_SYSTEM_STREAM_CH_OPEN},
    {IPC_SYSTEM_UVC_OPEN, ON_IPC_SYSTEM_UVC_OPEN},
};
const std::size_t feedward::kMsgmapCount = sizeof(kMsgmap) / sizeof(kMsgmap[0]);

feedward::feedward() : AbstService(ZMQ_REP) {}

feedward::~feedward()
{
    CM_ZODO_Close(s_streamReceiveChannel);
    CM_ZODO_Close(s_streamSendChannel);
    s_streamReceiveChannel = kNoChannel;
    s_streamSendChannel = kNoChannel;
}

feedward* feedward::getInstance()
{
    return ClServiceInstance<feedward>::get();
}

void feedward::destroyInstance()
{
    ClServiceInstance<feedward>::destroy();
}

int feedward::initialize(zmqpp::endpoint_t endpoint)
{
    if (AbstService::initialize(endpoint, "feedward") < 0) {
        LOG_ERROR("%s", "Failed initialize");
        return -1;
    }
    return 0;
}

int feedward::updateSettings()
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    if (!refreshCopy(m_settings)) {
        return -1;
    }
    // The UVC control table takes the copy here once the gadget's controls exist.
    return 0;
}

int feedward::readSettingsCopy()
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return refreshCopy(m_settings) ? 0 : -1;
}

stAllSettingValue_t feedward::settings() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings;
}

}  // namespace apps_service
