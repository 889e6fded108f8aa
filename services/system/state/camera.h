// The live camera: the camera picture is on the output and the device waits for requests.
#pragma once

#include "AbstState.h"

class ClStateCamera : public AbstState {
public:
    ClStateCamera();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;
};
