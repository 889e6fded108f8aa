// Still playback from the SD card: the camera shows one picture of the card; a new pick changes it.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"
#include "stateJudge.h"
#include "stillPlaybackShared.h"

#include <string>

class ClStateStillPlaybackSd : public AbstState, private still_playback::stPLAYBACK_MEMBERS_t {
public:
    ClStateStillPlaybackSd();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    using Origin = state_answer::stSEND_ORIGIN_t;
    using Row = stJUDGE_ROW_t<ClStateStillPlaybackSd>;

    // The entry's checks and commands; the text of a failed start, "" when it is under way.
    std::string startPlayback();
    // The picked file (one consistent copy of the play parameters) checked and handed to the
    // camera: false, logged, at the first failed step.
    bool playPicked(const Origin& origin);

    static void onSwitchCamera(ClStateStillPlaybackSd& s, const Origin& o);
    static void onStillCapture(ClStateStillPlaybackSd& s, const Origin& o);
    static void onRecordStart(ClStateStillPlaybackSd& s, const Origin& o);
    static void onUsbStillPlayback(ClStateStillPlaybackSd& s, const Origin& o);
    static void onPictureChange(ClStateStillPlaybackSd& s, const Origin& o);
    static void onSdFormat(ClStateStillPlaybackSd& s, const Origin& o);
    static void onPlaybackSuccess(ClStateStillPlaybackSd& s, const Origin& o);
    static void onPlaybackFailure(ClStateStillPlaybackSd& s, const Origin& o);
    static void onUvcStart(ClStateStillPlaybackSd& s, const Origin& o);
    static const Row s_judge[];
};
