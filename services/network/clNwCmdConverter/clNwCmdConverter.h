// LAN command conversion: one client command judged and turned into a message for the hub, or carried out here.
#pragma once

#include "am_json.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class ClNetworkCommandConverter {
public:
    using Json = am::json::Json;
    using Converter = std::function<int(const Json&, Json&)>;

    // What "network setting" asks for, judged without touching the network.
    struct stNetworkSetting_t {
        enum class eKind {
            refused,   // not in the command's form: -2
            unusable,  // in form, but an address the controller cannot take: "ng", nothing changed
            dynamic,   // "dhcp"
            manual,    // "static"
        };
        eKind kind = eKind::refused;
        std::string address;  // "address/prefix" of a static setting
        std::string gateway;
        std::string dns1;
        std::string dns2;
    };

    // The connection of "network setting"; the result of a command answered here, not by the hub.
    static constexpr const char* NETWORK_CONNECTION = "connection-eth0";
    static constexpr int ANSWERED_HERE = -1000;

    ClNetworkCommandConverter();
    // The table's callables hold this object: it is neither copied nor moved.
    ClNetworkCommandConverter(const ClNetworkCommandConverter&) = delete;
    ClNetworkCommandConverter& operator=(const ClNetworkCommandConverter&) = delete;

    // A message id (0 or more) with its body in out, or a negative code with the client's answer in out.
    int convertCommand(Json request, Json& out, int id, const std::string& addr, const std::string& src);

    // The command words in the order of the table.
    static const std::vector<std::string>& commandWords();

    // The checks of the two commands carried out here, apart from the controller's calls.
    static stNetworkSetting_t judgeNetworkSetting(const Json& request);
    static bool isAcceptedHostName(const std::string& name);

    int convertIpcRecordCmd(const Json& request, Json& out);
    int convertIpcCaptureCmd(const Json& request, Json& out);
    int convertIpcFreezeCmd(const Json& request, Json& out);
    int convertIpcRotationCmd(const Json& request, Json& out);
    int convertIpcZoomCmd(const Json& request, Json& out);
    int convertIpcFocusCmd(const Json& request, Json& out);
    int convertIpcLightingSwitchCmd(const Json& request, Json& out);
    int convertIpcAntireflectionCmd(const Json& request, Json& out);
    int convertIpcBrightnessCmd(const Json& request, Json& out);
    int convertIpcSwitchInputCmd(const Json& request, Json& out);
    int convertIpcLockCmd(const Json& request, Json& out);
    int convertIpcPoweroffCmd(const Json& request, Json& out);
    int convertIpcResolutionCmd(const Json& request, Json& out);
    int convertIpcAspectRatioCmd(const Json& request, Json& out);
    int convertIpcFlickerModeCmd(const Json& request, Json& out);
    int convertIpcNdFilterCmd(const Json& request, Json& out);
    int convertIpcUSBModeCmd(const Json& request, Json& out);
    int convertIpcAudioSwitchingCmd(const Json& request, Json& out);
    int convertIpcAudioVolumeCmd(const Json& request, Json& out);
    int convertIpcSoundVolumeCmd(const Json& request, Json& out);
    int convertIpcRecordingQualityCmd(const Json& request, Json& out);
    int convertIpcComprressionMethodCmd(const Json& request, Json& out);
    int convertIpcRecordingModeCmd(const Json& request, Json& out);
    int convertIpcTimeLapseTimeCmd(const Json& request, Json& out);
    int convertIpcAutoPowerOffCmd(const Json& request, Json& out);
    int convertIpcTimeSettingCmd(const Json& request, Json& out);
    int convertIpcImageRotationAngleCmd(const Json& request, Json& out);
    int convertIpcLCDImageAtFreezeCmd(const Json& request, Json& out);
    int convertNetworkSettingResponseCmd(const Json& request, Json& out);
    int convertHostnameResponseCmd(const Json& request, Json& out);
    int convertIpcAutoPowerOnCmd(const Json& request, Json& out);
    int convertIpcDigitalZoomCmd(const Json& request, Json& out);
    int convertIpcWhiteBalanceCmd(const Json& request, Json& out);
    int convertIpcImageModeCmd(const Json& request, Json& out);
    int convertIpcImageMaskStateCmd(const Json& request, Json& out);
    int convertIpcImageMaskCmd(const Json& request, Json& out);
    int convertIpcContourCorrectionCmd(const Json& request, Json& out);
    int convertIpcContrastCmd(const Json& request, Json& out);
    int convertIpcSettingMenuButtonCmd(const Json& request, Json& out);
    int convertIpcWolSettinCmd(const Json& request, Json& out);

private:
    // Filled once by the constructor, read only afterwards.
    std::unordered_map<std::string, Converter> m_commandTable;
};
