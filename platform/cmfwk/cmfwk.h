/* RTOS link library: ZODO message channels to the camera RTOS and the shared-memory map of both worlds. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- ZODO channels ------------------------------------------------------------------------ */

/* Channel numbers a process may open: 0 to CM_ZODO_CHANNEL_MAX - 1. */
#define CM_ZODO_CHANNEL_MAX 16

/* Handle value that names no open channel; callers keep it in their "closed" handle fields. */
#define CM_ZODO_INVALID_HANDLE 0xFF

/* A received message longer than this is handed to the receive callback in pieces of this
 * size; every piece but the last carries the continuation flag 1, each carries the total length. */
#define CM_ZODO_PIECE_SIZE 4096u

/* Longest message CM_ZODO_Send accepts and the library delivers. */
#define CM_ZODO_MESSAGE_MAX (4u * 1024u * 1024u)

/* How long a synchronous CM_ZODO_Send, CM_ZODO_Open or CM_ZODO_Close waits for the RTOS to
 * take the request before it fails. */
#define CM_ZODO_REQUEST_TIMEOUT_MS 5000

/* Receive callback: (handle, address of this piece, length of this piece, continuation flag
 * (1: more pieces of the same message follow), total length of the message).
 * Runs on the library's receive thread, concurrently with the caller's threads, possibly
 * before the CM_ZODO_Send that caused the message has returned. The piece's bytes are valid
 * only during the call. The callback may call CM_ZODO_Send (also synchronously).
 * After an asynchronous send (sync 0) it is also called once on the sending handle with the
 * sent data's address, its length, continuation 0 and the same length as total: the completion. */
typedef void (*CM_ZODO_ReceiverCB)(uint8_t handle, uintptr_t data, uint32_t length, uint32_t cont,
                                   uint32_t total_length);

/* Opens one channel for this process and writes its handle (never CM_ZODO_INVALID_HANDLE).
 * 0 on success; -1 when the channel number is out of range, the RTOS cannot be reached or
 * refuses the channel (the handle is then left untouched). A channel may be opened more than
 * once; a message arriving on it goes to the most recently opened handle that has a callback. */
int CM_ZODO_Open(int channel, uint8_t* handle);

/* Closes the handle; its callback is not called any more once this returns. 0 on success,
 * -1 for a handle that is not open. */
int CM_ZODO_Close(uint8_t handle);

/* Sends one message of length bytes (1 to CM_ZODO_MESSAGE_MAX) on the handle's channel.
 * sync 1: returns once the RTOS has taken the message; 0 on success, -1 when it refused it
 * or could not be reached. sync 0: returns 0 once the message is on its way and reports
 * the completion through the handle's receive callback (see above); data must stay valid
 * until then. */
int CM_ZODO_Send(uint8_t handle, const void* data, uint32_t length, int sync);

/* Registers the receive callback of the handle, or removes it with a null callback (messages
 * on the channel are then dropped). 0 on success, -1 for a handle that is not open. Once it
 * returns, the previous callback is not running and is not called again. */
int CM_ZODO_SetReceiverCB(uint8_t handle, CM_ZODO_ReceiverCB callback);

/* ---- Shared memory -------------------------------------------------------------------------- */

/* Regions that callers name by number (the whole table: CM_MM_getPhysAddrInfo). */
#define CM_MM_REGION_META 0     /* meta data of the meta sender */
#define CM_MM_REGION_OSD 14     /* on-screen display records and buffers */
#define CM_MM_REGION_CAMLINK 15 /* camera-link words: probe 0x4FE40028, path buffer 0x4FE90050 */

/* Result of CM_MM_phys_to_virt and CM_MM_virt_to_phys for an address no region holds. */
#define CM_MM_INVALID_ADDR ((uintptr_t)-1)

/* Opens the memory manager: maps every shared-memory region of the physical memory ("/dev/mem")
 * into this process, where it can at the virtual address equal to the physical one, always
 * below 4 GiB, so that addresses fit the 32-bit words of the frames. 0 on success (also when
 * already open); -1 when the physical memory is not there (the RTOS is not up). The other
 * CM_MM_ calls open it themselves when needed. */
int cm_mm_open(void);

/* Physical base and size of one region (0 to CM_MM_Get_SharedMemory_Max() - 1). 0 on success,
 * -1 for another region number or a null pointer (nothing written). Needs no open memory manager. */
int CM_MM_getPhysAddrInfo(int region, uintptr_t* phys, size_t* size);

/* Number of shared-memory regions. */
int CM_MM_Get_SharedMemory_Max(void);

/* Address at which this process reaches the physical address; CM_MM_INVALID_ADDR when no
 * region holds it, the memory manager cannot be opened, or the RTOS has withdrawn that memory. */
uintptr_t CM_MM_phys_to_virt(uintptr_t phys);

/* Physical address of an address of this process within a mapped region; CM_MM_INVALID_ADDR
 * for any other address. */
uintptr_t CM_MM_virt_to_phys(uintptr_t virt);

#ifdef __cplusplus
}
#endif
