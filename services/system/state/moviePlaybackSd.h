// Movie playback from the SD card: the chosen movie played by the camera; play, pause, seek, repeat and every way
// out, which waits for the camera to confirm the stop of a running movie.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"
#include "stateJudge.h"

#include <cstdint>
#include <string>

class ClStateMoviePlaybackSd : public AbstState {
public:
    ClStateMoviePlaybackSd();
    ~ClStateMoviePlaybackSd() override;
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

    static constexpr int kKeepAliveTicks = 6000;
    // How long a stop ordered to leave waits for the camera's report before leaving without it.
    static constexpr int kStopWaitTicks = 300;

private:
    using Origin = state_answer::stSEND_ORIGIN_t;
    using Row = stJUDGE_ROW_t<ClStateMoviePlaybackSd>;
    using fnSTEP = void (*)(const Origin& origin);

    // The entry's checks and camera steps; false at the first that fails (logged).
    bool startPlayback();
    // The stop command, the steps after it, and the way to target: at once when nothing plays or
    // the stop failed, else once the camera has reported the stop.
    void stopAndLeave(int target, fnSTEP after, const Origin& origin);
    // The next state once a stop completed (or was waited out).
    void stopCompleted();

    static void onSwitchCamera(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onWhiteboard(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onStillCapture(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onRecordStart(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onPlaySelection(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onExtInput(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onAnotherMovie(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onStop(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onSdStillPlayback(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onUsbStillPlayback(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onPlay(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onSeek(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onPause(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onPlaybackSuccess(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onMassStorage(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onSdFormat(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onPlaybackFailure(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onPlaybackError(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onUvcStart(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onStatusChanged(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onForceCamera(ClStateMoviePlaybackSd& s, const Origin& o);
    static void onThumbnailDevice(ClStateMoviePlaybackSd& s, const Origin& o);
    static const Row s_judge[];

    bool m_bFirstTickDone = false;
    bool m_bPlaybackStarted = false;
    std::string m_strDetail = "playback failed";
    bool m_bStopPending = false;
    int32_t m_iNextStateId = STATE_CAMERA_WITH_IDLE;
    int32_t m_iKeepAliveCount = kKeepAliveTicks;
    int32_t m_iStopWaitCount = 0;
    // The state a judge action chose for this call (STATE_NONE: stay).
    int32_t m_iLeaveTo = STATE_NONE;
};
