// Movie recording from the live camera to the SD card: its start, supervision, end and leave delay.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"
#include "stateJudge.h"

#include <string>

class ClStateMovieRecording : public AbstState {
public:
    ClStateMovieRecording();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

    // Ticks a stop command waits for the camera's report before the recording counts as failed.
    static constexpr int kStopReportTicks = 300;

private:
    using Origin = state_answer::stSEND_ORIGIN_t;
    using Row = stJUDGE_ROW_t<ClStateMovieRecording>;

    // false at the first failed step; the first tick reports it.
    bool startRecording();
    AbstState* firstExecute();
    // S: the stop command once per state; M: the monitor check.
    void stopAtRequest();
    void sendStopOnce();
    void stopAtLimit();
    void endNotice(const char* reason, const Origin& origin);
    void checkMonitor();
    // F: the camera reported a failed recording (or none came after the stop).
    void recordingFailed(const Origin& origin);
    // Empty movie and thumbnail files of a failed recording go, then the file systems are flushed.
    void removeEmptyFiles();

    // The judge's actions, one per table line that does more than clear its bit.
    static void onRecordStart(ClStateMovieRecording& s, const Origin& o);
    static void onStillCapture(ClStateMovieRecording& s, const Origin& o);
    static void onMassStorage(ClStateMovieRecording& s, const Origin& o);
    static void onSdFormat(ClStateMovieRecording& s, const Origin& o);
    static void on4gbLimit(ClStateMovieRecording& s, const Origin& o);
    static void on2hourLimit(ClStateMovieRecording& s, const Origin& o);
    static void onMediaFull(ClStateMovieRecording& s, const Origin& o);
    static void onRecordStop(ClStateMovieRecording& s, const Origin& o);
    static void onUvcStart(ClStateMovieRecording& s, const Origin& o);
    static void onStatusChanged(ClStateMovieRecording& s, const Origin& o);
    static void onVideoSuccess(ClStateMovieRecording& s, const Origin& o);
    static void onVideoFailure(ClStateMovieRecording& s, const Origin& o);
    static void onForceCamera(ClStateMovieRecording& s, const Origin& o);
    static const Row s_judge[];

    bool m_IsStartSucceeded = true;
    bool m_IsFirstExecuteDone = false;
    std::string m_RecordEndReason = "media not found";
    std::string m_RecordFilePath;
    int32_t m_PowerSavingTickCount = 6000;
    bool m_IsStopSent = false;
    int32_t m_NextStateId = STATE_CAMERA;
    int32_t m_StartWaitTickCount = 20;
    int32_t m_LeaveWaitTickCount = 20;
    bool m_IsLeaving = false;
    int32_t m_StopReportTickCount = kStopReportTicks;
};
