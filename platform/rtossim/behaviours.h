// Reactions of the simulated RTOS to accepted camera-link settings: events it sends, files it writes.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

namespace rtossim {

enum eSTEP_KIND {
    STEP_EVENT,          // send a camera event on channel 4 after delayMs
    STEP_FILE,           // create a file on the media (path, or the remembered path when empty)
    STEP_REMEMBER_PATH,  // read the text at the physical address in parameter word `param` and remember it
    STEP_RECORDING_START,  // a movie recording runs from here
    STEP_RECORDING_END,    // a running recording ends: its finished event after delayMs (notify words)
    STEP_INTERNAL_STILL,   // a still into the internal memory (store channel 3): the remembered name in the
                           // settings folder, then still capture finished after delayMs (failed: no file)
    STEP_HDMI_OUTPUT,      // a display size taken by the HDMI output: its connection event after delayMs, when
                           // the camera stayed idle with that size and a monitor is connected
};

struct stBEHAVIOUR_STEP_t {
    eSTEP_KIND kind = STEP_EVENT;
    uint32_t delayMs = 0;
    uint32_t cmdSet = 0;
    uint32_t cmd = 0;
    uint32_t notify[4] = {0, 0, 0, 0};
    int notifyFromParam[4] = {-1, -1, -1, -1};  // >= 0: that notify word is the request's parameter word
    std::string path;                           // STEP_FILE: device path under "/run/sd/" or "/run/usb/"
    std::string content;                        // STEP_FILE: the file's bytes
    int param = 0;                              // STEP_REMEMBER_PATH: parameter word 0 to 3
    bool thumbnail = false;                     // STEP_FILE: the path's extension replaced by "THM"
    bool evenRefused = false;                   // runs also when the command is refused
    int64_t whenParam0 = -1;                    // >= 0: runs only when parameter word 0 is this
};

struct stBEHAVIOUR_t {
    uint32_t mainCommand;
    uint32_t subCommand;
    const char* what;
    std::vector<stBEHAVIOUR_STEP_t> steps;
};

// The built-in reactions; the control interface adds more at run time.
const std::vector<stBEHAVIOUR_t>& builtinBehaviours();

stBEHAVIOUR_STEP_t eventStep(uint32_t delayMs, uint32_t cmdSet, uint32_t cmd, uint32_t n1 = 0, uint32_t n2 = 0,
                             uint32_t n3 = 0, uint32_t n4 = 0);
stBEHAVIOUR_STEP_t fileStep(const std::string& path, const std::string& content);
stBEHAVIOUR_STEP_t rememberPathStep(int param);
// The bytes of the smallest picture the media code recognises.
const std::string& jpegStub();

// The still capture finished event (process result 0x10200/0x100): notify 0 is 0 for a saved picture.
constexpr uint32_t kStillFinishedSet = 0x10200;
constexpr uint32_t kStillFinishedCmd = 0x100;
// The internal memory's store channel and the folder its pictures are in.
constexpr uint32_t kInternalStoreChannel = 3;
constexpr const char* kInternalMemoryFolder = "/usr/share/setting/";

// The movie recording finished event (process result 0x10200/0x200): notify 0 success, 1 with
// notify 2 the result (1 4 GB limit, 2 two-hour limit, 3 media full).
constexpr uint32_t kRecordingFinishedSet = 0x10200;
constexpr uint32_t kRecordingFinishedCmd = 0x200;

// The playback finished event (process result 0x10200/0x300): notify 0 is 0 when it ended well, notify 1 is
// 1 for a video; the playback operation (0x30200/0x100) with parameter 0 of 2 stops the playback.
constexpr uint32_t kPlaybackFinishedSet = 0x10200;
constexpr uint32_t kPlaybackFinishedCmd = 0x300;
constexpr uint32_t kPlaybackFinishedVideo = 1;
constexpr uint32_t kPlaybackStop = 2;
// The still playback (0x50300/0x600; parameter 1 the source: 0 the card's file, 2 the picture copied into the
// camera's memory): once the still is on the output the camera says so with playback finished, still, notify 0.
constexpr uint32_t kStillPlaybackMain = 0x50300;
constexpr uint32_t kStillPlaybackSub = 0x600;
constexpr uint32_t kStillShownMs = 300;

// The HDMI output follows a new display size (0x10F00/0x100, parameter 0 the size) while the camera is in its
// idle mode (camera mode 1, 0x20100/0x100): once settled it reports its connection (0x10100/0x300, notify 0 1
// "connect", notify 1 the format it runs). The output is there while the HDMI status query (0x80040100/0x200)
// answers 1 in word 0.
constexpr uint32_t kDisplaySizeMain = 0x10F00;
constexpr uint32_t kDisplaySizeSub = 0x100;
constexpr uint32_t kChangeModeMain = 0x20100;
constexpr uint32_t kChangeModeSub = 0x100;
constexpr uint32_t kModeIdle = 1;
constexpr uint32_t kHdmiStatusQuery = 0x80040100;
constexpr uint32_t kHdmiStatusSub = 0x200;
constexpr uint32_t kHdmiConnectionSet = 0x10100;
constexpr uint32_t kHdmiConnectionCmd = 0x300;
constexpr uint32_t kHdmiConnect = 1;
constexpr uint32_t kHdmiSettleMs = 1000;

// The format code (notify 1 of the connection event) the HDMI output runs at a display size; false for a
// size the HDMI output has no format for (UXGA).
bool hdmiFormatOfDisplaySize(uint32_t displaySize, uint32_t& format);

}  // namespace rtossim
