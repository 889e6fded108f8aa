// Movie recording from the live camera to the SD card: its start, supervision, end and leave delay.
#pragma once

#include "movieRecordingBase.h"
#include "stateJudge.h"

class ClStateMovieRecording : public AbstStateMovieRecording {
public:
    ClStateMovieRecording();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

    // Ticks a stop command waits for the camera's report before the recording counts as failed.
    static constexpr int kStopReportTicks = 300;

private:
    using Row = stJUDGE_ROW_t<ClStateMovieRecording>;

    // false at the first failed step; the first tick reports it.
    bool startRecording();
    AbstState* firstExecute();
    // S: iRecordState 2 and the stop command once per state; M: the monitor check.
    void stopAtRequest();
    void checkMonitor();
    // F: the camera reported a failed recording (or none came after the stop).
    void recordingFailed(const Origin& origin);

    // The judge's actions, one per table line that does more than clear its bit.
    static void onRecordStart(ClStateMovieRecording& s, const Origin& o);
    static void onMassStorage(ClStateMovieRecording& s, const Origin& o);
    static void onSdFormat(ClStateMovieRecording& s, const Origin& o);
    static void onRecordStop(ClStateMovieRecording& s, const Origin& o);
    static void onUvcStart(ClStateMovieRecording& s, const Origin& o);
    static void onStatusChanged(ClStateMovieRecording& s, const Origin& o);
    static void onVideoSuccess(ClStateMovieRecording& s, const Origin& o);
    static void onVideoFailure(ClStateMovieRecording& s, const Origin& o);
    static void onForceCamera(ClStateMovieRecording& s, const Origin& o);
    static const Row s_judge[];

    bool m_IsStartSucceeded = true;
    bool m_IsFirstExecuteDone = false;
    int32_t m_StartWaitTickCount = 20;
    int32_t m_LeaveWaitTickCount = 20;
    bool m_IsLeaving = false;
    int32_t m_StopReportTickCount = kStopReportTicks;
};
