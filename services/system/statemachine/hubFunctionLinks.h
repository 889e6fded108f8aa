// What the function library reaches of the hub: the mini machines, the current state's id and the screen connecter.
#pragma once

#include "functionLinks.h"

class HubFunctionLinks : public AbstFunctionLinks {
public:
    // Lives until the process ends; set with ClZuvoFunctionExecution::setLinks at start.
    static HubFunctionLinks& instance();

    int dispatchMiniEvent(int id, int param) override;
    int dispatchMiniEventByName(const std::string& name, int param) override;
    int getMiniStateByName(const std::string& name) override;
    int currentStateId() override;
    int sendToScreen(const stIPCHEADER_t& message) override;
    int sendToService(const std::string& service, int id) override;
};
