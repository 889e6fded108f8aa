// The idle step from the external input back to the camera: the camera set up for it and left in its idle mode for the cable-change switch.
#pragma once

#include "AbstState.h"

class ClStateFromHdmiInToCameraWithIdle : public AbstState {
public:
    ClStateFromHdmiInToCameraWithIdle();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    bool m_bSwitchSucceeded = true;
};
