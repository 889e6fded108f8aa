// The thumbnail list: entry words, the picture functions stopped, "switch input" ok; its judge.
#include "thumbnail.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "playbackScreen.h"
#include "requestWords.h"

namespace {

using namespace request_words;
using state_answer::eANSWER_FORM;
using state_answer::eANSWER_KEY;
using state_answer::stSEND_ORIGIN_t;

void backToCamera(ClStateThumbnail&, const stSEND_ORIGIN_t& origin)
{
    ClZuvoFunctionExecution::getInstance()->forcedFunctionStop();
    state_answer::sendScreenRequest("camera live", origin);
}

template <eANSWER_KEY Key>
constexpr auto busy = answerAction<ClStateThumbnail, Key, eANSWER_FORM::Busy>;

}  // namespace

// A refused still capture or record start is answered under its own key, so the client waiting for
// that answer gets it; the requests without a key of their own are refused under "resolution".
const ClStateThumbnail::Row ClStateThumbnail::s_judge[] = {
    {1, 0, REQ_STILL_CAPTURE, busy<eANSWER_KEY::StillCapture>, STATE_NONE, false},
    {2, 0, REQ_RECORD_START, busy<eANSWER_KEY::Record>, STATE_NONE, false},
    {3, 0, REQ_SWITCH_CAMERA, backToCamera, STATE_CAMERA, false},
    {4, 1, REQ_WHITEBOARD, nullptr, STATE_WHITEBOARD, false},
    {5, 1, REQ_PLAY_SELECTION, nullptr, STATE_PLAY_SELECTION_SCREEN, false},
    {6, 1, REQ_EXT_INPUT, nullptr, STATE_EXT_INPUT, false},
    {7, 0, REQ_EXTERNAL_HDMI_EVENT, nullptr, STATE_NONE, false},
    {8, 0, REQ_RESOLUTION_CHANGE, busy<eANSWER_KEY::Resolution>, STATE_NONE, false},
    {9, 0, REQ_STATUS_CHANGED, nullptr, STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION, false},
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
    {33, 1, REQ_RECORD_STOP, recordStopAction<ClStateThumbnail>, STATE_NONE, false},
    {34, 1, REQ_UVC_START, nullptr, STATE_PREPARATION_FOR_UVC, false},
    {35, 1, REQ_UVC_STOP, nullptr, STATE_NONE, false},
    {36, 1, REQ_THUMBNAIL_DEVICE, nullptr, STATE_THUMBNAIL, false},
    {37, 1, REQ_FORCE_CAMERA, nullptr, STATE_FORCE_CAMERA, false},
};

ClStateThumbnail::ClStateThumbnail()
{
    m_iStateId = STATE_THUMBNAIL;
    playback_screen::enterWords(10);
}

int ClStateThumbnail::initialize()
{
    LOG_DEBUG("ClStateThumbnail");
    playback_screen::stopFunctions();
    state_answer::sendAnswer(eANSWER_KEY::SwitchInput, eANSWER_FORM::Ok, STATE_SEND_ORIGIN);
    return AbstState::initialize();
}

AbstState* ClStateThumbnail::execute()
{
    return judgeNextStateTransition();
}

AbstState* ClStateThumbnail::judgeNextStateTransition()
{
    return judgeByTable(*this, s_judge, STATE_SEND_ORIGIN);
}
