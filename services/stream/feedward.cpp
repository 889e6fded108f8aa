// Stream service: the service object of feedward, its message map and its copy of the shared settings.
#include "feedward.h"

#include "sharedMemUpdate.h"
#include "cameraChannelWait.h"
#include "serviceShell.h"

#include "cmfwk.h"

#include "am_log.h"

#include "clUvcThread.h"
#include "streamChannel.h"
#include "uvc-gadget-ift.h"

#include <QThread>

#include <cstring>

#include <atomic>

namespace apps_service {

// Serves the hub's messages for the stream service and keeps a local copy of the shared settings
// block. Message handlers are free functions reached through kMsgmap; those that need the object
// get it from getInstance(). Channels 6 and 7 are opened through a wait object, after which the
// link library calls camLinkStreamCallback directly, so the two handles are static. Settings flow
// from the shared block into m_settings and, on the poll path only, on into the UVC control table.
// The UVC gadget loop runs in a QThread of its own that cleans up after itself.
uint8_t feedward::s_streamReceiveChannel = feedward::kNoChannel;
uint8_t feedward::s_streamSendChannel = feedward::kNoChannel;

namespace {

// Passed to countPoll, whose result decides whether a given poll message is logged; the others
// pass silently.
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

// Reads into a local block first, so a failed read leaves the caller's copy as it was. Both
// callers hold m_settingsMutex around it.
bool refreshCopy(stAllSettingValue_t& copy)
{
    stAllSettingValue_t block{};
    if (!getSharedSetting(&block)) {
        LOG_ERROR_RUN("Failed getSharedSetting");
        return false;
    }
    copy = block;
    return true;
}

// The first callback fills the settings copy without touching the UVC controls. The second emits
// the signal that leads to the repeated updateSettings() calls.
int ON_IPC_SYSTEM_SHARED_MEMORY(void* data, int length, void*, int)
{
    return am::service::serveSharedMemoryAnnouncement(
        data, length, [] { return feedward::getInstance()->readSettingsCopy(); },
        [] { emit sharedMemUpdate::getInstance()->sigStartPollingAccessMemory(); });
}

int ON_IPC_SYSTEM_STREAM_CH_OPEN(void*, int, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_STREAM_CH_OPEN");
    feedward::getInstance()->openStreamChannels();
    return IPC_RESULT_NO_REPLY;
}

int ON_IPC_SYSTEM_UVC_OPEN(void*, int, void*, int)
{
    LOG_DEBUG("ON_IPC_SYSTEM_UVC_OPEN");
    // One loop owns channels 6 and 7 and the device; a new one may start once it has ended.
    if (!clUvcThread::claimLoop()) {
        LOG_WARN("UVC loop already running: message 14 ignored");
        return IPC_RESULT_NO_REPLY;
    }
    try {
        auto* uvc = new clUvcThread;
        auto* thread = new QThread;
        thread->setObjectName("uvc-gadget");
        // mainloop() must run on the new thread, so the object moves there before started() is
        // connected and the thread starts.
        uvc->moveToThread(thread);
        QObject::connect(thread, SIGNAL(started()), uvc, SLOT(mainloop()));
        // The thread's event loop goes on after mainloop() returns; quit() ends it, and finished()
        // then has both objects deleted.
        QObject::connect(uvc, SIGNAL(sigClosed()), thread, SLOT(quit()));
        QObject::connect(thread, SIGNAL(finished()), thread, SLOT(deleteLater()));
        QObject::connect(thread, SIGNAL(finished()), uvc, SLOT(deleteLater()));
        thread->start(QThread::InheritPriority);
    } catch (const std::exception& e) {
        LOG_ERROR("%s", e.what());
        return -1;
    }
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

// Gives the buffer back without looking at the frame. The handle check comes first, so only
// messages of the open notice channel are read, and the copy avoids any alignment demand on the
// library's pointer.
void feedward::camLinkStreamCallback(uint8_t id, uintptr_t data, uint32_t length, uint32_t cont, uint32_t)
{
    // Notices are read only as whole 212-byte messages, so a piece never passes for one.
    if (id != s_streamReceiveChannel || data == 0 || cont == 1 || length < sizeof(stSTREAM_NOTICE_t)) {
        LOG_ERROR("Receive stream format error");
        return;
    }
    stSTREAM_NOTICE_t notice{};
    memcpy(&notice, reinterpret_cast<const void*>(data), sizeof(notice));
    if (notice.code != ZODO_STREAM_NOTICE_MAGIC) {
        LOG_ERROR("Receive stream format error");
        return;
    }
    LOG_NOTICE("code: %08x, ver: %d, cmd_set: %08x, cmd: %08x", notice.code, notice.ver, notice.cmd_set, notice.cmd);
    const stSTREAM_RELEASE_t release = streamRelease(notice, 0);
    if (CM_ZODO_Send(s_streamSendChannel, &release, sizeof(release), 1) < 0) {
        LOG_ERROR("Failed CM_ZODO_Send");
    }
}

feedward::~feedward()
{
    // The tries end before the channels go, so none opens them again behind the close.
    m_pStreamWait.reset();
    CM_ZODO_Close(s_streamReceiveChannel);
    CM_ZODO_Close(s_streamSendChannel);
    s_streamReceiveChannel = kNoChannel;
    s_streamSendChannel = kNoChannel;
}



// Stops at the first failing step: if channel 6 fails, channel 7 is not tried and no receiver is
// registered. The texts are literals, so the returned pointer stays valid.
const char* feedward::openStreamChannelsOnce()
{
    const char* failure = nullptr;
    if (CM_ZODO_Open(ZODO_CH_STREAM_NOTICE, &s_streamReceiveChannel) != 0 ||
        CM_ZODO_Open(ZODO_CH_STREAM_RELEASE, &s_streamSendChannel) != 0) {
        failure = "Failed open the ZODO for sender";
    } else if (CM_ZODO_SetReceiverCB(s_streamReceiveChannel, camLinkStreamCallback) != 0) {
        failure = "Failed register the callback";
    }
    if (failure != nullptr) {
        // Neither handle stays open: the next try opens both again.
        CM_ZODO_Close(s_streamReceiveChannel);
        CM_ZODO_Close(s_streamSendChannel);
        s_streamReceiveChannel = kNoChannel;
        s_streamSendChannel = kNoChannel;
    }
    return failure;
}

void feedward::openStreamChannels()
{
    // A camera not up yet: its channels open once it answers, and a message 11 meanwhile adds nothing.
    if (m_pStreamWait && !m_pStreamWait->isOpen()) {
        LOG_INFO("stream channels 6 and 7 already wait for the camera");
        return;
    }
    // The old wait object is destroyed before its successor is built; with the assignment alone,
    // both would exist for a moment.
    m_pStreamWait.reset();
    m_pStreamWait = std::make_unique<am::service::ClCameraChannelWait>("stream channels 6 and 7", openStreamChannelsOnce);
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
    // Runs with m_settingsMutex held and takes the control table's mutex inside. Code that holds
    // the table's mutex must therefore not call into this object, or the two threads can deadlock.
    uvc_apply_settings(m_settings);
    return 0;
}

int feedward::readSettingsCopy()
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return refreshCopy(m_settings) ? 0 : -1;
}

// Returns a copy made under the lock, so a caller never sees a half-updated block.
stAllSettingValue_t feedward::settings() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings;
}

}  // namespace apps_service
