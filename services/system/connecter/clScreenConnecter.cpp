// The hub's connecter to the screen service: its endpoint, its message map and its handlers.
#include "clScreenConnecter.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "connecterInstance.h"
#include "connecterMessage.h"
#include "screenReaders.h"
#include "startupSteps.h"

namespace {
clScreenConnecter* s_pInstance = nullptr;
std::mutex s_mtxInstance;
}  // namespace

const stMSGHANDLER_t clScreenConnecter::s_msgMap[] = {
    {IPC_SCREEN_PLAYPARAM_SET, ON_IPC_SCREEN_PLAYPARAM_SET},
    {IPC_SCREEN_HIDE_SPLASH_SET, ON_IPC_SCREEN_HIDE_SPLASH_SET},
    {IPC_SCREEN_DESTINATION_NOTIFY, ON_IPC_SCREEN_DESTINATION_NOTIFY},
};
const size_t clScreenConnecter::kMsgMapSize = sizeof(s_msgMap) / sizeof(s_msgMap[0]);

clScreenConnecter* clScreenConnecter::getInstance()
{
    return connecter_instance::obtain(s_pInstance, s_mtxInstance, "Failed REGISTER_MSGMAP of clScreenConnecter class");
}

// A picked file: its medium, path, number and type stored and the playback requested.
int clScreenConnecter::ON_IPC_SCREEN_PLAYPARAM_SET(void* message, int, void*, int)
{
    am::json::Json body;
    if (!parseMessageBody(message, body)) {
        return -1;
    }
    const std::optional<screen_reader::stPLAY_PARAM_t> pick = screen_reader::readPlayParam(body);
    if (!pick) {
        return -1;
    }
    ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance();
    if (library == nullptr || library->setPlayParam(pick->media, pick->filePath, pick->fileNumber, pick->playbackType) < 0) {
        LOG_ERROR("Failed setPlayParam");
        return -1;
    }
    return 0;
}

// The start-up picture is hidden: camera picture lines, keys in operation mode, no freeze, then
// the next tick prepares the USB output.
int clScreenConnecter::ON_IPC_SCREEN_HIDE_SPLASH_SET(void* message, int, void*, int)
{
    am::json::Json body;
    if (!parseMessageBody(message, body) || !body.contains("splash") || !body["splash"].is_number()) {
        return -1;
    }
    startup_steps::selectCameraPicture();
    ClStateMachine* machine = ClStateMachine::s_pInstance;
    if (machine == nullptr) {
        return -1;
    }
    if (machine->startKeyscan(ClStateMachine::KEYSCAN_MODE_OPERATION) < 0) {
        LOG_ERROR("Failed startKeyscan");
        return -1;
    }
    ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance();
    if (library == nullptr || library->actFreezeOff() < 0) {
        LOG_ERROR("Failed actFreezeOff");
        return -1;
    }
    machine->m_bScreenReady = true;
    return 0;
}

// The region chosen on the first start, for the region-choice state.
int clScreenConnecter::ON_IPC_SCREEN_DESTINATION_NOTIFY(void* message, int, void*, int)
{
    am::json::Json body;
    if (!parseMessageBody(message, body) || !body.contains("destination") || !body["destination"].is_string()) {
        return -1;
    }
    ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance();
    if (library == nullptr || library->setDestinationNotify(body["destination"].get<std::string>()) < 0) {
        LOG_ERROR("Failed setDestinationNotify");
        return -1;
    }
    return 0;
}
