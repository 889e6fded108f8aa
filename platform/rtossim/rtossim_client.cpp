// Client of the simulated RTOS's control socket.
#include "rtossim_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace rtossim {

ClControlClient::~ClControlClient()
{
    disconnect();
}

// Clears the buffered bytes along with the descriptor, so a partial reply from the old connection
// is not read as the start of a reply on the next one. A second call finds m_fd at -1 and closes
// nothing.
void ClControlClient::disconnect()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_in.clear();
}

bool ClControlClient::connect(const std::string& path, std::string* error)
{
    disconnect();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zero byte needs a place too, since the copy below takes size() + 1 bytes: with a
    // sun_path of 108 bytes, 107 characters fit and 108 are refused.
    if (path.size() >= sizeof addr.sun_path) {
        *error = "socket path too long: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *error = path + ": " + std::strerror(errno);
        // Only once the error text is built, because close() may overwrite errno.
        disconnect();
        return false;
    }
    return true;
}

// Any failure closes the connection. A reply that comes too late can then not be taken for the
// answer to a later request, but the caller must connect() again first.
nlohmann::json ClControlClient::request(const nlohmann::json& request)
{
    const auto failed = [this](const std::string& why) {
        disconnect();
        return nlohmann::json{{"ok", false}, {"error", why}};
    };
    if (m_fd < 0) {
        return failed("not connected");
    }
    // The compact dump escapes newlines inside texts, so the request stays one line. Invalid UTF-8
    // is replaced instead of making dump() throw.
    const std::string line = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    for (size_t off = 0; off < line.size();) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process.
        const ssize_t n = ::send(m_fd, line.data() + off, line.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return failed(std::string("send: ") + std::strerror(errno));
        }
        off += static_cast<size_t>(n);
    }
    // One deadline for the whole reply, so a reply arriving in small pieces does not extend the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kControlReplyTimeoutMs);
    for (;;) {
        const size_t nl = m_in.find('\n');
        if (nl != std::string::npos) {
            const std::string reply = m_in.substr(0, nl);
            m_in.erase(0, nl + 1);
            nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
            return j.is_discarded() ? failed("reply is not JSON") : j;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return failed("no reply in time");
        }
        pollfd p{m_fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc <= 0) {
            // A timeout ends the request through the deadline check at the top of the loop.
            continue;
        }
        char buf[65536];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return failed("connection closed");
        }
        m_in.append(buf, static_cast<size_t>(n));
    }
}

// For "rule main=0x10 count=3", 3 parses as a JSON number while 0x10 does not and stays a text,
// which the control side reads in C notation.
bool requestFromArguments(int count, char** words, nlohmann::json* request, std::string* error)
{
    if (count < 1) {
        *error = "no request";
        return false;
    }
    if (words[0][0] == '{') {
        *request = nlohmann::json::parse(words[0], nullptr, false);
        if (request->is_discarded() || !request->is_object()) {
            *error = std::string("not a JSON object: ") + words[0];
            return false;
        }
        return true;
    }
    *request = nlohmann::json::object();
    (*request)["op"] = words[0];
    for (int i = 1; i < count; ++i) {
        // The first '=' splits the word, so the value may itself hold more of them.
        const char* eq = std::strchr(words[i], '=');
        if (eq == nullptr || eq == words[i]) {
            *error = std::string("not KEY=VALUE: ") + words[i];
            return false;
        }
        const std::string key(words[i], static_cast<size_t>(eq - words[i]));
        nlohmann::json value = nlohmann::json::parse(eq + 1, nullptr, false);
        (*request)[key] = value.is_discarded() ? nlohmann::json(std::string(eq + 1)) : value;
    }
    return true;
}

}  // namespace rtossim
