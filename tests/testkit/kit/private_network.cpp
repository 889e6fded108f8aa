// The private network namespace tests with fixed ports run in (am_add_gtest ... NAMESPACE).
#include "private_network.h"

#include "child_process.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace am::testkit {

// Checks that the process sits in a network namespace holding nothing but loopback, and there
// makes and edits veth links by running the ip command. addTestLink relies on inPrivateNetwork,
// which stops being true once a link and its peer exist. The calls that change or delete a link
// therefore ask isTestLink for the "-peer" end instead, and a second addTestLink is refused until
// the first link is removed.
bool inPrivateNetwork()
{
    // /proc/net/dev lists the interfaces of the caller's own network namespace.
    std::ifstream in("/proc/net/dev");
    if (!in) {
        return false;
    }
    int interfaces = 0;
    bool loopback = false;
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;  // the two heading lines
        }
        // Names are padded on the left: in "    lo: 0" start is 4 and colon is 6, which gives
        // "lo".
        const auto start = line.find_first_not_of(' ');
        const std::string name = line.substr(start, colon - start);
        interfaces++;
        loopback = loopback || name == "lo";
    }
    return interfaces == 1 && loopback;
}

bool canBindLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // SO_REUSEADDR lets the bind pass over old connections in TIME_WAIT; a listening socket on the
    // port still makes it fail.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

namespace {

// Only a link this kit made has its peer beside it: never touch another.
bool isTestLink(const std::string& name)
{
    std::string ignored;
    return runToEnd({"ip", "link", "show", "dev", name + "-peer"}, &ignored) == 0;
}

}  // namespace

bool addTestLink(const std::string& name, const std::string& cidr)
{
    if (!inPrivateNetwork()) {
        return false;
    }
    if (runToEnd({"ip", "link", "add", name, "type", "veth", "peer", "name", name + "-peer"}) != 0) {
        return false;
    }
    // The address is set only after the pair exists, because setTestLinkAddress looks for the peer
    // first.
    return setTestLinkAddress(name, cidr) && runToEnd({"ip", "link", "set", name, "up"}) == 0;
}

bool setTestLinkAddress(const std::string& name, const std::string& cidr)
{
    // The flush comes before the add, so cidr ends up as the only IPv4 address; -4 leaves IPv6
    // addresses alone.
    if (!isTestLink(name) || runToEnd({"ip", "-4", "address", "flush", "dev", name}) != 0) {
        return false;
    }
    return cidr.empty() || runToEnd({"ip", "address", "add", cidr, "dev", name}) == 0;
}

bool addTestLinkAddress(const std::string& name, const std::string& cidr)
{
    return isTestLink(name) && runToEnd({"ip", "address", "add", cidr, "dev", name}) == 0;
}

bool removeTestLink(const std::string& name)
{
    // Deleting one end of a veth pair takes the peer with it.
    return isTestLink(name) && runToEnd({"ip", "link", "delete", name}) == 0;
}

}  // namespace am::testkit
