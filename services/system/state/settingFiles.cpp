// Settings files at start: each missing or empty file is copied from its factory default, then the block is mapped.
#include "AbstState.h"

#include "ClZuvoFunctionExecution.h"

#include "ClStateMachine.h"
#include "am_command.h"
#include "am_file.h"
#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"
#include "factorySettings.h"
#include "settingsFileText.h"
#include "sharedSettingBlock.h"

#include <cerrno>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// One repair command and the warning its success logs; a failure is not logged. A copy and a mode
// change are made here, not by the commands they name (which would follow a link at the file): the
// copy writes the file new with mode, a mode change sets mode on a regular file only.
struct AbstState::stREPAIR_STEP_t {
    std::vector<std::string> argv;
    const char* success;
    mode_t mode = 0;
};

struct AbstState::stSINGLE_FILE_CHECK_t {
    const char* file;
    const char* missing;
    const char* empty;
    std::vector<stREPAIR_STEP_t> repair;
    const char* copyTrace;  // label of a debug line with the copy command once it ran, or nullptr
};

const AbstState::stSINGLE_FILE_CHECK_t AbstState::s_highAccessCheck = {
    "/run/highaccess_setting.json",
    "The highaccess_setting.json is not exists",
    "Size of highaccess_setting.json is zero",
    {{{"/bin/cp", "//usr/share/factorysettings/default_highaccess_setting.json", "//run/highaccess_setting.json"},
      "copy highaccess.json, create highaccess.json", 0644},
     {{"/bin/chmod", "644", "/run/highaccess_setting.json"}, "copy highaccess.json", 0644}},
    nullptr,
};

const AbstState::stSINGLE_FILE_CHECK_t AbstState::s_hostnameCheck = {
    "/usr/share/setting/hostname",
    "The hostname setting file is not exists",
    "Size of hostname setting file is zero",
    {{{"/bin/cp", "//usr/share/factorysettings/default_hostname", "//usr/share/setting/hostname"},
      "copy default_hostname, create hostname", 0644},
     {{"/bin/chmod", "644", "/usr/share/setting/hostname"}, "copy hostname", 0644}},
    "cp2camera",
};

const AbstState::stSINGLE_FILE_CHECK_t AbstState::s_networkCheck = {
    "/usr/share/setting/system-connections/connection-eth0",
    "The connection-eth0 is not exists",
    "Size of connection-eth0 is zero",
    {{{"/bin/mkdir", "-p", "/usr/share/setting/system-connections"},
      "copy from default_connection-eth0 to connection-eth0"},
     {{"/bin/cp", "//usr/share/factorysettings/default_connection-eth0",
       "//usr/share/setting/system-connections/connection-eth0"},
      "copy from default_connection-eth0 to connection-eth0", 0600},
     {{"/bin/chmod", "600", "/usr/share/setting/system-connections/connection-eth0"}, "chmod 600 connection-eth0",
      0600}},
    nullptr,
};

// Missing when nothing stands at the name, empty when its size is 0 or cannot be read. What holds no
// settings to read (a FIFO, a socket, a device, a link, whatever it leads to) is repaired as an empty
// file; a folder counts as present and is left alone (it may be a mount).
AbstState::eFILE_STATE AbstState::fileState(const char* path)
{
    const std::string file = am::devicePath(path);
    struct stat st;
    if (lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return eFILE_STATE::Missing;
        }
        LOG_ERROR("fstat failed.");
        return eFILE_STATE::Empty;
    }
    if (S_ISDIR(st.st_mode)) {
        return eFILE_STATE::Present;
    }
    return !S_ISREG(st.st_mode) || st.st_size == 0 ? eFILE_STATE::Empty : eFILE_STATE::Present;
}

// True when the step was made (a command: it ended normally with status 0).
bool AbstState::runRepairStep(const stREPAIR_STEP_t& step)
{
    const std::string& command = step.argv[0];
    int status = 0;
    if (command == "/bin/cp") {
        status = factory_settings::copyStatus(step.argv, step.mode);
    } else if (command == "/bin/chmod" || command == "chmod") {
        status = factory_settings::modeStatus(step.argv.back(), step.mode);
    } else {
        status = am::runCommand(step.argv);
    }
    if (status != 0) {
        return false;
    }
    LOG_WARN("%s", step.success);
    return true;
}

// The shape the three single-file checks share.
int AbstState::checkSingleFile(const stSINGLE_FILE_CHECK_t& check)
{
    const eFILE_STATE state = fileState(check.file);
    if (state == eFILE_STATE::Present) {
        return 0;
    }
    LOG_WARN("%s", state == eFILE_STATE::Missing ? check.missing : check.empty);
    for (const auto& step : check.repair) {
        runRepairStep(step);
        if (check.copyTrace != nullptr && step.argv[0] == "/bin/cp") {
            LOG_DEBUG("%s: %s", check.copyTrace, am::commandText(step.argv).c_str());
        }
    }
    return 0;
}

