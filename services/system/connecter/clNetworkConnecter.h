// The hub's connecter to the network service: its endpoint, its message map and its handlers.
#pragma once

#include "clsvcconnection.h"

#include <cstddef>

// Gives the hub one shared link to the network service and the table that leads each listed
// message id to the static function that takes it. The base class clSvcConnection supplies the
// connection itself, while this class adds the endpoint, the map and the handlers. Control starts
// at getInstance, whose result must be tested for null before use. From then on a received record
// goes through the map to its handler, which gets the raw bytes and their length and answers with
// an int. The handlers are static and have no object to work on, so any state they need must come
// from elsewhere.
class clNetworkConnecter : public clSvcConnection {
public:
    // The connecter, connected on the first call; null while the connection cannot be made.
    static clNetworkConnecter* getInstance();
    // lanward's commands carry their start deadlines: one that comes past it is answered -3.
    clNetworkConnecter();

    // The id belongs to this class, so it is written with the class name when used outside. As a
    // constexpr it can stand in the constant rows of the map.
    static constexpr int IPC_FROM_NETWORK_MESSAGE_TEST = 1;

    // Handlers: the whole received record, its length, no response buffer. 0 handled, -1 dropped.
    static int ON_FROM_NETWORK_MESSAGE_TEST(void* message, int length, void* response, int responseLength);
    // LAN and infrared-remote actions.
    static int ON_IPC_NETWORK_RECORDING_ACTION(void* message, int length, void* response, int responseLength);
    // The handlers share one signature because the map stores them as plain function pointers. A
    // static member function converts to such a pointer, but a non-static one would not, since it
    // needs an object. A new handler therefore keeps these four parameters in this order, even
    // when its body has no use for some of them.
    static int ON_IPC_NETWORK_CAPTURE_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_FREEZE_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_ROTATION_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_ZOOM_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_FOCUS_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_LIGHTINGSWITCH_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_ANTIREFLECTION_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_APATURE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_POWER_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_SWITCHINPUT_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_AUTO_LOCK_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_MENU_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_ENTER_ACTION(void* message, int length, void* response, int responseLength);
    // Camera and system settings, maintenance actions and the reboot.
    static int ON_IPC_NETWORK_RESOLUTION_SET(void* message, int length, void* response, int responseLength);
    // Declaring a handler here does not connect it to a message: it also needs a row in s_msgMap
    // that pairs its id with it. The compiler does not report a handler that was left out of the
    // map.
    static int ON_IPC_NETWORK_ASPECTRATIO_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_FLICKERMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_USBMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_AUDIOSWITCHING_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_AUDIOVOLUME_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_OPERATIONVOLUME_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_MOVIEQUALITY_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_VIDEOCOMPRESSION_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_RECORDINGMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_TIMELAPSETIME_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_POWERSAVING_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_FACTORYVALUE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_SDFORMAT_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_USBFORMAT_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_TIMESETTING_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_ROTATIONANGLE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_LCDFREEZE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_DIGITALZOOM_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_WB_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_IMAGEMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_IMAGEMASK_STATE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_IMAGEMASK_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_CONTOURCORRECT_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_CONTRAST_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_NDFILTER_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_REBOOT_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_AUTO_POWER_ON_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_SETTING_MENU_BUTTON_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_AUTO_LOCK_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_WOL_SET(void* message, int length, void* response, int responseLength);
    // Playback commands the hub takes and only logs.
    static int ON_IPC_NETWORK_PLAYMEDIA_SET(void* message, int length, void* response, int responseLength);
    // The message arrives as an untyped pointer, so length is the handler's one measure of how
    // many bytes may be read. It has to be checked against a structure's size before the pointer
    // is cast and read.
    static int ON_IPC_NETWORK_PLAYPARAM_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_REPEATMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_PLAY_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_PAUSE_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_FASTFORWARD_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_REWIND_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_PLAYPOINT_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_STOP_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_FINISH_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_EXIT_ACTION(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_VOLUME_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_NETWORK_DELETE_ACTION(void* message, int length, void* response, int responseLength);
    // Wake-on-LAN: the power-off, never answered.
    static int ON_IPC_NETWORK_WOL_NOTIFY(void* message, int length, void* response, int responseLength);

    // The host is the loopback address, so the connection stays inside the device and is not
    // reachable over the LAN. The service at the other end must use the same port, so a change
    // here has to be made on both sides.
    static constexpr const char* kEndpoint = "tcp://127.0.0.1:2005";
    // The bound is left open, so rows can be added in the source file without touching this
    // header. Code that sees only this declaration cannot apply sizeof to the array and needs
    // kMsgMapSize beside it.
    static const stMSGHANDLER_t s_msgMap[];
    // Declared without a value because the number of rows is known only where the array is
    // defined. It must be computed there from the array itself, so that a loop up to this count
    // neither misses a new row nor runs past the last one.
    static const size_t kMsgMapSize;
};
