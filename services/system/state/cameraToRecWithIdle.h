// A camera return state with idle: the camera set up again through its idle mode; it leads into movie recording.
#pragma once

#include "AbstState.h"

class ClStateCameraToRecWithIdle : public AbstState {
public:
    ClStateCameraToRecWithIdle();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    bool m_IsSetupSucceeded = true;
};
