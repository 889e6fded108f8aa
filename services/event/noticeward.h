// Event service: owns the RTOS notification channel and turns camera events into messages for the hub.
#pragma once

#include "AbstService.h"

#include "cameraChannelWait.h"
#include "serviceInstance.h"
#include "hubMessageIds.h"
#include "cameraEvent.h"
#include "sharedSettingBlock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace apps_service {

class noticeward : public AbstService, public ClServiceAccessors<noticeward> {
public:

    ~noticeward() override;

    using AbstService::initialize;
    // Binds the endpoint, opens the event channel with its receiver (or, without a camera yet, goes
    // on trying) and maps the block.
    virtual int initialize(zmqpp::endpoint_t endpoint);

    // Creates the shared-settings file when needed and maps it: 0, or -1.
    int setShareMemMapping();

    // The mapped block; null until setShareMemMapping() succeeded.
    stAllSettingValue_t* settingBlock() const { return m_AllSettings.load(); }

    // Receiver of the event channel, on the RTOS link's receive thread.
    static void camLinkNotifyCallback(uint8_t id, uintptr_t pdata, uint32_t length, uint32_t cont,
                                      uint32_t total_length);

    // Stores the words in order, or logs once that the block is not mapped.
    void writeBlockWords(const std::vector<stEVENT_BLOCK_WRITE_t>& writes);

    static const stMSGHANDLER_t kMsgmap[];
    static const std::size_t kMsgmapCount;

private:
    friend class ClServiceInstance<noticeward>;
    noticeward();

    // One try at channel 4 with its receiver: null when open, else the failure's text (closed again).
    static const char* openEventChannel();

    std::unique_ptr<am::service::ClCameraChannelWait> m_pChannelWait;  // made by initialize

    std::unique_ptr<ClSharedSettingBlock> m_pBlock;     // made by setShareMemMapping
    std::atomic<stAllSettingValue_t*> m_AllSettings{nullptr};  // read by the receive thread
};

}  // namespace apps_service
