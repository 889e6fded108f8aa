// LAN peers of tests: TCP clients and UDP peers on addresses of their own, magic packets and the
// infrared-remote daemon's key lines.
#pragma once

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace am::testkit {

constexpr uint16_t kLanPort = 5136;

// A LAN client on its own loopback address (127.0.0.N), to 127.0.0.1 on the LAN port or another.
class LanClient {
public:
    explicit LanClient(int host, uint16_t port = kLanPort)
        : LanClient("127.0.0." + std::to_string(host), "127.0.0.1", port)
    {
    }
    // A client of the local IPv4 address to the remote one.
    LanClient(const std::string& localAddress, const std::string& remoteAddress, uint16_t port = kLanPort)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        inet_pton(AF_INET, remoteAddress.c_str(), &remote.sin_addr);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0;
    }
    // A client of the IPv6 address ("::1"), port 5136.
    explicit LanClient(const char* ipv6)
    {
        m_fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 remote{};
        remote.sin6_family = AF_INET6;
        remote.sin6_port = htons(kLanPort);
        inet_pton(AF_INET6, ipv6, &remote.sin6_addr);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0;
    }
    ~LanClient() { close(); }
    LanClient(const LanClient&) = delete;
    LanClient& operator=(const LanClient&) = delete;

    bool connected() const { return m_connected; }
    bool send(const std::string& bytes)
    {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // The bytes of one read as they came (with what receive() has not taken yet), or nothing after
    // timeout or at end of stream: for floods, where the values do not matter.
    std::optional<std::string> receiveBytes(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        if (!m_stream.empty()) {
            std::string bytes;
            bytes.swap(m_stream);
            return bytes;
        }
        return readOnce(m_fd, timeout);
    }
    // The next whole JSON value of the stream (answers come without separators, and one may come in
    // pieces), as its bytes; after timeout or at end of stream the bytes that came without making
    // one, or nothing when none came.
    std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        return receiveValue(m_fd, m_stream, timeout);
    }
    // The next count whole JSON values of the stream; fewer when the stream ends or timeout passes first.
    std::vector<std::string> receiveValues(std::size_t count,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::vector<std::string> values;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (values.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            auto value = receiveValue(m_fd, m_stream, std::max(left, std::chrono::milliseconds(0)));
            if (!value) {
                break;
            }
            if (!nlohmann::json::accept(*value)) {
                m_stream = *value;  // kept for the next read
                break;
            }
            values.push_back(std::move(*value));
        }
        return values;
    }
    // One request and its whole answer.
    std::optional<std::string> ask(const std::string& request,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        if (!send(request)) {
            return std::nullopt;
        }
        return receive(timeout);
    }
    // The bytes of the next read of fd within timeout; nothing after it or at end of stream.
    static std::optional<std::string> readOnce(int fd, std::chrono::milliseconds timeout)
    {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            return std::nullopt;
        }
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    // The length of the whole JSON value at the front of text; 0 while it is not whole (or not JSON).
    static std::size_t wholeValueLength(const std::string& text)
    {
        const std::size_t start = text.find_first_not_of(" \t\r\n");
        if (start == std::string::npos) {
            return 0;
        }
        if (text[start] != '{' && text[start] != '[') {
            for (std::size_t length = start + 1; length <= text.size(); ++length) {
                if (nlohmann::json::accept(text.substr(0, length))) {
                    return length;
                }
            }
            return 0;
        }
        // An object or array ends where its outer bracket closes: one pass, however long it is.
        int depth = 0;
        bool inString = false;
        bool escaped = false;
        for (std::size_t i = start; i < text.size(); ++i) {
            const char c = text[i];
            if (inString) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    inString = false;
                }
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return nlohmann::json::accept(text.substr(0, i + 1)) ? i + 1 : 0;
            }
        }
        return 0;
    }
    // The next whole JSON value read from fd, stream holding the bytes read but not yet taken; after
    // timeout or at end of stream the bytes that came without making one, or nothing when none came.
    static std::optional<std::string> receiveValue(int fd, std::string& stream, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const std::size_t length = wholeValueLength(stream); length > 0) {
                std::string value = stream.substr(0, length);
                stream.erase(0, length);
                return value;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            const auto part = left.count() > 0 ? readOnce(fd, left) : std::nullopt;
            if (!part) {
                if (stream.empty()) {
                    return std::nullopt;
                }
                std::string rest;
                rest.swap(stream);
                return rest;
            }
            stream += *part;
        }
    }
    // Ends the client's sending (a FIN), as `nc -N` does after its request; answers may still come.
    bool shutdownSending() { return ::shutdown(m_fd, SHUT_WR) == 0; }
    // Closes with a reset instead of a FIN.
    void reset()
    {
        const linger now{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &now, sizeof(now));
        close();
    }
    // True when the peer has closed the connection within timeout.
    bool closedByPeer(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        char byte;
        return ::recv(m_fd, &byte, 1, MSG_PEEK) == 0;
    }
    void close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    std::string m_stream;  // received bytes not yet taken as whole values
};

