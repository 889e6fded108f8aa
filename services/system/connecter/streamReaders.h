// Readers of the stream service's messages: the USB video status notice with its stream words, and the
// camera controls the USB host changed (image controls, focus, zoom).
#pragma once

#include "connecterReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace stream_reader {

using connecter_reader::Json;
using connecter_reader::stREADING_t;

// --- 601: the USB video connection ---
enum class eUVC_STATUS { None, Disconnected, StreamOn, StreamOff };
// The negotiated stream of a "streamon" notice; a member that is missing or of another type is none.
struct stUVC_STREAM_t {
    std::optional<std::string> format;
    std::optional<std::string> speed;
    std::optional<std::string> resolution;
    std::optional<int> framerate;
};
struct stUVC_STATUS_t {
    eUVC_STATUS status;
    std::optional<stUVC_STREAM_t> stream;  // "streamon" with its object only
};
// "uvc" that is no object is irregular; a status that is no string, or another word, is None.
stREADING_t<stUVC_STATUS_t> readUvcStatus(const Json& body);

// The block's code of a stream word; -1 for a word not listed.
int uvcFormatCode(const std::string& word);
int uvcSpeedCode(const std::string& word);
int uvcResolutionCode(const std::string& word);
// 60 frames/s is 0, every other rate 1.
int uvcFramerateCode(int framerate);
// The camera's use case, video and still capture sizes for a resolution code at an aspect; the fhd
// row stands in for a code outside 1 to 7, and an aspect other than 0 or 1 gives 0 in all three.
struct stUVC_CAPTURE_t {
    int32_t usecase;
    int32_t videoCapSize;
    int32_t stillCapSize;
};
stUVC_CAPTURE_t uvcCapture(int32_t resolution, int32_t aspect);

// --- 603 to 607: image controls ---
enum class eIMAGE_CONTROL { Brightness, ContourCorrect, Contrast, FlickerMode, WhiteBalance };
struct stIMAGE_CONTROL_ROW_t {
    int id;
    const char* handler;  // "ON_IPC_STREAM_UVC_..." as the entry line names it
    const char* member;
    eIMAGE_CONTROL control;
    const char* failure;  // logged when the setter fails
};
const stIMAGE_CONTROL_ROW_t& imageControl(eIMAGE_CONTROL control);
// The member as a number (its int), or for the brightness the words "down" -1, "up" -2, "default" 7;
// anything else is irregular.
stREADING_t<int> readImageControl(eIMAGE_CONTROL control, const Json& body);

// --- 608 and 609: lens ---
struct stLENS_ACTION_t {
    int value;
    std::string action;
};
stREADING_t<stLENS_ACTION_t> readFocus(const Json& body);
stREADING_t<stLENS_ACTION_t> readZoom(const Json& body);

}  // namespace stream_reader