const char* factory_settings::cameraFileOfRegion(const std::string& destination)
{
    static const struct {
        const char* word;
        const char* file;
    } kRegions[] = {
        {"JP", "factorysetting_ja.json"}, {"US", "factorysetting_us.json"}, {"EU", "factorysetting_eu.json"},
        {"AS", "factorysetting_as.json"}, {"CH", "factorysetting_ch.json"},
    };
    for (const auto& region : kRegions) {
        if (destination == region.word) {
            return region.file;
        }
    }
    return "factorysetting_ja.json";
}

int factory_settings::copyStatus(const std::vector<std::string>& argv, mode_t mode)
{
    if (argv.size() < 3) {
        return 1;
    }
    return settings_file::copyFile(argv[argv.size() - 2], argv.back(), mode) ? 0 : 1;
}

int factory_settings::modeStatus(const std::string& path, mode_t mode)
{
    return am::setRegularFileMode(am::devicePath(path), mode) ? 0 : 1;
}

int AbstState::advancePreparation()
{
    LOG_DEBUG("advancePreparation");
    // What a power cut inside a write of a settings file, the host name or a keyfile left beside it.
    for (const char* folder : {"/usr/share/setting", "/usr/share/setting/system-connections"}) {
        am::removeLeftTemporaries(am::devicePath(folder));
    }
    if (checkCameraSettingFiles() != 0) {
        LOG_ERROR("checkCameraSettingFiles()");
    }
    if (checkHighAccessSettingFiles() != 0) {
        LOG_ERROR("checkHighAccessSettingFiles()");
    }
    if (checkHostnameSettingFiles() != 0) {
        LOG_ERROR("checkHostnameSettingFiles()");
    }
    if (checkNetworkSettingFiles() != 0) {
        LOG_ERROR("checkNetworkSettingFiles()");
    }
    // Every part of the hub reaches the settings through the block: without it the hub stops.
    if (setCameraParamMapping() != 0) {
        return -1;
    }
    if (ClZuvoFunctionExecution::create_instance() < 0) {
        LOG_ERROR("Failed create");
        return -1;
    }
    return 0;
}

int AbstState::checkCameraSettingFiles()
{
    using namespace factory_settings;
    if (fileState(kProfileJson) == eFILE_STATE::Missing) {
        runRepairStep({{"/bin/cp", std::string(kCommandFactoryFolder) + "default_profile.json", "//usr/share/setting/profile.json"},
                 "copy default_profile.json, create profile.json", 0644});
    }

    const ClStateMachine* machine = ClStateMachine::s_pInstance;
    if (fileState(kCameraJson) == eFILE_STATE::Present) {
        LOG_INFO("exist camera.json!");
    } else if (machine != nullptr && !machine->regionChosen()) {
        // The first start: only the region choice puts camera.json in place (the settings are read
        // from the region's factory file meanwhile), so a screen made now sees that it must ask.
        LOG_INFO("camera.json waits for the region choice");
    } else {
        bool opened = false;
        const am::json::Json destination = settings_file::readProfileDestination(kProfileJson, &opened);
        if (opened) {
            if (destination.is_string()) {
                const char* factory = cameraFileOfRegion(destination.get_ref<const std::string&>());
                LOG_INFO("copy %s", factory);
                const std::vector<std::string> copy = {"/bin/cp", std::string(kCommandFactoryFolder) + factory,
                                                       kCommandCameraJson};
                if (copyStatus(copy, kCameraJsonMode) == 0) {
                    LOG_WARN("copy %s", am::commandText(copy).c_str());
                }
            }
            runRepairStep({{"chmod", "644", kCameraJson}, "copy camera.json", kCameraJsonMode});
        }
    }

    // The shared-settings file; a failure shows when it is mapped.
    ClSharedSettingBlock::createFile();
    return 0;
}

int AbstState::checkHighAccessSettingFiles()
{
    return checkSingleFile(s_highAccessCheck);
}

int AbstState::checkHostnameSettingFiles()
{
    LOG_DEBUG("checkHostnameSettingFiles: %s", s_hostnameCheck.file);
    return checkSingleFile(s_hostnameCheck);
}

int AbstState::checkNetworkSettingFiles()
{
    return checkSingleFile(s_networkCheck);
}

int AbstState::setCameraParamMapping()
{
    // The mapping stays until the process ends: every process-wide user borrows it.
    static ClSharedSettingBlock* s_block = new ClSharedSettingBlock();
    if (s_block->map() != 0) {
        return -1;
    }
    ClStateMachine* machine = ClStateMachine::s_pInstance;
    if (machine != nullptr) {
        machine->m_iSettingFd = s_block->descriptor();
        machine->m_uiSettingSize = static_cast<uint32_t>(s_block->size());
    }
    if (!initCameraSettingValue(s_block->block())) {
        LOG_ERROR("Failed initCameraSettingValue");
        return -1;
    }
    msync(s_block->block(), s_block->size(), MS_ASYNC);
    if (machine != nullptr) {
        machine->setSettingBlock(s_block->block());
    }
    LOG_INFO("create shared mem for camera setting");
    return 0;
}
