// Ids of the hub's messages to the screen, event, stream and test services, and of their reports.
#pragma once

constexpr int IPC_EVENT_TEST_MESSAGE = 400;                       // event and stream services; the hub sends none
constexpr int IPC_SYSTEM_STREAM_CH_OPEN = 11;                     // stream: open the stream channel
constexpr int IPC_SYSTEM_UVC_OPEN = 14;                           // stream: start the UVC gadget
constexpr int IPC_SYSTEM_EVENT_CHANGED_PLAYBACKTIME_NOTIFY = 33;  // event: movie playback time

// Reports of the stream service to the hub.
constexpr int IPC_STREAM_UVC_STATUS_NOTIFY = 601;
constexpr int IPC_STREAM_UVC_FOCUS_ACTION = 602;
constexpr int IPC_STREAM_UVC_BRIGHTNESS_SET = 603;
constexpr int IPC_STREAM_UVC_CONTOURCORRECT_SET = 604;
constexpr int IPC_STREAM_UVC_CONTRAST_SET = 605;
constexpr int IPC_STREAM_UVC_FLICKERMODE_SET = 606;
constexpr int IPC_STREAM_UVC_WB_SET = 607;
constexpr int IPC_STREAM_UVC_FOCUS_SET = 608;
constexpr int IPC_STREAM_UVC_ZOOM_SET = 609;

// Reports of the event service to the hub.
constexpr int IPC_EVENT_RTOS_EVENT_NOTICE = 402;    // zoom and focus
constexpr int IPC_EVENT_STATUS_CHANGED = 403;       // cables, SD card, output connections
constexpr int IPC_EVENT_PROCESS_FINISHED = 404;     // results, errors, playback time
constexpr int IPC_EVENT_EXTERNAL_HDMI_EVENT = 405;  // external HDMI source detected

// Message of the test service to the hub.
constexpr int IPC_TEST_JSON_DATA_TRANSFER = 501;

// The test messages of the event and stream services; no part of the system sends them.
constexpr int IPC_FROM_EVENT_MESSAGE_TEST = 1;
constexpr int IPC_FROM_STREAM_MESSAGE_TEST = 1;

// The hub's notices to the screen service.
constexpr int IPC_SYSTEM_SCREEN_REQ = 5;
constexpr int IPC_SYSTEM_SCREEN_STATUS_NOTIFY = 6;
constexpr int IPC_SYSTEM_SCREEN_ASPECT_RATIO_COMPLETE_NOTIFY = 9;
constexpr int IPC_SYSTEM_SCREEN_OPERATION_KEY_NOTIFY = 25;
constexpr int IPC_SYSTEM_SCREEN_COMPARE_NOTIFY = 27;
constexpr int IPC_SYSTEM_SCREEN_HIGHLIGHT_EXECUTE = 28;
constexpr int IPC_SYSTEM_SCREEN_MASK_EXECUTE = 29;
constexpr int IPC_SYSTEM_SCREEN_MICROSCOPE_EXECUTE = 30;
constexpr int IPC_SYSTEM_SCREEN_COMPAREPICTURE_EXECUTE = 31;
