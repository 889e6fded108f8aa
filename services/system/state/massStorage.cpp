// USB mass storage: the source outputs low, the short-press keys off and the screen told on entry; the judge
// refuses the camera's requests and leaves, keys on again, when the USB host or the SD card goes away.
#include "massStorage.h"

#include "ClKeyScan.h"
#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "connecterMessage.h"
#include "requestWords.h"
#include "startupSteps.h"
#include "stateOutputs.h"
#include "stateWords.h"

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;

using S = stAllSettingValue_t;
// Holds the device in USB mass storage until the USB host disconnects or an SD format request
// arrives. Construction writes the mode words, then initialize sets the outputs and audio, turns
// the short-press keys off and tells the screen "start". Each tick only runs the judge table,
// which mostly answers busy. Leaving goes through onStop, which undoes the key switch and tells
// the screen "stop".
const stSETTING_WORD_t kEntryWords[] = {
    {&S::iRecordState, 0},        {&S::iCameraOutputState, 0}, {&S::iMassStorageState, 1},
    {&S::iUvcModeState, 0},       {&S::iScreenOutputState, 0}, {&S::iMoviePlaybackState, 0},
    {&S::iPlaybackLastTime, 0},   {&S::iStillCapturedState, 0}, {&S::iPlaybackTime, 0},
};

// All three outputs go low here, whereas the external input drives 451 high on entry.
const stMODE_OUTPUT_t kOutputs[] = {{452, GPIO_LEVEL_LOW}, {451, GPIO_LEVEL_LOW}, {450, GPIO_LEVEL_LOW}};

// Sends "start" or "stop" under the key "mass storage". A failed send is logged at the caller's
// origin, so the log names the state's function and not this helper, and the state carries on.
void notifyMassStorage(const char* word, const state_answer::stSEND_ORIGIN_t& origin)
{
    const am::json::Json body{{"dest", "screen"}, {"src", "system"}, {"mass storage", word}};
    if (sendToService("screen", IPC_SYSTEM_SCREEN_MASS_STORAGE_NOTIFY, body) < 0) {
        logError(origin.function, origin.file, origin.line, "Failed sender");
    }
}

// The key scanner's press and release handlers; the hold handler stays on in both cases.
void switchShortKeys(bool on)
{
    // Without a scanner instance nothing is switched and the state still enters and leaves
    // normally.
    if (ClKeyScan* scanner = ClKeyScan::getInstance()) {
        scanner->setPressEnable(on);
        scanner->setReleaseEnable(on);
        scanner->setHoldEnable(true);
    }
}

}  // namespace

// Only rows 1 and 2 leave, and both run onStop first. A new row that leaves must do the same, or
// the press and release handlers stay off in the next state. The UVC request in row 10 has no
// action, so no answer is sent from here; the status change in row 12 is answered under the
// Resolution key.
const ClStateMassStorage::Row ClStateMassStorage::s_judge[] = {
    {1, 0, REQ_USB_DISCONNECTED, onStop, STATE_CAMERA_WITH_IDLE, false},
    {2, 0, REQ_SD_FORMAT, onStop, STATE_CAMERA_WITH_IDLE, false},
    {3, 0, REQ_RECORD_START, answerAction<ClStateMassStorage, eANSWER_KEY::Record, eANSWER_FORM::Busy>, STATE_NONE,
     false},
    {4, 0, REQ_STILL_CAPTURE, onStillCapture, STATE_NONE, false},
    {5, 1, REQ_RECORD_ACTION_START, answerAction<ClStateMassStorage, eANSWER_KEY::Record, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {6, 1, REQ_RECORD_STOP, answerAction<ClStateMassStorage, eANSWER_KEY::Record, eANSWER_FORM::Busy>, STATE_NONE,
     false},
    {7, 0, REQ_SWITCH_CAMERA, onSwitchCamera, STATE_NONE, false},
    {8, 1, REQ_PLAY_SELECTION, answerAction<ClStateMassStorage, eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {9, 1, REQ_EXT_INPUT, answerAction<ClStateMassStorage, eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy>, STATE_NONE,
     false},
    {10, 1, REQ_UVC_START, nullptr, STATE_NONE, false},
    {11, 0, REQ_RESOLUTION_CHANGE, answerAction<ClStateMassStorage, eANSWER_KEY::Resolution, eANSWER_FORM::Busy>,
     STATE_NONE, false},
    {12, 0, REQ_STATUS_CHANGED, answerAction<ClStateMassStorage, eANSWER_KEY::Resolution, eANSWER_FORM::Busy>,
     STATE_NONE, false},
};

ClStateMassStorage::ClStateMassStorage()
{
    m_iStateId = STATE_MASS_STORAGE;
    // The words are in place before initialize can run, so mass storage is already marked as 1 and
    // recording as 0 when the screen is told.
    writeSettingWords(kEntryWords);
}

int ClStateMassStorage::initialize()
{
    LOG_DEBUG("ClStateMassStorage");
    driveOutputs(kOutputs);
    ClZuvoFunctionExecution& library = *ClZuvoFunctionExecution::getInstance();
    library.setMenuDisplayState("off");
    startup_steps::cameraAudioOutput(m_iStateId);
    // The keys go off before the screen hears "start". Long presses still work, because the helper
    // leaves the hold handler on.
    switchShortKeys(false);
    notifyMassStorage("start", STATE_SEND_ORIGIN);
    return AbstState::initialize();
}

AbstState* ClStateMassStorage::execute()
{
    // There is no first-tick work: the entry message went out in initialize, so a request can be
    // judged from the first tick.
    return judgeNextStateTransition();
}

AbstState* ClStateMassStorage::judgeNextStateTransition()
{
    return judgeByTable(*this, s_judge, STATE_SEND_ORIGIN);
}

// The counterpart of the last steps of initialize. The outputs and mode words are not restored
// here; that is left to the state that follows.
void ClStateMassStorage::onStop(ClStateMassStorage&, const Origin& o)
{
    notifyMassStorage("stop", o);
    switchShortKeys(true);
}

void ClStateMassStorage::onStillCapture(ClStateMassStorage& s, const Origin& o)
{
    s.m_strDetail = "not supported";
    // The refusal goes out under StillCapture, so the requester gets an answer although no picture
    // is taken.
    state_answer::sendAnswer(eANSWER_KEY::StillCapture, eANSWER_FORM::Busy, o);
}

// Has its own action because it sends two messages: the busy answer to the request, then "camera
// live" to the screen. Its row names STATE_NONE, so mass storage goes on and the short-press keys
// stay off.
void ClStateMassStorage::onSwitchCamera(ClStateMassStorage&, const Origin& o)
{
    state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy, o);
    state_answer::sendScreenRequest("camera live", o);
}
