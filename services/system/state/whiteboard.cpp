// The whiteboard: entry words, function stop, the whiteboard scene, the source outputs, "switch input" ok; its judge.
#include "whiteboard.h"

#include "ClGpioCore.h"
#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "requestWords.h"
#include "stateAnswer.h"
#include "stateJudge.h"
#include "stateWords.h"

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using state_answer::stSEND_ORIGIN_t;
using Row = stJUDGE_ROW_t<ClStateWhiteboard>;

template <eANSWER_KEY Key>
constexpr auto busy = answerAction<ClStateWhiteboard, Key, eANSWER_FORM::Busy>;

void cameraLive(ClStateWhiteboard&, const stSEND_ORIGIN_t& origin)
{
    state_answer::sendScreenRequest("camera live", origin);
}

// A still capture and the two record starts are refused under their own keys, so the asking
// client gets its answer; the other refusals answer "resolution".
const Row kJudge[] = {
    {1, 0, REQ_STILL_CAPTURE, busy<eANSWER_KEY::StillCapture>, STATE_NONE, false},
    {2, 0, REQ_RECORD_START, busy<eANSWER_KEY::Record>, STATE_NONE, false},
    {3, 0, REQ_SWITCH_CAMERA, cameraLive, STATE_CAMERA, false},
    {4, 1, REQ_WHITEBOARD, nullptr, STATE_WHITEBOARD, false},
    {5, 1, REQ_PLAY_SELECTION, nullptr, STATE_PLAY_SELECTION_SCREEN, false},
    {6, 1, REQ_EXT_INPUT, nullptr, STATE_EXT_INPUT, false},
    {7, 0, REQ_EXTERNAL_HDMI_EVENT, nullptr, STATE_NONE, false},
    {8, 0, REQ_RESOLUTION_CHANGE, busy<eANSWER_KEY::Resolution>, STATE_NONE, false},
    {9, 0, REQ_STATUS_CHANGED, cameraLive, STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION, false},
    {10, 0, REQ_SD_STILL_PLAYBACK, nullptr, STATE_STILL_PLAYBACK_SD, false},
    {11, 0, REQ_USB_STILL_PLAYBACK, nullptr, STATE_STILL_PLAYBACK_USB, false},
    {12, 0, REQ_SD_VIDEO_PLAYBACK, nullptr, STATE_MOVIE_PLAYBACK_SD, false},
    {13, 0, REQ_PLAYBACK_PLAY, nullptr, STATE_NONE, false},
    {14, 0, REQ_MEMORY_STILL_COMPLETE, nullptr, STATE_NONE, false},
    {15, 0, REQ_PLAYBACK_PAUSE, nullptr, STATE_NONE, false},
    {16, 0, REQ_MASS_STORAGE, nullptr, STATE_MASS_STORAGE, false},
    {17, 0, REQ_USB_DISCONNECTED, nullptr, STATE_NONE, false},
    {18, 0, REQ_SD_FORMAT, nullptr, STATE_NONE, false},
    {19, 0, REQ_USB_MEMORY_REMOVED, nullptr, STATE_NONE, false},
    {20, 0, REQ_VIDEO_4GB_LIMIT, nullptr, STATE_NONE, false},
    {21, 0, REQ_VIDEO_2HOUR_LIMIT, nullptr, STATE_NONE, false},
    {22, 0, REQ_VIDEO_MEDIA_FULL, nullptr, STATE_NONE, false},
    {23, 0, REQ_PLAY_POINT, nullptr, STATE_NONE, false},
    {24, 0, REQ_STILL_SUCCESS, nullptr, STATE_NONE, false},
    {25, 0, REQ_STILL_FAILURE, nullptr, STATE_NONE, false},
    {26, 0, REQ_STILL_TO_MEMORY, busy<eANSWER_KEY::Resolution>, STATE_NONE, false},
    {27, 0, REQ_MEMORY_STILL_PLAYBACK, busy<eANSWER_KEY::Resolution>, STATE_NONE, false},
    {28, 0, REQ_PLAYBACK_STILL_SUCCESS, nullptr, STATE_NONE, false},
    {29, 0, REQ_PLAYBACK_STILL_FAILURE, nullptr, STATE_NONE, false},
    {30, 0, REQ_PLAYBACK_VIDEO_SUCCESS, nullptr, STATE_NONE, false},
    {31, 0, REQ_PLAYBACK_VIDEO_FAILURE, nullptr, STATE_NONE, false},
    {32, 1, REQ_RECORD_ACTION_START, busy<eANSWER_KEY::Record>, STATE_NONE, false},
    {33, 1, REQ_RECORD_STOP, recordStopAction<ClStateWhiteboard>, STATE_NONE, false},
    {34, 1, REQ_UVC_START, cameraLive, STATE_PREPARATION_FOR_UVC, false},
    {35, 1, REQ_UVC_STOP, nullptr, STATE_NONE, false},
    {36, 1, REQ_THUMBNAIL_DEVICE, nullptr, STATE_THUMBNAIL, false},
    {37, 1, REQ_FORCE_CAMERA, nullptr, STATE_FORCE_CAMERA, false},
};

// The whiteboard is the picture source (11); the camera output words on.
using S = stAllSettingValue_t;
const stSETTING_WORD_t kEntryWords[] = {
    {&S::iSwitchInputState, 11}, {&S::iRecordState, 0},        {&S::iMassStorageState, 0},
    {&S::iUvcModeState, 0},      {&S::iMoviePlaybackState, 0}, {&S::iPlaybackTime, 0},
    {&S::iPlaybackLastTime, 0},  {&S::iStillCapturedState, 0}, {&S::iCameraOutputState, 1},
    {&S::iScreenOutputState, 1},
};

struct stSOURCE_OUTPUT_t {
    int port;
    eGPIO_LEVEL level;
};
const stSOURCE_OUTPUT_t kSourceOutputs[] = {{452, GPIO_LEVEL_HIGH}, {451, GPIO_LEVEL_LOW}, {450, GPIO_LEVEL_LOW}};

}  // namespace

ClStateWhiteboard::ClStateWhiteboard()
{
    m_iStateId = STATE_WHITEBOARD;
    writeSettingWords(kEntryWords);
    // A cable or card change from before the whiteboard has no effect here.
    ClStateMachine::setRequest(REQ_STATUS_CHANGED, 0, 0);
}

int ClStateWhiteboard::initialize()
{
    LOG_DEBUG("ClStateWhiteboard");
    ClZuvoFunctionExecution::getInstance()->forcedFunctionStop();
    // A screen message that cannot be queued is logged and the entry goes on: stopping the hub's
    // loop for it would leave the device without a state.
    state_answer::sendScreenRequest("whiteboard", STATE_SEND_ORIGIN);
    for (const auto& output : kSourceOutputs) {
        ClGpioCore port(output.port, GPIO_DIR_OUT, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN);
        port << output.level;
    }
    state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
    return AbstState::initialize();
}

AbstState* ClStateWhiteboard::execute()
{
    return judgeNextStateTransition();
}

AbstState* ClStateWhiteboard::judgeNextStateTransition()
{
    return judgeByTable(*this, kJudge, STATE_SEND_ORIGIN);
}
