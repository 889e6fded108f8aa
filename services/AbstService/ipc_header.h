// The one inter-service message, its ids, the message-map entry and the endpoint table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <time.h>

// zmqpp's endpoint type, kept by name; cppzmq takes zmqpp's place.
namespace zmqpp {
using endpoint_t = std::string;
}

constexpr int IPC_DATA_SIZE = 1536;

// Sent as it lies in memory: the layout is the wire format (little-endian host).
typedef struct stIPCHEADER_s {
    int32_t id;
    char data[IPC_DATA_SIZE];
    int32_t length;
    int32_t result;
} stIPCHEADER_t;

static_assert(sizeof(stIPCHEADER_t) == 1548, "stIPCHEADER_t is 1548 bytes");
static_assert(offsetof(stIPCHEADER_t, id) == 0, "id at 0");
static_assert(offsetof(stIPCHEADER_t, data) == 4, "data at 4");
static_assert(offsetof(stIPCHEADER_t, length) == 1540, "length at 1540");
static_assert(offsetof(stIPCHEADER_t, result) == 1544, "result at 1544");

constexpr int IPC_MESSAGE_SIZE = static_cast<int>(sizeof(stIPCHEADER_t));

constexpr int IPC_POLL_FLAG = 0x10000;
constexpr int IPC_SYSTEM_TO_SERIAL_SOMETHING = 0x10002;
constexpr int IPC_SYSTEM_TO_SCREEN_SOMETHING = 0x10004;
constexpr int IPC_SYSTEM_TO_EVENT_SOMETHING = 0x10008;
constexpr int IPC_SYSTEM_TO_NETWORK_SOMETHING = 0x10010;
constexpr int IPC_SYSTEM_TO_STREAM_SOMETHING = 0x10020;
constexpr int IPC_SYSTEM_TO_TEST_SOMETHING = 0x10040;
constexpr int IPC_NOTHING_TO_SEND = -1;
constexpr int IPC_SYSTEM_SHARED_MEMORY = 4;

constexpr int IPC_RESULT_NO_REPLY = -1000;

// A record a service sends the hub may carry, in `result`, the time its requester gives up on it
// being started: CLOCK_MONOTONIC milliseconds cut to 32 bits (every process of the device reads the
// same clock); 0 for none. The hub carries out no record it receives after it: it answers it as not
// carried out.
inline int32_t ipcMonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                                      static_cast<uint64_t>(now.tv_nsec) / 1000000u));
}
inline int32_t ipcDeadlineAfter(int milliseconds)
{
    const int32_t deadline = static_cast<int32_t>(static_cast<uint32_t>(ipcMonotonicMs()) + static_cast<uint32_t>(milliseconds));
    return deadline == 0 ? 1 : deadline;
}
// Compared as a difference, so the cut to 32 bits does not matter for deadlines within 24 days.
inline bool ipcDeadlinePassed(int32_t deadline)
{
    return deadline != 0 &&
           static_cast<int32_t>(static_cast<uint32_t>(ipcMonotonicMs()) - static_cast<uint32_t>(deadline)) > 0;
}

// What a request needs of its requester's answer time once the hub starts it: an action whose verdict
// comes from the camera (a still, a record start or stop, a resolution or input change) a third of it
// (10 s of 30, the camera link's answer wait for one command), any other a thirtieth (1 s of 30, the
// way of its answer back to the service).
inline int ipcServeTimeMs(int answerMs, bool verdict)
{
    return verdict ? answerMs / 3 : answerMs / 30;
}
// The start deadline of a request that arrived at arrivedMs (ipcMonotonicMs) and is answered within
// answerMs of it: the last moment a hub may start it and still answer in time. One judgement for the
// services (which hand on nothing past it) and the hub (which answers what it gets past it).
inline int32_t ipcStartDeadline(int32_t arrivedMs, int answerMs, bool verdict)
{
    const int32_t deadline = static_cast<int32_t>(static_cast<uint32_t>(arrivedMs) +
                                                  static_cast<uint32_t>(answerMs - ipcServeTimeMs(answerMs, verdict)));
    return deadline == 0 ? 1 : deadline;
}

// handler(message, length, response, responseLength)
typedef int (*fnMSGHANDLER)(void* message, int length, void* response, int responseLength);

typedef struct stMSGHANDLER_s {
    int32_t id;
    fnMSGHANDLER handler;
} stMSGHANDLER_t;

// One row per service: the service binds, the hub connects.
struct stSERVICEENDPOINT_t {
    const char* service;  // body word: "serial", "screen", ...
    const char* program;  // system-log ident and "[%s]" prefix
    const char* endpoint;
    int pollId;
};

inline constexpr stSERVICEENDPOINT_t SERVICE_ENDPOINTS[] = {
    {"serial", "portward", "tcp://127.0.0.1:2002", IPC_SYSTEM_TO_SERIAL_SOMETHING},
    {"screen", "panelward", "tcp://127.0.0.1:2003", IPC_SYSTEM_TO_SCREEN_SOMETHING},
    {"event", "noticeward", "tcp://127.0.0.1:2004", IPC_SYSTEM_TO_EVENT_SOMETHING},
    {"network", "lanward", "tcp://127.0.0.1:2005", IPC_SYSTEM_TO_NETWORK_SOMETHING},
    {"stream", "feedward", "tcp://127.0.0.1:2006", IPC_SYSTEM_TO_STREAM_SOMETHING},
    {"test", "probeward", "tcp://127.0.0.1:2007", IPC_SYSTEM_TO_TEST_SOMETHING},
};

// The row of a service word or program name; null when there is none.
inline const stSERVICEENDPOINT_t* findServiceEndpoint(const std::string& serviceOrProgram)
{
    for (const auto& row : SERVICE_ENDPOINTS) {
        if (serviceOrProgram == row.service || serviceOrProgram == row.program) {
            return &row;
        }
    }
    return nullptr;
}
