// Region choice of the first start: the chosen region's factory camera settings, the profile's region,
// the notice to the screen, then the rest of the start that the normal path did at once.
#include "ClStateDestination.h"

#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_command.h"
#include "am_json.h"
#include "am_log.h"
#include "connecterMessage.h"
#include "factorySettings.h"
#include "requestWords.h"
#include "startupSteps.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

// The profile's code of a region word; any other word is Japan's.
std::string regionCodeOf(const std::string& word)
{
    for (const char* code : {"JP", "US", "EU", "AS", "CH"}) {
        if (word == code) {
            return word;
        }
    }
    return "JP";
}

}  // namespace

int ClStateDestination::initialize()
{
    LOG_DEBUG("ClStateDestination");
    return AbstState::initialize();
}

AbstState* ClStateDestination::execute()
{
    using request_words::REQ_DESTINATION_NOTIFY;
    if (!ClStateMachine::isRequestSet(REQ_DESTINATION_NOTIFY, 1)) {
        return nullptr;
    }
    ClStateMachine::setRequest(REQ_DESTINATION_NOTIFY, 1, 0);
    if (m_bRegionApplied) {
        return nullptr;
    }
    ClStateMachine* machine = ClStateMachine::s_pInstance;
    // After a power-off in the choice nothing is applied or written: the next start asks again.
    if (machine->inStandby()) {
        LOG_WARN("no region applied in standby");
        return nullptr;
    }
    m_bRegionApplied = true;

    std::string word;
    {
        // The library stores the word under this lock before it sets the bit.
        std::lock_guard<std::mutex> fields(machine->m_mtxRequestFields);
        word = machine->m_strDestination;
    }
    const std::string file = factory_settings::cameraFileOfRegion(word);
    LOG_INFO("copy %s", file.c_str());

    const std::string code = regionCodeOf(word);
    machine->setProfileValue("destination", code);
    machine->saveProfile();

    // From here on camera.json is the chosen region's, and later changes are written to it.
    machine->markRegionChosen();
    const std::vector<std::string> copy = {"/bin/cp", factory_settings::kCommandFactoryFolder + file,
                                           factory_settings::kCommandCameraJson};
    if (factory_settings::copyStatus(copy, factory_settings::kCameraJsonMode) == 0) {
        LOG_INFO("copy destination file:%s", am::commandText(copy).c_str());
    }
    if (factory_settings::modeStatus(factory_settings::kCameraJson, factory_settings::kCameraJsonMode) == 0) {
        LOG_WARN("copy camera.json");
    }
    if (checkCameraSettingFiles() != 0) {
        LOG_ERROR("checkCameraSettingFiles()");
    }
    if (!initCameraSettingValue(machine->m_pSettingBlock)) {
        LOG_ERROR("Failed initCameraSettingValue");
    }
    // The word as received; one too long for the message goes as the region applied, so that the
    // screen still leaves its choice.
    am::json::Json notice = {{"dest", "screen"}, {"src", "system"}, {"camera json exist notify", word}};
    stIPCHEADER_t fits;
    if (!makeSystemMessage(IPC_SYSTEM_SCREEN_CAMERA_JSON_EXIST_NOTIFY, am::json::dump(notice), fits)) {
        notice["camera json exist notify"] = code;
    }
    if (sendToService("screen", IPC_SYSTEM_SCREEN_CAMERA_JSON_EXIST_NOTIFY, notice) < 0) {
        LOG_ERROR("Failed sender");
    }
    startup_steps::makeUsbFolder();
    startup_steps::mountSdCard();
    startup_steps::applyStoredSettings();
    ClStateMachine::exec_autorun();
    machine->destinationToNormalWakeup();
    // The choice serves only its region (the line and the LAN are refused meanwhile): nothing else
    // asked for in its time reaches the camera.
    ClStateMachine::clearRequests();
    return createState(STATE_CAMERA);
}
