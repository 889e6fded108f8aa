// First state of the very first start: brings the RTOS side up without a region.
#pragma once

#include "AbstState.h"

class ClStateBeforeDestination : public AbstState {
public:
    ClStateBeforeDestination() { m_iStateId = STATE_BEFORE_DESTINATION; }
    int initialize() override;
    AbstState* execute() override;
};
