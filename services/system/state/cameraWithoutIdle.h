// The camera re-setup without idle: input path, geometry and rotation set up again, then the live camera.
#pragma once

#include "AbstState.h"

class ClStateCameraWithoutIdle : public AbstState {
public:
    ClStateCameraWithoutIdle();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    bool m_IsSetupSucceeded = true;
};
