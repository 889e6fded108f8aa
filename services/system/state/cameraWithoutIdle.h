// The camera re-setup without idle: input path, geometry and rotation set up again, then the live camera.
#pragma once

#include "cameraReturn.h"

class ClStateCameraWithoutIdle : public AbstStateCameraReturn {
public:
    ClStateCameraWithoutIdle();
};
