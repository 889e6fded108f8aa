// The whiteboard: the panel shows its whiteboard scene and the camera picture output stays selected.
#pragma once

#include "AbstState.h"

class ClStateWhiteboard : public AbstState {
public:
    ClStateWhiteboard();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;
};
