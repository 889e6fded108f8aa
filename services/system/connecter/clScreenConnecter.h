// The hub's connecter to the screen service: its endpoint, its message map and its handlers.
#pragma once

#include "clsvcconnection.h"

#include <cstddef>

class clScreenConnecter : public clSvcConnection {
public:
    // The connecter, connected on the first call; null while the connection cannot be made.
    static clScreenConnecter* getInstance();

    static constexpr int IPC_SCREEN_PLAYPARAM_SET = 136;
    static constexpr int IPC_SCREEN_HIDE_SPLASH_SET = 150;
    static constexpr int IPC_SCREEN_DESTINATION_NOTIFY = 172;

    static int ON_IPC_SCREEN_PLAYPARAM_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_HIDE_SPLASH_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_SCREEN_DESTINATION_NOTIFY(void* message, int length, void* response, int responseLength);

    static constexpr const char* kEndpoint = "tcp://127.0.0.1:2003";
    static const stMSGHANDLER_t s_msgMap[];
    static const size_t kMsgMapSize;
};
