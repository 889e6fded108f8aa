// The hub's connecter to the stream service: its endpoint, its message map and its handlers.
#pragma once

#include "clsvcconnection.h"

#include <cstddef>

class clStreamConnecter : public clSvcConnection {
public:
    // The connecter, connected on the first call; null while the connection cannot be made.
    static clStreamConnecter* getInstance();

    static constexpr int IPC_STREAM_UVC_STATUS_NOTIFY = 601;

    static int ON_IPC_STREAM_UVC_STATUS_NOTIFY(void* message, int length, void* response, int responseLength);

    static constexpr const char* kEndpoint = "tcp://127.0.0.1:2006";
    static const stMSGHANDLER_t s_msgMap[];
    static const size_t kMsgMapSize;
};
