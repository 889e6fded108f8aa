// Steps the start-up states share: the USB folder, the SD card, the stored settings, the picture lines.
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
    }
}

void selectCameraPicture()
{
    // The objects are not kept: each writes its level once.
    ClGpioCore(452, GPIO_DIR_OUT, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN) << GPIO_LEVEL_HIGH;
    ClGpioCore(451, GPIO_DIR_OUT, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN) << GPIO_LEVEL_LOW;
    ClGpioCore(450, GPIO_DIR_OUT, GPIO_EDGE_NOT_GIVEN, GPIO_LEVEL_NOT_GIVEN) << GPIO_LEVEL_LOW;
}

}  // namespace startup_steps
