// Request words of the state machine: the catalogue of request bits of word 0 and word 1.
#pragma once

#include <cstdint>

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

}  // namespace request_words
