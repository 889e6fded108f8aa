// The thumbnail list: the screen lists the pictures and movies of a medium and the user picks one.
#pragma once

#include "AbstState.h"
#include "mediaScreenJudge.h"

class ClStateThumbnail : public AbstState {
public:
    ClStateThumbnail();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    using Rows = std::array<stJUDGE_ROW_t<ClStateThumbnail>, kMediaScreenRows>;
    static const Rows s_judge;
};
