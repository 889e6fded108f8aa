// The hub's connecter to the stream service: its endpoint, its message map and its handlers.
#include "clStreamConnecter.h"

#include "ClStateMachine.h"
#include "connecterInstance.h"
#include "connecterMessage.h"
#include "requestWords.h"

namespace {
clStreamConnecter* s_pInstance = nullptr;
std::mutex s_mtxInstance;

int32_t numberOr0(const am::json::Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<int32_t>() : 0;
}
}  // namespace

const stMSGHANDLER_t clStreamConnecter::s_msgMap[] = {
    {IPC_STREAM_UVC_STATUS_NOTIFY, ON_IPC_STREAM_UVC_STATUS_NOTIFY},
};
const size_t clStreamConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

clStreamConnecter* clStreamConnecter::getInstance()
{
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clStreamConnecter class");
}

// The USB video stream's state as the computer drives it.
int clStreamConnecter::ON_IPC_STREAM_UVC_STATUS_NOTIFY(void* message, int, void*, int)
{
    using namespace request_words;
    am::json::Json body;
    if (!parseMessageBody(message, body) || !body.contains("uvc") || !body["uvc"].is_object()) {
        return -1;
    }
    const am::json::Json& uvc = body["uvc"];
    const std::string status = uvc.value("status", std::string());
    if (status == "disconnected") {
        ClStateMachine::setRequest(REQ_USB_DISCONNECTED, 0, 1);
    } else if (status == "streamon") {
        ClStateMachine* machine = ClStateMachine::s_pInstance;
        const am::json::Json stream = uvc.value("streamon", am::json::Json::object());
        if (machine != nullptr && machine->m_pSettingBlock != nullptr && stream.is_object()) {
            stAllSettingValue_t* block = machine->m_pSettingBlock;
            block->iUvcFormat = numberOr0(stream, "format");
            block->iUvcSpeed = numberOr0(stream, "speed");
            block->iUvcResolution = numberOr0(stream, "resolution");
            block->iUvcFramerate = numberOr0(stream, "framerate");
        }
        ClStateMachine::setRequest(REQ_UVC_START, 1, 1);
    } else if (status == "streamoff") {
        ClStateMachine::setRequest(REQ_UVC_STOP, 1, 1);
    }
    return 0;
}
