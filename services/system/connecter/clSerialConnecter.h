// The hub's connecter to the serial service: its endpoint, its message map and its handlers.
#pragma once

#include "clsvcconnection.h"

#include <cstddef>

class clSerialConnecter : public clSvcConnection {
public:
    // The connecter, connected on the first call; null while the connection cannot be made.
    static clSerialConnecter* getInstance();

    static constexpr int IPC_SERIAL_CAPTURE_ACTION = 202;

    static constexpr const char* kEndpoint = "tcp://127.0.0.1:2002";
    static const stMSGHANDLER_t s_msgMap[];
    static const size_t kMsgMapSize;
};
