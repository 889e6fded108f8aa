// The hub's state ids: 0 is no state, 23 is not used.
#pragma once

enum eSTATE_ID {
    STATE_NONE = 0,
    STATE_WAIT_STARTUP = 1,
    STATE_BEFORE_DESTINATION = 2,
    STATE_DESTINATION = 3,
    STATE_CAMERA = 4,
    STATE_MOVIE_RECORDING = 5,
    STATE_MOVIE_PLAYBACK_SD = 6,
    STATE_STILL_PLAYBACK_USB = 7,
    STATE_STILL_PLAYBACK_SD = 8,
    STATE_UVC = 9,
    STATE_UVC_FOR_EXT_INPUT = 10,
    STATE_UVC_MOVIE_RECORDING = 11,
    STATE_MASS_STORAGE = 12,
    STATE_STILL_CAPTURE = 13,
    STATE_CONTINUE_MOVIE_RECORDING = 14,
    STATE_JUDGE_RESOLUTION_SWITCHING = 15,
    STATE_RESOLUTION_SWITCHING = 16,
    STATE_RESOLUTION_SWITCHING_WITH_HDMI_CABLE_CONNECTION = 17,
    STATE_STILL_CAPTURE_TO_INTERNAL_MEMORY = 18,
    STATE_STILL_PLAYBACK_OF_INTERNAL_MEMORY = 19,
    STATE_CAMERA_WITH_IDLE = 20,
    STATE_CAMERA_WITHOUT_IDLE = 21,
    STATE_EXT_INPUT_WITH_IDLE = 22,
    STATE_PREPARATION_FOR_UVC = 24,
    STATE_PREPARATION_FOR_UVC_EXT_INPUT = 25,
    STATE_PREPARATION_FOR_UVC_WITH_IDLE = 26,
    STATE_FROM_HDMI_IN_TO_CAMERA_WITH_IDLE = 27,
    STATE_CAMERA_TO_REC_WITH_IDLE = 28,
    STATE_EXT_INPUT = 29,
    STATE_PLAY_SELECTION_SCREEN = 30,
    STATE_THUMBNAIL = 31,
    STATE_FORCE_CAMERA = 32,
    STATE_WHITEBOARD = 33,
    STATE_WHITEBOARD_WITH_IDLE = 34,
    STATE_COMPARE_SELECT_MEDIA_FOR_CAMERA = 35,
    STATE_COMPARE_THUMBNAIL_FOR_CAMERA = 36,
    STATE_COMPARE_EXECUTE_FOR_CAMERA = 37,
};

constexpr int STATE_ID_FIRST = STATE_WAIT_STARTUP;
constexpr int STATE_ID_LAST = STATE_COMPARE_EXECUTE_FOR_CAMERA;

// The first start's region choice is on the screen: its two states.
constexpr bool isRegionChoiceState(int id)
{
    return id == STATE_BEFORE_DESTINATION || id == STATE_DESTINATION;
}

// What a request from outside (the line, the LAN, the remote, a USB host, hot-plug) asks of the device.
enum class eREQUEST_KIND {
    PowerOff,    // the power-off
    Wake,        // Wake-on-LAN
    Query,       // reads the camera, changes nothing
    ChoiceKey,   // the remote's keys that are the region choice's arrows and enter
    Peripheral,  // what a USB host, a card, a USB memory, a tablet or a monitor brings or takes away
    Other,       // every other set and action
};

// Whether the device serves a request of that kind now; one it does not serve is refused at once, never
// held for a later state. In standby only the power-off, the wake-up and the queries are served; in the
// region choice also the choice's keys and what the peripherals bring, as before the choice.
constexpr bool servesRequest(eREQUEST_KIND kind, int stateId, bool standby)
{
    if (kind == eREQUEST_KIND::PowerOff || kind == eREQUEST_KIND::Wake || kind == eREQUEST_KIND::Query) {
        return true;
    }
    if (standby) {
        return false;
    }
    return !isRegionChoiceState(stateId) || kind == eREQUEST_KIND::ChoiceKey || kind == eREQUEST_KIND::Peripheral;
}
