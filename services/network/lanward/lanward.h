// The network service object: the hub link of lanward, its message map and its guarded send path.
#pragma once

#include "AbstService.h"
#include "msgmap.h"

#include "serviceInstance.h"

#include <atomic>
#include <cstddef>
#include <string>

// The notification kinds: the message id of the command a notification completes.
enum _eZuvoMsgApi_s {
    ZUVO_MSG_RECORD = 302,
    ZUVO_MSG_CAPTURE = 303,
    ZUVO_MSG_SWITCH_INPUT = 312,
    ZUVO_MSG_RESOLUTION = 326,
};

namespace apps_service {

class lanward : public AbstService, public ClServiceAccessors<lanward> {
public:

    using AbstService::initialize;
    int initialize(zmqpp::endpoint_t endpoint);

    // Queues one message for the hub after the service's gates. 0 when queued;
    // -1 ("busy") when a gate refuses it, -2 when the text does not fit a record.
    int sendCommand(int id, const std::string& body);
    // The gates of sendCommand alone: 0, or the code it would give.
    int checkCommand(int id, const std::string& body);
    // Answers what no hub can serve in its time any more (ClNetworkCommandInterface::expireUnservable).
    int onIdle() override;


    static void parseIPCCommand(const char* data, const char* word);
    static void parseIPCNotify(const char* data, const char* word, _eZuvoMsgApi_s type);

    static bool isReady() { return s_bReadySharedMemory.load(); }

    static const stMSGHANDLER_t kMsgmap[];
    static const std::size_t kMsgmapCount;

    static std::atomic<bool> s_bReadySharedMemory;

private:
    lanward();
    friend class ::ClServiceInstance<lanward>;
};

// Queues a command on the running service object; -1 when there is none.
int sendToHub(int id, const std::string& body);
// The gates of sendToHub alone; -1 when there is no service object.
int checkForHub(int id, const std::string& body);
// A command handed to sendToHub still waits in the service's queue, sent to no hub socket.
bool waitsForHub(int id, const std::string& body);

}  // namespace apps_service
