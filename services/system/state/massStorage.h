// USB mass storage: the SD card lent to a USB host; the camera's requests are refused until the host or the card
// goes away.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"
#include "stateJudge.h"

#include <string>

class ClStateMassStorage : public AbstState {
public:
    ClStateMassStorage();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    using Origin = state_answer::stSEND_ORIGIN_t;
    using Row = stJUDGE_ROW_t<ClStateMassStorage>;

    static void onStop(ClStateMassStorage& s, const Origin& o);
    static void onStillCapture(ClStateMassStorage& s, const Origin& o);
    static void onSwitchCamera(ClStateMassStorage& s, const Origin& o);
    static const Row s_judge[];

    std::string m_strDetail = "system error";
};
