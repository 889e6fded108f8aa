// The hub's connecter to the network service: its endpoint, its message map and its handlers.
#include "clNetworkConnecter.h"

#include "connecterInstance.h"

namespace {
clNetworkConnecter* s_pInstance = nullptr;
std::mutex s_mtxInstance;
}  // namespace

const stMSGHANDLER_t clNetworkConnecter::s_msgMap[] = {
    // Handled once the network connecter's handlers come; until then the answer is taken and dropped.
    {IPC_NETWORK_RECORDING_ACTION, nullptr},
    {IPC_NETWORK_CAPTURE_ACTION, nullptr},
};
const size_t clNetworkConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

clNetworkConnecter* clNetworkConnecter::getInstance()
{
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clNetworkConnecter class");
}
