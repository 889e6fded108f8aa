// Resolution switching on a cable change: with the "auto" setting the camera set up for the monitor now in
// use, the outcome reported; back to the screen state recorded to return to.
#pragma once

#include "AbstState.h"

class ClStateResolutionSwitchingWithHdmiCableConnection : public AbstState {
public:
    ClStateResolutionSwitchingWithHdmiCableConnection();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

    // Display-size tries while an HDMI monitor is connected.
    static constexpr int kDisplaySizeTries = 5;

private:
    // The display size at up to kDisplaySizeTries tries; false when it failed with a monitor connected.
    bool setDisplaySizeWithRetry(unsigned int* words);
    // The set-up commands after the display size; false at the first that fails (logged).
    bool runAutoSetup(unsigned int* words);

    bool m_success = true;
};
