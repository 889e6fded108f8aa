// The hot-plug callback of the uevent listener; the gadget and USB memory handling grows here.
#include "ClStateMachine.h"

#include "am_log.h"

void ClStateMachine::getMessage_cb(const char* message)
{
    LOG_DEBUG("uevent %s", message != nullptr ? message : "");
}
