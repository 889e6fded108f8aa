// LAN clients and the settings block for the lanward tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace lanward_test {

constexpr uint16_t kLanPort = 5136;

// A LAN client on its own loopback address (127.0.0.N).
class LanClient {
public:
    explicit LanClient(int host)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(host));
        bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(kLanPort);
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
    // The bytes of the next read, or nothing after timeout (or at end of stream).
    std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            return std::nullopt;
        }
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    // One request and its answer.
    std::optional<std::string> ask(const std::string& request,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        if (!send(request)) {
            return std::nullopt;
        }
        return receive(timeout);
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
};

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
