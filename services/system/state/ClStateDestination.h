// Region choice of the first start: waits for the region, installs its factory settings, completes the start.
#pragma once

#include "AbstState.h"

class ClStateDestination : public AbstState {
public:
    ClStateDestination() { m_iStateId = STATE_DESTINATION; }
    int initialize() override;
    AbstState* execute() override;

private:
    bool m_bRegionApplied = false;
};
