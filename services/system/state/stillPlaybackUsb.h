// Still playback from the USB memory: the picked file copied into the camera's memory and shown there;
// a new pick changes it.
#pragma once

#include "AbstState.h"
#include "stateAnswer.h"
#include "stateJudge.h"
#include "stillPlaybackShared.h"

#include <string>

class ClStateStillPlaybackUsb : public AbstState, private still_playback::stPLAYBACK_MEMBERS_t {
public:
    ClStateStillPlaybackUsb();
    int initialize() override;
    AbstState* execute() override;
    AbstState* judgeNextStateTransition() override;

private:
    using Origin = state_answer::stSEND_ORIGIN_t;
    using Row = stJUDGE_ROW_t<ClStateStillPlaybackUsb>;

    // The entry's checks and commands: false at the first failed step, logged.
    bool startPlayback();
    // The picked file checked below "/run/usb": its device path, "" (logged) when there is none to play.
    static std::string pickedFile(const Origin& origin);
    // The file copied into the camera's memory and shown from there; false, logged, on failure.
    static bool showCopy(const std::string& file, const Origin& origin);

    static void onSwitchCamera(ClStateStillPlaybackUsb& s, const Origin& o);
    static void onStillCapture(ClStateStillPlaybackUsb& s, const Origin& o);
    static void onRecordStart(ClStateStillPlaybackUsb& s, const Origin& o);
    static void onPictureChange(ClStateStillPlaybackUsb& s, const Origin& o);
    static void onMemoryRemoved(ClStateStillPlaybackUsb& s, const Origin& o);
    static void onPlaybackSuccess(ClStateStillPlaybackUsb& s, const Origin& o);
    static void onPlaybackFailure(ClStateStillPlaybackUsb& s, const Origin& o);
    static void onUvcStart(ClStateStillPlaybackUsb& s, const Origin& o);
    static const Row s_judge[];
};
