// What the function library reaches of the hub: the mini machines, the current state's id and the screen connecter.
#include "hubFunctionLinks.h"

#include "AbstState.h"
#include "clScreenConnecter.h"
#include "connecterMessage.h"
#include "miniStateMachine.h"

// The library's parameter is always 0; the machines' actions take no parameter.
int HubFunctionLinks::dispatchMiniEvent(int id, int)
{
    return ::dispatchMiniEvent(miniStateRegistry(), id, nullptr);
}

int HubFunctionLinks::dispatchMiniEventByName(const std::string& name, int)
{
    return ::dispatchMiniEventByName(miniStateRegistry(), name, nullptr);
}

int HubFunctionLinks::getMiniStateByName(const std::string& name)
{
    return ::getMiniStateByName(miniStateRegistry(), name);
}

int HubFunctionLinks::currentStateId()
{
    // A state that has not stored its id yet is a state all the same (its id reads 0).
    return AbstState::currentStateExists() ? AbstState::currentStateId() : kNoState;
}

int HubFunctionLinks::sendToScreen(const stIPCHEADER_t& message)
{
    clScreenConnecter* screen = clScreenConnecter::getInstance();
    if (screen == nullptr) {
        return -1;
    }
    stIPCHEADER_t copy = message;
    return screen->sender(&copy);
}

int HubFunctionLinks::sendToService(const std::string& service, int id)
{
    return sendEmptyToService(service, id);
}

HubFunctionLinks& HubFunctionLinks::instance()
{
    static HubFunctionLinks links;
    return links;
}
