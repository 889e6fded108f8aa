// What the SD and USB still playbacks share: their camera steps on the way out, the failure's way
// back to the thumbnails, the refusals and the per-tick countdowns.
#pragma once

#include "AbstState.h"
#include "playbackMedia.h"
#include "playbackSteps.h"
#include "stateAnswer.h"
#include "stateJudge.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace still_playback {

constexpr int kPowerSaveTicks = 6000;
constexpr int kPlaybackWaitTicks = 30;

// The members both playbacks keep, with their values at construction; each state holds them as a base.
struct stPLAYBACK_MEMBERS_t {
    bool m_bPlaybackStarted = false;
    bool m_bStartHandled = false;
    std::string m_strPlaybackResult = "playback failed";
    int32_t m_iPowerSaveCount = kPowerSaveTicks;
    bool m_bPlaybackReady = false;
    int32_t m_iPlaybackWaitCount = kPlaybackWaitTicks;
    // Set by a judge action whose successor depends on its outcome (a failed picture change).
    bool m_bBackToThumbnails = false;
};

// The constructor's settings words (the input and the compare selection as given, the other
// playback words 0), then REQ_STATUS_CHANGED cleared.
void enterPlayback(int32_t switchInput, int32_t compareSelect);
// The medium's mount check, its failures logged at origin ("error:%s", "Path does not exist").
playback_media::eMOUNT_t checkMountLogged(const char* mountPoint, const state_answer::stSEND_ORIGIN_t& origin);

// One tick: the first reports the start (successText, the keep-awake event and stay; or
// failureText, the way back and the thumbnails), the later ones count down and judge.
AbstState* playbackTick(AbstState& state, stPLAYBACK_MEMBERS_t& m, const char* successText, const char* failureText,
                        const state_answer::stSEND_ORIGIN_t& origin);

// The judge's table walked; a failed picture change leads to the thumbnails.
template <typename State, size_t N>
AbstState* judgePlayback(State& state, stPLAYBACK_MEMBERS_t& m, const stJUDGE_ROW_t<State> (&table)[N],
                         const state_answer::stSEND_ORIGIN_t& origin)
{
    m.m_bBackToThumbnails = false;
    AbstState* next = judgeByTable(state, table, origin);
    return m.m_bBackToThumbnails ? state.createState(STATE_THUMBNAIL) : next;
}

// One camera step of an entry: its call, its failure text, and whether any non-zero result fails it
// (else only a negative one).
struct stCAMERA_STEP_t {
    int (*run)(unsigned int* answer);
    const char* failureText;
    bool nonZeroFails;
};
// The steps in order with one answer area: false at the first that fails, its text logged at origin.
bool runCameraSteps(const stCAMERA_STEP_t* steps, size_t count, const state_answer::stSEND_ORIGIN_t& origin);
template <size_t N>
bool runCameraSteps(const stCAMERA_STEP_t (&steps)[N], const state_answer::stSEND_ORIGIN_t& origin)
{
    return runCameraSteps(steps, N, origin);
}

// The pick, the keep-awake, the rotation back and mode 2 are the playback states' common steps.
using playback_steps::modeLive;
using playback_steps::offerUserActivity;
using playback_steps::playParams;
using playback_steps::rotateBack;
using playback_steps::stPLAY_PARAM_t;

// The failure notice with result, the wait, the forced stop, the rotation back and mode 2.
void leaveForThumbnails(const std::string& result, const char* rotationFailure,
                        const state_answer::stSEND_ORIGIN_t& origin);
// A refused capture or recording: result emptied, its debug line, the screen notice, both busy answers.
void refuseCapture(std::string& result, const state_answer::stSEND_ORIGIN_t& origin);
void refuseRecording(std::string& result, const state_answer::stSEND_ORIGIN_t& origin);

// Ends of a playback that both judges take, each a row's action through step below.
// The rotation back, the play-selection screen, the wait and mode 2.
void toPlaySelection(const state_answer::stSEND_ORIGIN_t& origin);
// The rotation back and mode 2.
void rotateAndEnd(const state_answer::stSEND_ORIGIN_t& origin);
// Mode 2 alone, logged "failed stop playback sd".
void endPlayback(const state_answer::stSEND_ORIGIN_t& origin);
// The playback-mode forced stop, 0 into iPlaybackRotation, the rotation back and mode 2.
void endForStatusChange(const state_answer::stSEND_ORIGIN_t& origin);
// The forced stop, the rotation back and mode 2.
void stopToThumbnails(const state_answer::stSEND_ORIGIN_t& origin);

// One of the ends above as a judge row's action.
template <typename State, void (*End)(const state_answer::stSEND_ORIGIN_t&)>
void step(State&, const state_answer::stSEND_ORIGIN_t& origin)
{
    End(origin);
}

// A new pick while a picture is shown: played in place (play) once the last one has been reported
// or waited out; else, or when play fails ("playback failed"), the way back to the thumbnails
// (m_bBackToThumbnails).
void changePicture(stPLAYBACK_MEMBERS_t& m, const std::function<bool()>& play,
                   const state_answer::stSEND_ORIGIN_t& origin);

// The keep-awake count of a tick: the user-activity event every kPowerSaveTicks while power saving is on.
void keepAwake(int32_t& powerSaveCount);
// The counts of every tick after the first: the keep-awake event every kPowerSaveTicks while power
// saving is on, and the picture-change readiness once the wait count has run out.
void countDown(int32_t& powerSaveCount, int32_t& playbackWaitCount, bool& playbackReady);

}  // namespace still_playback
