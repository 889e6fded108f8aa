// GET command reader: answers the serial GET keys from its copy of the settings block and the device profile.
#pragma once

#include "ClCommand.h"
#include "am_json.h"
#include "clZoomPositionConverter.h"
#include "stAllSettingValue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ClConfFileReader {
public:
    ClConfFileReader();
    ~ClConfFileReader();
    ClConfFileReader(const ClConfFileReader&) = delete;
    ClConfFileReader& operator=(const ClConfFileReader&) = delete;

    void setSharedSettings(stAllSettingValue_t settings);
    void setReadySharedMemory(bool ready);
    bool isReadySharedMemory() const { return m_bReadySharedMemory.load(); }

    bool isGetKey(const std::string& key) const;
    // The keys of the table (group and item, "MNGRES"), sorted.
    std::vector<std::string> commandKeys() const;
    bool isCameraOutput() const;
    bool isCameraInput() const;
    bool isMassStorage() const;
    bool isRecording() const;

    // Runs one GET command: fills its values and its success flag (the error code stays empty).
    void exectute(ClCommand* command);
    bool readProfile();

    // The kernel log's lines that hold "speed", each ended by a line feed.
    static std::string usbSpeedLines(const std::string& kernelLog);
    // The word of the last of those lines: "USB3.0", "USB2.0", or empty when it names neither.
    static QByteArray usbSpeedWord(const std::string& speedLines, std::string* lastLine = nullptr);

    // MNG keys.
    bool readResolution(ClCommand* command);
    bool readAspectRatio(ClCommand* command);
    bool readFlickerMode(ClCommand* command);
    bool readNDFilter(ClCommand* command);
    bool readUSBMode(ClCommand* command);
    bool readAudioSwitching(ClCommand* command);
    bool readAudioVolume(ClCommand* command);
    bool readSoundVolume(ClCommand* command);
    bool readRecordingQuality(ClCommand* command);
    bool readCompressionMethod(ClCommand* command);
    bool readRecordingMode(ClCommand* command);
    bool readTimeLapseTime(ClCommand* command);
    bool readBacklightOffTime(ClCommand* command);
    bool readAutoPowerOff(ClCommand* command);
    bool readLanguageSettings(ClCommand* command);
    bool readTimeSetting(ClCommand* command);
    bool readRotationAngle(ClCommand* command);
    bool readLCDImageModeAtFreeze(ClCommand* command);
    bool readAutoFocusMode(ClCommand* command);
    bool readDigitalZoomMode(ClCommand* command);
    bool readWhiteBalance(ClCommand* command);
    bool readImageMode(ClCommand* command);
    bool readImageMaskState(ClCommand* command);
    bool readImageMask(ClCommand* command);
    bool readContourCorrects(ClCommand* command);
    bool readContrast(ClCommand* command);
    bool readAutoPowerOn(ClCommand* command);
    bool readMACAddress(ClCommand* command);
    bool readVersion(ClCommand* command);
    bool readSettingMenuButton(ClCommand* command);
    bool readLockSetting(ClCommand* command);
    bool readWolSetting(ClCommand* command);
    // STG keys.
    bool readMountState(ClCommand* command);
    bool readRecordState(ClCommand* command);
    bool readRotateState(ClCommand* command);
    bool readBrightnessState(ClCommand* command);
    bool readLightingState(ClCommand* command);
    bool readFocusState(ClCommand* command);
    bool readFreezeState(ClCommand* command);
    bool readAntiRefState(ClCommand* command);
    bool readZoomState(ClCommand* command);
    bool readLensState(ClCommand* command);
    bool readLockState(ClCommand* command);
    bool readSwitchInputState(ClCommand* command);
    // ADG keys.
    bool readUSBDeviceID(ClCommand* command);
    bool readDestinationSettings(ClCommand* command);
    bool readSerialNumber(ClCommand* command);
    bool readCreateDay(ClCommand* command);
    bool readModelName(ClCommand* command);
    bool readUsbTransferSpeed(ClCommand* command);

private:
    using Field = int32_t stAllSettingValue_t::*;
    // One stored code and the word or number sent for it.
    struct stAnswer_t {
        int32_t code;
        const char* answer;
    };
    // One profile member and the name its value is logged under.
    struct stProfileMember_t {
        const char* member;
        const char* logName;
    };

    // A command that is there and carries no parameter, as a GET request must.
    static bool isPlainRequest(const ClCommand* command);
    int32_t field(Field member) const;
    // A settings key answered by a table of codes.
    bool readCoded(ClCommand* command, Field member, const char* logName, std::initializer_list<stAnswer_t> answers,
                   bool refuseParameter = true);
    // A settings key answered by its number when it lies in [low, high].
    bool readNumber(ClCommand* command, Field member, const char* logName, int32_t low, int32_t high);
    bool readProfileMembers(ClCommand* command, std::initializer_list<stProfileMember_t> members);

    CommandTable m_mapCommand;
    stAllSettingValue_t m_stSettings{};  // guarded by m_mutexSettings
    am::json::Json m_jsonProfile;        // parser thread only
    std::atomic<bool> m_bReadySharedMemory{false};
    std::unordered_set<std::string> m_setProfileCommand;
    std::unique_ptr<clZoomPositionConverter> m_pZoomConverter;
    mutable std::mutex m_mutexSettings;
};
