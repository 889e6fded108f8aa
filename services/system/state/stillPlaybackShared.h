// What the SD and USB still playbacks share: their camera steps on the way out, the failure's way
// back to the thumbnails, the refusals and the per-tick countdowns.
#pragma once

#include "stateAnswer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace still_playback {

constexpr int kPowerSaveTicks = 6000;
constexpr int kPlaybackWaitTicks = 30;

// The last pick, copied under the lock the screen connecter's thread stores it under.
struct stPLAY_PARAM_t {
    std::string path;
    int32_t number;
    std::string type;
};
stPLAY_PARAM_t playParams();

// The user-activity mini event (keeps the auto power-off from running out).
void offerUserActivity();
// The camera picture turned back to the camera's own rotation setting; failure logged at origin.
void rotateBack(const char* failure, const state_answer::stSEND_ORIGIN_t& origin);
// Camera mode 2, which ends a playback on the camera side; failure logged at origin.
void modeLive(const char* failure, const state_answer::stSEND_ORIGIN_t& origin);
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
// or waited out; else, or when play fails ("playback failed"), the way back to the thumbnails.
// True when the state is to go to the thumbnails.
bool changePicture(bool& playbackReady, int32_t& playbackWaitCount, std::string& result,
                   const std::function<bool()>& play, const state_answer::stSEND_ORIGIN_t& origin);

// The keep-awake count of a tick: the user-activity event every kPowerSaveTicks while power saving is on.
void keepAwake(int32_t& powerSaveCount);
// The counts of every tick after the first: the keep-awake event every kPowerSaveTicks while power
// saving is on, and the picture-change readiness once the wait count has run out.
void countDown(int32_t& powerSaveCount, int32_t& playbackWaitCount, bool& playbackReady);

}  // namespace still_playback
