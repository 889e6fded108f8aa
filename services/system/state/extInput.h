// The external input: the external HDMI input is the picture source and the device waits for requests.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"
#include "stateJudge.h"

#include <string>

class ClStateExtInput : public AbstState {
public:
    ClStateExtInput();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

    // The state that made this one has answered "switch input" already: the first tick does not.
    void markSwitchReported() { m_bSwitchReported = true; }

private:
    using Origin = state_answer::stSEND_ORIGIN_t;
    using Row = stJUDGE_ROW_t<ClStateExtInput>;

    // The judge's actions, one per table line that does more than clear its bit.
    static void onSwitchCamera(ClStateExtInput& s, const Origin& o);
    static void onLeave(ClStateExtInput& s, const Origin& o);
    static void onExtInput(ClStateExtInput& s, const Origin& o);
    static void onStatusChanged(ClStateExtInput& s, const Origin& o);
    static void onMassStorage(ClStateExtInput& s, const Origin& o);
    static void onRecordStart(ClStateExtInput& s, const Origin& o);
    static void onStillCapture(ClStateExtInput& s, const Origin& o);
    static void onRecordActionStart(ClStateExtInput& s, const Origin& o);
    static void onRecordStop(ClStateExtInput& s, const Origin& o);
    static const Row s_judge[];

    std::string m_strResultText = "system error";
    bool m_bSwitchReported = false;
};
