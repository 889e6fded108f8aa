// The hub's connecter to the test service: defined with its map, but the hub never creates it.
#include "clTestConnecter.h"

#include "connecterInstance.h"
#include "hubMessageIds.h"

namespace {
clTestConnecter* s_pInstance = nullptr;
std::mutex s_mtxInstance;
}  // namespace

const stMSGHANDLER_t clTestConnecter::s_msgMap[] = {
    {IPC_TEST_JSON_DATA_TRANSFER, ON_IPC_TEST_JSON_DATA_TRANSFER},
};
const size_t clTestConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

clTestConnecter* clTestConnecter::getInstance()
{
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clTestConnecter class");
}

int clTestConnecter::ON_IPC_TEST_JSON_DATA_TRANSFER(void*, int, void*, int)
{
    LOG_DEBUG("Called ON_IPC_TEST_JSON_DATA_TRANSFER");
    return 0;
}
