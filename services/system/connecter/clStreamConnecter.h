// The hub's connecter to the stream service: its endpoint, its message map and its handlers.
#pragma once

#include "clsvcconnection.h"

#include <cstddef>

class clStreamConnecter : public clSvcConnection {
public:
    // The connecter, connected on the first call; null while the connection cannot be made.
    static clStreamConnecter* getInstance();

    // Each reads its message (streamReaders.h) and acts on it; none answers the stream service.
    // 602 has no handler: the dispatcher logs it as not found.
    static int ON_FROM_STREAM_MESSAGE_TEST(void* message, int length, void* response, int responseLength);
    static int ON_IPC_STREAM_UVC_STATUS_NOTIFY(void* message, int length, void* response, int responseLength);
    static int ON_IPC_STREAM_UVC_BRIGHTNESS_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_STREAM_UVC_CONTOURCORRECT_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_STREAM_UVC_CONTRAST_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_STREAM_UVC_FLICKERMODE_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_STREAM_UVC_WB_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_STREAM_UVC_FOCUS_SET(void* message, int length, void* response, int responseLength);
    static int ON_IPC_STREAM_UVC_ZOOM_SET(void* message, int length, void* response, int responseLength);

    // Every record of the stream service is the USB host's: in standby none is handled.
    int recvMsgProcess(stIPCHEADER_t& answer) override;

    static constexpr const char* kEndpoint = "tcp://127.0.0.1:2006";
    static const stMSGHANDLER_t s_msgMap[];
    static const size_t kMsgMapSize;
};
