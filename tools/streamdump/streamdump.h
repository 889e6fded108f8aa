// Stream dump tool streamdump: video to standard output through a ring, frames and notices to "/tmp" files,
// a line per frame, meta dumps.
#pragma once

#include "framelink.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace streamdump {

constexpr int kRingSlots = 40;
constexpr uint32_t kRingSlotSize = 2 * 1024 * 1024;

struct stSETTINGS_t {
    uint8_t id_filter = 255;  // 255: every stream id
    int simple = 0;
    int physical = 0;
    int recv_ch = 6;
    int send_ch = 7;
    int dump = 0;       // -e
    int selection = 0;  // -c
    int meta = 0;       // -m
    int listing = 0;    // -i
};

extern stSETTINGS_t g_settings;
extern stSTREAM_CALLBACKS_t g_table;

// The table entries.
void stub_callback(void* notice);
void stdout_callback(void* notice);
void filesave_callback(void* notice);
void debug_callback(void* notice);
void meta_frame_dump(void* notice);
void meta_channel_dump(void* notice);

// Stdout ring: started by the first "-0".."-7"/"-v"; stopped (writer cancelled and joined) at the end.
bool startRing();
void stopRing();
// New frames the full ring had no room for.
unsigned long droppedFrames();

// Parses the options in order, as the program does; false for "-h" (usage printed).
bool parseOptions(int argc, char** argv);
void applySelection();
// Closes a file filesave_callback still holds.
void closeOpenFile();

}  // namespace streamdump
