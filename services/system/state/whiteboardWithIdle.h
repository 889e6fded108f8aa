// The whiteboard entry: the camera set up again through its idle mode, then the whiteboard.
#pragma once

#include "cameraReturn.h"

class ClStateWhiteboardWithIdle : public AbstStateCameraReturn {
public:
    ClStateWhiteboardWithIdle();
};
