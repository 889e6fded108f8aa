// LAN "get" and "status" requests answered at once from the executor's copy of the settings block.
#pragma once

#include "ClNMConfig.h"
#include "ClNMConnection.h"
#include "am_json.h"
#include "clZoomPositionConverter.h"
#include "stAllSettingValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// What one wired-network answer reads. The device's reads the keyfile and asks NetworkManager
// through one ClNetworkController per answer; a test or fuzz target gives one that starts nothing.
class AbstNetworkReader {
public:
    virtual ~AbstNetworkReader() = default;
    virtual ClNMConfig getConfig(const std::string& connection) = 0;
    virtual ClNMConnection getConnection(const std::string& connection) = 0;
    virtual std::string getHostName() = 0;
};

class ClNetworkCommandExecutor {
public:
    using Json = am::json::Json;
    using AnswerFunction = std::function<Json(Json)>;
    // Makes the reader of one answer.
    using NetworkReaders = std::function<std::unique_ptr<AbstNetworkReader>()>;

    ClNetworkCommandExecutor();
    ~ClNetworkCommandExecutor();
    ClNetworkCommandExecutor(const ClNetworkCommandExecutor&) = delete;
    ClNetworkCommandExecutor& operator=(const ClNetworkCommandExecutor&) = delete;

    // The answer to a request object such as {"contrast": "get"} / {"freeze": "status"}.
    Json getSettings(Json request);
    Json getStatus(Json request);
    // The words each of the two answers, sorted.
    std::vector<std::string> getWords() const;
    std::vector<std::string> statusWords() const;

    // Any thread: the service thread on the hub's announcement, the interface's on each request.
    void setSharedSettings(stAllSettingValue_t settings);
    void setReadySharedMemory(bool ready);

    // Chosen once, before the first request; by default the device's reader.
    void setNetworkReaders(NetworkReaders readers);

    // The profile's "mac address", or "" (read anew on every call; touches only the file).
    std::string getMacAddress();
    // The parsed profile file, or null.
    Json readProfile();

    bool isCameraOutput();
    bool isSwitchInputCamera();
    bool isRecording();

    // A field of the block as the answers name it in their log lines.
    struct stField {
        const char* name;
        int32_t stAllSettingValue_t::*member;
    };
    // A stored code and the LAN's word for it.
    struct stCodeWord {
        int32_t code;
        const char* word;
    };

private:
    Json dispatch(const std::unordered_map<std::string, AnswerFunction>& table, const Json& request);
    static std::vector<std::string> wordsOf(const std::unordered_map<std::string, AnswerFunction>& table);

    // The common answer pattern: checks that the request's member under word is exactly
    // `expected`, then answers {word: form(value)}; a ClSvcException raised by form
    // becomes the error answer under word.
    Json answer(const char* word, const Json& request, const char* expected,
                const std::function<Json(const std::string& value)>& form);
    // The block as it stands, copied whole under the lock.
    stAllSettingValue_t settings();
    // The field's value, logged "name: %d".
    static int32_t readField(const stAllSettingValue_t& block, const stField& field);
    // Answers the field's number unchanged.
    Json numberAnswer(const char* word, const Json& request, const char* expected, const stField& field);
    // Answers the LAN word of the field's code; a code without one is refused
    // with "Unknown <name>: %d" and -3.
    Json codeAnswer(const char* word, const Json& request, const stField& field,
                    const std::vector<stCodeWord>& codes);
    static std::string codeWord(int32_t code, const stField& field, const std::vector<stCodeWord>& codes);

    // Status answers.
    Json getSwitchInputState(Json request);
    Json getLockState(Json request);
    Json getLensState(Json request);
    Json getZoomState(Json request);
    Json getAntiRefState(Json request);
    Json getFreezeState(Json request);
    Json getLightingState(Json request);
    Json getBrightnessState(Json request);
    Json getRotateState(Json request);
    Json getRecordState(Json request);
    Json getMountState(Json request);

    // Picture and operation settings.
    Json getWolSetting(Json request);
    Json getLockSetting(Json request);
    Json getSettingMenuButton(Json request);
    Json getVersion(Json request);
    Json getContrast(Json request);
    Json getContourCorrects(Json request);
    Json getImageMask(Json request);
    Json getImageMaskState(Json request);
    Json getImageMode(Json request);
    Json getWhiteBalance(Json request);
    Json getDigitalZoomMode(Json request);
    Json getAutoFocusMode(Json request);
    Json getAutoPowerOn(Json request);
    Json getLCDImageModeAtFreeze(Json request);

    // Recording, audio and output settings, the clock.
    Json getRecordingMode(Json request);
    Json getTimeLapseTime(Json request);
    Json getRecordingQuality(Json request);
    Json getCompressionMethod(Json request);
    Json getAudioSwitching(Json request);
    Json getAudioVolume(Json request);
    Json getSoundVolume(Json request);
    Json getResolution(Json request);
    Json getAspectRatio(Json request);
    Json getFlickerMode(Json request);
    Json getUSBMode(Json request);
    Json getNdFilter(Json request);
    Json getAutoPowerOff(Json request);
    Json getRotationAngle(Json request);
    Json getTimeSetting(Json request);

    // The wired network: each reads through a reader of its own.
    Json getNetworkSetting(Json request);
    Json getNetworkSettingActual(Json request);
    Json getHostName(Json request);

    using MemberAnswer = Json (ClNetworkCommandExecutor::*)(Json);
    std::unordered_map<std::string, AnswerFunction> makeTable(
        const std::vector<std::pair<const char*, MemberAnswer>>& rows);

    std::unordered_map<std::string, AnswerFunction> m_GetFunctions;     // fixed after construction
    std::unordered_map<std::string, AnswerFunction> m_StatusFunctions;  // fixed after construction
    // Written on the service thread and the interface's thread while answers read it:
    // m_SharedSettings and m_IsReadySharedMemory are guarded by m_SettingsMutex, and an
    // answer reads a whole copy taken under it.
    stAllSettingValue_t m_SharedSettings{};
    bool m_IsReadySharedMemory = false;
    std::mutex m_SettingsMutex;
    std::unique_ptr<clZoomPositionConverter> m_ZoomPositionConverter;  // read-only after construction
    NetworkReaders m_NetworkReaders;  // set before the first request
};
