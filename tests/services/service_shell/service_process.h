// Service programs under test: started in the sandbox with a log file, polled as the hub polls them.
#pragma once

#include "am_testkit.h"
#include "ipc_header.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace am::servicetest {

using namespace std::chrono_literals;

// A service program running in the sandbox, logging at debug level into a file of the sandbox.
class ServiceProcess {
public:
    ServiceProcess(const testkit::SandboxRoot& sandbox, const std::string& program, const std::string& name,
                   std::vector<std::pair<std::string, std::string>> env = {})
        : m_logPath(sandbox.path() + "/" + name + "." + std::to_string(++counter()) + ".log")
    {
        testkit::ChildProcess::Options options;
        options.env = {{"AM_CAMERA_LOG_TARGET", "file:" + m_logPath}, {"AM_CAMERA_LOG_LEVEL", "debug"}};
        for (auto& e : env) {
            options.env.push_back(e);
        }
        m_child = std::make_unique<testkit::ChildProcess>(std::vector<std::string>{program}, options);
    }

    bool start() { return m_child->start(); }
    testkit::ChildProcess& child() { return *m_child; }

    std::string log() const
    {
        std::ifstream in(m_logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = testkit::DEFAULT_TIMEOUT) const
    {
        return testkit::waitUntil([&] { return log().find(text) != std::string::npos; }, timeout);
    }

    int countInLog(const std::string& text) const
    {
        const std::string all = log();
        int count = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }

    std::string m_logPath;
    std::unique_ptr<testkit::ChildProcess> m_child;
};

// The hub's end: polls with the poll id until a message other than nothing-to-send arrives.
class FakeHub {
public:
    FakeHub(const std::string& endpoint, int pollId) : m_peer(endpoint), m_pollId(pollId) {}

    std::optional<stIPCHEADER_t> request(int id, const std::string& text)
    {
        return m_peer.request(testkit::makeHubRecord(id, text));
    }

    std::optional<stIPCHEADER_t> requestRecord(const stIPCHEADER_t& record) { return m_peer.request(record); }

    std::optional<stIPCHEADER_t> poll() { return m_peer.request(testkit::makeHubRecord(m_pollId, "")); }

    // The next queued message, polling every few milliseconds; nothing after timeout.
    std::optional<stIPCHEADER_t> nextMessage(std::chrono::milliseconds timeout = testkit::DEFAULT_TIMEOUT)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            auto answer = poll();
            if (answer && answer->id != IPC_NOTHING_TO_SEND) {
                return answer;
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

private:
    testkit::IpcHubPeer m_peer;
    int m_pollId;
};

// A record exactly as a service queues it: the text, zeros up to 1536 bytes, length 1536.
inline ::testing::AssertionResult isQueuedMessage(const std::optional<stIPCHEADER_t>& record, int id,
                                                  const std::string& text, int result = 0)
{
    if (!record) {
        return ::testing::AssertionFailure() << "no message";
    }
    const stIPCHEADER_t expected = testkit::makeServiceRecord(id, text, result);
    if (record->id != id || testkit::recordText(*record) != text || record->length != expected.length ||
        record->result != result || std::memcmp(record->data, expected.data, sizeof(expected.data)) != 0) {
        return ::testing::AssertionFailure()
               << "got id " << record->id << " text '" << testkit::recordText(*record) << "' length "
               << record->length << " result " << record->result << "; want id " << id << " text '" << text
               << "' length " << expected.length << " result " << result;
    }
    return ::testing::AssertionSuccess();
}

// One 32-bit word of the shared-settings file at its byte offset.
inline std::optional<int32_t> blockWord(const testkit::SandboxRoot& sandbox, std::size_t offset)
{
    const std::string bytes = sandbox.readFile("/run/shm/camera.conf");
    if (bytes.size() < offset + 4) {
        return std::nullopt;
    }
    int32_t word;
    std::memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}

}  // namespace am::servicetest
