// System operations: keep-alive, resets, marker files, factory reset, clock, USB format, power-off, USB mode.
#include "zvInternal.h"

#include "am_command.h"
#include "am_log_spell.h"
#include "am_path.h"
#include "factorySettings.h"
#include "networkMessageIds.h"
#include "settingsFileText.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <ctime>
#include <sys/stat.h>

using namespace zvfe;

namespace {

constexpr const char* kRestartFile = "/usr/share/setting/restart";
constexpr const char* kWakeupFile = "/usr/share/setting/wakeup";
using factory_settings::kCameraJson;
constexpr const char* kHostname = "/usr/share/setting/hostname";
constexpr const char* kFactoryConnection = "/usr/share/factorysettings/default_connection-eth0";
constexpr const char* kConnection = "/usr/share/setting/system-connections/connection-eth0";
constexpr const char* kUsbPartition = "/dev/sda1";

bool exists(const char* path)
{
    struct stat st;
    return lstat(am::devicePath(path).c_str(), &st) == 0;
}

// A marker file's texts.
struct stMARKER_t {
    const char* path;
    const char* created;
    const char* missing;
    const char* removeFailed;
    const char* present;
};
const stMARKER_t kRestart = {kRestartFile, "create restart file", "restart file does not exist",
                             "false remove restart file", "restart file exist"};
const stMARKER_t kWakeup = {kWakeupFile, "create wakeup file", "wakeup file does not exist",
                            "false remove wakeup file", "wakeup file exist"};
const stMARKER_t kCameraJsonMarker = {kCameraJson, nullptr, "camera.json file does not exist",
                                      "false remove camera.json file", nullptr};

int createMarker(const stMARKER_t& marker)
{
    if (exists(marker.path)) {
        return -1;
    }
    if (am::runCommand({"/bin/touch", marker.path}) != 0) {
        return -1;
    }
    LOG_INFO("%s", marker.created);
    return 0;
}

int removeMarker(const stMARKER_t& marker)
{
    if (!exists(marker.path)) {
        LOG_INFO("%s", marker.missing);
        return -1;
    }
    const std::vector<std::string> command = {"/bin/rm", marker.path};
    LOG_DEBUG("remove file:%s", am::commandText(command).c_str());
    if (am::runCommand(command) != 0) {
        LOG_ERROR("%s", marker.removeFailed);
        return -2;
    }
    LOG_INFO("remove %s", marker.path);
    return 0;
}

int checkMarker(const stMARKER_t& marker)
{
    if (!exists(marker.path)) {
        LOG_INFO("%s", marker.missing);
        return -1;
    }
    LOG_INFO("%s", marker.present);
    return 0;
}

// Removes a settings file when present; false when the removal failed.
bool removeIfPresent(const char* path)
{
    if (!exists(path)) {
        return true;
    }
    const std::vector<std::string> command = {"/bin/rm", path};
    LOG_DEBUG("remove file:%s", am::commandText(command).c_str());
    if (am::runCommand(command) != 0) {
        return false;
    }
    LOG_INFO("remove %s", path);
    return true;
}

// What a factory reset's removals take, put back from memory when a later step fails: the reset did
// not happen, so the device keeps its settings and its next start is no first start.
class ClRemovedSettings {
public:
    // camera.json and the host name, each when present; false when a removal failed.
    bool remove()
    {
        // Kept before it goes: the hub holds the host name nowhere else.
        m_bHostnameKept = exists(kHostname) && settings_file::readWhole(kHostname, &m_strHostname);
        m_bCameraRemoved = exists(kCameraJson);
        if (!removeIfPresent(kCameraJson)) {
            m_bCameraRemoved = false;
            return false;
        }
        m_bHostnameRemoved = exists(kHostname);
        if (!removeIfPresent(kHostname)) {
            m_bHostnameRemoved = false;
            return false;
        }
        return true;
    }

