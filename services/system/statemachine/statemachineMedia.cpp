// The RTOS-side file system on the SD card, its autorun script, the media mount and the USB output.
#include "ClStateMachine.h"

#include "am_command.h"
#include "am_log.h"
#include "am_path.h"
#include "zuvocamlink.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned int kSdCardItem = 0x100;

}  // namespace

bool ClStateMachine::check_mounted_zodofs(std::string dir)
{
    std::ifstream mounts(am::devicePath("/proc/mounts"));
    if (!mounts) {
        LOG_ERROR("open");
        return false;
    }
    std::string line;
    while (std::getline(mounts, line)) {
        if (line.find("zodofs") != std::string::npos && line.find(dir) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool ClStateMachine::umount_zodofs(std::string dir)
{
    if (!check_mounted_zodofs(dir)) {
        return true;
    }
    if (am::runCommand({"/bin/umount", dir}) != 0) {
        LOG_ERROR("Faild umount zodofs");
        return false;
    }
    if (m_pSettingBlock != nullptr) {
        m_pSettingBlock->iSdMountState = 0;
    }
    return true;
}

bool ClStateMachine::mount_zodofs(std::string dir, bool writable)
{
    auto setMounted = [this](int value) {
        if (m_pSettingBlock != nullptr) {
            m_pSettingBlock->iSdMountState = value;
        }
    };
    std::error_code error;
    std::filesystem::create_directories(am::devicePath(dir), error);
    if (!std::filesystem::is_directory(am::devicePath(dir), error)) {
        LOG_ERROR("Failed mkdir");
        setMounted(0);
        return false;
    }
    unsigned int status[4] = {0, 0, 0, 0};
    if (ClZuvoZodo::getInstance()->getHardwareStatus(static_cast<eCAMLINK_SUB_COMMAND>(kSdCardItem), status) != 0) {
        // Not knowing whether a card is there is a failure, not an absent card.
        LOG_ERROR("Failed getHardwareStatus");
        setMounted(0);
        return false;
    }
    if (status[0] != 1) {
        LOG_ERROR("Failed getHardwareStatus(%d)", static_cast<int>(status[0]));
        LOG_INFO("success sd mounted");
        return true;
    }
    if (!umount_zodofs(dir)) {
        return false;
    }
    // The card's files never run with owner rights nor open devices, as on the other media.
    const std::string options = std::string(writable ? "" : "ro,") + kMediaMountOptions;
    if (am::runCommand({"/bin/mount", "-t", "zodofs", "mnt", dir, "-ofs=8", "-o", options}) != 0) {
        LOG_ERROR("Faild mount zodofs");
        setMounted(0);
        return false;
    }
    setMounted(1);
    LOG_INFO("success sd mounted");
    return true;
}

void ClStateMachine::exec_autorun()
{
    // Unmounted, "/run/sd" is the bare mount point: what lies there is no card's.
    const ClStateMachine* machine = s_pInstance;
    if (machine == nullptr || machine->m_pSettingBlock == nullptr || machine->m_pSettingBlock->iSdMountState != 1) {
        return;
    }
    const std::string script = "/run/sd/ZAUTORUN.sh";
    struct stat info {};
    const std::string path = am::devicePath(script);
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) {
        return;
    }
    // Running the card's script is the feature: through the shell, its path the one argument (no
    // "#!" line needed), no text from the card in a command line.
    if (am::runCommandStatus(am::shellScriptArgv({script})) != 0) {
        LOG_ERROR("Faild ZAUTORUN.sh");
    }
}

bool ClStateMachine::mountMedia(const std::string& device, const std::string& dir, const std::string& options)
{
    return am::runCommand({"/bin/mount", "-o", options + "," + kMediaMountOptions, device, dir}) == 0;
}

bool ClStateMachine::mountUsbMemory()
{
    return mountMedia(kUsbMemoryDevice, kUsbMemoryDir, kUsbMemoryOptions);
}

bool ClStateMachine::isUsbIdText(const std::string& text)
{
    if (text.size() != 4) {
        return false;
    }
    for (unsigned char c : text) {
        if (!std::isxdigit(c)) {
            return false;
        }
    }
    return true;
}

bool ClStateMachine::setupUsbOutput(int mode)
{
    if (mode != 0) {
        return true;
    }
    const am::json::Json profile = profileDocument();
    auto entry = [&profile](const char* key) {
        if (!profile.is_object()) {
            return std::string();
        }
        const auto found = profile.find(key);
        return found != profile.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    std::vector<std::string> command = {"sh", "/usr/bin/usb30dev_uvc_start.sh"};
    const std::string vid = entry("vid");
    const std::string pid = entry("pid");
    command.push_back(isUsbIdText(vid) ? "0x" + vid : kUsbVendorId);
    command.push_back(isUsbIdText(pid) ? "0x" + pid : kUsbProductId);
    // An argument of its own, as stored: no shell reads it.
    const std::string serial = entry("serial number");
    if (!serial.empty()) {
        command.push_back(serial);
    }
    command.push_back(kUsbModelName);
    if (am::runCommand(command) != 0) {
        LOG_ERROR("Failed to uvc or mtp setup.");
        return false;
    }
    return true;
}
