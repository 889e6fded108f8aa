// The hub's connecter to the screen service: its endpoint, its message map of 75 ids, the hook that
// counts every message as user activity, and the handlers (one skeleton, screenHandler.h).
#pragma once

#include "clsvcconnection.h"

#include <cstddef>

// Ties the hub to the screen service: getInstance() hands out the one connecter, initialize()
// prepares and connects it, and an incoming record reaches its handler through s_msgMap, which
// pairs a message id with a function. The handlers are static, so that the map can hold them as
// plain function pointers and all of them must share one signature. Traffic also runs the other
// way: the serial side calls getInstance() and then sender() to notify the screen. Such a caller
// has to test the pointer first, as it is null while no connection can be made.
class clScreenConnecter : public clSvcConnection {
public:
    // The connecter, connected on the first call; null while the connection cannot be made.
    static clScreenConnecter* getInstance();

    // Installs the user-activity hook, then connects as the base does.
    int initialize(zmqpp::endpoint_t endpoint) override;

    // Handlers: the whole received record, its length, no response buffer. 0 carried out, -1 refused
    // or failed; none answers the screen service.
    static int ON_FROM_SCREEN_MESSAGE_TEST(void* message, int length, void* response, int responseLength);
    // Being static, a handler has no object to work on; one that needs the connecter has to ask
    // getInstance() and allow for null. The message comes as an untyped pointer, so length is the
    // only measure of how much of it may be read.
    static int ON_IPC_SCREEN_RESOLUTION_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_ASPECTRATIO_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_FLICKERMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_USBMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_AUDIOSWITCHING_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_AUDIOVOLUME_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_OPERATIONVOLUME_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_MOVIEQUALITY_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_VIDEOCOMPRESSION_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_RECORDINGMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_TIMELAPSETIME_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_BACKLIGHTSETTING_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_POWERSAVING_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_LANGUAGE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_FACTORYVALUE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_SDFORMAT_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_USBFORMAT_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_TIMESETTING_SET(void* message, int length, void* response, int responseLength);
    // Separate from ON_IPC_SCREEN_ROTATION_ACTION further down. Both have the same signature, so
    // the compiler cannot notice if one is entered in the map in place of the other.
    static int ON_IPC_SCREEN_ROTATIONANGLE_SET(void* message, int length, void* response, int responseLength);
    // Separate from ON_IPC_SCREEN_FREEZE_ACTION, and as easy to confuse. On the serial side the
    // same pair of words ends in two different library calls, setLcdFreeze and actFreeze, so the
    // two must not be merged on the strength of their names.
    static int ON_IPC_SCREEN_FREEZE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_FOCUS_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_DIGITALZOOM_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_WB_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_IMAGEMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_IMAGEMASK_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_CONTOURCORRECT_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_CONTRAST_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_NETWORK_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_DNS_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_CAPTURE_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_LIGHTINGSWITCH_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_ANTIREFLECTION_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_BRIGHTNESS_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_SWITCHINPUT_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_PLAYPARAM_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_AFMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_HDCP_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_AUTO_POWER_ON_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_SHUTTER_LIMIT(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_ND_FILTER(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_SAVE_DESTINATION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_STOP_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_PLAY_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_PAUSE_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_REPEATMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_VOLUME_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_SYSTEM_PLAYBACK_STILL_IMAGE_OF_MEMORY_COMPLETE_NOTIFY(
        void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_PLAYPOINT_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_HIDE_SPLASH_SET(void* message, int length, void* response, int responseLength);
    // A handler apart from the AUTO_LOCK_STATE_NOTIFY one that follows. The serial connecter
    // splits the matter likewise, with setAutoLock for the one operation and actAutoLock for the
    // other.
    static int ON_IPC_SCREEN_AUTO_LOCK(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_AUTO_LOCK_STATE_NOTIFY(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_WOL_SETTING(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_MENU_DISPLAY_NOTIFY(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_HIGHLIGHT_STATE_NOTIFY(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_MASK_STATE_NOTIFY(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_SCROLL_STATE_NOTIFY(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_MICROSCOPE_STATE_NOTIFY(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_KITCHEN_TIMER_STATE_NOTIFY(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_COMPARE_PICTURE_STATE_NOTIFY(void* message, int length, void* response,
        int responseLength);
    static int ON_IPC_SCREEN_THUMBNAIL_DEVICE_NOTIFY(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_START_COMPARE_PICTURE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_SELECTED_PEN_SET(void* message, int length, void* response, int responseLength);
    // Colour and thickness have one handler for each pen, so a further pen means new ids,
    // declarations, definitions and map rows, not just a new value inside an existing message.
    static int ON_IPC_SCREEN_PEN1_COLOR_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_PEN2_COLOR_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_PEN1_THICKNESS_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_PEN2_THICKNESS_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_SIZE_OF_ERASER_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_RECORDING_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_TABLET_AVAILABILITY_NOTIFY(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_ZOOM_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_DESTINATION_NOTIFY(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_FREEZE_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_ROTATION_ACTION(void* message, int length, void* response, int responseLength);
    // With this one the class declares 75 handlers, the test handler included, which matches the
    // 75 ids of the map. A new handler needs a declaration here, a definition and a row in
    // s_msgMap; a declaration alone compiles but is never reached through the map.
    static int ON_IPC_SCREEN_NOISE_REDUCTION_SET(void* message, int length, void* response, int responseLength);

    // A loopback address, so the connection stays within this machine and both ends have to run on
    // it. As a constexpr member it can be used from the header alone, without a definition
    // elsewhere.
    static constexpr const char* kEndpoint = "tcp://127.0.0.1:2003";
    // Declared without a bound, so its type is incomplete here: code that sees only this header
    // can index the map but can neither take its sizeof nor walk it with a range-based for. Such
    // code has to take the number of rows from kMsgMapSize.
    static const stMSGHANDLER_t s_msgMap[];
    // The row count, not a size in bytes: with 75 ids the last valid index is 74. It has to be
    // defined after the array, in the same source file, because only there is the bound known. A
    // loop over the map that used any other count could run past the end or leave handlers out.
    static const size_t kMsgMapSize;
};
