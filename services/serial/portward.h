// Serial service object: the hub link on its reply socket, the message map and the answer handlers.
#pragma once

#include "AbstService.h"
#include "ClCommand.h"
#include "zuvoMsgApi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "serviceInstance.h"

namespace apps_service {

class portward : public AbstService, public ClServiceAccessors<portward> {
public:

    ~portward() override = default;

    using AbstService::initialize;
    virtual int initialize(zmqpp::endpoint_t endpoint);

    // Queues one request for the hub; it goes out with the reply to the next poll.
    void sendCommand(int id, const char* command);
    // Answers what no hub can serve in its time any more (ClCommandParser::expireUnservable).
    int onIdle() override;

    static int ON_IPC_SERIAL_TEST_MESSAGE(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_TO_SERIAL_SOMETHING(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SHARED_MEMORY(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_BACKFOCUS_GET(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SERIAL_FOCUS_GET(void* data, int length, void* response, int responseLength);

    // One answer of the hub under `key`, handed to the parser.
    static void parseIPCCommand(const char* data, const char* key);
    // One verdict of the state under `key` into `command`, handed to the parser.
    static void parseIPCNotify(const char* data, const char* key, eZuvoMsgApi_t api, ClCommand command);
    // The reply code of a hub error code: "ERR1" to "ERR5", else "ERR3" after a log.
    static const char* resultCode(int value);

    static const stMSGHANDLER_t kMsgmap[];
    static const std::size_t kMsgmapCount;

private:
    friend class ::ClServiceInstance<portward>;
    portward();

    // Message 4's read: the block copied and handed to the parser; -1 when it cannot be read.
    static int refreshSettings();

    static stAllSettingValue_t s_stSettings;  // service loop thread only
    static std::atomic<int32_t> s_iPollCount;
};

}  // namespace apps_service
