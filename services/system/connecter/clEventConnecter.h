// The hub's connecter to the event service: its endpoint, its message map and its handlers.
#pragma once

#include "clsvcconnection.h"

#include <cstddef>

class clEventConnecter : public clSvcConnection {
public:
    // The connecter, connected on the first call; null while the connection cannot be made.
    static clEventConnecter* getInstance();

    // Each reads its message (eventReaders.h) and acts on it; none answers the event service.
    static int ON_FROM_EVENT_MESSAGE_TEST(void* message, int length, void* response, int responseLength);
    static int ON_IPC_EVENT_RTOS_EVENT_NOTICE(void* message, int length, void* response, int responseLength);
    static int ON_IPC_EVENT_STATUS_CHANGED(void* message, int length, void* response, int responseLength);
    static int ON_IPC_EVENT_PROCESS_FINISHED(void* message, int length, void* response, int responseLength);
    static int ON_IPC_EVENT_EXTERNAL_HDMI_EVENT(void* message, int length, void* response, int responseLength);

    // The status changes (cables, monitors, the card) and an HDMI source come as the user plugs them: in
    // standby they are not handled. The camera's own notices and results are, in every state.
    int recvMsgProcess(stIPCHEADER_t& answer) override;

    static constexpr const char* kEndpoint = "tcp://127.0.0.1:2004";
    static const stMSGHANDLER_t s_msgMap[];
    static const size_t kMsgMapSize;
};
