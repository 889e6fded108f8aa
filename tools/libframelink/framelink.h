/* Stream-channel library: frame notices to callbacks and their buffers back, meta notices answered, one camera-link command. */
#pragma once

#include "zodo_frames.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A frame callback gets the notice as received (stSTREAM_NOTICE_t, or stMETA_NOTICE_t for the
 * meta link); the buffer goes back to the RTOS right after it returns. */
typedef void (*fnFRAME_CALLBACK)(void* notice);

/* One callback per frame type, selected by word 3 of the notice. */
typedef struct stSTREAM_CALLBACKS_s {
    fnFRAME_CALLBACK video; /* 0x100 */
    fnFRAME_CALLBACK audio; /* 0x200 */
    fnFRAME_CALLBACK raw;   /* 0x300 */
    fnFRAME_CALLBACK yuv;   /* 0x400 */
    fnFRAME_CALLBACK jpeg;  /* 0x500 */
    fnFRAME_CALLBACK meta;  /* 0x10000 */
} stSTREAM_CALLBACKS_t;

/* Passed by value to camlink_command; the result words are neither read nor filled. */
typedef struct stCAMLINK_COMMAND_ARG_s {
    uint32_t main_cmd;
    uint32_t sub_cmd;
    uint32_t param[4];
    uint32_t result[4];
    uint32_t timeout; /* seconds: the answer may take timeout + 1 */
} stCAMLINK_COMMAND_ARG_t;

extern stSTREAM_CALLBACKS_t func_p;
extern fnFRAME_CALLBACK func_p_meta;
extern uint8_t phys_addr_on;      /* 1: stream data addresses handed on as sent (physical) */
extern uint8_t phys_addr_meta_on; /* 1: the same for meta data addresses */
extern uint8_t ts_id;             /* handle of the stream notice channel */
extern uint8_t meta_ts_id;        /* handle of the meta notice channel */
extern uint8_t meta_res_id;       /* handle of the meta answer channel */

/* simple 1: callback_simple, else callback_camif; phys 1 sets phys_addr_on. 0 or -1. */
int Stream_zodo_ch_init(stSTREAM_CALLBACKS_t* callbacks, int simple, int phys, int recv_ch, int send_ch);
int Stream_zodo_ch_close(void);
/* callbacks: a table of one meta callback; shared 1: callback_meta_shared, else callback_meta. */
int Meta_zodo_ch_init(fnFRAME_CALLBACK* callbacks, int shared, int phys);
int Meta_zodo_ch_close(void);
/* 0 when a valid answer arrived in time, else -1. */
int camlink_command(stCAMLINK_COMMAND_ARG_t arg);

/* In a video callback of the simple mode: the received payload the notice stands for (its word 10
 * holds only 32 bits of the buffer's address); NULL for any other notice. */
const uint8_t* Stream_simple_payload(const void* notice);

void callback_camif(uint8_t id, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total_length);
void callback_simple(uint8_t id, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total_length);
void callback_meta(uint8_t id, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total_length);
void callback_meta_shared(uint8_t id, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total_length);
void dummy_callback(void* notice);

#ifdef __cplusplus
}
#endif
