// The still capture to the internal memory: one picture as "TEST0000.JPG", then back to the live camera.
#pragma once

#include "AbstState.h"

#include <string>

class ClStateStillCaptureToInternalMemory : public AbstState {
public:
    ClStateStillCaptureToInternalMemory();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

    // Ticks granted to the camera for its report on the save.
    static constexpr int kSaveWaitTicks = 50;

private:
    // 0 a report arrived (success), 1 a failure report, -1 still waiting, -2 waited too long.
    int checkStillResult();

    bool m_bInitResult = true;
    std::string m_strDetail = "media not found";
    int32_t m_iSaveWaitCount = kSaveWaitTicks;
};
