// First state of a normal start: brings the RTOS side up and hands over to the camera on the first tick,
// or to mass storage when the card is lent to a USB host; in standby it stays and serves nothing.
#pragma once

#include "AbstState.h"

class ClStateWaitStartup : public AbstState {
public:
    ClStateWaitStartup() { m_iStateId = STATE_WAIT_STARTUP; }
    int initialize() override;
    AbstState* execute() override;

private:
    bool m_bStandby = false;
    bool m_bCardLent = false;
};
