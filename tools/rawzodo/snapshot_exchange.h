// Snapshot exchange with the RTOS: a command in shared physical memory, a notice on the raw ZODO channel, the answer.
#pragma once

#include <cstdint>
#include <functional>

namespace rawzodo {

constexpr uint32_t kCommandStart = 0x3000;
constexpr uint32_t kCommandComplete = 0x3001;
constexpr uint32_t kCommandBootResult = 0x3002;

// The message in shared physical memory, at the common buffer's base + 0x10000.
struct stSNAPSHOT_SHMEM_MSG_t {
    uint32_t command;
    uint32_t answer;   // start: storage and slot; boot result: result word
    uint32_t error;    // boot result: negative error number
    uint32_t bfAddr;   // boot result
    uint32_t reserved[4];
    uint32_t failed;   // 1: the RTOS failed the command
};
static_assert(sizeof(stSNAPSHOT_SHMEM_MSG_t) == 36, "nine words");

// The message on the channel that points the RTOS at the shared message.
struct stRAW_ZODO_NOTICE_t {
    uint32_t kind;     // 2
    uint32_t address;  // of the shared message
    uint32_t length;   // 36
    uint32_t reserved; // 0
    uint32_t total;    // 36
};
static_assert(sizeof(stRAW_ZODO_NOTICE_t) == 20, "five words");

constexpr uint32_t kSharedMessageOffset = 0x10000;

// The texts of the exchange's failures. With a prefix each is printed with the prefix and
// the error text, without one with the error text alone.
struct stEXCHANGE_TEXTS_t {
    const char* prefix;
    const char* sendDeviceOpen;
    const char* sendChannelOpen;
    const char* receiveDeviceOpen;
    const char* receiveChannelOpen;
    const char* memoryOpen;
    const char* infoOpen;
    const char* infoRead;
    const char* shmemMap;
    const char* messageMap;
    const char* send;
    const char* receive;
    const char* acknowledge;
};

// Opens both devices and channels, maps the shared message, writes the command, runs
// beforeSend (a non-zero result ends the exchange), clears word 8, sends the notice,
// receives and acknowledges the answer and closes everything. 0 with the shared message
// copied into answer, -1 after the failure's text.
int runSnapshotExchange(uint32_t command, const stEXCHANGE_TEXTS_t& texts, const std::function<int()>& beforeSend,
                        stSNAPSHOT_SHMEM_MSG_t* answer);

}  // namespace rawzodo
