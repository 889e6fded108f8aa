// What the movie recording states share: the stop commands, the end notices, the clean-up of a failed
// recording, the power-saving count and the judge's actions that are the same in both.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"

#include <string>

class AbstStateMovieRecording : public AbstState {
protected:
    using Origin = state_answer::stSEND_ORIGIN_t;

    AbstStateMovieRecording(const char* endReason, int32_t nextStateId)
        : m_RecordEndReason(endReason), m_NextStateId(nextStateId)
    {
    }

    // The stop command once per state; a failed one raises the recording's failure report.
    void sendStopOnce();
    // The stop command whatever was sent before (a limit ended the recording).
    void stopAtLimit();
    // m_RecordEndReason set to reason and sent as the "video" notice.
    void endNotice(const char* reason, const Origin& origin);
    // Empty movie and thumbnail files of a failed recording go, then the file systems are flushed.
    void removeEmptyFiles();
    // With auto power-off on, user activity every 6000 ticks.
    void countPowerSaving();
    static void offerUserActivity();

    // The judge's actions alike in both states.
    template <typename State>
    static void onStillCapture(State& s, const Origin& o)
    {
        s.refuseStillCapture(o);
    }
    template <typename State>
    static void on4gbLimit(State& s, const Origin& o)
    {
        s.stopAtLimit();
        state_answer::sendOutcomeNotice("video", "4gb limit", o);
    }
    template <typename State>
    static void on2hourLimit(State& s, const Origin& o)
    {
        s.stopAtLimit();
        state_answer::sendOutcomeNotice("video", "2hour limit", o);
    }
    template <typename State>
    static void onMediaFull(State& s, const Origin& o)
    {
        s.stopAtLimit();
        state_answer::sendOutcomeNotice("video", "Stop recording with full capacity.", o);
        state_answer::sendOutcomeNotice("video", "media full", o);
    }

    void refuseStillCapture(const Origin& o);

    std::string m_RecordEndReason;
    std::string m_RecordFilePath;
    int32_t m_PowerSavingTickCount = 6000;
    bool m_IsStopSent = false;
    int32_t m_NextStateId;
};
