// What the function library reaches of the hub: the current state's id and the screen connecter.
#include "hubFunctionLinks.h"

#include "AbstState.h"
#include "clScreenConnecter.h"

int HubFunctionLinks::dispatchMiniEvent(int, int)
{
    return kMiniEventNotHandled;  // the mini state machines are not part of this hub yet
}

int HubFunctionLinks::dispatchMiniEventByName(const std::string&, int)
{
    return kMiniEventNotHandled;
}

int HubFunctionLinks::getMiniStateByName(const std::string&)
{
    return 0;
}

int HubFunctionLinks::currentStateId()
{
    const int id = AbstState::currentStateId();
    return id == STATE_NONE ? kNoState : id;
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

HubFunctionLinks& HubFunctionLinks::instance()
{
    static HubFunctionLinks links;
    return links;
}
