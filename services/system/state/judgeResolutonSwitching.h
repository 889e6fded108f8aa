// The resolution-switching decision: whether the output must change, the camera's idle mode and display
// size for it, then the wait for the monitor's status change before the switch.
#pragma once

#include "AbstState.h"

#include <cstdint>

class ClStateJudgeResolutionSwitching : public AbstState {
public:
    ClStateJudgeResolutionSwitching();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

    // Ticks the switch waits for the status change before it goes on without it (10 s).
    static constexpr int kStatusWaitTicks = 100;

private:
    // -1 failed, 0 under way (the judge decides), 1 the resolution in force was asked for.
    int32_t m_iSwitchDecision = -1;
    bool m_bWaitForStatusChange = true;
    int m_iWaitedTicks = 0;
};
