// Stream service: the service object of feedward, its message map and its copy of the shared settings.
#pragma once

#include "AbstService.h"

#include "cameraChannelWait.h"
#include "serviceInstance.h"
#include "hubMessageIds.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace apps_service {

class feedward : public AbstService, public ClServiceAccessors<feedward> {
public:

    ~feedward() override;

    using AbstService::initialize;
    // Binds the endpoint under the name "feedward".
    virtual int initialize(zmqpp::endpoint_t endpoint);

    // Copies the shared block into the settings copy and the UVC controls: 0, or -1
    // with both unchanged. Run by the settings poll.
    int updateSettings();
    // Copies the shared block into the settings copy only: 0, or -1 with the copy unchanged.
    int readSettingsCopy();
    // The last copy of the shared block.
    stAllSettingValue_t settings() const;

    // Stream channel handles; kNoChannel when not open.
    static constexpr uint8_t kNoChannel = 0xFF;
    static uint8_t s_streamReceiveChannel;  // channel 6, frame notices
    static uint8_t s_streamSendChannel;     // channel 7, frame releases

    // Message 11: channels 6 and 7 with the receiver below, at once or, without a camera yet, once it
    // answers. On the service loop's thread.
    void openStreamChannels();

    // Receiver of message 11's channel: every notice's buffer is given back at once.
    static void camLinkStreamCallback(uint8_t id, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total);

    static const stMSGHANDLER_t kMsgmap[];
    static const std::size_t kMsgmapCount;

private:
    friend class ClServiceInstance<feedward>;
    feedward();

    // One try at message 11's channels: null when open, else the failure's text (both closed again).
    static const char* openStreamChannelsOnce();

    std::unique_ptr<am::service::ClCameraChannelWait> m_pStreamWait;  // the service loop's thread
    mutable std::mutex m_settingsMutex;  // guards m_settings: poll thread and service loop
    stAllSettingValue_t m_settings{};
};

}  // namespace apps_service
