// LAN clients (TCP and UDP), magic packets, daemon key lines and the settings block for the lanward tests.
#pragma once

#include "child_process.h"
#include "lan_client.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
using am::testkit::udpReceiveQueue;
using am::testkit::UdpPeer;

// The lines of a log holding text, one "... (N more times)" counting the N lines it stands for too.
inline int linesLogged(const std::string& log, const std::string& text)
{
    int lines = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        const std::size_t end = log.find('\n', at);
        const std::string rest = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t more = rest.rfind(" (");
        lines += more != std::string::npos && rest.size() > 12 && rest.compare(rest.size() - 12, 12, " more times)") == 0
                     ? std::atoi(rest.c_str() + more + 2)
                     : 1;
    }
    return lines;
}

// Many connections opened at once from one loopback address: non-blocking connects, then a wait
// until each is established or failed.
class ConnectionBurst {
public:
    ConnectionBurst(int count, int host, std::chrono::milliseconds timeout)
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(host));
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(kLanPort);
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
            connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote));
            m_fds.push_back(fd);
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<bool> done(m_fds.size(), false);
        std::size_t left = m_fds.size();
        while (left > 0 && std::chrono::steady_clock::now() < deadline) {
            std::vector<pollfd> entries;
            std::vector<std::size_t> which;
            for (std::size_t i = 0; i < m_fds.size(); ++i) {
                if (!done[i]) {
                    entries.push_back({m_fds[i], POLLOUT, 0});
                    which.push_back(i);
                }
            }
            ::poll(entries.data(), entries.size(), 100);
            for (std::size_t k = 0; k < entries.size(); ++k) {
                if (entries[k].revents != 0) {
                    int error = 0;
                    socklen_t length = sizeof(error);
                    getsockopt(entries[k].fd, SOL_SOCKET, SO_ERROR, &error, &length);
                    if (error == 0) {
                        ++m_established;
                    }
                    done[which[k]] = true;
                    --left;
                }
            }
        }
    }
    ~ConnectionBurst() { closeAll(); }
    ConnectionBurst(const ConnectionBurst&) = delete;
    ConnectionBurst& operator=(const ConnectionBurst&) = delete;

    int established() const { return m_established; }
    // Connections the peer has closed (end of stream or reset); the others are held.
    int closedByPeer() const
    {
        int closed = 0;
        for (const int fd : m_fds) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 0) > 0) {
                char byte;
                if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
                    ++closed;
                }
            }
        }
        return closed;
    }
    // One held connection's request and its answer.
    std::optional<std::string> askOnHeld(const std::string& request)
    {
        for (const int fd : m_fds) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 0) != 0) {
                continue;
            }
            if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
                return std::nullopt;
            }
            std::string stream;
            return am::testkit::LanClient::receiveValue(fd, stream, std::chrono::seconds(5));
        }
        return std::nullopt;
    }
    void closeAll()
    {
        for (const int fd : m_fds) {
            ::close(fd);
        }
        m_fds.clear();
    }

private:
    std::vector<int> m_fds;
    int m_established = 0;
};

// A number of a process's status file ("Threads:", "VmRSS:" in kB); -1 when it is not there.
inline long procStatusNumber(int pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(field.size()));
        }
    }
    return -1;
}

// The descriptors a process holds open; -1 when it is not there.
inline long openDescriptors(int pid)
{
    DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (folder == nullptr) {
        return -1;
    }
    long count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(folder);
    return count;
}

// What each open descriptor of the process is ("7 socket:[1234]"), one a line, for a failure's message.
inline std::string descriptorList(int pid)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
    std::string list;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return list;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        char target[256] = {};
        const ssize_t size = ::readlink((folder + entry->d_name).c_str(), target, sizeof target - 1);
        list += std::string(entry->d_name) + " " + (size > 0 ? std::string(target, static_cast<size_t>(size)) : "?") + "\n";
    }
    ::closedir(dir);
    return list;
}

// True once each event-loop thread of lanward runs under its own name: a new thread bears its maker's
// name until it has opened its event loop's descriptor and taken its own, so lanward's start is over
// and its descriptors at idle are all there.
inline bool lanwardThreadsStarted(int pid)
{
    static const char* const kThreads[] = {"remote",     "udp server",   "command interfa",
                                           "tcp server", "service loop", "command timers"};
    const std::map<pid_t, std::string> names = am::testkit::threadNames(pid);
    return std::all_of(std::begin(kThreads), std::end(kThreads), [&](const char* thread) {
        return std::any_of(names.begin(), names.end(), [&](const auto& named) { return named.second == thread; });
    });
}

// Binds fd to 127.0.0.host with the port left to the connect and connects it to the LAN port:
// connect()'s result.
inline int startConnectFrom(int fd, int host)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(host));
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(kLanPort);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote));
}

// A client connection from 127.0.0.host that the caller ends; -1 when it could not connect. The port
// is chosen at the connect, so that quick rounds of connections reuse the ports of those gone.
inline int connectFrom(int host)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (startConnectFrom(fd, host) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// count connections from 127.0.0.host opened at once (non-blocking), those established within
// 200 ms (one whose first SYN the kernel dropped is not waited for); the caller ends them.
inline std::vector<int> connectBurstFrom(int host, int count)
{
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (startConnectFrom(fd, host) != 0 && errno != EINPROGRESS) {
            ::close(fd);
            continue;
        }
        fds.push_back(fd);
    }
    std::vector<int> established;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!fds.empty() && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> entries;
        for (const int fd : fds) {
            entries.push_back({fd, POLLOUT, 0});
        }
        ::poll(entries.data(), entries.size(), 20);
        std::vector<int> waiting;
        for (const pollfd& entry : entries) {
            int error = 0;
            socklen_t length = sizeof(error);
            if (entry.revents == 0) {
                waiting.push_back(entry.fd);
            } else if (getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                established.push_back(entry.fd);
            } else {
                ::close(entry.fd);
            }
        }
        fds = waiting;
    }
    for (const int fd : fds) {
        ::close(fd);
    }
    return established;
}

// Closes with a reset instead of a FIN.
inline void resetConnection(int fd)
{
    const linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof(now));
    ::close(fd);
}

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
