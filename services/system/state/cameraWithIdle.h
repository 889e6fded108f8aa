// A camera return state with idle: the camera set up again through its idle mode; it leads back to the live camera.
#pragma once

#include "AbstState.h"

class ClStateCameraWithIdle : public AbstState {
public:
    ClStateCameraWithIdle();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    bool m_IsSetupSucceeded = true;
};