    void restore()
    {
        if (m_bCameraRemoved) {
            // The document in memory is the file as it was, with what changed since.
            machine().saveCameraSettingToFile();
            if (exists(kCameraJson)) {
                LOG_INFO("restore %s", kCameraJson);
            }
        }
        if (m_bHostnameRemoved && m_bHostnameKept &&
            settings_file::writeWhole(kHostname, m_strHostname) == settings_file::WRITE_DONE) {
            LOG_INFO("restore %s", kHostname);
        }
    }

private:
    bool m_bCameraRemoved = false;
    bool m_bHostnameRemoved = false;
    bool m_bHostnameKept = false;
    std::string m_strHostname;
};

// The six fields of a date and time; false when one is not all digits.
struct stDATE_FIELDS_t {
    std::string year, month, day, hour, minute, second;
};

bool allDigits(const std::string& text)
{
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return !text.empty();
}

int applyTime(const stDATE_FIELDS_t& f)
{
    for (const std::string* field : {&f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second}) {
        if (!allDigits(*field)) {
            return -1;
        }
    }
    // The date program is started directly with one argument: MMDDhhmmYYYY.ss.
    if (am::runCommand({"/bin/date", f.month + f.day + f.hour + f.minute + f.year + "." + f.second}) != 0) {
        LOG_ERROR("failed date setting");
        return -1;
    }
    LOG_INFO("finish date setting");
    const unsigned int year = static_cast<unsigned int>(std::stoul(f.year));
    const unsigned int month = static_cast<unsigned int>(std::stoul(f.month));
    const unsigned int day = static_cast<unsigned int>(std::stoul(f.day));
    const unsigned int hour = static_cast<unsigned int>(std::stoul(f.hour));
    const unsigned int minute = static_cast<unsigned int>(std::stoul(f.minute));
    const unsigned int second = static_cast<unsigned int>(std::stoul(f.second));
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    const unsigned int weekday = static_cast<unsigned int>(local.tm_wday);
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setCalender(year * 65536u + month * 256u + day,
                             hour * 16777216u + minute * 65536u + second * 256u + weekday, r) != 0) {
        // Runs: each time set of a client meets a camera that is away.
        LOG_ERROR_RUN("Acquisition failure from CM0");
    }
    if (camera().setZuvoExtRtc((year % 100u) * 16777216u + month * 65536u + day * 256u + weekday,
                               hour * 65536u + minute * 256u + second, r) != 0) {
        LOG_ERROR_RUN("Acquisition failure from RTC");
    }
    return 0;
}

// Where the device is mounted, from the mount table; "" when it is not.
std::string mountPointOf(const std::string& device)
{
    std::ifstream mounts(am::devicePath("/proc/mounts"));
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string source, target;
        if (fields >> source >> target && source == device) {
            return target;
        }
    }
    return "";
}

// A field of length characters from at; cut short at the end of the text.
std::string field(const std::string& text, size_t at, size_t length)
{
    return text.substr(at, length);
}

}  // namespace

int ClZuvoFunctionExecution::setAliveNotify()
{
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setZuvoAliveNotify(r) < 0) {
        LOG_ERROR_SPELL("Failed setZuvoAliveNotify");
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::resetSpliter()
{
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setZuvoIOExpander(0, 0, 1, r) < 0) {
        LOG_ERROR("Failed reset spliter");
    }
    return 0;
}

int ClZuvoFunctionExecution::resetSystem()
{
    unsigned int r[4] = {0, 0, 0, 0};
    machine().flushCameraSetting();
    if (camera().setZuvoRequestSysteReset(r) < 0) {
        LOG_ERROR("Failed setZuvoRequestSysteReset");
    }
    return 0;
}

int ClZuvoFunctionExecution::resetForceHdmiInput()
{
    static const struct {
        unsigned int port;
        const char* failure;
    } kPorts[] = {{4, "Failed reset hdmi input switcher"},
                  {2, "Failed reset force hpd of hdmi1 input"},
                  {3, "Failed reset force hpd of hdmi2 input"}};
    unsigned int r[4] = {0, 0, 0, 0};
    for (const auto& row : kPorts) {
        if (camera().setZuvoIOExpander(1, row.port, 0, r) < 0) {
            LOG_ERROR("%s", row.failure);
        }
    }
    return 0;
}

int ClZuvoFunctionExecution::createRestartFile() { return createMarker(kRestart); }
int ClZuvoFunctionExecution::removeRestartFile() { return removeMarker(kRestart); }
int ClZuvoFunctionExecution::checkRestartFile() { return checkMarker(kRestart); }
int ClZuvoFunctionExecution::createWakeupFile() { return createMarker(kWakeup); }
int ClZuvoFunctionExecution::removeWakeupFile() { return removeMarker(kWakeup); }
int ClZuvoFunctionExecution::checkWakeupFile() { return checkMarker(kWakeup); }
int ClZuvoFunctionExecution::removeCameraJsonFile() { return removeMarker(kCameraJsonMarker); }

