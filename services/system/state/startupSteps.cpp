// Steps the start-up states share: the USB folder, the SD card, the stored settings, the picture lines,
// and what a camera late at the start owes.
#include "startupSteps.h"

#include "AbstState.h"
#include "ClGpioCore.h"
#include "ClStateMachine.h"
#include "ClZuvoFunctionExecution.h"
#include "am_log.h"
#include "am_path.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace startup_steps {

bool makeUsbFolder()
{
    std::error_code error;
    const std::filesystem::path folder = am::devicePath("/run/usb");
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        LOG_ERROR("Failed mkdir");
        return false;
    }
    return true;
}

void mountSdCard()
{
    if (!ClStateMachine::s_pInstance->mount_zodofs("/run/sd", true)) {
        LOG_ERROR("failed mount_zodofs");
        oweCameraStep(eCAMERA_STEP::SdCard);
    }
}

void takeOverSdMount()
{
    ClStateMachine* machine = ClStateMachine::s_pInstance;
    if (machine->m_pSettingBlock != nullptr) {
        machine->m_pSettingBlock->iSdMountState = machine->check_mounted_zodofs("/run/sd") ? 1 : 0;
    }
}

void applyStoredSettings()
{
    ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance();
    if (library == nullptr || library->initStartup() != 0) {
        LOG_ERROR("failed initStartup()");
        oweCameraStep(eCAMERA_STEP::StoredSettings);
    }
}

void selectCameraPicture()
{
    // The objects are not kept: each writes its level once.
    ClGpioCore(452, GPIO_DIR_OUT, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN) << GPIO_LEVEL_HIGH;
    ClGpioCore(451, GPIO_DIR_OUT, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN) << GPIO_LEVEL_LOW;
    ClGpioCore(450, GPIO_DIR_OUT, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN) << GPIO_LEVEL_LOW;
}

void ClOwedCameraSteps::awaitCamera()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAwaiting = true;
    m_owed = stOWED_t{};
}

void ClOwedCameraSteps::owe(eCAMERA_STEP step, int stateId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bAwaiting) {
        return;
    }
    m_owed.steps |= static_cast<unsigned>(step);
    if (step == eCAMERA_STEP::Audio) {
        m_owed.audioState = stateId;
    }
}

bool ClOwedCameraSteps::cameraAnswered(stOWED_t& owed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bAwaiting) {
        return false;
    }
    m_bAwaiting = false;
    owed = m_owed;
    m_owed = stOWED_t{};
    return true;
}

void cameraAudioOutput(int stateId)
{
    if (ClZuvoFunctionExecution::getInstance()->setCameraAudioOutput() != 0) {
        LOG_ERROR("Failed setCameraAudioOutput()");
        oweCameraStep(eCAMERA_STEP::Audio, stateId);
    }
}

void oweCameraStep(eCAMERA_STEP step, int stateId)
{
    if (ClStateMachine* machine = ClStateMachine::s_pInstance) {
        machine->owedCameraSteps().owe(step, stateId);
    }
}

void doOwedCameraSteps(const ClOwedCameraSteps::stOWED_t& owed)
{
    ClStateMachine& machine = *ClStateMachine::s_pInstance;
    stAllSettingValue_t& s = *machine.m_pSettingBlock;
    LOG_INFO("the camera answers: the start's camera steps follow");
    // A question only: also in standby.
    if (owed.has(eCAMERA_STEP::Versions)) {
        AbstState::loadCameraHeadVersion(s);
    }
    // In standby the camera stays as the power-off left it (a start in standby tries no other step).
    if (machine.inStandby()) {
        return;
    }
    // A card the host took meanwhile stays with it; one mounted meanwhile (its insert notice) is not
    // mounted again, and its notice ran its autorun.
    const bool mount = owed.has(eCAMERA_STEP::SdCard) && s.iMassStorageState != 1 && s.iSdMountState != 1;
    if (mount) {
        mountSdCard();
    }
    if (owed.has(eCAMERA_STEP::StoredSettings)) {
        applyStoredSettings();
    }
    // In the region choice the choice's end runs it, as on time.
    if (mount && machine.regionChosen()) {
        ClStateMachine::exec_autorun();
    }
    ClZuvoFunctionExecution* library = ClZuvoFunctionExecution::getInstance();
    if (library == nullptr) {
        return;
    }
    // Frozen meanwhile (a freeze key): the freeze stays.
    if (owed.has(eCAMERA_STEP::FreezeOff) && s.iFreezeState != 1 && library->actFreezeOff() < 0) {
        LOG_ERROR("Failed actFreezeOff");
    }
    // Only the state that owed it: a later state set its own audio. Nothing is owed any more, so a
    // failure now is only logged.
    if (owed.has(eCAMERA_STEP::Audio) && machine.currentStateIdOfTick() == owed.audioState) {
        cameraAudioOutput(owed.audioState);
    }
}

}  // namespace startup_steps
