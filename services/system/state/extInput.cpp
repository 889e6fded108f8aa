// The external input: entry words, picture-source lines, overlay stop and audio; the "switch input"
// answer on the first tick; its judge.
#include "extInput.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "cameraReturn.h"
#include "requestWords.h"
#include "stateOutputs.h"
#include "zuvocamlink.h"

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;

// Runs the device while the external input is the picture source. The constructor writes the mode
// words, initialize drives the outputs around the function stop and audio set-up, and execute then
// judges the pending requests on each tick. Requests that need the camera's recording or still
// capture are refused with a busy answer and the state stays. Most ways back to the camera side
// raise outputs 464 and 465 again, which entry had set low.
constexpr int32_t kSwitchInputExternal = 5;

// The external input on the output; 464 and 465 low while it is the source.
const stMODE_OUTPUT_t kEntryOutputs[] = {{451, GPIO_LEVEL_HIGH}, {452, GPIO_LEVEL_LOW}, {450, GPIO_LEVEL_LOW}};
// Kept apart from the entry outputs because these two are driven last in initialize, after the
// running function is stopped and the audio is set. The leave outputs are the same two pins at the
// opposite level, so a pin added here needs its counterpart there.
const stMODE_OUTPUT_t kSourceOutputs[] = {{464, GPIO_LEVEL_LOW}, {465, GPIO_LEVEL_LOW}};
// Back towards the camera picture.
const stMODE_OUTPUT_t kLeaveOutputs[] = {{464, GPIO_LEVEL_HIGH}, {465, GPIO_LEVEL_HIGH}};

}  // namespace

// Rows with a next state leave the external input; those with STATE_NONE only act and stay. Rows 1
// and 15 leave without an action, so they do not raise 464 and 465 as the onLeave rows do.
const ClStateExtInput::Row ClStateExtInput::s_judge[] = {
    {1, 0, REQ_RESOLUTION_CHANGE, nullptr, STATE_JUDGE_RESOLUTION_SWITCHING, false},
    {2, 0, REQ_SWITCH_CAMERA, onSwitchCamera, STATE_CAMERA, false},
    {3, 1, REQ_WHITEBOARD, onLeave, STATE_WHITEBOARD, false},
    {4, 1, REQ_PLAY_SELECTION, onLeave, STATE_PLAY_SELECTION_SCREEN, false},
    {5, 1, REQ_EXT_INPUT, onExtInput, STATE_NONE, false},
    {6, 0, REQ_STATUS_CHANGED, onStatusChanged, STATE_NONE, false},
    {7, 0, REQ_SD_STILL_PLAYBACK, nullptr, STATE_NONE, false},
    {8, 0, REQ_USB_STILL_PLAYBACK, nullptr, STATE_NONE, false},
    {9, 0, REQ_SD_VIDEO_PLAYBACK, nullptr, STATE_NONE, false},
    {10, 0, REQ_MASS_STORAGE, onMassStorage, STATE_MASS_STORAGE, false},
    {11, 0, REQ_RECORD_START, onRecordStart, STATE_NONE, false},
    {12, 0, REQ_STILL_CAPTURE, onStillCapture, STATE_NONE, false},
    {13, 1, REQ_RECORD_ACTION_START, onRecordActionStart, STATE_NONE, false},
    {14, 1, REQ_RECORD_STOP, onRecordStop, STATE_NONE, false},
    {15, 1, REQ_UVC_START, nullptr, STATE_PREPARATION_FOR_UVC_EXT_INPUT, false},
    {16, 1, REQ_FORCE_CAMERA, onLeave, STATE_FORCE_CAMERA, false},
};

ClStateExtInput::ClStateExtInput()
{
    m_iStateId = STATE_EXT_INPUT;
    camera_return::resetModeWords();
    // Written after the mode words are reset, so the reset cannot overwrite it.
    // ClStateJudgeResolutionSwitching compares this word with 5 to choose between the external
    // input and the camera on its direct ways out.
    ClStateMachine::s_pInstance->m_pSettingBlock->iSwitchInputState = kSwitchInputExternal;
}

