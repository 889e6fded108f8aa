// Client of the simulated RTOS's control socket: one JSON request line, one JSON reply line.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace rtossim {

// Time a request waits for its reply.
constexpr int kControlReplyTimeoutMs = 10000;

class ClControlClient {
public:
    ClControlClient() = default;
    ~ClControlClient();
    ClControlClient(const ClControlClient&) = delete;
    ClControlClient& operator=(const ClControlClient&) = delete;

    // Connects to the control socket (a file system path). false with a reason on failure.
    bool connect(const std::string& path, std::string* error);
    // Sends the request and returns the reply; {"ok": false, "error": ...} when the
    // simulator cannot be reached or does not answer in time.
    nlohmann::json request(const nlohmann::json& request);

private:
    void disconnect();

    int m_fd = -1;
    std::string m_in;
};

// A control request from command-line words: one JSON object, or OP followed by KEY=VALUE
// words (a VALUE that reads as JSON is taken as JSON, any other as text). False with a reason.
bool requestFromArguments(int count, char** words, nlohmann::json* request, std::string* error);

}  // namespace rtossim
