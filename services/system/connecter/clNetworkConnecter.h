// The hub's connecter to the network service: its endpoint, its message map and its handlers.
#pragma once

#include "clsvcconnection.h"

#include <cstddef>

class clNetworkConnecter : public clSvcConnection {
public:
    // The connecter, connected on the first call; null while the connection cannot be made.
    static clNetworkConnecter* getInstance();

    static constexpr int IPC_FROM_NETWORK_MESSAGE_TEST = 1;

    // Handlers: the whole received record, its length, no response buffer. 0 handled, -1 dropped.
    static int ON_FROM_NETWORK_MESSAGE_TEST(void* message, int length, void* response, int responseLength);
    // LAN and infrared-remote actions.
    static int ON_IPC_NETWORK_RECORDING_ACTION(void* message, int length, void* response, int responseLength);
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
    // Playback commands the hub takes and only logs.
    static int ON_IPC_NETWORK_PLAYMEDIA_SET(void* message, int length, void* response, int responseLength);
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

    static constexpr const char* kEndpoint = "tcp://127.0.0.1:2005";
    static const stMSGHANDLER_t s_msgMap[];
    static const size_t kMsgMapSize;
};
