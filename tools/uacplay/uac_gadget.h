// The USB audio-class gadget "/dev/uac_gadget": the host's rate and its events; under a sandbox root the
// fake gadget listening on the device path as a Unix socket.
#pragma once

#include <sys/ioctl.h>

#include <cstdint>

typedef struct stUAC_EVENT_s {
    uint32_t type;
    uint32_t value;
} stUAC_EVENT_t;
static_assert(sizeof(stUAC_EVENT_t) == 8, "gadget event is two words");

// The driver declares both with a 4-byte size (0x80044100, 0x80044101); the event itself is 8 bytes.
#define UACIOC_DQEVENT _IOR('A', 0, uint32_t)
#define UACIOC_G_SRATE _IOR('A', 1, uint32_t)
static_assert(UACIOC_DQEVENT == 0x80044100u && UACIOC_G_SRATE == 0x80044101u, "gadget request numbers");

enum eUAC_EVENT : uint32_t {
    UAC_EVENT_CONNECT = 0,
    UAC_EVENT_DISCONNECT = 1,
    UAC_EVENT_STREAMON = 2,
    UAC_EVENT_STREAMOFF = 3,
    UAC_EVENT_SRATE = 4,
};

struct stUAC_GADGET_t {
    int fd = -1;
    bool sandbox = false;  // events come as messages (readable), not as an exceptional condition
};

bool uacGadgetOpen(stUAC_GADGET_t& gadget);
bool uacGadgetRate(const stUAC_GADGET_t& gadget, uint32_t& rate);
bool uacGadgetDequeue(const stUAC_GADGET_t& gadget, stUAC_EVENT_t& event);
