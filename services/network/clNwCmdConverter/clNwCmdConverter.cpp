// LAN command conversion frame: the table of command words, the envelope, the not-found answer.
#include "clNwCmdConverter.h"

#include "nwAnswer.h"

#include "am_log.h"

using Json = am::json::Json;

namespace {

using Member = int (ClNetworkCommandConverter::*)(const Json&, Json&);

// Routes a LAN command to the converter member that its word names, then adds the routing fields
// to the accepted body. The constructor turns this table into m_commandTable, a lookup from word
// to a call on the object; convertCommand searches it with the request's keys. A negative result
// goes back at once, without the routing fields, while any other result is the converter's own and
// is passed on. commandWords() reads the same table, so the published words and the accepted ones
// stay in step.
const struct {
    const char* word;
    Member convert;
} kCommandTable[] = {
    {"record", &ClNetworkCommandConverter::convertIpcRecordCmd},
    {"still capture", &ClNetworkCommandConverter::convertIpcCaptureCmd},
    {"freeze", &ClNetworkCommandConverter::convertIpcFreezeCmd},
    {"rotation", &ClNetworkCommandConverter::convertIpcRotationCmd},
    {"zoom", &ClNetworkCommandConverter::convertIpcZoomCmd},
    {"focus", &ClNetworkCommandConverter::convertIpcFocusCmd},
    {"light switch", &ClNetworkCommandConverter::convertIpcLightingSwitchCmd},
    {"antireflection", &ClNetworkCommandConverter::convertIpcAntireflectionCmd},
    {"brightness", &ClNetworkCommandConverter::convertIpcBrightnessCmd},
    {"switch input", &ClNetworkCommandConverter::convertIpcSwitchInputCmd},
    {"lock", &ClNetworkCommandConverter::convertIpcLockCmd},
    {"power", &ClNetworkCommandConverter::convertIpcPoweroffCmd},
    {"resolution", &ClNetworkCommandConverter::convertIpcResolutionCmd},
    {"aspect ratio", &ClNetworkCommandConverter::convertIpcAspectRatioCmd},
    {"flicker mode", &ClNetworkCommandConverter::convertIpcFlickerModeCmd},
    {"nd filter", &ClNetworkCommandConverter::convertIpcNdFilterCmd},
    {"usb mode", &ClNetworkCommandConverter::convertIpcUSBModeCmd},
    {"audio switching", &ClNetworkCommandConverter::convertIpcAudioSwitchingCmd},
    {"audio volume", &ClNetworkCommandConverter::convertIpcAudioVolumeCmd},
    {"sound volume", &ClNetworkCommandConverter::convertIpcSoundVolumeCmd},
    {"recording quality", &ClNetworkCommandConverter::convertIpcRecordingQualityCmd},
    {"compression method", &ClNetworkCommandConverter::convertIpcComprressionMethodCmd},
    {"recording mode", &ClNetworkCommandConverter::convertIpcRecordingModeCmd},
    {"timelapse time", &ClNetworkCommandConverter::convertIpcTimeLapseTimeCmd},
    {"auto power off", &ClNetworkCommandConverter::convertIpcAutoPowerOffCmd},
    {"datetime", &ClNetworkCommandConverter::convertIpcTimeSettingCmd},
    {"rotation angle", &ClNetworkCommandConverter::convertIpcImageRotationAngleCmd},
    {"freeze at lcd image", &ClNetworkCommandConverter::convertIpcLCDImageAtFreezeCmd},
    {"network setting", &ClNetworkCommandConverter::convertNetworkSettingResponseCmd},
    {"hostname", &ClNetworkCommandConverter::convertHostnameResponseCmd},
    {"auto power on", &ClNetworkCommandConverter::convertIpcAutoPowerOnCmd},
    {"digital zoom", &ClNetworkCommandConverter::convertIpcDigitalZoomCmd},
    {"white balance", &ClNetworkCommandConverter::convertIpcWhiteBalanceCmd},
    {"image mode", &ClNetworkCommandConverter::convertIpcImageModeCmd},
    {"image mask state", &ClNetworkCommandConverter::convertIpcImageMaskStateCmd},
    {"image mask", &ClNetworkCommandConverter::convertIpcImageMaskCmd},
    {"contour correction", &ClNetworkCommandConverter::convertIpcContourCorrectionCmd},
    {"contrast", &ClNetworkCommandConverter::convertIpcContrastCmd},
    {"setting menu button", &ClNetworkCommandConverter::convertIpcSettingMenuButtonCmd},
    {"wol setting", &ClNetworkCommandConverter::convertIpcWolSettinCmd},
};

const char kNetworkSource[] = "network";

}  // namespace

ClNetworkCommandConverter::ClNetworkCommandConverter()
{
    for (const auto& entry : kCommandTable) {
        const Member convert = entry.convert;
        // The lambda holds this, so the entries are bound to the object being constructed and must
        // not be used after it is gone. The member pointer is captured by value because the loop
        // variable ends with each pass.
        m_commandTable.emplace(entry.word,
                               [this, convert](const Json& request, Json& out) { return (this->*convert)(request, out); });
    }
}

const std::vector<std::string>& ClNetworkCommandConverter::commandWords()
{
    // Built once, at the first call, in table order; the returned reference stays valid for later
    // calls.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        for (const auto& entry : kCommandTable) {
            list.emplace_back(entry.word);
        }
        return list;
    }();
    return words;
}

// The caller passes one-member requests; of several command words the first in key order is taken.
int ClNetworkCommandConverter::convertCommand(Json request, Json& out, int id, const std::string& addr,
                                              const std::string& src)
{
    LOG_DEBUG("convertCommand");
    const Converter* converter = nullptr;
    // Only an object has member names to look up; any other JSON value goes straight to the
    // not-found answer.
    if (request.is_object()) {
        for (const auto& member : request.items()) {
            const auto found = m_commandTable.find(member.key());
            // Unknown keys are passed over, so {"abc": 1, "zoom": 2} still finds "zoom", and the
            // converter receives the whole request.
            if (found != m_commandTable.end()) {
                converter = &found->second;
                break;
            }
        }
    }
    if (converter == nullptr) {
        LOG_ERROR_RUN("Not found network command: %s", am::json::dump(request).c_str());
        // begin().key() is valid only on an object with a member, so an empty object or an array
        // is answered under an empty word.
        const std::string word = request.is_object() && !request.empty() ? request.begin().key() : std::string();
        out = am::lan::errorAnswer(word, am::lan::LAN_ERROR_NOT_FOUND);
        return -4;
    }
    const int result = (*converter)(request, out);
    // The converter's error object stays in out as it is; dest, addr and id belong only to
    // accepted bodies.
    if (result < 0) {
        return result;
    }
    // Added after the converter has run, because converters assign out as a whole and would wipe
    // earlier entries. Where the body is the client's own request, this also replaces any dest,
    // addr or id the client sent.
    out["dest"] = "system";
    out["addr"] = addr;
    out["id"] = id;
    // Another source is only logged: src is not set here, and the result is returned all the same.
    if (src == kNetworkSource) {
        out["src"] = src;
    } else {
        LOG_ERROR_RUN("Invalid source parameter: %s", src.c_str());
    }
    return result;
}