// A UDP peer on its own address and an ephemeral port, allowed to broadcast.
class UdpPeer {
public:
    struct stDATAGRAM_t {
        std::string payload;
        std::string sourceAddress;
        uint16_t sourcePort = 0;
    };

    explicit UdpPeer(const std::string& address = "127.0.0.1")
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        m_bound = bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
    }
    ~UdpPeer() { ::close(m_fd); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool bound() const { return m_bound; }
    bool sendTo(const std::string& address, uint16_t port, const std::string& payload)
    {
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &remote.sin_addr);
        return ::sendto(m_fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&remote),
                        sizeof(remote)) == static_cast<ssize_t>(payload.size());
    }
    // The payloads in one call, so that they wait in the receiver's socket together.
    bool sendAllTo(const std::string& address, uint16_t port, const std::vector<std::string>& payloads)
    {
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &remote.sin_addr);
        std::vector<iovec> parts(payloads.size());
        std::vector<mmsghdr> messages(payloads.size());
        for (std::size_t i = 0; i < payloads.size(); ++i) {
            parts[i] = {const_cast<char*>(payloads[i].data()), payloads[i].size()};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &remote;
            messages[i].msg_hdr.msg_namelen = sizeof(remote);
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        return ::sendmmsg(m_fd, messages.data(), static_cast<unsigned>(messages.size()), 0) ==
               static_cast<int>(messages.size());
    }
    // The next datagram, or nothing after timeout.
    std::optional<stDATAGRAM_t> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[65536];
        sockaddr_in source{};
        socklen_t length = sizeof(source);
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&source), &length);
        if (n < 0) {
            return std::nullopt;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &source.sin_addr, text, sizeof(text));
        return stDATAGRAM_t{std::string(buffer, static_cast<std::size_t>(n)), text, ntohs(source.sin_port)};
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// The bytes waiting in the receive queues of the UDP sockets of this network namespace that hold
// the port, -1 when none holds it: looked up in the kernel's tables of bound sockets (/proc/net/udp
// and udp6, lines "SLOT: ADDRESS:PORT REMOTE STATE TX:RX ..." in hexadecimal).
inline long udpReceiveQueue(uint16_t port)
{
    long queued = -1;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot;
            std::string local;
            std::string remote;
            std::string state;
            std::string queues;
            if (!(fields >> slot >> local >> remote >> state >> queues)) {
                continue;
            }
            const std::size_t colon = local.rfind(':');
            const std::size_t split = queues.find(':');
            if (colon != std::string::npos && std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) {
                queued = std::max(queued, 0L) +
                         (split == std::string::npos ? 0L : static_cast<long>(std::strtoul(queues.c_str() + split + 1, nullptr, 16)));
            }
        }
    }
    return queued;
}

// True when no UDP socket of this network namespace holds the port, as its owner's bind would find
// it: from the kernel's tables, never by a bind of the test's own, which would race the owner's.
inline bool udpPortFree(uint16_t port)
{
    return udpReceiveQueue(port) < 0;
}

// A magic packet: lead bytes, six 0xFF, the MAC of the twelve-digit text sixteen times, trailing bytes.
inline std::string magicPacket(const std::string& macText, const std::string& lead = "",
                               const std::string& trail = "")
{
    std::string mac;
    for (std::size_t i = 0; i + 1 < macText.size(); i += 2) {
        mac += static_cast<char>(std::stoi(macText.substr(i, 2), nullptr, 16));
    }
    std::string packet = lead + std::string(6, '\xFF');
    for (int i = 0; i < 16; ++i) {
        packet += mac;
    }
    return packet + trail;
}

// Percent-encoding of every byte outside letters and digits, as a key name of the remote daemon.
inline std::string percentEncoded(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) != 0) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

// One line of the remote daemon: code, repeat count in hex, key name, remote name, line end.
inline std::string daemonLine(const std::string& body, int repeat, const std::string& remote = "zuvo_v9m_rc")
{
    char count[8];
    std::snprintf(count, sizeof(count), "%02x", repeat);
    return "000000037ff07bef " + std::string(count) + " " + percentEncoded(body) + " " + remote + "\n";
}

}  // namespace am::testkit
