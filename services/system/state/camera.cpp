// The live camera: entry words, mode outputs, freeze release, audio and the "switch input" answer; its judge.
#include "camera.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "miniStateEvents.h"
#include "requestWords.h"
#include "startupSteps.h"
#include "stateAnswer.h"
#include "stateJudge.h"
#include "stateOutputs.h"
#include "stateWords.h"

#include <chrono>

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using state_answer::stSEND_ORIGIN_t;
using Row = stJUDGE_ROW_t<ClStateCamera>;

void forcedStop(ClStateCamera&, const stSEND_ORIGIN_t&)
{
    ClZuvoFunctionExecution::getInstance()->forcedFunctionStop();
}

// A status change: the output is set up again once the camera has settled for a second.
void forcedStopAndWait(ClStateCamera& state, const stSEND_ORIGIN_t& origin)
{
    forcedStop(state, origin);
    AbstState::waitBlocking(std::chrono::seconds(1));
}

constexpr auto refusePicture = answerAction<ClStateCamera, eANSWER_KEY::SwitchInput, eANSWER_FORM::Busy>;

const Row kJudge[] = {
    {1, 0, REQ_RESOLUTION_CHANGE, nullptr, STATE_JUDGE_RESOLUTION_SWITCHING, false},
    {2, 0, REQ_STILL_CAPTURE, nullptr, STATE_STILL_CAPTURE, false},
    {3, 0, REQ_RECORD_START, nullptr, STATE_MOVIE_RECORDING, false},
    {4, 0, REQ_SWITCH_CAMERA, forcedStop, STATE_CAMERA, false},
    {5, 1, REQ_PLAY_SELECTION, nullptr, STATE_PLAY_SELECTION_SCREEN, false},
    {6, 1, REQ_EXT_INPUT, nullptr, STATE_EXT_INPUT, false},
    {7, 0, REQ_EXTERNAL_HDMI_EVENT, nullptr, STATE_NONE, false},
    {8, 0, REQ_STATUS_CHANGED, forcedStopAndWait, STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION, false},
    // A playback is started from the play selection, not from here: refused, so the remote hears at once.
    {9, 0, REQ_SD_STILL_PLAYBACK, refusePicture, STATE_NONE, false},
    {10, 0, REQ_USB_STILL_PLAYBACK, refusePicture, STATE_NONE, false},
    {11, 0, REQ_SD_VIDEO_PLAYBACK, refusePicture, STATE_NONE, false},
    {12, 0, REQ_PLAYBACK_PLAY, nullptr, STATE_NONE, false},
    {13, 0, REQ_MEMORY_STILL_COMPLETE, nullptr, STATE_NONE, false},
    {14, 0, REQ_PLAYBACK_PAUSE, nullptr, STATE_NONE, false},
    {15, 0, REQ_MASS_STORAGE, nullptr, STATE_MASS_STORAGE, false},
    {16, 0, REQ_USB_DISCONNECTED, nullptr, STATE_NONE, false},
    {17, 0, REQ_SD_FORMAT, nullptr, STATE_NONE, false},
    {18, 0, REQ_VIDEO_4GB_LIMIT, nullptr, STATE_NONE, false},
    {19, 0, REQ_VIDEO_2HOUR_LIMIT, nullptr, STATE_NONE, false},
    {20, 0, REQ_VIDEO_MEDIA_FULL, nullptr, STATE_NONE, false},
    {21, 0, REQ_PLAY_POINT, nullptr, STATE_NONE, false},
    {22, 0, REQ_STILL_SUCCESS, nullptr, STATE_NONE, false},
    {23, 0, REQ_STILL_FAILURE, nullptr, STATE_NONE, false},
    {24, 0, REQ_STILL_TO_MEMORY, nullptr, STATE_STILL_CAPTURE_TO_INTERNAL_MEMORY, false},
    {25, 0, REQ_MEMORY_STILL_PLAYBACK, nullptr, STATE_STILL_PLAYBACK_OF_INTERNAL_MEMORY, false},
    {26, 0, REQ_PLAYBACK_STILL_SUCCESS, nullptr, STATE_NONE, false},
    {27, 0, REQ_PLAYBACK_STILL_FAILURE, nullptr, STATE_NONE, false},
    {28, 0, REQ_PLAYBACK_VIDEO_SUCCESS, nullptr, STATE_NONE, false},
    {29, 0, REQ_PLAYBACK_VIDEO_FAILURE, nullptr, STATE_NONE, false},
    {30, 1, REQ_RECORD_ACTION_START, nullptr, STATE_MOVIE_RECORDING, false},
    {31, 1, REQ_RECORD_STOP, recordStopAction<ClStateCamera>, STATE_NONE, false},
    {32, 1, REQ_UVC_START, nullptr, STATE_PREPARATION_FOR_UVC, false},
    {33, 1, REQ_UVC_STOP, nullptr, STATE_NONE, false},
    {34, 1, REQ_FORCE_CAMERA, nullptr, STATE_FORCE_CAMERA, false},
    {35, 1, REQ_WHITEBOARD, nullptr, STATE_WHITEBOARD, false},
    {36, 1, REQ_COMPARE_ON, nullptr, STATE_COMPARE_SELECT_MEDIA_FOR_CAMERA, false},
};

// The mode outputs of the live camera, driven one port after the other.
const stMODE_OUTPUT_t kModeOutputs[] = {{452, GPIO_LEVEL_HIGH}, {451, GPIO_LEVEL_LOW}, {450, GPIO_LEVEL_LOW}};

// The constructor's words, before and after it drops a pending status change.
using S = stAllSettingValue_t;
const stSETTING_WORD_t kEntryWords[] = {
    {&S::iRecordState, 0}, {&S::iSwitchInputState, 0}, {&S::iCameraOutputState, 1},
    {&S::iMassStorageState, 0}, {&S::iUvcModeState, 0}, {&S::iScreenOutputState, 1},
};
const stSETTING_WORD_t kClearedWords[] = {
    {&S::iPlaybackTime, 0}, {&S::iPlaybackLastTime, 0}, {&S::iStillCapturedState, 0},
    {&S::iCompareSelect, 0}, {&S::iMoviePlaybackState, 0},
};

}  // namespace

void writeLiveCameraWords()
{
    writeSettingWords(kEntryWords);
    // A status change pending when the live camera is made is dropped.
    ClStateMachine::setRequest(REQ_STATUS_CHANGED, 0, 0);
    writeSettingWords(kClearedWords);
}

ClStateCamera::ClStateCamera()
{
    m_iStateId = STATE_CAMERA;
    writeLiveCameraWords();
}

int ClStateCamera::initialize()
{
    LOG_DEBUG("ClStateCamera");
    ClStateMachine& machine = *ClStateMachine::s_pInstance;
    // The first entry after start-up keeps the outputs the start left.
    if (!machine.m_bCameraEntered) {
        machine.m_bCameraEntered = true;
    } else {
        driveOutputs(kModeOutputs);
    }
    if (machine.m_pSettingBlock->iFreezeState == 1) {
        ClZuvoFunctionExecution::links().dispatchMiniEvent(mini_event::FREEZE_OFF, 0);
    }
    startup_steps::cameraAudioOutput(m_iStateId);
    state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
    return AbstState::initialize();
}

AbstState* ClStateCamera::execute()
{
    return judgeNextStateTransition();
}

AbstState* ClStateCamera::judgeNextStateTransition()
{
    return judgeByTable(*this, kJudge, STATE_SEND_ORIGIN);
}
