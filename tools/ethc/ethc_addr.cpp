/*
 * Finds the IPv4 address the tools send from and turns MAC text into the two numbers the
 * controller's table uses. The address lookup takes the interface name from the environment or the
 * default and asks the kernel through a short-lived socket. The MAC reader works on its text alone
 * and shares no state with the lookup.
 */
#include "ethc_addr.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* ethcInterfaceName()
{
    const char* name = std::getenv("AM_ETHC_IFNAME");
    // A name must leave room for its terminator within IFNAMSIZ; a longer one is replaced by
    // "eth0", not cut short.
    return name != nullptr && name[0] != '\0' && std::strlen(name) < IFNAMSIZ ? name : "eth0";
}

uint32_t getipaddr()
{
    // The socket only serves as a handle for the ioctl below; nothing is sent through it.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::printf("%s[%d] %03d : %s\n", "getipaddr", 68, errno, std::strerror(errno));
        // Up to three more tries, each after a 33 ms pause, before giving up with 0.
        for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
            ::usleep(33 * 1000);
            fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                std::printf("%s[%d] %03d : %s retry %d \n", "getipaddr", 75, errno, std::strerror(errno), attempt);
            }
        }
        if (fd < 0) {
            return 0;
        }
    }
    ifreq request{};
    // Copying one byte less than the field keeps the final zero of the cleared structure as
    // terminator.
    std::strncpy(request.ifr_name, ethcInterfaceName(), IFNAMSIZ - 1);
    request.ifr_addr.sa_family = AF_INET;
    uint32_t address = 0;
    if (::ioctl(fd, SIOCGIFADDR, &request) == 0) {
        address = reinterpret_cast<sockaddr_in*>(&request.ifr_addr)->sin_addr.s_addr;
    }
    ::close(fd);
    return address;
}

namespace {

// Gives -1 for anything but a hex digit, including the terminating zero, so the digit loop below
// stops at the end of the text.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

void Ethc_parse_mac(const char* text, uint16_t* high, uint32_t* low)
{
    uint8_t bytes[6] = {};
    int group = 0;
    const char* p = text;
    while (p != nullptr && *p != '\0' && group < 6) {
        int value = 0;
        int digits = 0;
        while (digits < 2 && hexValue(*p) >= 0) {
            value = value * 16 + hexValue(*p);
            ++p;
            ++digits;
        }
        // Groups not reached stay 0: "2:0:a" gives high 0x0200 and low 0x0A000000. A group without
        // digits counts as 0.
        bytes[group++] = static_cast<uint8_t>(value);
        if (*p == ':' || *p == '-') {
            ++p;
        } else {
            break;
        }
    }
    *high = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    *low = static_cast<uint32_t>(bytes[2]) << 24 | static_cast<uint32_t>(bytes[3]) << 16 |
           static_cast<uint32_t>(bytes[4]) << 8 | bytes[5];
}
