// Hot-plug: the uevent listener's callback follows the USB memory, the USB gadget's host and the pen tablet.
#include "ClStateMachine.h"

#include "am_command.h"
#include "am_log.h"
#include "am_path.h"
#include "connecterMessage.h"
#include "requestWords.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace request_words;

namespace {

constexpr const char* kUsbHostPort = "1b070000.usb";
constexpr const char* kGadget = "android_usb";
constexpr const char* kGadgetStateFile = "/sys/devices/virtual/android_usb/android0/state";
constexpr const char* kTabletPort = "/devices/platform/1b080000.usb/usb2/2-1/2-1:1.0";
constexpr const char* kInputDevices = "/proc/bus/input/devices";
constexpr size_t kGadgetStateLineMax = 255;
constexpr const char* kSdCardDir = "/run/sd";
// The gadget scripts lie outside the system, beside the set-up script.
constexpr const char* kInsertMassStorageScript = "/usr/bin/insert_mtp.sh";
constexpr const char* kEjectScript = "/usr/bin/eject_usb.sh";

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

void sendTabletNotice(const char* word)
{
    if (sendScreenNote(IPC_SYSTEM_SCREEN_TABLET_NOTIFY, "tablet", word) < 0) {
        LOG_ERROR("Failed sender");
    }
}

}  // namespace

std::string ClStateMachine::tabletUsbId() { return am::tabletUsbId(); }

void ClStateMachine::getMessage_cb(const char* message)
{
    ClStateMachine* machine = s_pInstance;
    if (message == nullptr || machine == nullptr || machine->m_pSettingBlock == nullptr) {
        return;
    }
    const std::string text(message);
    LOG_DEBUG("uevent %s", message);
    // In standby a plug or unplug changes nothing: the next start finds the device as it is then.
    if (!machine->servesNow(eREQUEST_KIND::Peripheral)) {
        LOG_INFO("in standby: the uevent is not served");
        return;
    }
    if (contains(text, kUsbHostPort)) {
        machine->hotplugUsbMemory(text);
    }
    if (contains(text, kGadget) && !machine->hotplugGadget()) {
        return;
    }
    if (contains(text, kTabletPort)) {
        machine->hotplugTablet(text);
    }
}

void ClStateMachine::hotplugUsbMemory(const std::string& text)
{
    stAllSettingValue_t& s = *m_pSettingBlock;
    if (s.iUsbMountState != 1) {
        if (contains(text, "add@")) {
            LOG_DEBUG("connect usbhost");
            s.iUsbMountState = 1;
        }
        return;
    }
    if (contains(text, "remove@")) {
        LOG_DEBUG("disconnect usbhost");
        s.iUsbMountState = 0;
        setRequest(REQ_USB_MEMORY_REMOVED, 0, 1);
    } else if (contains(text, "change@")) {
        // The stick was formatted: mounted again with the wake-up's options.
        LOG_DEBUG("USB formated");
        if (am::runCommand({"/bin/umount", kUsbMemoryDir}) != 0) {
            LOG_ERROR("Faild Umount Usb");
            return;
        }
        if (!mountUsbMemory()) {
            LOG_ERROR("Faild Mount Usb");
        }
    }
}

std::string ClStateMachine::gadgetState()
{
    // The first line with its line end, at most 255 characters, compared whole.
    std::ifstream file(am::devicePath(kGadgetStateFile), std::ios::binary);
    if (!file) {
        return {};
    }
    std::string line(kGadgetStateLineMax, '\0');
    file.read(&line[0], static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<size_t>(file.gcount()));
    const size_t end = line.find('\n');
    if (end != std::string::npos) {
        line.resize(end + 1);
    }
    return line;
}

bool ClStateMachine::cardLentAtStart()
{
    stAllSettingValue_t* s = m_pSettingBlock;
    // Lent by the hub before, and the host, the mode and the mount as it left them: a card taken out
    // and put back while the host stayed made the device live again, and the kept state says so.
    if (s == nullptr || !m_lastHub.cardLent || s->iUsbModeState != 1 || gadgetState() != "CONFIGURED\n" ||
        !check_mounted_zodofs(kSdCardDir)) {
        return false;
    }
    LOG_INFO("the card is lent to the USB host");
    s->iSdMountState = 1;
    s->iUsbCableState = 1;
    // Before the services hear of the block: the LAN refuses as in mass storage from the first request on.
    s->iMassStorageState = 1;
    return true;
}

void ClStateMachine::takeLentCardBack()
{
    stAllSettingValue_t* s = m_pSettingBlock;
    if (s == nullptr || s->iMassStorageState != 1) {
        return;
    }
    LOG_INFO("the power-off takes the card back from the USB host");
    am::runCommandStatus({"sh", kEjectScript});
    s->iMassStorageState = 0;
    keepDeviceState();
}

void ClStateMachine::notePlugged()
{
    if (m_pSettingBlock == nullptr || !servesNow(eREQUEST_KIND::Peripheral)) {
        return;
    }
    noteUsbMemory();
    // The tablet is listed with its port and id once the kernel has it; the screen finds its event device.
    std::ifstream devices(am::devicePath(kInputDevices));
    for (std::string line; std::getline(devices, line);) {
        if (contains(line, kTabletPort) && contains(line, tabletUsbId().c_str())) {
            LOG_DEBUG("connect TQA-1/TQA-2/TQB-2");
            sendTabletNotice("connected");
            break;
        }
    }
}

void ClStateMachine::noteUsbMemory()
{
    if (m_pSettingBlock->iUsbMountState == 1 || access(am::devicePath(kUsbMemoryDevice).c_str(), F_OK) != 0) {
        return;
    }
    if (mountUsbMemory()) {
        m_pSettingBlock->iUsbMountState = 1;
    } else {
        LOG_ERROR("Failed to usbhost setup.");
    }
}

bool ClStateMachine::hotplugGadget()
{
    if (access(am::devicePath(kGadgetStateFile).c_str(), F_OK) != 0) {
        LOG_ERROR("not exist:%s", kGadgetStateFile);
        return false;
    }
    const std::string line = gadgetState();
    stAllSettingValue_t& s = *m_pSettingBlock;
    if (s.iUsbCableState == 0 && line == "CONFIGURED\n") {
        LOG_DEBUG("connect uvc");
        s.iUsbCableState = 1;
        if (s.iSdMountState == 1) {
            am::runCommandStatus({"sh", kInsertMassStorageScript});
            if (s.iUsbModeState == 1) {
                LOG_INFO("run mass");
                setRequest(REQ_MASS_STORAGE, 0, 1);
            }
        }
    } else if (s.iUsbCableState != 0 && line == "DISCONNECTED\n") {
        LOG_DEBUG("disconnect uvc");
        s.iUsbCableState = 0;
        am::runCommandStatus({"sh", kEjectScript});
        if (s.iUsbModeState == 1) {
            LOG_INFO("stop mass");
            setRequest(REQ_USB_DISCONNECTED, 0, 1);
        }
    }
    return true;
}

void ClStateMachine::hotplugTablet(const std::string& text)
{
    if (contains(text, "add@")) {
        if (contains(text, tabletUsbId().c_str()) && contains(text, "event")) {
            LOG_DEBUG("connect TQA-1/TQA-2/TQB-2");
            sendTabletNotice("connected");
        }
    } else if (contains(text, "remove@")) {
        LOG_DEBUG("disconnect TQA-1/TQA-2/TQB-2");
        sendTabletNotice("disconnected");
    }
}
