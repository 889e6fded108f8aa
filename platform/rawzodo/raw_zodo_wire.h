// Raw ZODO channel devices in the sandbox: the frames a tool and rtossim exchange over the device's Unix socket.
#pragma once

#include <cstdint>

namespace rawzodo {

// The device's send and receive devices; in the sandbox each is a Unix socket served by rtossim.
constexpr const char* kSendDevice = "/dev/zrtos0_2";
constexpr const char* kReceiveDevice = "/dev/zrtos0_3";

// Request numbers of the kernel driver (type 'f', numbers 1 to 5).
constexpr uint32_t kOpenChannel = 0x40046601u;
constexpr uint32_t kCloseChannel = 0x40046602u;
constexpr uint32_t kSend = 0x400C6603u;
constexpr uint32_t kReceive = 0xC00C6604u;
constexpr uint32_t kAcknowledge = 0x400C6605u;

// The channel words of the two devices.
constexpr uint32_t kSendChannel = 1;
constexpr uint32_t kReceiveChannel = 2;

// Every message on these channels is five words.
constexpr uint32_t kMessageLength = 20;

// Tool to rtossim: the request and its argument (the channel word, or the length of a
// send, receive or acknowledge); send and acknowledge are followed by their bytes.
struct stRAW_WIRE_REQUEST_t {
    uint32_t request;
    uint32_t argument;
};

// rtossim to tool: 0 or the errno the request fails with; a receive's bytes follow.
struct stRAW_WIRE_REPLY_t {
    int32_t error;
    uint32_t length;
};

}  // namespace rawzodo
