// Stream-channel module of feedward: frame notices on channel 6 dispatched by type, releases on channel 7.
#pragma once

#include "zodo_frames.h"

#include <cstdint>

// A frame callback gets the notice (word 10 already usable) and the table's argument. A result
// above 0 keeps the buffer, which the callback later gives back with camlink_release_buffer;
// 0 or less has the caller release it at once.
typedef int (*STREAM_FRAME_CALLBACK)(stSTREAM_NOTICE_t* notice, void* arg);

typedef struct stSTREAM_CALLBACKS_s {
    STREAM_FRAME_CALLBACK video;
    STREAM_FRAME_CALLBACK audio;
    STREAM_FRAME_CALLBACK raw;
    STREAM_FRAME_CALLBACK yuv;
    STREAM_FRAME_CALLBACK jpeg;
    void* arg;
} stSTREAM_CALLBACKS_t;

// Stream number (word 6) of a JPEG frame that is a picture to be stored on the USB memory.
constexpr uint32_t STREAM_JPEG_FILE_STREAM = 10;

// Opens both channels and installs the receiver (mode 1: simple mode, else camif); 0 or -1.
int Stream_zodo_ch_init(const stSTREAM_CALLBACKS_t* callbacks, int mode, int noTranslate, int receiveChannel,
                        int sendChannel);
// Removes the receiver and closes both channels; the result of the last close, or -1.
int Stream_zodo_ch_close();

// Receivers of channel 6 (registered by Stream_zodo_ch_init; called by the link library).
void callback_camif(uint8_t id, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total);
void callback_simple(uint8_t id, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total);

// Gives the notice's buffer back to the RTOS under the release lock; the send's result.
int camlink_release_buffer(const stSTREAM_NOTICE_t* notice);

// Stores a JPEG frame as the next still-picture file of the USB memory; 0 or -1.
int filesave_proc(stSTREAM_NOTICE_t* notice);

// The release record of a notice: frame type cmd and the notice's words 4 to 8.
stSTREAM_RELEASE_t streamRelease(const stSTREAM_NOTICE_t& notice, uint32_t cmd);
