// The hub's connecter to the test service: defined with its map, but the hub never creates it, so the
// test service is never polled and its messages never reach the hub.
#pragma once

#include "clsvcconnection.h"

#include <cstddef>

class clTestConnecter : public clSvcConnection {
public:
    // The connecter, connected on the first call; null while the connection cannot be made. No part
    // of the hub calls it.
    static clTestConnecter* getInstance();

    // Takes a test client's byte array without reading it.
    static int ON_IPC_TEST_JSON_DATA_TRANSFER(void* message, int length, void* response, int responseLength);

    static constexpr const char* kEndpoint = "tcp://127.0.0.1:2007";
    static const stMSGHANDLER_t s_msgMap[];
    static const size_t kMsgMapSize;
};
