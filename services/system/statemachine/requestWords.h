// Request words of the state machine: the catalogue of request bits of word 0 and word 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Other parts of the hub name some bits differently; they are these bits, not new ones:
//   REQ_USB_DISCONNECTED      = REQ_UVC_DISCONNECTED, REQ_USB_LINK_DISCONNECTED
//   REQ_PLAYBACK_PLAY         = REQ_PLAY_ACTION, REQ_PLAY, REQ_VIDEO_PLAYBACK_START
//   REQ_PLAYBACK_PAUSE        = REQ_PAUSE_ACTION, REQ_PAUSE, REQ_VIDEO_PLAYBACK_PAUSE
//   REQ_MEMORY_STILL_COMPLETE = REQ_MEMORY_STILL_PLAYBACK_COMPLETE
//   REQ_PLAYBACK_STOP         = REQ_STOP
//   REQ_PLAY_POINT            = REQ_PLAYBACK_TIME
namespace request_words {

constexpr int kWordCount = 2;

// Word 0. Bits 0x8, 0x10, 0x20 and 0x80000000 are not used.
constexpr uint32_t REQ_STILL_CAPTURE = 0x1;
constexpr uint32_t REQ_RECORD_START = 0x2;
constexpr uint32_t REQ_SWITCH_CAMERA = 0x4;
constexpr uint32_t REQ_EXTERNAL_HDMI_EVENT = 0x40;
constexpr uint32_t REQ_RESOLUTION_CHANGE = 0x80;
constexpr uint32_t REQ_STATUS_CHANGED = 0x100;
constexpr uint32_t REQ_SD_STILL_PLAYBACK = 0x200;
constexpr uint32_t REQ_USB_STILL_PLAYBACK = 0x400;
constexpr uint32_t REQ_SD_VIDEO_PLAYBACK = 0x800;
constexpr uint32_t REQ_PLAYBACK_PLAY = 0x1000;
constexpr uint32_t REQ_MEMORY_STILL_COMPLETE = 0x2000;
constexpr uint32_t REQ_PLAYBACK_PAUSE = 0x4000;
constexpr uint32_t REQ_MASS_STORAGE = 0x8000;
constexpr uint32_t REQ_USB_DISCONNECTED = 0x10000;
constexpr uint32_t REQ_SD_FORMAT = 0x20000;
constexpr uint32_t REQ_USB_MEMORY_REMOVED = 0x40000;
constexpr uint32_t REQ_VIDEO_4GB_LIMIT = 0x80000;
constexpr uint32_t REQ_VIDEO_2HOUR_LIMIT = 0x100000;
constexpr uint32_t REQ_VIDEO_MEDIA_FULL = 0x200000;
constexpr uint32_t REQ_PLAY_POINT = 0x400000;
constexpr uint32_t REQ_STILL_SUCCESS = 0x800000;
constexpr uint32_t REQ_STILL_FAILURE = 0x1000000;
constexpr uint32_t REQ_STILL_TO_MEMORY = 0x2000000;
constexpr uint32_t REQ_MEMORY_STILL_PLAYBACK = 0x4000000;
constexpr uint32_t REQ_PLAYBACK_STILL_SUCCESS = 0x8000000;
constexpr uint32_t REQ_PLAYBACK_STILL_FAILURE = 0x10000000;
constexpr uint32_t REQ_PLAYBACK_VIDEO_SUCCESS = 0x20000000;
constexpr uint32_t REQ_PLAYBACK_VIDEO_FAILURE = 0x40000000;
constexpr uint32_t kUnusedWord0 = 0x8 | 0x10 | 0x20 | 0x80000000u;

// Word 1. Bits 0x80, 0x100, 0x2000, 0x4000 and 0x400000 to 0x80000000 are not used.
constexpr uint32_t REQ_RECORD_ACTION_START = 0x1;
constexpr uint32_t REQ_RECORD_STOP = 0x2;
constexpr uint32_t REQ_UVC_START = 0x4;
constexpr uint32_t REQ_UVC_STOP = 0x8;
constexpr uint32_t REQ_VIDEO_SUCCESS = 0x10;
constexpr uint32_t REQ_VIDEO_FAILURE = 0x20;
constexpr uint32_t REQ_PLAYBACK_ERROR = 0x40;
constexpr uint32_t REQ_PLAY_SELECTION = 0x200;
constexpr uint32_t REQ_EXT_INPUT = 0x400;
constexpr uint32_t REQ_PLAYBACK_STOP = 0x800;
constexpr uint32_t REQ_THUMBNAIL_DEVICE = 0x1000;
constexpr uint32_t REQ_FORCE_CAMERA = 0x8000;
constexpr uint32_t REQ_WHITEBOARD = 0x10000;
constexpr uint32_t REQ_DESTINATION_NOTIFY = 0x20000;
constexpr uint32_t REQ_COMPARE_ON = 0x40000;
constexpr uint32_t REQ_COMPARE_SELECT_MEDIA = 0x80000;
constexpr uint32_t REQ_COMPARE_THUMBNAIL = 0x100000;
constexpr uint32_t REQ_COMPARE_EXECUTE = 0x200000;
constexpr uint32_t kUnusedWord1 = 0x80 | 0x100 | 0x2000 | 0x4000 | 0xFFC00000u;

// The exit word.
constexpr uint32_t REQ_REBOOT = 0x80000000u;

// The catalogue: every named bit of the two request words, for logs and test tables.
struct stREQUEST_NAME_t {
    const char* name;
    int word;
    uint32_t bit;
};

#define AM_REQUEST(word, name) {#name, word, name}
inline constexpr stREQUEST_NAME_t kCatalogue[] = {
    AM_REQUEST(0, REQ_STILL_CAPTURE), AM_REQUEST(0, REQ_RECORD_START), AM_REQUEST(0, REQ_SWITCH_CAMERA),
    AM_REQUEST(0, REQ_EXTERNAL_HDMI_EVENT), AM_REQUEST(0, REQ_RESOLUTION_CHANGE), AM_REQUEST(0, REQ_STATUS_CHANGED),
    AM_REQUEST(0, REQ_SD_STILL_PLAYBACK), AM_REQUEST(0, REQ_USB_STILL_PLAYBACK), AM_REQUEST(0, REQ_SD_VIDEO_PLAYBACK),
    AM_REQUEST(0, REQ_PLAYBACK_PLAY), AM_REQUEST(0, REQ_MEMORY_STILL_COMPLETE), AM_REQUEST(0, REQ_PLAYBACK_PAUSE),
    AM_REQUEST(0, REQ_MASS_STORAGE), AM_REQUEST(0, REQ_USB_DISCONNECTED), AM_REQUEST(0, REQ_SD_FORMAT),
    AM_REQUEST(0, REQ_USB_MEMORY_REMOVED), AM_REQUEST(0, REQ_VIDEO_4GB_LIMIT), AM_REQUEST(0, REQ_VIDEO_2HOUR_LIMIT),
    AM_REQUEST(0, REQ_VIDEO_MEDIA_FULL), AM_REQUEST(0, REQ_PLAY_POINT), AM_REQUEST(0, REQ_STILL_SUCCESS),
    AM_REQUEST(0, REQ_STILL_FAILURE), AM_REQUEST(0, REQ_STILL_TO_MEMORY), AM_REQUEST(0, REQ_MEMORY_STILL_PLAYBACK),
    AM_REQUEST(0, REQ_PLAYBACK_STILL_SUCCESS), AM_REQUEST(0, REQ_PLAYBACK_STILL_FAILURE),
    AM_REQUEST(0, REQ_PLAYBACK_VIDEO_SUCCESS), AM_REQUEST(0, REQ_PLAYBACK_VIDEO_FAILURE),
    AM_REQUEST(1, REQ_RECORD_ACTION_START), AM_REQUEST(1, REQ_RECORD_STOP), AM_REQUEST(1, REQ_UVC_START),
    AM_REQUEST(1, REQ_UVC_STOP), AM_REQUEST(1, REQ_VIDEO_SUCCESS), AM_REQUEST(1, REQ_VIDEO_FAILURE),
    AM_REQUEST(1, REQ_PLAYBACK_ERROR), AM_REQUEST(1, REQ_PLAY_SELECTION), AM_REQUEST(1, REQ_EXT_INPUT),
    AM_REQUEST(1, REQ_PLAYBACK_STOP), AM_REQUEST(1, REQ_THUMBNAIL_DEVICE), AM_REQUEST(1, REQ_FORCE_CAMERA),
    AM_REQUEST(1, REQ_WHITEBOARD), AM_REQUEST(1, REQ_DESTINATION_NOTIFY), AM_REQUEST(1, REQ_COMPARE_ON),
    AM_REQUEST(1, REQ_COMPARE_SELECT_MEDIA), AM_REQUEST(1, REQ_COMPARE_THUMBNAIL), AM_REQUEST(1, REQ_COMPARE_EXECUTE),
};
#undef AM_REQUEST

// The requests whose requester (the line, the LAN) waits for a verdict after the hand-over, by the
// word of that verdict's answer. Whatever becomes of such a request, its verdict is sent.
struct stVERDICT_REQUEST_t {
    int word;
    uint32_t bit;
    const char* verdict;  // "still capture", "record", "resolution", "switch input"
};
inline constexpr const char* kVerdictWords[] = {"still capture", "record", "resolution", "switch input"};
inline constexpr stVERDICT_REQUEST_t kVerdictRequests[] = {
    {0, REQ_STILL_CAPTURE, "still capture"},     {0, REQ_STILL_TO_MEMORY, "still capture"},
    {0, REQ_RECORD_START, "record"},             {1, REQ_RECORD_ACTION_START, "record"},
    {1, REQ_RECORD_STOP, "record"},              {0, REQ_RESOLUTION_CHANGE, "resolution"},
    {0, REQ_SWITCH_CAMERA, "switch input"},      {1, REQ_EXT_INPUT, "switch input"},
    {1, REQ_PLAY_SELECTION, "switch input"},     {0, REQ_USB_STILL_PLAYBACK, "switch input"},
    {0, REQ_SD_STILL_PLAYBACK, "switch input"},  {0, REQ_SD_VIDEO_PLAYBACK, "switch input"},
    {1, REQ_WHITEBOARD, "switch input"},
};

// The position of a verdict word in kVerdictWords; -1 for another word.
inline int verdictIndex(const char* verdict)
{
    for (size_t i = 0; i < sizeof(kVerdictWords) / sizeof(kVerdictWords[0]); ++i) {
        if (std::strcmp(kVerdictWords[i], verdict) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The verdict word of a request bit; null for a request without one.
inline const char* verdictOf(int word, uint32_t bit)
{
    for (const auto& entry : kVerdictRequests) {
        if (entry.word == word && entry.bit == bit) {
            return entry.verdict;
        }
    }
    return nullptr;
}

// The catalogue's entry of a name or of a bit; null when it has none.
template <typename Match>
const stREQUEST_NAME_t* findRequestIf(Match match)
{
    for (const auto& entry : kCatalogue) {
        if (match(entry)) {
            return &entry;
        }
    }
    return nullptr;
}
inline const stREQUEST_NAME_t* findRequest(const char* name)
{
    return findRequestIf([name](const stREQUEST_NAME_t& e) { return std::strcmp(e.name, name) == 0; });
}
inline const stREQUEST_NAME_t* findRequest(int word, uint32_t bit)
{
    return findRequestIf([word, bit](const stREQUEST_NAME_t& e) { return e.word == word && e.bit == bit; });
}

}  // namespace request_words
