// The still capture to the SD card or the USB memory: one picture under the next DCF name, then back to the
// live camera once the camera has reported the save (or the wait has run out).
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"
#include "stateJudge.h"

#include <cstdint>
#include <string>

class ClStateStillCapture : public AbstState {
public:
    ClStateStillCapture();
    ~ClStateStillCapture() override;
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

    // Ticks the judge waits for the save result, and the stay after a failed start.
    static constexpr int kSaveWaitTicks = 50;
    static constexpr int kFailureWaitTicks = 30;
    // More free space than this (KB) is needed.
    static constexpr int kFreeSpaceLimitKb = 5000;

private:
    using Origin = state_answer::stSEND_ORIGIN_t;
    using Row = stJUDGE_ROW_t<ClStateStillCapture>;

    // The start's steps; the reason of a failed start (m_strDetail), or null when the capture runs.
    const char* startCapture();
    // Message 6 with the present detail, then "still capture" busy.
    void reportFailure(const Origin& origin);
    // The judge's way to the live camera; none while the failure hold ends on the same tick.
    AbstState* leave();

    static void onRefuseStill(ClStateStillCapture& s, const Origin& o);
    static void onRefuseRecord(ClStateStillCapture& s, const Origin& o);
    static void onStillSuccess(ClStateStillCapture& s, const Origin& o);
    static void onStillFailure(ClStateStillCapture& s, const Origin& o);
    static const Row s_judge[];

    bool m_bInitResult = true;
    std::string m_strDetail = "media not found";
    bool m_bFirstTickDone = false;
    int32_t m_iSaveWaitCount = kSaveWaitTicks;
    std::string m_strFilePath;
    // -1 pending, 0 saved, -2 timed out, -3 not saved.
    int32_t m_iSaveResult = -1;
    int32_t m_iNextStateId = STATE_CAMERA;
    int32_t m_iFailureWaitCount = kFailureWaitTicks;
    bool m_bLeaveToHold = false;
};
