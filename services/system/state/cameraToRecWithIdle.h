// A camera return state with idle: the camera set up again through its idle mode; it leads into movie recording.
#pragma once

#include "cameraReturn.h"

class ClStateCameraToRecWithIdle : public AbstStateCameraReturn {
public:
    ClStateCameraToRecWithIdle();
    // The judge first, then the answer; movie recording only after a good set-up.
    AbstState* execute() override;
};
