// Camera event frames of the RTOS notification channel and their decoding into messages for the hub.
#pragma once

#include "hubMessageIds.h"
#include "stAllSettingValue.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int ZODO_CH_CAMLINK_EVENT = 4;
constexpr uint32_t CAMLINK_EVENT_MAGIC = 0x7777CCCC;

// RTOS to Linux, 32 bytes, little-endian words.
typedef struct stCAMLINK_EVENT_s {
    uint32_t code;     // CAMLINK_EVENT_MAGIC
    uint32_t ver;      // logged, not checked
    uint32_t cmd_set;  // eCAMLINK_EVENT_GROUP
    uint32_t cmd;      // event within its group
    uint32_t notify1;
    uint32_t notify2;
    uint32_t notify3;
    uint32_t notify4;  // logged, used by no event
} stCAMLINK_EVENT_t;

static_assert(sizeof(stCAMLINK_EVENT_t) == 32, "stCAMLINK_EVENT_t is 32 bytes");

enum eCAMLINK_EVENT_GROUP : uint32_t {
    CAMLINK_EVENT_LENS = 0xE0100,
    CAMLINK_EVENT_EXTERNAL_INPUT = 0xE0300,
    CAMLINK_EVENT_STATUS_CHANGE = 0x10100,
    CAMLINK_EVENT_PROCESS_RESULT = 0x10200,
    CAMLINK_EVENT_PROCESS_ERROR = 0x10300,
};

// One word of the shared block an event keeps current.
struct stEVENT_BLOCK_WRITE_t {
    int32_t stAllSettingValue_t::*field;
    int32_t value;
};

// What one camera event makes the service do.
struct stCAMERA_EVENT_ACTION_t {
    bool queue = false;         // a message is queued
    int id = 0;
    std::string body;           // JSON text, json11's form
    bool syncFirst = false;     // flush the file systems before queuing (every message 404)
    bool writesFirst = false;   // block words before the message (playback time), else after
    std::vector<stEVENT_BLOCK_WRITE_t> writes;
};

// Checks one delivery of the event channel: on the service's own channel, with data,
// not a fragment, at least 32 bytes and the magic. True with the first 32 bytes
// copied into frame; false after logging "Receive notify format error".
bool acceptCameraEvent(bool ownChannel, const void* data, uint32_t length, uint32_t cont,
                       stCAMLINK_EVENT_t& frame);

// Logs the frame's words and decodes it by the event table; an event that queues
// nothing gives an action with queue false (and possibly no writes).
stCAMERA_EVENT_ACTION_t decodeCameraEvent(const stCAMLINK_EVENT_t& frame);
