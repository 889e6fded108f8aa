// The hub's connecter to the event service: its endpoint, its message map and its handlers.
#include "clEventConnecter.h"

#include "ClStateMachine.h"
#include "connecterInstance.h"
#include "connecterMessage.h"
#include "requestWords.h"

namespace {
clEventConnecter* s_pInstance = nullptr;
std::mutex s_mtxInstance;
}  // namespace

const stMSGHANDLER_t clEventConnecter::s_msgMap[] = {
    {IPC_EVENT_EXTERNAL_HDMI_EVENT, ON_IPC_EVENT_EXTERNAL_HDMI_EVENT},
};
const size_t clEventConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

clEventConnecter* clEventConnecter::getInstance()
{
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clEventConnecter class");
}

// A source on the external HDMI input.
int clEventConnecter::ON_IPC_EVENT_EXTERNAL_HDMI_EVENT(void* message, int, void*, int)
{
    am::json::Json body;
    if (!parseMessageBody(message, body)) {
        return -1;
    }
    if (body.value("hdmi", am::json::Json()) != "detect") {
        return -1;
    }
    LOG_WARN("HDMI detect Success");
    ClStateMachine::setRequest(request_words::REQ_EXTERNAL_HDMI_EVENT, 0, 1);
    return 0;
}
