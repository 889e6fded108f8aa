// The forced return to the camera: the live-camera configuration applied again, then the resolution switch.
#pragma once

#include "AbstState.h"

class ClStateForceCamera : public AbstState {
public:
    ClStateForceCamera();
    int initialize() override;
    AbstState* execute() override;
};
