// The continued movie recording: a recording goes on after the input switched back to the camera.
#pragma once

#include "movieRecordingBase.h"
#include "stateJudge.h"

class ClStateContinueMovieRecording : public AbstStateMovieRecording {
public:
    ClStateContinueMovieRecording();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    using Row = stJUDGE_ROW_t<ClStateContinueMovieRecording>;

    // false at the first failed step of the preview set-up.
    bool setUpPreview();
    AbstState* firstExecute();
    // The stop once, then the state to create when the end is reported.
    void stopFor(int32_t nextStateId);

    static void onRecordStart(ClStateContinueMovieRecording& s, const Origin& o);
    static void onMassStorage(ClStateContinueMovieRecording& s, const Origin& o);
    static void onSdFormat(ClStateContinueMovieRecording& s, const Origin& o);
    static void onRecordStop(ClStateContinueMovieRecording& s, const Origin& o);
    static void onUvcStart(ClStateContinueMovieRecording& s, const Origin& o);
    static void onStatusChanged(ClStateContinueMovieRecording& s, const Origin& o);
    static void onVideoSuccess(ClStateContinueMovieRecording& s, const Origin& o);
    static void onVideoFailure(ClStateContinueMovieRecording& s, const Origin& o);
    static void onForceCamera(ClStateContinueMovieRecording& s, const Origin& o);
    static const Row s_judge[];

    bool m_IsSetupSucceeded = true;
    bool m_IsFirstExecuteDone = false;
    bool m_IsEndReported = false;  // a row of the recording's end report ran: leave
};
