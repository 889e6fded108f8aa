// Ids of the hub's messages to the event, stream and test services.
#pragma once

constexpr int IPC_EVENT_TEST_MESSAGE = 400;                       // event and stream services; the hub sends none
constexpr int IPC_SYSTEM_STREAM_CH_OPEN = 11;                     // stream: open the stream channel
constexpr int IPC_SYSTEM_UVC_OPEN = 14;                           // stream: start the UVC gadget
constexpr int IPC_SYSTEM_EVENT_CHANGED_PLAYBACKTIME_NOTIFY = 33;  // event: movie playback time