int ClStateExtInput::initialize()
{
    LOG_DEBUG("ClStateExtInput");
    driveOutputs(kEntryOutputs);
    ClZuvoFunctionExecution& library = *ClZuvoFunctionExecution::getInstance();
    library.setMenuDisplayState("off");
    library.forcedFunctionStop();
    // A failed audio switch is only logged; entry goes on and the source outputs are still driven.
    if (library.setCameraAudioOutput() != 0) {
        LOG_ERROR("Failed setCameraAudioOutput()");
    }
    driveOutputs(kSourceOutputs);
    return AbstState::initialize();
}

AbstState* ClStateExtInput::execute()
{
    // The flag makes the answer go out once per state object. ClStateExtInputWithIdle sets it
    // beforehand through markSwitchReported, because it has answered already. The requests are
    // judged in the same tick either way.
    if (!m_bSwitchReported) {
        m_bSwitchReported = true;
        state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
    }
    return judgeNextStateTransition();
}

AbstState* ClStateExtInput::judgeNextStateTransition()
{
    return judgeByTable(*this, s_judge, STATE_SEND_ORIGIN);
}

void ClStateExtInput::onSwitchCamera(ClStateExtInput& s, const Origin& o)
{
    state_answer::sendScreenRequest("camera live", o);
    // Goes through onLeave, so a return to the camera raises the same outputs as the whiteboard,
    // play selection and forced camera rows.
    onLeave(s, o);
}

void ClStateExtInput::onLeave(ClStateExtInput&, const Origin&)
{
    driveOutputs(kLeaveOutputs);
}

void ClStateExtInput::onExtInput(ClStateExtInput&, const Origin& o)
{
    // The external input is already the source, so the request is answered Ok with no transition
    // and no output change.
    state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, o);
}

void ClStateExtInput::onStatusChanged(ClStateExtInput&, const Origin& o)
{
    state_answer::sendAnswer(eANSWER_KEY::Resolution, eANSWER_FORM::Busy, o);
}

void ClStateExtInput::onMassStorage(ClStateExtInput&, const Origin& o)
{
    unsigned int words[4] = {0, 0, 0, 0};
    // A failure is logged at the origin of the judging call and nothing is passed back, since a
    // judge action returns void.
    if (ClZuvoZodo::getInstance()->setPreviewConfOutputEnable(1, 1, words) != 0) {
        logError(o.function, o.file, o.line, "Failed setPreviewConfOutputEnable");
    }
}

void ClStateExtInput::onRecordStart(ClStateExtInput& s, const Origin& o)
{
    logDebug(o.function, o.file, o.line, "Rec Failure");
    // The refusal is a chain: onRecordStart calls onRecordActionStart, which calls onRecordStop. A
    // refused REQ_RECORD_START thus gives one "video" notice and one busy answer under Record,
    // while a refused stop gives the busy answer alone.
    onRecordActionStart(s, o);
}

void ClStateExtInput::onStillCapture(ClStateExtInput&, const Origin& o)
{
    state_answer::sendAnswer(eANSWER_KEY::StillCapture, eANSWER_FORM::Busy, o);
}

// A refused recording start: both starts tell the screen under "video".
void ClStateExtInput::onRecordActionStart(ClStateExtInput& s, const Origin& o)
{
    s.m_strResultText.clear();
    logDebug(o.function, o.file, o.line, "STILL Failure");
    state_answer::sendOutcomeNotice("video", s.m_strResultText, o);
    onRecordStop(s, o);
}

void ClStateExtInput::onRecordStop(ClStateExtInput&, const Origin& o)
{
    state_answer::sendAnswer(eANSWER_KEY::Record, eANSWER_FORM::Busy, o);
}
