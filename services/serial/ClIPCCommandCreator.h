// SET command creator: turns one serial SET command into a request for the hub (message id and JSON body).
#pragma once

#include "ClCommand.h"
#include "am_json.h"
#include "zuvoMsgApi.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The parts of one request body.
typedef struct stIPCCommandData_s {
    std::string strDest;
    std::string strSrc;
    std::string strKey;
    am::json::Json jsonValue;
    std::string strPort;
    int32_t iRequestID = 0;
} stIPCCommandData_t;

class ClIPCCommandCreator {
public:
    ClIPCCommandCreator();
    ~ClIPCCommandCreator();
    ClIPCCommandCreator(const ClIPCCommandCreator&) = delete;
    ClIPCCommandCreator& operator=(const ClIPCCommandCreator&) = delete;

    bool setRequestID(int requestId);
    // source: "serial", "network" or "remote". After true m_iMessageID and m_jsonCommand
    // hold the request; after false m_bCommandFound tells a refused key from an unknown one.
    bool createCommand(ClCommand* command, const std::string& source);
    // The keys of the table (group and item, "BTNREC"), sorted.
    std::vector<std::string> commandKeys() const;

    // A signed 32-bit number (decimal, or hexadecimal after "0x"), else the text as a string.
    static am::json::Json convertParamToJson(const QByteArray& parameter);
    // An unsigned 32-bit number in the same forms; on success the text becomes its decimal digits.
    static bool convertParamToDecimal(QByteArray& parameter);
    static am::json::Json makeRequestBody(const stIPCCommandData_t& record);

    int32_t m_iMessageID = -1;
    am::json::Json m_jsonCommand;
    bool m_bCommandFound = false;

    // BTN keys.
    bool createIPCRecordCmd(ClCommand* command);
    bool createIPCCaptureCmd(ClCommand* command);
    bool createIPCFreezeCmd(ClCommand* command);
    bool createIPCRotationCmd(ClCommand* command);
    bool createIPCZoomCmd(ClCommand* command);
    bool createIPCManualFocusCmd(ClCommand* command);
    bool createIPCAutoFocusCmd(ClCommand* command);
    bool createIPCLightingSwitchCmd(ClCommand* command);
    bool createIPCAntireflectionCmd(ClCommand* command);
    bool createIPCApatureCmd(ClCommand* command);
    bool createIPCPowerSwitchCmd(ClCommand* command);
    bool createIPCRebootCmd(ClCommand* command);
    bool createIPCSwitchInputCmd(ClCommand* command);
    // MNS keys.
    bool createIPCResolutionCmd(ClCommand* command);
    bool createIPCAspectRatioCmd(ClCommand* command);
    bool createIPCFlickerModeCmd(ClCommand* command);
    bool createIPCNDFilterCmd(ClCommand* command);
    bool createIPCUSBModeCmd(ClCommand* command);
    bool createIPCAudioSwitchingCmd(ClCommand* command);
    bool createIPCAudioVolumeCmd(ClCommand* command);
    bool createIPCOperationVolumeCmd(ClCommand* command);
    bool createIPCMovieQualityCmd(ClCommand* command);
    bool createIPCVideoCompressModeCmd(ClCommand* command);
    bool createIPCRecordingModeCmd(ClCommand* command);
    bool createIPCTimeLapseTimeCmd(ClCommand* command);
    bool createIPCBacklightOffTimeCmd(ClCommand* command);
    bool createIPCAutoPowerOffCmd(ClCommand* command);
    bool createIPCLanguageSettingCmd(ClCommand* command);
    bool createIPCFactorySettingCmd(ClCommand* command);
    bool createIPCSDCardFormatCmd(ClCommand* command);
    bool createIPCUSBMemoryFormatCmd(ClCommand* command);
    bool createIPCTimeSettingCmd(ClCommand* command);
    bool createIPCImageRotationAngleCmd(ClCommand* command);
    bool createIPCLCDImageAtFreezeCmd(ClCommand* command);
    bool createIPCAutoFocusModeCmd(ClCommand* command);
    bool createIPCDigitalZoomCmd(ClCommand* command);
    bool createIPCWhiteBalanceCmd(ClCommand* command);
    bool createIPCImageModeCmd(ClCommand* command);
    bool createIPCImageMaskStateCmd(ClCommand* command);
    bool createIPCImageMaskCmd(ClCommand* command);
    bool createIPCContourCorrectionCmd(ClCommand* command);
    bool createIPCContrastCmd(ClCommand* command);
    bool createIPCAutoPowerOnCmd(ClCommand* command);
    bool createIPCSettingMenuButtonCmd(ClCommand* command);
    bool createIPCLockSettingCmd(ClCommand* command);
    bool createIPCWolSettingCmd(ClCommand* command);
    // ADS and ADG keys.
    bool createIPCInitializeCmd(ClCommand* command);
    bool createIPCDeviceIDCmd(ClCommand* command);
    bool createIPCDestinationCmd(ClCommand* command);
    bool createIPCSerialCmd(ClCommand* command);
    bool createIPCMACAddressCmd(ClCommand* command);
    bool createIPCCreateDayCmd(ClCommand* command);
    bool createIPCBackFocusAdjustmentCmd(ClCommand* command);
    bool createAECmd(ClCommand* command);
    bool createIPCIsoGainCmd(ClCommand* command);
    bool createIPCShutterCmd(ClCommand* command);
    bool createIPCEvCompensationCmd(ClCommand* command);
    bool createIPCGetBackFocusAdjustmentCmd(ClCommand* command);
    bool createIPCFocusAdjustmentCmd(ClCommand* command);
    bool createIPCGetFocusPositionCmd(ClCommand* command);
    bool createIPCManualFocusAdjustmentCmd(ClCommand* command);
    bool createIPCEepromCheckCmd(ClCommand* command);
    bool createIPCSpecialAudioSettingCmd(ClCommand* command);

private:
    // Which parameters a key takes: none, exactly one, or at least the first.
    enum class eForm { NONE, ONE, FIRST };
    // A serial word and the value it sends.
    struct stWord_t {
        const char* word;
        am::json::Json value;
    };
    // The number a parameter sends, or false to refuse it.
    using NumberRule = std::function<bool(int32_t number, am::json::Json* value)>;

    static bool hasForm(const ClCommand& command, eForm form);
    // A key of one parameter given as one of words or, with a rule, as a number.
    bool wordOrNumber(ClCommand* command, eForm form, const char* key, eZuvoMsgApi_t id,
                      std::initializer_list<stWord_t> words, const NumberRule& number = nullptr);
    // A key without parameters that sends a fixed value.
    bool fixed(ClCommand* command, const char* key, eZuvoMsgApi_t id, am::json::Json value);
    // Zoom and manual focus: "STOP", or a direction with a speed, a position or "AUTO".
    // directions: the serial word and the body's member name of each direction.
    bool drive(ClCommand* command, const char* key, eZuvoMsgApi_t id,
               std::initializer_list<std::pair<const char*, const char*>> directions, int32_t maxSpeed,
               int32_t maxPosition);
    // The last steps of every handler: item member, source check, id and value.
    bool accept(const char* key, eZuvoMsgApi_t id, am::json::Json value);

    CommandTable m_mapCommand;
    std::unique_ptr<stIPCCommandData_t> m_pRequest;
};
