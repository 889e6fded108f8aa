// The hub's connecter to the network service: its endpoint, its message map and its handlers.
#pragma once

#include "clsvcconnection.h"

#include <cstddef>

class clNetworkConnecter : public clSvcConnection {
public:
    // The connecter, connected on the first call; null while the connection cannot be made.
    static clNetworkConnecter* getInstance();

    static constexpr int IPC_NETWORK_RECORDING_ACTION = 302;
    static constexpr int IPC_NETWORK_CAPTURE_ACTION = 303;

    static constexpr const char* kEndpoint = "tcp://127.0.0.1:2005";
    static const stMSGHANDLER_t s_msgMap[];
    static const size_t kMsgMapSize;
};
