// Screen service: the service object of panelward, its message map and the handlers of the hub's screen messages.
#pragma once

#include "AbstService.h"

#include <string>

#include "serviceInstance.h"

namespace apps_service {

class panelward : public AbstService, public ClServiceAccessors<panelward> {
public:
    ~panelward() override = default;


    using AbstService::initialize;
    virtual int initialize(zmqpp::endpoint_t endpoint);

    // Queues a command for the hub; contour, contrast and brightness keep only their newest.
    void sendCommand(int id, std::string json);
    // One copy of the shared block into the model: 0, or -1 when the block cannot be read.
    int updateSettings();
    // Asks the user interface which screen it shows.
    int requestCurrentScreen();

    // The handlers check their request and decide the result on the service loop; the
    // model's part runs on the model's thread, queued in arrival order.
    static int ON_IPC_SCREEN_TEST_MESSAGE(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_TO_SCREEN_SOMETHING(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SHARED_MEMORY_NOTIFY(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_REQ(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_STILL_NOTIFY(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_STATUS_NOTIFY(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_STILL_CAPTURE_COMPLETE_NOTIFY(void* data, int length, void* response,
                                                                  int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_RESOLUTION_COMPLETE_NOTIFY(void* data, int length, void* response,
                                                               int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_ASPECT_RATIO_COMPLETE_NOTIFY(void* data, int length, void* response,
                                                                 int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY(void* data, int length,
                                                                                  void* response,
                                                                                  int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_MASS_STORAGE_NOTIFY(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_PANEL_BUTTON_NOTIFY(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY(void* data, int length, void* response,
                                                         int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_COMPARE_NOTIFY(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_TABLET_NOTIFY(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_HIGHLIGHT_EXECUTE(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_MASK_EXECUTE(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_MICROSCOPE_EXECUTE(void* data, int length, void* response, int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_COMPAREPICTURE_EXECUTE(void* data, int length, void* response,
                                                           int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_CAMERA_JSON_EXIST_NOTIFY(void* data, int length, void* response,
                                                             int responseLength);
    static int ON_IPC_SYSTEM_SCREEN_INSERTION_EXTRACTION_MEDIA_NOTIFY(void* data, int length, void* response,
                                                                      int responseLength);

    static const stMSGHANDLER_t kMsgmap[];
    static const std::size_t kMsgmapCount;

private:
    friend class ClServiceInstance<panelward>;
    panelward();
};

}  // namespace apps_service
