// Screen service: the service object of panelward, its message map and the settings poll into the screen model.
#pragma once

#include "AbstService.h"

#include <string>

template <class T>
class ClServiceInstance;

namespace apps_service {

class panelward : public AbstService {
public:
    static panelward* getInstance();
    static void destroyInstance();

    using AbstService::initialize;
    virtual int initialize(zmqpp::endpoint_t endpoint);

    // Queues a command for the hub; contour, contrast and brightness keep only their newest.
    int send(int id, const std::string& text);
    // One copy of the shared block into the model: 0, or -1 when the block cannot be read.
    int updateSettings();
    // Asks the user interface which screen it shows.
    void requestCurrentScreen();

    static const stMSGHANDLER_t kMsgmap[];
    static const std::size_t kMsgmapCount;

private:
    friend class ClServiceInstance<panelward>;
    panelward();
};

}  // namespace apps_service
