// Screen service: the service object of panelward, its message map and the settings poll into the screen model.
#include "panelward.h"

#include "ClScreenMsgProc.h"
#include "serviceShell.h"

#include "am_log.h"

#include <atomic>

namespace apps_service {

namespace {

constexpr int IPC_SCREEN_CONTOURCORRECT_SET = 126;
constexpr int IPC_SCREEN_CONTRAST_SET = 127;
constexpr int IPC_SCREEN_BRIGHTNESS_SET = 133;

std::atomic<int32_t> g_pollCount{0};

int ON_IPC_SYSTEM_TO_SCREEN_SOMETHING(void*, int, void*, int)
{
    if (am::service::countPoll(g_pollCount)) {
        LOG_DEBUG("ON_IPC_SYSTEM_TO_SCREEN_SOMETHING");
    }
    return IPC_RESULT_NO_REPLY;
}

// "already": the settings are announced, the language is set from them and the poll starts.
int ON_IPC_SYSTEM_SHARED_MEMORY(void* data, int length, void*, int)
{
    return am::service::serveSharedMemoryAnnouncement(
        data, length, [] { return panelward::getInstance()->updateSettings(); },
        [] {
            ClScreenMsgProc* model = ClScreenMsgProc::instance();
            model->setSettingsAnnounced(true);
            model->changeLanguage(model->get_S1_15());
            emit model->sigStartPollingAccessMemory();
        });
}

}  // namespace

const stMSGHANDLER_t panelward::kMsgmap[] = {
    {IPC_SYSTEM_TO_SCREEN_SOMETHING, ON_IPC_SYSTEM_TO_SCREEN_SOMETHING},
    {IPC_SYSTEM_SHARED_MEMORY, ON_IPC_SYSTEM_SHARED_MEMORY},
};
const std::size_t panelward::kMsgmapCount = sizeof(kMsgmap) / sizeof(kMsgmap[0]);

panelward::panelward() : AbstService(ZMQ_REP) {}

panelward* panelward::getInstance()
{
    return ClServiceInstance<panelward>::get();
}

void panelward::destroyInstance()
{
    ClServiceInstance<panelward>::destroy();
}

int panelward::initialize(zmqpp::endpoint_t endpoint)
{
    if (AbstService::initialize(endpoint, "panelward") < 0) {
        LOG_ERROR("%s", "Failed initialize");
        return -1;
    }
    return 0;
}

int panelward::send(int id, const std::string& text)
{
    const int length = static_cast<int>(text.size());
    if (id == IPC_SCREEN_CONTOURCORRECT_SET || id == IPC_SCREEN_CONTRAST_SET || id == IPC_SCREEN_BRIGHTNESS_SET) {
        return pushUniqueMessage(id, text.data(), length);
    }
    return pushMessage(id, text.data(), length);
}

int panelward::updateSettings()
{
    stAllSettingValue_t block{};
    if (!getSharedSetting(&block)) {
        LOG_ERROR("Failed getSharedSetting");
        return -1;
    }
    ClScreenMsgProc::instance()->updateSettingValue(&block);
    return 0;
}

void panelward::requestCurrentScreen()
{
    ClScreenMsgProc::instance()->requestCurrentScreen();
}

}  // namespace apps_service
