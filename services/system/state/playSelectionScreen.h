// The play-selection screen: the user picks what to play back; the input-selection outputs stand on playback.
#pragma once

#include "AbstState.h"
#include "stateJudge.h"

class ClStatePlaySelectionScreen : public AbstState {
public:
    ClStatePlaySelectionScreen();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    using Row = stJUDGE_ROW_t<ClStatePlaySelectionScreen>;
    // Two groups a tick: the first picks the next state, the second answers and may pick one.
    static const Row s_group1[];
    static const Row s_group2[];
};
