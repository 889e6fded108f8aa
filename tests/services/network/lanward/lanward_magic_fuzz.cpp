// Fuzz target: any datagram through the magic-packet check, against a plain reading of the rule.
#include "clUDPServer.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const unsigned char kMac[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};

// The first 1024 bytes; the first 0xFF at or before L - 102; six 0xFF there, then the MAC sixteen times.
bool plainCheck(const std::string& datagram)
{
    const std::string examined = datagram.substr(0, 1024);
    const long length = static_cast<long>(examined.size());
    for (long start = 0; start + 102 <= length; ++start) {
        if (static_cast<unsigned char>(examined[static_cast<std::size_t>(start)]) != 0xFF) {
            continue;
        }
        for (long i = 0; i < 102; ++i) {
            const unsigned char byte = static_cast<unsigned char>(examined[static_cast<std::size_t>(start + i)]);
            if (byte != (i < 6 ? 0xFF : kMac[(i - 6) % 6])) {
                return false;
            }
        }
        return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = setenv("AM_CAMERA_LOG_TARGET", "null", 1) == 0;
    (void)quiet;
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const bool expected = plainCheck(std::string(reinterpret_cast<const char*>(data), size));
    if (ClUDPServer::isMagicPacket(datagram, "0A1B2C3D4E5F") != expected ||
        ClUDPServer::isMagicPacket(datagram, "0a1b2c3d4e5f") != expected ||
        ClUDPServer::isMagicPacket(datagram, "") || ClUDPServer::isMagicPacket(datagram, "0A1B2C3D4E5")) {
        std::abort();
    }
    return 0;
}
