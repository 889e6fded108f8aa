// The play-selection and thumbnail screens' shared entry steps.
#include "playbackScreen.h"

#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "requestWords.h"
#include "stateWords.h"

namespace playback_screen {

// The caller's input code is the only word that varies (the play-selection screen passes 6). The
// recording, playback, UVC and still-capture words all fall to 0 and both output words go to 1,
// whatever the previous state left there.
void enterWords(int32_t switchInput)
{
    using S = stAllSettingValue_t;
    const stSETTING_WORD_t words[] = {
        {&S::iSwitchInputState, switchInput}, {&S::iRecordState, 0},        {&S::iMassStorageState, 0},
        {&S::iUvcModeState, 0},               {&S::iMoviePlaybackState, 0}, {&S::iPlaybackTime, 0},
        {&S::iPlaybackLastTime, 0},           {&S::iStillCapturedState, 0}, {&S::iCameraOutputState, 1},
        {&S::iScreenOutputState, 1},
    };
    writeSettingWords(words);
    ClStateMachine::setRequest(request_words::REQ_STATUS_CHANGED, 0, 0);
}

void stopFunctions()
{
    ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance();
    library->forcedFunctionStop();
    // A failure ends in the log and nothing is returned, so the calling state's entry carries on.
    if (library->setCameraAudioOutput() != 0) {
        LOG_ERROR("Failed setCameraAudioOutput()");
    }
}

}  // namespace playback_screen
