// The judge the screens without a camera picture share (thumbnail list, play selection,
// whiteboard): one request order and the same targets. A screen names only what it does besides
// on the switch to the camera, a cable change and a USB-video start.
#pragma once

#include "requestWords.h"
#include "stateIds.h"
#include "stateJudge.h"

#include <array>
#include <cstddef>

template <typename State>
using MediaScreenAction = void (*)(State& state, const state_answer::stSEND_ORIGIN_t& origin);

inline constexpr std::size_t kMediaScreenRows = 37;
// Rows 1 to 23 are the requests that may pick the next state; the play-selection screen walks them
// as its first group.
inline constexpr std::size_t kMediaScreenFirstGroup = 23;

// A refused still capture or record start is answered under its own key, so the asking client gets
// its answer; the requests without a key of their own are refused under "resolution".
template <typename State>
constexpr std::array<stJUDGE_ROW_t<State>, kMediaScreenRows> mediaScreenRows(MediaScreenAction<State> switchCamera,
                                                                             MediaScreenAction<State> statusChanged,
                                                                             MediaScreenAction<State> uvcStart)
{
    using namespace request_words;
    using state_answer::eANSWER_FORM;
    using state_answer::eANSWER_KEY;
    constexpr MediaScreenAction<State> busyStill = answerAction<State, eANSWER_KEY::StillCapture, eANSWER_FORM::Busy>;
    constexpr MediaScreenAction<State> busyRecord = answerAction<State, eANSWER_KEY::Record, eANSWER_FORM::Busy>;
    constexpr MediaScreenAction<State> busyOther = answerAction<State, eANSWER_KEY::Resolution, eANSWER_FORM::Busy>;
    return {{
        {1, 0, REQ_STILL_CAPTURE, busyStill, STATE_NONE, false},
        {2, 0, REQ_RECORD_START, busyRecord, STATE_NONE, false},
        {3, 0, REQ_SWITCH_CAMERA, switchCamera, STATE_CAMERA, false},
        {4, 1, REQ_WHITEBOARD, nullptr, STATE_WHITEBOARD, false},
        {5, 1, REQ_PLAY_SELECTION, nullptr, STATE_PLAY_SELECTION_SCREEN, false},
        {6, 1, REQ_EXT_INPUT, nullptr, STATE_EXT_INPUT, false},
        {7, 0, REQ_EXTERNAL_HDMI_EVENT, nullptr, STATE_NONE, false},
        {8, 0, REQ_RESOLUTION_CHANGE, busyOther, STATE_NONE, false},
        {9, 0, REQ_STATUS_CHANGED, statusChanged, STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION, false},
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
        {26, 0, REQ_STILL_TO_MEMORY, busyOther, STATE_NONE, false},
        {27, 0, REQ_MEMORY_STILL_PLAYBACK, busyOther, STATE_NONE, false},
        {28, 0, REQ_PLAYBACK_STILL_SUCCESS, nullptr, STATE_NONE, false},
        {29, 0, REQ_PLAYBACK_STILL_FAILURE, nullptr, STATE_NONE, false},
        {30, 0, REQ_PLAYBACK_VIDEO_SUCCESS, nullptr, STATE_NONE, false},
        {31, 0, REQ_PLAYBACK_VIDEO_FAILURE, nullptr, STATE_NONE, false},
        {32, 1, REQ_RECORD_ACTION_START, busyRecord, STATE_NONE, false},
        {33, 1, REQ_RECORD_STOP, recordStopAction<State>, STATE_NONE, false},
        {34, 1, REQ_UVC_START, uvcStart, STATE_PREPARATION_FOR_UVC, false},
        {35, 1, REQ_UVC_STOP, nullptr, STATE_NONE, false},
        {36, 1, REQ_THUMBNAIL_DEVICE, nullptr, STATE_THUMBNAIL, false},
        {37, 1, REQ_FORCE_CAMERA, nullptr, STATE_FORCE_CAMERA, false},
    }};
}
