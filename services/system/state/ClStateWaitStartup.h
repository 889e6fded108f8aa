// First state of a normal start: brings the RTOS side up and hands over to the camera on the first tick.
#pragma once

#include "AbstState.h"

class ClStateWaitStartup : public AbstState {
public:
    ClStateWaitStartup() { m_iStateId = STATE_WAIT_STARTUP; }
    int initialize() override;
    AbstState* execute() override;
};
