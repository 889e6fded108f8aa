// The hub's connecter to the serial service: its endpoint, its message map and its handlers.
#include "clSerialConnecter.h"

#include "connecterInstance.h"

namespace {
clSerialConnecter* s_pInstance = nullptr;
std::mutex s_mtxInstance;
}  // namespace

const stMSGHANDLER_t clSerialConnecter::s_msgMap[] = {
    // Handled once the serial connecter's handlers come; until then the answer is taken and dropped.
    {IPC_SERIAL_CAPTURE_ACTION, nullptr},
};
const size_t clSerialConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

clSerialConnecter* clSerialConnecter::getInstance()
{
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clSerialConnecter class");
}
