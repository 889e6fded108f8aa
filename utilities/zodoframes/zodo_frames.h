// ZODO frames of the stream, meta and info channels: the records both sides of the link agree on.
#pragma once

#include <cstddef>
#include <cstdint>

// ZODO channels of these frames.
constexpr int ZODO_CH_INFO_COMMAND = 5;    // Linux -> RTOS, info commands
constexpr int ZODO_CH_STREAM_NOTICE = 6;   // RTOS -> Linux, frame notices
constexpr int ZODO_CH_STREAM_RELEASE = 7;  // Linux -> RTOS, buffer releases
constexpr int ZODO_CH_META_NOTICE = 10;    // RTOS -> Linux, meta notices
constexpr int ZODO_CH_META_RESPONSE = 11;  // Linux -> RTOS, meta answers

constexpr uint32_t ZODO_STREAM_NOTICE_MAGIC = 0x9999EEEEu;
constexpr uint32_t ZODO_STREAM_RELEASE_MAGIC = 0xAAAAFFFFu;
constexpr uint32_t ZODO_META_NOTICE_MAGIC = 0xBBBB1111u;
constexpr uint32_t ZODO_META_RESPONSE_MAGIC = 0xCCCC2222u;
constexpr uint32_t ZODO_INFO_MAGIC = 0x8888DDDDu;

// Version and command group of every frame Linux sends on these channels.
constexpr uint32_t ZODO_FRAME_VERSION = 1;
constexpr uint32_t ZODO_FRAME_CMD_SET = 0x10100u;

// Frame types, word 3 of a stream notice.
enum eSTREAM_FRAME_TYPE : uint32_t {
    STREAM_FRAME_VIDEO = 0x100,
    STREAM_FRAME_AUDIO = 0x200,
    STREAM_FRAME_RAW = 0x300,
    STREAM_FRAME_YUV = 0x400,
    STREAM_FRAME_JPEG = 0x500,
    STREAM_FRAME_META = 0x10000,
};

// Physical words of the simple stream mode: the word at ...4C is copied to ...48 after each payload.
constexpr uint32_t STREAM_SIMPLE_PHYS_ADDR = 0x4FE90048u;
constexpr uint32_t STREAM_SIMPLE_PHYS_ADDR2 = 0x4FE9004Cu;

// All records are little-endian 32-bit words, as they lie in memory on the SoC and on this host.

// Frame notice, RTOS -> Linux on channel 6: 212 bytes, 53 words.
typedef struct stSTREAM_NOTICE_s {
    uint32_t code;     // 0: ZODO_STREAM_NOTICE_MAGIC
    uint32_t ver;      // 1
    uint32_t cmd_set;  // 2
    uint32_t cmd;      // 3: eSTREAM_FRAME_TYPE
    uint32_t buf[5];   // 4-8: identify the buffer, echoed in the release; buf[0] video codec, buf[2] stream id
    uint32_t size;     // 9: bytes of frame data
    uint32_t addr;     // 10: physical address of the data (virtual once a receiver has mapped it)
    uint32_t word11;
    uint32_t pts[2];   // 12, 13: time stamps (echoed in a meta frame's release)
    uint32_t word14;
    uint32_t word15;
    uint32_t nal_count;      // 16: NAL units
    uint32_t nal_size[36];   // 17-52: their sizes
} stSTREAM_NOTICE_t;

// Buffer release, Linux -> RTOS on channel 7: 36 bytes (frame types 0x100-0x500 and unknown).
typedef struct stSTREAM_RELEASE_s {
    uint32_t code;     // ZODO_STREAM_RELEASE_MAGIC
    uint32_t ver;      // ZODO_FRAME_VERSION
    uint32_t cmd_set;  // ZODO_FRAME_CMD_SET
    uint32_t cmd;      // the notice's frame type
    uint32_t buf[5];   // the notice's words 4-8
} stSTREAM_RELEASE_t;

// Release of a meta frame (type 0x10000): 40 bytes.
typedef struct stSTREAM_META_RELEASE_s {
    uint32_t code;     // ZODO_STREAM_RELEASE_MAGIC
    uint32_t ver;      // ZODO_FRAME_VERSION
    uint32_t cmd_set;  // ZODO_FRAME_CMD_SET
    uint32_t cmd;      // STREAM_FRAME_META
    uint32_t buf[3];   // the notice's words 4-6
    uint32_t zero;     // 0
    uint32_t pts[2];   // the notice's words 12, 13
} stSTREAM_META_RELEASE_t;

// Meta notice, RTOS -> Linux on channel 10: at least 16 words. Words 3 and 4 are echoed in both
// answer forms, 6 and 7 in the plain one; the others are named below.
typedef struct stMETA_NOTICE_s {
    uint32_t word[16];
} stMETA_NOTICE_t;

constexpr int META_NOTICE_WORD_CODE = 0;    // ZODO_META_NOTICE_MAGIC
constexpr int META_NOTICE_WORD_STREAM = 5;  // meta stream number
constexpr int META_NOTICE_WORD_ADDR = 9;    // physical address of the meta data (shared-memory form)

// Meta answer, Linux -> RTOS on channel 11: magic, version, command group, notice words 3 and 4,
// then notice words 5-7 (plain form, 32 bytes) or notice word 9 as received (shared form, 24 bytes).
typedef struct stMETA_RESPONSE_s {
    uint32_t word[8];
} stMETA_RESPONSE_t;

constexpr uint32_t META_RESPONSE_PLAIN_SIZE = 32;
constexpr uint32_t META_RESPONSE_SHARED_SIZE = 24;

// Info command, Linux -> RTOS on channel 5: 244 bytes, 61 words; no answer.
enum eCAMLINK_INFO_SUB : uint32_t {
    CAMLINK_INFO_SET_GPS = 0x100,
    CAMLINK_INFO_SET_DATETIME = 0x200,
};

typedef struct stCAMLINK_INFO_s {
    uint32_t code;      // ZODO_INFO_MAGIC
    uint32_t ver;       // ZODO_FRAME_VERSION
    uint32_t cmd_set;   // ZODO_FRAME_CMD_SET
    uint32_t cmd;       // eCAMLINK_INFO_SUB
    uint32_t data[57];  // per sub command; unused words 0
} stCAMLINK_INFO_t;

static_assert(sizeof(stSTREAM_NOTICE_t) == 212, "stream notice is 212 bytes");
static_assert(offsetof(stSTREAM_NOTICE_t, addr) == 40, "data address at offset 40");
static_assert(offsetof(stSTREAM_NOTICE_t, pts) == 48, "time stamps at offset 48");
static_assert(offsetof(stSTREAM_NOTICE_t, nal_count) == 64, "NAL count at offset 64");
static_assert(sizeof(stSTREAM_RELEASE_t) == 36, "stream release is 36 bytes");
static_assert(sizeof(stSTREAM_META_RELEASE_t) == 40, "meta release is 40 bytes");
static_assert(sizeof(stMETA_NOTICE_t) == 64, "meta notice is 16 words");
static_assert(sizeof(stMETA_RESPONSE_t) == META_RESPONSE_PLAIN_SIZE, "plain meta answer is 32 bytes");
static_assert(sizeof(stCAMLINK_INFO_t) == 244, "info command is 244 bytes");
