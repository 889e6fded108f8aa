// UVC gadget loop of feedward: host requests, zero-copy frames from the stream channel, camera controls and hooks.
#pragma once

#include "stAllSettingValue.h"
#include "zodo_frames.h"

#include <linux/usb/ch9.h>
#include <linux/usb/g_uvc.h>
#include <linux/usb/video.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ClUvcGadgetPort;
struct uvc_frame_queue;

// Response length that makes the gadget stall the control transfer (-EL2HLT).
constexpr int32_t UVC_STALL_LENGTH = -51;

constexpr uint32_t UVC_FOURCC_MJPG = 0x47504A4Du;
constexpr uint32_t UVC_FOURCC_YUYV = 0x56595559u;
constexpr uint32_t UVC_MJPG_MAX_FRAME_SIZE = 4194304u;
constexpr int UVC_BUFFER_COUNT = 2;
constexpr uint32_t UVC_BUFFER_ERROR_FLAG = V4L2_BUF_FLAG_ERROR;  // 0x40

// USB speed codes of the connect event.
constexpr int UVC_SPEED_FULL = 2;
constexpr int UVC_SPEED_HIGH = 3;
constexpr int UVC_SPEED_SUPER = 5;

struct uvc_device {
    int fd = -1;
    std::string devname;
    bool streaming = false;
    bool videoRunning = false;
    uvc_streaming_control probe{};
    uvc_streaming_control commit{};
    int control = 0;  // being set by the host: 0 none, 1 probe, 2 commit
    uvc_request_data requestErrorCode{};
    unsigned int nbufs = UVC_BUFFER_COUNT;
    uint32_t fcc = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t interval = 0;
    uint32_t imgsize = 0;
    uint32_t mult = 1;
    uint32_t burst = 0;
    uint32_t maxpkt = 1024;
    uint32_t burstSource = 0;
    uint32_t maxpktSource = 1024;
    int speed = 0;
    bool streamStarted = false;
    uint32_t freeMask = 0;
    int freeCount = 0;
    uvc_frame_queue* queue = nullptr;
    // The class request of the last setup stage, kept for the data stage that follows.
    uint8_t savedRequestType = 0;
    uint8_t savedRequest = 0;
    uint16_t savedValue = 0;
    uint16_t savedIndex = 0;
    ClUvcGadgetPort* port = nullptr;  // borrowed for the run of the loop
};

struct uvc_frame_node {
    stSTREAM_NOTICE_t notice;
    uvc_frame_node* next = nullptr;
};

struct uvc_frame_list {
    uvc_frame_node* head = nullptr;
    uvc_frame_node* tail = nullptr;
};

struct uvc_frame_queue {
    int eventFd = -1;
    std::atomic<bool> streaming{false};  // written by the loop, read by the receive thread
    std::atomic<bool> accepting{false};
    uvc_frame_node nodes[UVC_BUFFER_COUNT];
    std::mutex mutex;  // guards the three lists
    uvc_frame_list freeList;
    uvc_frame_list readyList;
    uvc_frame_list inflightList;
    uvc_device* dev = nullptr;
};

// Format and frame tables as the gadget's descriptors announce them.
struct uvcFrameEntry {
    const char* label;
    uint32_t width;
    uint32_t height;
    uint32_t intervals[8];  // 100 ns units, 0 ends the list
};

struct uvcFormatEntry {
    uint32_t fcc;
    const uvcFrameEntry* frames;  // width 0 ends the list
};

struct uvcFormatTable {
    uvcFormatEntry formats[2];
};

extern const uvcFormatTable uvcFormatTableSuper;
extern const uvcFormatTable uvcFormatTableOther;

// Records the loop hands to the control hooks.
struct camera_setting_value {
    std::string key;
    std::string subKey;
    int32_t value = 0;
    int messageId = 0;
};

struct camlink_cmd {
    uint32_t mainCommand;
    uint32_t subCommand;
    uint32_t param[4];
    uint32_t result[4];  // result[0]: status, non-zero is a failure
};

// Control table entry: a current value of -1 means none (requests answer the default).
struct uvcControlRange {
    uint8_t entity;
    uint8_t selector;
    int32_t length;
    int32_t minimum;
    int32_t maximum;
    int32_t def;
    int32_t resolution;
    int32_t current;
};

constexpr int UVC_CONTROL_COUNT = 14;
constexpr int UVC_CONTROL_ROLL = 0;
constexpr int UVC_CONTROL_FOCUS_TRIGGER = 13;

// Runs the loop until its wait fails: 1 when the set-up fails, 0 at the end.
int uvc_gadget_run();
// The same on a port the caller owns (the run starts at set-up step 1 and leaves the port open).
int uvc_gadget_run_on(ClUvcGadgetPort& port);

int uvc_frame_enqueue(stSTREAM_NOTICE_t* notice, void* queue);
void uvc_probe_fill(uvc_device* dev, uvc_streaming_control* ctrl, int iframe, int iformat);
int uvc_stream_stop(uvc_device* dev);

// Event handling of the loop, one event at a time (used by the loop and by the fuzz targets).
void uvc_events_process(uvc_device* dev, const v4l2_event& event);

// Camera controls.
int uvc_control_request(uint8_t bRequest, uvc_device* dev, uvc_request_data* resp, int entry);
int uvc_events_process_control_data(uvc_device* dev, uint8_t entity, uint8_t selector,
                                    const uvc_request_data* data);
void uvc_apply_settings(const stAllSettingValue_t& settings);
// Control-interface setup stage (interface 0): fills the response.
void uvc_events_process_control(uvc_device* dev, uint8_t bRequest, uint8_t entity, uint8_t selector,
                                uvc_request_data* resp);
// Copy of the table under its lock; the roll control back to its default.
uvcControlRange uvc_control_entry(int entry);
void uvc_controls_reset_roll();

// Hooks, set before the loop starts; each setter replaces one.
using UvcDeviceHook = std::function<void(uvc_device*)>;
using UvcCommandHook = std::function<int(camlink_cmd*)>;
using UvcSettingHook = std::function<void(const camera_setting_value&)>;

void setUvcHookConnect(UvcDeviceHook hook);
void setUvcHookDisconnect(UvcDeviceHook hook);
void setUvcHookSetup(UvcDeviceHook hook);
void setUvcHookData(UvcDeviceHook hook);
void setUvcHookStreamon(UvcDeviceHook hook);
void setUvcHookStreamoff(UvcDeviceHook hook);
void setUvcHookCameraCommand(UvcCommandHook hook);
void setUvcHookSetting(UvcSettingHook hook);
void setUvcHookSettingDirect(UvcSettingHook hook);
void setUvcHookSettingAction(UvcSettingHook hook);

// The hooks as the loop calls them (a hook not set does nothing; the command hook then gives 0).
void uvc_hook_connect(uvc_device* dev);
void uvc_hook_disconnect(uvc_device* dev);
void uvc_hook_setup(uvc_device* dev);
void uvc_hook_data(uvc_device* dev);
void uvc_hook_streamon(uvc_device* dev);
void uvc_hook_streamoff(uvc_device* dev);
int uvc_hook_camera_command(camlink_cmd* cmd);
void uvc_hook_setting(const camera_setting_value& value);
void uvc_hook_setting_direct(const camera_setting_value& value);
void uvc_hook_setting_action(const camera_setting_value& value);
