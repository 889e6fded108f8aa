// Event service: owns the RTOS notification channel and turns camera events into messages for the hub.
#include "noticeward.h"

#include "cameraEvent.h"
#include "cameraChannelWait.h"
#include "cmfwk.h"
#include "serviceShell.h"

#include "am_command.h"
#include "am_json.h"
#include "am_log.h"

#include <mutex>

namespace apps_service {

namespace {

constexpr uint8_t kNoChannel = 255;

// Set before the receiver is registered, reset after the channel is closed.
std::atomic<uint8_t> g_channel{kNoChannel};
std::atomic<int32_t> g_pollCount{0};

void closeChannel()
{
    const uint8_t channel = g_channel.load();
    if (channel != kNoChannel) {
        // Removing the receiver first waits for a delivery in progress.
        CM_ZODO_SetReceiverCB(channel, nullptr);
        CM_ZODO_Close(channel);
    }
    g_channel.store(kNoChannel);
}

int ON_IPC_EVENT_TEST_MESSAGE(void*, int, void*, int)
{
    LOG_DEBUG("ON_IPC_EVENT_TEST_MESSAGE");
    return IPC_RESULT_NO_REPLY;
}

int ON_IPC_SYSTEM_TO_EVENT_SOMETHING(void*, int, void*, int)
{
    if (am::service::countPoll(g_pollCount)) {
        LOG_DEBUG("ON_IPC_SYSTEM_TO_EVENT_SOMETHING");
    }
    return IPC_RESULT_NO_REPLY;
}

int ON_IPC_SYSTEM_EVENT_CHANGED_PLAYBACKTIME_NOTIFY(void* data, int length, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_EVENT_CHANGED_PLAYBACKTIME_NOTIFY");
    if (data == nullptr || length <= 0) {
        LOG_ERROR("Invalid parameter");
        return -1;
    }
    std::string error;
    const am::json::Json body = am::json::parse(am::service::requestText(data), &error);
    if (body.is_discarded()) {
        LOG_ERROR("Failed parse for json : %s", error.c_str());
        return -1;
    }
    const am::json::Json& time = am::json::member(body, "playback time");
    if (time.is_number()) {
        if (noticeward* self = noticeward::existingInstance()) {
            self->writeBlockWords({{&stAllSettingValue_t::iPlaybackTime, am::json::intValue(time)}});
        }
    } else {
        LOG_ERROR("Failed parse for json : %s", am::json::dump(body).c_str());
    }
    return IPC_RESULT_NO_REPLY;
}

}  // namespace

const stMSGHANDLER_t noticeward::kMsgmap[] = {
    {IPC_EVENT_TEST_MESSAGE, ON_IPC_EVENT_TEST_MESSAGE},
    {IPC_SYSTEM_TO_EVENT_SOMETHING, ON_IPC_SYSTEM_TO_EVENT_SOMETHING},
    {IPC_SYSTEM_SHARED_MEMORY, am::service::ON_IPC_SYSTEM_SHARED_MEMORY},
    {IPC_SYSTEM_EVENT_CHANGED_PLAYBACKTIME_NOTIFY, ON_IPC_SYSTEM_EVENT_CHANGED_PLAYBACKTIME_NOTIFY},
};
const std::size_t noticeward::kMsgmapCount = sizeof(kMsgmap) / sizeof(kMsgmap[0]);

noticeward::noticeward() : AbstService(ZMQ_REP) {}

noticeward::~noticeward()
{
    // The tries end before the channel goes, so none opens it again behind the close.
    m_pChannelWait.reset();
    // Once the close returns the receiver no longer runs, so nothing reaches this object.
    closeChannel();
}

const char* noticeward::openEventChannel()
{
    uint8_t channel = kNoChannel;
    if (CM_ZODO_Open(ZODO_CH_CAMLINK_EVENT, &channel) != 0) {
        return "Failed open the ZODO for sender";
    }
    g_channel.store(channel);
    if (CM_ZODO_SetReceiverCB(channel, camLinkNotifyCallback) != 0) {
        closeChannel();
        return "Failed register the callback";
    }
    return nullptr;
}

int noticeward::initialize(zmqpp::endpoint_t endpoint)
{
    if (AbstService::initialize(endpoint, "noticeward") < 0) {
        LOG_ERROR("%s", "Failed initialize");
        return -1;
    }
    // A camera not up yet (it may come after Linux) gets its channel once it answers; the polls are
    // served meanwhile, so the hub is told of its events from then on.
    m_pChannelWait = std::make_unique<am::service::ClCameraChannelWait>("event channel 4", openEventChannel);
    if (setShareMemMapping() != 0) {
        LOG_ERROR("don't create shared mem:%s", ClSharedSettingBlock::kFile);
    }
    return 0;
}

int noticeward::setShareMemMapping()
{
    ClSharedSettingBlock::createFile();
    auto block = std::make_unique<ClSharedSettingBlock>();
    if (block->map() != 0) {
        return -1;
    }
    m_pBlock = std::move(block);
    m_AllSettings.store(m_pBlock->block());
    LOG_INFO("create shared mem for highaccess_setting");
    return 0;
}

void noticeward::writeBlockWords(const std::vector<stEVENT_BLOCK_WRITE_t>& writes)
{
    if (writes.empty()) {
        return;
    }
    stAllSettingValue_t* block = m_AllSettings.load();
    if (block == nullptr) {
        LOG_ERROR_RUN("m_AllSettings is null.It is not Initialize.");
        return;
    }
    for (const auto& write : writes) {
        // One aligned 32-bit store: readers in other processes see the old or the new word.
        __atomic_store_n(&(block->*write.field), write.value, __ATOMIC_RELAXED);
    }
}

void noticeward::camLinkNotifyCallback(uint8_t id, uintptr_t pdata, uint32_t length, uint32_t cont,
                                       uint32_t total_length)
{
    noticeward* self = existingInstance();
    if (self == nullptr) {
        return;
    }
    stCAMLINK_EVENT_t frame;
    if (!acceptCameraEvent(id == g_channel.load(), reinterpret_cast<const void*>(pdata), length, cont, frame)) {
        return;
    }
    const stCAMERA_EVENT_ACTION_t action = decodeCameraEvent(frame);
    // Without the block the event still reaches the hub; only its block words are lost.
    if (action.writesFirst) {
        self->writeBlockWords(action.writes);
    }
    if (action.queue) {
        if (action.syncFirst) {
            // The device's sync by its full path, never looked up on PATH: the file
            // systems' buffers reach the media before the hub hears of a result.
            am::runCommand({"/bin/sync"});
        }
        self->pushMessage(action.id, action.body.data(), static_cast<int>(action.body.size()));
    }
    if (!action.writesFirst) {
        self->writeBlockWords(action.writes);
    }
}

}  // namespace apps_service
