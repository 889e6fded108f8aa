// A camera return state with idle: the camera set up again through its idle mode; it leads back to the live camera.
#pragma once

#include "cameraReturn.h"

class ClStateCameraWithIdle : public AbstStateCameraReturn {
public:
    ClStateCameraWithIdle();
};
