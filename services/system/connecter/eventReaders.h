// Readers of the event service's messages: body to the handler's arguments, the monitor-resolution and
// result-bit tables, and the screen's format notice (message 6).
#pragma once

#include "connecterReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace event_reader {

using connecter_reader::Json;
using connecter_reader::stREADING_t;

// --- 405: external HDMI source ---
struct stHDMI_EVENT_t {
    bool detect;  // "hdmi" is the string "detect"
};
stREADING_t<stHDMI_EVENT_t> readExternalHdmiEvent(const Json& body);

// --- 402: focus and zoom notices ---
struct stRTOS_NOTICE_t {
    int miniEvent;  // the event to offer, 0 for none
};
// A body with neither a "focus" nor a "zoom" object is irregular.
stREADING_t<stRTOS_NOTICE_t> readRtosEventNotice(const Json& body);

// --- 403: cables, monitor connections and the SD card ---
enum class eSTATUS_CHANGE {
    None,              // understood, nothing to do
    HdmiCableInserted,
    HdmiCableRemoved,
    HdmiNotSupported,
    HdmiConnect,       // text: the monitor's resolution
    HdmiConnectNg,
    HdmiDisconnect,    // text: the result word
    RgbCableInserted,
    RgbCableRemoved,
    RgbConnect,        // text: the monitor's resolution
    RgbNotSupported,
    SdInserted,
    SdRemoved,
};
struct stSTATUS_CHANGE_t {
    eSTATUS_CHANGE change;
    std::string text;
};
// A body with none of "hdmi", "rgb" and "sd card" as an object is irregular.
stREADING_t<stSTATUS_CHANGE_t> readStatusChanged(const Json& body);

// The resolution code a monitor's resolution text stands for and the line then logged.
enum class eLOG_LEVEL { Error, Warn, Debug };
struct stMONITOR_RESOLUTION_t {
    int code;  // the iResolutionState code to write; -1: nothing is written
    const char* log;
    eLOG_LEVEL level;
};
// HDMI by the aspect (0 normal, 1 full; another aspect writes nothing and logs nothing).
stMONITOR_RESOLUTION_t hdmiResolution(const std::string& text, int aspect);
stMONITOR_RESOLUTION_t rgbResolution(const std::string& text);

// --- 404: results of the RTOS's jobs ---
enum class eJOB { Still, Video, PlaybackStill, PlaybackVideo, PlaybackError, Format, PlaybackTime };
struct stPROCESS_RESULT_t {
    eJOB job;
    std::optional<std::string> status;  // the "status" word (for a still the "still" word); none when no string
    std::optional<std::string> result;  // the "result" text when it is a string
    int lastTime = 0;                   // "last time" of a playback-time report (0 when no number)
};
// The first of "still" (string), "video", "playback", "format", "playback time" (objects) with its
// type is read; a body with none of them is irregular.
stREADING_t<stPROCESS_RESULT_t> readProcessFinished(const Json& body);

// The request bit of a job's outcome and the line logged; word -1 for a job that sets none.
struct stRESULT_BIT_t {
    eJOB job;
    bool ok;
    uint32_t bit;
    int word;
    const char* log;
    const char* failureResultLog;  // followed by the result text; null where none is logged
};
const stRESULT_BIT_t& resultBit(eJOB job, bool ok);
// The recording limits: the bit of a video failure's result text, 0 for another text.
uint32_t videoLimitBit(const std::string& result);

// The format result for the screen service: message 6 {"dest": "screen", "sd format": {"status":
// "ok"}, "src": "system"} or with "ng" and the result text. A result that would make the text pass
// 1535 bytes is cut at a UTF-8 character boundary, so the text always fits its field with the NUL.
constexpr int IPC_SYSTEM_SCREEN_STATUS_NOTIFY = 6;
stIPCHEADER_t formatNotice(bool ok, const std::string& result);

}  // namespace event_reader
