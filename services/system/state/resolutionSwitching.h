// Resolution switching on request: the camera set up for the requested resolution and the monitor in use,
// the setting saved, the outcome reported; back to the picture source.
#pragma once

#include "AbstState.h"

class ClStateResolutionSwitching : public AbstState {
public:
    ClStateResolutionSwitching();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    bool m_success = true;
};
