// GET command reader: the command run, the profile, the clock, the versions, the media, the lens and the USB speed.
#include "ClConfFileReader.h"

#include "am_command.h"
#include "am_log.h"
#include "am_path.h"
#include "am_regular_file.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both paths pass through am::devicePath before a file is opened, so the paths used here are not
// always the ones the log lines print.
const char* const PROFILE_PATH = "/usr/share/setting/profile.json";
const char* const USB_SPEED_LOG = "/tmp/usbtransferspeedlog.txt";

// Writes text to path through a new file in the same folder renamed over it, so a
// link planted at path is replaced, never followed.
bool replaceFile(const std::string& path, const std::string& text)
{
    // Keeping the slash gives "/tmp/" for "/tmp/usbtransferspeedlog.txt". The temporary file must
    // sit in the same folder because rename cannot cross file systems.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    std::string temporary = folder + ".usbtransferspeedlog.XXXXXX";
    // mkstemp writes the chosen name over the X characters, so the string must be writable and
    // holds the real name afterwards.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    // mkstemp creates the file with mode 0600; without this, other users could not read the log
    // after the rename.
    bool written = ::fchmod(fd, 0644) == 0;
    // write may take only part of the text, so the loop goes on from what was done. A result of 0
    // or -1 ends it as a failure.
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    // close stands first so that the descriptor is released even when a write has failed.
    written = (::close(fd) == 0) && written;
    // The rename runs only for a complete file, so on failure the previous file at path stays as
    // it was and the temporary one is removed.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

ClConfFileReader::~ClConfFileReader() = default;

void ClConfFileReader::setSharedSettings(stAllSettingValue_t settings)
{
    std::lock_guard<std::mutex> lock(m_mutexSettings);
    m_stSettings = settings;
}

void ClConfFileReader::setReadySharedMemory(bool ready)
{
    // Holds back only the commands that are neither MNGTST nor in the profile set; see exectute.
    m_bReadySharedMemory = ready;
}

bool ClConfFileReader::isGetKey(const std::string& key) const
{
    return m_mapCommand.count(key) != 0;
}

std::vector<std::string> ClConfFileReader::commandKeys() const
{
    return commandTableKeys(m_mapCommand);
}

// Takes the lock for one member at a time, so two calls in a row may read two different settings
// blocks. Where values must belong together, copy the block under one lock as readImageMask does.
int32_t ClConfFileReader::field(Field member) const
{
    std::lock_guard<std::mutex> lock(m_mutexSettings);
    return m_stSettings.*member;
}

bool ClConfFileReader::isCameraOutput() const
{
    return field(&stAllSettingValue_t::iCameraOutputState) == 1;
}

// Here 0 is the matching value, unlike the neighbouring checks, which test for 1.
bool ClConfFileReader::isCameraInput() const
{
    return field(&stAllSettingValue_t::iSwitchInputState) == 0;
}

bool ClConfFileReader::isMassStorage() const
{
    return field(&stAllSettingValue_t::iMassStorageState) == 1;
}

bool ClConfFileReader::isRecording() const
{
    return field(&stAllSettingValue_t::iRecordState) == 1;
}

// The verdict goes into command->m_bSuccess and the values into its parameters. A null command is
// only logged. On failure, parameters may already be partly filled, so read them only after
// success.
void ClConfFileReader::exectute(ClCommand* command)
{
    LOG_DEBUG("readConfFile");
    if (command == nullptr) {
        LOG_ERROR_RUN("Serial command is NULL!");
        return;
    }
    const std::string key = (command->m_baGroup + command->m_baItem).toStdString();
    const auto row = m_mapCommand.find(key);
    if (row == m_mapCommand.end()) {
        LOG_ERROR_RUN("Unknown command : %s", key.c_str());
        command->m_bSuccess = false;
        return;
    }
    // Answered ahead of both checks below, since the clock needs neither the profile nor the
    // shared settings.
    if (key == "MNGTST") {
        command->m_bSuccess = readTimeSetting(command);
        return;
    }
    // The profile is read from disk again for each of these commands, and they work before the
    // settings are ready.
    if (m_setProfileCommand.count(key) != 0) {
        if (!readProfile()) {
            LOG_ERROR_RUN("Couldn't read profile");
            command->m_bSuccess = false;
            return;
        }
    } else if (!m_bReadySharedMemory) {
        LOG_ERROR_RUN("Settings has not ready!");
        command->m_bSuccess = false;
        return;
    }
    command->m_bSuccess = row->second(command);
    if (!command->m_bSuccess) {
        LOG_ERROR_RUN("Read param error!");
    }
}

bool ClConfFileReader::readProfile()
{
    std::string text;
    if (!am::readSettingsFileJoined(am::devicePath(PROFILE_PATH), &text)) {
        LOG_ERROR_RUN("fstm_Profile.fail()");
        return false;
    }
    std::string error;
    am::json::Json profile = am::json::parse(text, &error);
    if (profile.is_discarded()) {
        LOG_ERROR_RUN("%s", error.c_str());
        return false;
    }
    // Replaced only after a good parse; a failed read keeps the earlier profile in memory, though
    // the command still fails.
    m_jsonProfile = std::move(profile);
    return true;
}

// Members fill parameters 1 to 3 in list order, so the list may hold at most three.
bool ClConfFileReader::readProfileMembers(ClCommand* command, std::initializer_list<stProfileMember_t> members)
{
    if (!isPlainRequest(command)) {
        return false;
    }
    LOG_DEBUG("Profile json: %s", am::json::dump(m_jsonProfile).c_str());
    if (!m_jsonProfile.is_object()) {
        LOG_ERROR_RUN("Unknown json profile");
        return false;
    }
    QByteArray* const values[] = {&command->m_baParam1, &command->m_baParam2, &command->m_baParam3};
    std::size_t next = 0;
    for (const auto& member : members) {
        const auto found = m_jsonProfile.find(member.member);
        // A member of another type, such as a number, counts as missing. This check also keeps
        // get_ref below from throwing.
        if (found == m_jsonProfile.end() || !found->is_string()) {
            LOG_ERROR_RUN("key not found: %s", member.member);
            return false;
        }
        const std::string& value = found->get_ref<const std::string&>();
        LOG_DEBUG("%s: %s", member.logName, value.c_str());
        *values[next++] = QByteArray(value.data(), static_cast<int>(value.size()));
    }
    return true;
}

bool ClConfFileReader::readTimeSetting(ClCommand* command)
{
    if (!isPlainRequest(command)) {
        return false;
    }
    // One reading of the clock serves both texts, so date and time cannot fall on different sides
    // of midnight.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[16];
    char time[16];
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    // Local time with leading zeros: 7:08:09 becomes "070809".
    std::strftime(time, sizeof time, "%H%M%S", &local);
    command->m_baParam1 = date;
    command->m_baParam2 = time;
    return true;
}

bool ClConfFileReader::readImageMask(ClCommand* command)
{
    if (!isPlainRequest(command)) {
        return false;
    }
    stAllSettingValue_t settings;
    {
        // A copy under one lock keeps start and size from the same settings block.
        std::lock_guard<std::mutex> lock(m_mutexSettings);
        settings = m_stSettings;
    }
    LOG_DEBUG("iMaskStateStartX: %d", settings.iMaskStateStartX);
    LOG_DEBUG("iMaskStateStartY: %d", settings.iMaskStateStartY);
    LOG_DEBUG("iMaskStateWidth: %d", settings.iMaskStateWidth);
    LOG_DEBUG("iMaskStateHeight: %d", settings.iMaskStateHeight);
    // In 64 bits: the block's words are outside input and their sum may not fit 32.
    command->m_baParam1 = QByteArray::number(settings.iMaskStateStartX);
    command->m_baParam2 = QByteArray::number(settings.iMaskStateStartY);
    // Parameters 3 and 4 are end positions, not sizes: start 100 with width 50 gives 150.
    command->m_baParam3 = QByteArray::number(static_cast<qlonglong>(settings.iMaskStateStartX) + settings.iMaskStateWidth);
    command->m_baParam4 =
        QByteArray::number(static_cast<qlonglong>(settings.iMaskStateStartY) + settings.iMaskStateHeight);
    return true;
}

bool ClConfFileReader::readVersion(ClCommand* command)
{
    if (!isPlainRequest(command)) {
        return false;
    }
    std::string kernel, lens, main, panel, hdBaseT;
    {
        std::lock_guard<std::mutex> lock(m_mutexSettings);
        kernel = am::json::fieldText(m_stSettings.cVerKernel, SETTING_VERSION_TEXT_SIZE);
        lens = am::json::fieldText(m_stSettings.cVerLens, SETTING_VERSION_TEXT_SIZE);
        main = am::json::fieldText(m_stSettings.cVerMain, SETTING_VERSION_TEXT_SIZE);
        panel = am::json::fieldText(m_stSettings.cVerPanel, SETTING_VERSION_TEXT_SIZE);
        hdBaseT = am::json::fieldText(m_stSettings.cVerHdBaseT, SETTING_VERSION_TEXT_SIZE);
    }
    LOG_DEBUG("cVerKernel: %s", kernel.c_str());
    LOG_DEBUG("cVerLens: %s", lens.c_str());
    LOG_DEBUG("cVerMain: %s", main.c_str());
    LOG_DEBUG("cVerPanel: %s", panel.c_str());
    LOG_DEBUG("cVerHdBaseT: %s", hdBaseT.c_str());
    command->m_baParam1 = QByteArray::fromStdString(kernel);
    command->m_baParam2 = QByteArray::fromStdString(lens);
    command->m_baParam3 = QByteArray::fromStdString(main);
    // Two versions share the fourth parameter: "1.2" and "3.4" give "1.2/3.4". The slash stays
    // even when one is empty.
    command->m_baParam4 = QByteArray::fromStdString(panel + "/" + hdBaseT);
    return true;
}

bool ClConfFileReader::readMountState(ClCommand* command)
{
    if (!isPlainRequest(command)) {
        return false;
    }
    const int32_t sd = field(&stAllSettingValue_t::iSdMountState);
    const int32_t usb = field(&stAllSettingValue_t::iUsbMountState);
    LOG_DEBUG("iSdMountState: %d", sd);
    LOG_DEBUG("iUsbMountState: %d", usb);
    // Both states must be 0 or 1, or the sum below would be ambiguous: an SD value of 2 would look
    // like USB alone.
    if (sd != 0 && sd != 1) {
        LOG_ERROR_RUN("Unknown iSdMountParam: %d", sd);
        return false;
    }
    if (usb != 0 && usb != 1) {
        LOG_ERROR_RUN("Unknown iUsbMountParam: %d", usb);
        return false;
    }
    // SD is worth 1 and USB 2: none gives 0, SD alone 1, USB alone 2, both 3.
    command->m_baParam1 = QByteArray::number(sd + 2 * usb);
    return true;
}

bool ClConfFileReader::readLensState(ClCommand* command)
{
    if (!isPlainRequest(command)) {
        return false;
    }
    const int32_t position = field(&stAllSettingValue_t::iZoomPos);
    const int32_t zoomState = field(&stAllSettingValue_t::iZoomState);
    const int32_t afState = field(&stAllSettingValue_t::iAfState);
    LOG_DEBUG("iZoomPos: %d", position);
    LOG_DEBUG("iZoomState: %d", zoomState);
    LOG_DEBUG("iAfState: %d", afState);
    const double magnification = m_pZoomConverter->calcMagnification(position);
    LOG_DEBUG("dZoommagnificate: %.2lf", magnification);
    // 64 bits: far below the wide end the converter's square term passes 32-bit hundredths.
    const long long hundredths = static_cast<long long>(std::floor(magnification * 100.0));
    LOG_DEBUG("iZoommagnificate: %lld", hundredths);
    command->m_baParam1 = QByteArray::number(afState);
    command->m_baParam2 = zoomState != 0 ? "1" : "0";
    // Rounded down, not to nearest: a magnification of 1.239 is sent as 123.
    command->m_baParam3 = QByteArray::number(hundredths);
    return true;
}

// Keeps the matching lines in log order and ends each with a newline, even if the log's last line
// had none. No match gives an empty text.
std::string ClConfFileReader::usbSpeedLines(const std::string& kernelLog)
{
    std::string lines;
    std::size_t start = 0;
    while (start < kernelLog.size()) {
        std::size_t end = kernelLog.find('\n', start);
        if (end == std::string::npos) {
            end = kernelLog.size();
        }
        const std::string line = kernelLog.substr(start, end - start);
        if (line.find("speed") != std::string::npos) {
            lines += line + '\n';
        }
        // For a last line without a newline this passes the size, which ends the loop.
        start = end + 1;
    }
    return lines;
}

// Only the last line decides, because the kernel log runs from oldest to newest.
QByteArray ClConfFileReader::usbSpeedWord(const std::string& speedLines, std::string* lastLine)
{
    std::string last = speedLines;
    // Without this the search below would stop at the final newline and leave an empty line:
    // "a\nb\n" must give "b".
    if (!last.empty() && last.back() == '\n') {
        last.pop_back();
    }
    last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
    if (lastLine != nullptr) {
        *lastLine = last;
    }
    if (last.find("super-speed") != std::string::npos) {
        return "USB3.0";
    }
    if (last.find("high-speed") != std::string::npos) {
        return "USB2.0";
    }
    // Any other speed gives an empty word, which readUsbTransferSpeed treats as a failure.
    return QByteArray();
}

bool ClConfFileReader::readUsbTransferSpeed(ClCommand* command)
{
    if (!isPlainRequest(command)) {
        return false;
    }
    const int32_t cable = field(&stAllSettingValue_t::iUsbCableState);
    LOG_DEBUG("iUsbCableState: %d", cable);
    if (cable == 0) {
        LOG_ERROR_RUN("disconnected usb device");
        return false;
    }
    std::string kernelLog;
    // A failed dmesg and a log without speed lines both end as empty text and share the error path
    // below.
    const bool ran = am::runCommand({"/bin/dmesg"}, &kernelLog) == 0;
    const std::string lines = ran ? usbSpeedLines(kernelLog) : std::string();
    if (lines.empty()) {
        LOG_ERROR_RUN("failed create file");
        return false;
    }
    // The command fails if the file cannot be replaced. It is written before the word is judged,
    // so it remains for an unknown speed too; the answer itself comes from the text in memory.
    if (!replaceFile(am::devicePath(USB_SPEED_LOG), lines)) {
        return false;
    }
    LOG_INFO_RUN("create %s", USB_SPEED_LOG);
    std::string last;
    const QByteArray word = usbSpeedWord(lines, &last);
    if (word.isEmpty()) {
        LOG_ERROR_RUN("qstrMsg:%s", last.c_str());
        return false;
    }
    command->m_baParam1 = word;
    return true;
}
