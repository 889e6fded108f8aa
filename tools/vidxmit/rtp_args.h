// Stream arguments of the RTP senders: "MAC,IPv4,PORT,Format,pt,width" split into one entry.
#pragma once

#include <cstdint>
#include <string>

namespace rtp {

constexpr size_t kTextField = 64;

typedef struct stRTP_STREAM_ARG_s {
    char format = 0;
    uint8_t payload = 0;
    uint8_t slot = 0;   // header-template slot
    uint8_t index = 0;  // controller stream index
    uint16_t port = 0;
    int port_value = 0;  // the port as given, before the cut to 16 bits
    uint32_t width = 0;
    char ip[kTextField] = {};
    char mac[kTextField] = {};
} stRTP_STREAM_ARG_t;

// Fills entry from the comma-separated argument; false when a text field does not fit its 64 bytes.
bool parseStreamArg(const std::string& argument, stRTP_STREAM_ARG_t& entry);

}  // namespace rtp