int ClZuvoFunctionExecution::setFactorySetting(unsigned int* uiParam)
{
    ClStateMachine& m = machine();
    m.m_bPowerOffPending = true;
    waitMs(1000);
    // Every factory file is checked before anything is removed: a failure leaves the settings
    // as they were and saving enabled.
    if (!exists(kFactoryConnection)) {
        LOG_WARN("not exist file:%s", kFactoryConnection);
        m.resumeSaving();
        return -1;
    }
    // A save still pending is written first, so that no timer writes camera.json after its removal.
    m.m_bPowerOffPending = false;
    m.flushCameraSetting();
    m.m_bPowerOffPending = true;
    ClRemovedSettings removed;
    const auto fail = [&m, &removed] {
        removed.restore();
        m.resumeSaving();
        return -1;
    };
    if (!removed.remove()) {
        return fail();
    }
    const std::vector<std::string> copy = {"/bin/cp", kFactoryConnection, kConnection};
    LOG_DEBUG("copy command:%s", am::commandText(copy).c_str());
    if (factory_settings::copyStatus(copy, 0600) != 0) {
        return fail();
    }
    LOG_INFO("cp %s", kFactoryConnection);
    removeWakeupFile();
    if (camera().setZuvoZoomResetMemZoom(uiParam) < 0) {
        LOG_ERROR("Failed setZuvoZoomResetMemZoom");
        return fail();
    }
    am::runCommand({"/bin/sync"});
    waitMs(1000);
    if (camera().setZuvoRequestSysteReset(uiParam) < 0) {
        LOG_ERROR("Failed setZuvoRequestSysteReset");
        return fail();
    }
    // Saving stays off until the reset's start; a power-off meanwhile runs its own sequence.
    m.m_bSettingsReset = true;
    m.m_bPowerOffPending = false;
    return 0;
}

int ClZuvoFunctionExecution::setTimeSetting(std::string date, std::string time, unsigned int* /*uiParam*/)
{
    if (date.size() < 6 || time.size() < 4) {
        return -1;  // too short to reach the start of the last field
    }
    return applyTime({field(date, 0, 4), field(date, 4, 2), field(date, 6, 2), field(time, 0, 2),
                      field(time, 2, 2), field(time, 4, 2)});
}

int ClZuvoFunctionExecution::setTimeSettingForScreen(std::string dateTime, unsigned int* /*uiParam*/)
{
    if (dateTime.size() < 17) {
        return -1;
    }
    return applyTime({field(dateTime, 0, 4), field(dateTime, 5, 2), field(dateTime, 8, 2), field(dateTime, 11, 2),
                      field(dateTime, 14, 2), field(dateTime, 17, 2)});
}

int ClZuvoFunctionExecution::formatUSBMemory()
{
    if (!exists(kUsbPartition)) {
        return -1;
    }
    // The memory is formatted unmounted and mounted again afterwards.
    const std::string mountPoint = mountPointOf(kUsbPartition);
    const bool mounted = !mountPoint.empty();
    if (mounted && am::runCommand({"/bin/umount", mountPoint}) != 0) {
        LOG_ERROR("Faild umount %s", mountPoint.c_str());
        return -1;
    }
    const int formatted = am::runCommand({"/sbin/mkfs.vfat", "-c", "-F", "32", kUsbPartition});
    if (formatted != 0) {
        LOG_ERROR("Faild mkfs.vfat");
    }
    if (mounted && am::runCommand({"/bin/mount", "-t", "vfat", "-o", "nosuid,nodev", kUsbPartition, mountPoint}) != 0) {
        LOG_ERROR("Faild mount %s", mountPoint.c_str());
        return -1;
    }
    return formatted == 0 ? 0 : -1;
}

int ClZuvoFunctionExecution::actPowerOff()
{
    ClStateMachine& m = machine();
    // Standby is one state whatever it is entered from: a card lent to a USB host is taken back.
    m.takeLentCardBack();
    // From the closing screen on only the power keys and Wake-on-LAN act, also while this waits. Kept
    // before the closing scene and the first mode: a hub ended inside the power-off finishes it.
    const bool wasStandby = m.inStandby();
    m.setStandby(true);
    if (sendToScreen(IPC_SYSTEM_SCREEN_REQ, "screen", "finish screen") < 0) {
        m.setStandby(wasStandby);
        return -1;
    }
    waitMs(1000);
    // Test and set in one step: of two requests only the first runs the sequence.
    if (m.m_bPowerOffPending.exchange(true)) {
        LOG_INFO("already waiting power off");
        return 0;
    }
    if (sendStandbyModes() != 0) {
        // A mode change refused: the camera stays on, and so do its keys and saves, and the screen shows
        // what it showed again rather than the closing scene over it.
        m.setStandby(wasStandby);
        m.resumeSaving();
        if (!wasStandby) {
            showSourceScreen();
        }
        return -1;
    }
    // The camera shows no source in standby: the line reads the one the next start shows, as from the
    // live picture or after a hub started again in standby.
    block().iSwitchInputState = 0;
    // In standby the LAN service stops its TCP server and listens for Wake-on-LAN instead.
    if (links().sendToService("network", IPC_SYSTEM_NETWORK_STOP_TCP_SERVER) < 0) {
        LOG_ERROR("Failed sender");
    }
    return 0;
}

