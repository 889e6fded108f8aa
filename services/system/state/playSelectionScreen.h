// The play-selection screen: the user picks what to play back; the input-selection outputs stand on playback.
#pragma once

#include "AbstState.h"
#include "mediaScreenJudge.h"

class ClStatePlaySelectionScreen : public AbstState {
public:
    ClStatePlaySelectionScreen();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    using Rows = std::array<stJUDGE_ROW_t<ClStatePlaySelectionScreen>, kMediaScreenRows>;
    // Two groups a tick: the first picks the next state, the second answers and may pick one.
    static const Rows s_judge;
};
