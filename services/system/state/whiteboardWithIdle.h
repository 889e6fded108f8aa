// The whiteboard entry: the camera set up again through its idle mode, then the whiteboard.
#pragma once

#include "AbstState.h"

class ClStateWhiteboardWithIdle : public AbstState {
public:
    ClStateWhiteboardWithIdle();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    bool m_bInitResult = true;
};
