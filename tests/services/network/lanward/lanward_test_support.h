// LAN clients (TCP and UDP), magic packets, daemon key lines and the settings block for the lanward tests.
#pragma once

#include "lan_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lanward_test {

using am::testkit::daemonLine;
using am::testkit::kLanPort;
using am::testkit::LanClient;
using am::testkit::magicPacket;
using am::testkit::percentEncoded;
using am::testkit::udpPortFree;
using am::testkit::UdpPeer;

// The 476-byte settings block with the given 32-bit words at their byte offsets.
inline std::string settingsBlock(const std::map<std::size_t, int32_t>& words)
{
    std::string block(476, '\0');
    for (const auto& [offset, value] : words) {
        std::memcpy(&block[offset], &value, sizeof(value));
    }
    return block;
}

}  // namespace lanward_test
