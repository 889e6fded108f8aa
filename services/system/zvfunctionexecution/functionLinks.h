// What the function library needs of the hub besides the state machine: mini machines, current state, screen.
#pragma once

#include "ipc_header.h"

#include <string>

// The hub's implementation is set with ClZuvoFunctionExecution::setLinks at start; until then
// the library works with the answers of a hub that has none of these parts yet.
class AbstFunctionLinks {
public:
    static constexpr int kMiniEventNotHandled = -999;
    static constexpr int kNoState = -1;

    virtual ~AbstFunctionLinks() = default;
    // The mini-state registry: offer an event by id, toggle a machine by name, a machine's state id.
    virtual int dispatchMiniEvent(int id, int param) = 0;
    virtual int dispatchMiniEventByName(const std::string& name, int param) = 0;
    // The id of the named machine's current state; 0 when no machine has the name.
    virtual int getMiniStateByName(const std::string& name) = 0;
    // The current state's id, kNoState while there is none.
    virtual int currentStateId() = 0;
    // Hands a message to the screen connecter's sender; negative on failure.
    virtual int sendToScreen(const stIPCHEADER_t& message) = 0;
    // Queues a message without a body (its id alone) for the named service ("network"); negative on failure.
    virtual int sendToService(const std::string& service, int id) = 0;
};
