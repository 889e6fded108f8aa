// The idle step into the external input: the camera set up for it through its idle mode; it leads to the external input.
#pragma once

#include "AbstState.h"

class ClStateExtInputWithIdle : public AbstState {
public:
    ClStateExtInputWithIdle();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    bool m_bSwitchSucceeded = true;
};