int ClZuvoFunctionExecution::sendStandbyModes()
{
    ClStateMachine& m = machine();
    unsigned int r[4] = {0, 0, 0, 0};
    // A mode the caller's stop kept from going out failed for nobody: no line then.
    int status = camera().setChangeMode(2, r);
    if (status != 0) {
        if (status != CAMLINK_STOPPED) {
            LOG_ERROR_SPELL("faield idle mode");
        }
        return -1;
    }
    if (block().iRecordState != 0) {
        waitMs(3000);
    }
    // A pending save is written now rather than waited for: its timer needs the main loop, which
    // this holds when the auto power-off runs it. The flush writes while no new save can start.
    if (m.m_bSavePending) {
        LOG_DEBUG("waiting saving settings...");
        m.flushCameraSetting();
    }
    removeWakeupFile();
    status = camera().setChangeMode(1, r);
    if (status != 0) {
        if (status != CAMLINK_STOPPED) {
            LOG_ERROR_SPELL("faield idle mode");
        }
        return -1;
    }
    status = camera().setChangeMode(15, r);
    if (status != 0) {
        if (status != CAMLINK_STOPPED) {
            LOG_ERROR_SPELL("faield standby mode");
        }
        return -1;
    }
    return 0;
}

int ClZuvoFunctionExecution::setUSBMode(int mode)
{
    if (mode != 0 && mode != 1) {
        return -1;
    }
    const int previous = block().iUsbModeState;
    block().iUsbModeState = mode;
    sendToScreen(IPC_SYSTEM_SCREEN_REQ, "screen", "finish screen");
    unsigned int r[4] = {0, 0, 0, 0};
    if (camera().setChangeMode(1, r) != 0) {
        LOG_ERROR("faield idle mode");
        block().iUsbModeState = previous;
        return -1;
    }
    machine().setCameraSetting("usb mode", mode == 0 ? "uvc" : "mass storage");
    machine().saveCameraSettingAndReset();
    return 0;
}

int ClZuvoFunctionExecution::forcedFunctionStop()
{
    forcedFunctionStopForPlaybackMode();
    stAllSettingValue_t& s = block();
    if (s.iMicroscopeState != 0) {
        sendToScreen(IPC_SYSTEM_SCREEN_MICROSCOPE_EXECUTE, "microscope execute", "off");
    }
    if (s.iComparePictureState == 1 || s.iComparePictureState == 2) {
        sendToScreen(IPC_SYSTEM_SCREEN_COMPAREPICTURE_EXECUTE, "comparepicture execute", "off");
    } else if (s.iComparePictureState == 3 || s.iComparePictureState == 4) {
        setComparePictureState("off");
    }
    if (s.iFreezeState == 1) {
        links().dispatchMiniEvent(mini_event::FREEZE_OFF, 0);
    }
    showCameraLive();
    return 0;
}

void ClZuvoFunctionExecution::showCameraLive()
{
    stAllSettingValue_t& s = block();
    s.iMenuDisplayState = 0;
    if (s.iSwitchInputState == 0) {
        sendToScreen(IPC_SYSTEM_SCREEN_REQ, "screen", "camera live");
    }
}

void ClZuvoFunctionExecution::showSourceScreen()
{
    struct stSOURCE_SCREEN_t {
        int32_t source;
        const char* screen;
    };
    // The camera's screen is showCameraLive's; a playback's picture has no screen word to show it again.
    static const stSOURCE_SCREEN_t kScreens[] = {{6, "play selection"}, {10, "thumbnail"}};
    const int32_t source = block().iSwitchInputState;
    for (const stSOURCE_SCREEN_t& entry : kScreens) {
        if (entry.source == source) {
            sendToScreen(IPC_SYSTEM_SCREEN_REQ, "screen", entry.screen);
            return;
        }
    }
    showCameraLive();
}

int ClZuvoFunctionExecution::forcedFunctionStopForPlaybackMode()
{
    if (block().iHighlightState == 1) {
        sendToScreen(IPC_SYSTEM_SCREEN_HIGHLIGHT_EXECUTE, "highlight execute", "off");
    }
    if (block().iMaskState == 1) {
        sendToScreen(IPC_SYSTEM_SCREEN_MASK_EXECUTE, "mask execute", "off");
    }
    return 0;
}

int ClZuvoFunctionExecution::setSettingMenuButtonEnable(std::string /*word*/) { return 0; }
int ClZuvoFunctionExecution::setAutoLock(std::string /*word*/) { return 0; }
int ClZuvoFunctionExecution::setAutoLockState(std::string /*word*/) { return 0; }
int ClZuvoFunctionExecution::setWolSettingState(std::string /*word*/) { return 0; }
