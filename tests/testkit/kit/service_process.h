// Service programs under test: started in the sandbox with a log file, polled as the hub polls them.
#pragma once

#include "child_process.h"
#include "ipc_header.h"
#include "ipc_peer.h"
#include "sandbox_root.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace am::testkit {

// A service program running in the sandbox, logging at debug level into a file of the sandbox.
class ServiceProcess {
public:
    ServiceProcess(const SandboxRoot& sandbox, const std::string& program, const std::string& name,
                   std::vector<std::pair<std::string, std::string>> env = {});
    // The program logging into the file at logPath, with the given child options.
    ServiceProcess(std::string logPath, const std::string& program, ChildProcess::Options options);

    bool start() { return m_child->start(); }
    ChildProcess& child() { return *m_child; }

    std::string log() const;
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT) const;
    int countInLog(const std::string& text) const;
    // Once the log has not grown for `still` (the logger's runs end a second after their last
    // line): what it gained since `before` bytes; false after timeout.
    bool waitForLogStill(std::size_t before, std::string& added, std::chrono::milliseconds still = std::chrono::milliseconds(1500),
                         std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;

private:
    std::string m_logPath;
    std::unique_ptr<ChildProcess> m_child;
};

// The lines of a piece of log and the lines its runs' counts stand for ("... (N more times)", "(N more
// lines of other texts)"): what it would hold with a line for each.
struct stLOG_LINES_t {
    long written = 0;
    long counted = 0;
};
stLOG_LINES_t logLines(const std::string& log);

// A stand-in for a running copy of a program: a copy of sleep under the program's name in the
// sandbox that ignores SIGINT, so a new start that asks it to go finds it staying.
class TwinProcess {
public:
    // root: the sandbox its environment names ("": this one's).
    TwinProcess(const SandboxRoot& sandbox, const std::string& name, const std::string& root = "");

    // Copied, started and seen under the program's name.
    ::testing::AssertionResult start();
    pid_t pid() const { return m_child.pid(); }
    bool running() { return m_child.running(); }

private:
    const SandboxRoot& m_sandbox;
    std::string m_path;
    ChildProcess m_child;
};

// The hub's end: polls with the poll id until a message other than nothing-to-send arrives.
class FakeHub {
public:
    FakeHub(const std::string& endpoint, int pollId) : m_peer(endpoint), m_pollId(pollId) {}

    std::optional<stIPCHEADER_t> request(int id, const std::string& text)
    {
        return m_peer.request(makeHubRecord(id, text));
    }
    std::optional<stIPCHEADER_t> requestRecord(const stIPCHEADER_t& record) { return m_peer.request(record); }
    std::optional<stIPCHEADER_t> poll() { return m_peer.request(makeHubRecord(m_pollId, "")); }

    // The next queued message, polling every few milliseconds; nothing after timeout.
    std::optional<stIPCHEADER_t> nextMessage(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    // The serial connecter's side. Each returns the service's reply to that exchange.
    // Message 4 with "shared memory": word.
    std::optional<stIPCHEADER_t> announceSettings(const std::string& word);
    // An answer on the request's id: its body with "dest" "serial", "src" "system" and the
    // item member (the one that is not "dest", "src", "port" or "id") set to "success".
    std::optional<stIPCHEADER_t> answerSuccess(const stIPCHEADER_t& request);
    // The failure form: the item member "error" and "info" {"value", "detail"}.
    std::optional<stIPCHEADER_t> answerError(const stIPCHEADER_t& request, int value, const std::string& detail);
    // A query's answer: the item member holds the numbers.
    std::optional<stIPCHEADER_t> answerQuery(const stIPCHEADER_t& request, const std::vector<int>& values);
    // A verdict 19 to 22: {"status": "ok"}, or "ng" with "result" and "detail" "busy".
    std::optional<stIPCHEADER_t> sendVerdict(int id, const std::string& key, bool ok, int result = -1);

private:
    IpcHubPeer m_peer;
    int m_pollId;
};

// A record exactly as a service queues it: the text, zeros up to 1536 bytes, length 1536.
::testing::AssertionResult isQueuedMessage(const std::optional<stIPCHEADER_t>& record, int id,
                                           const std::string& text, int result = 0);

// One 32-bit word of the shared-settings file at its byte offset.
std::optional<int32_t> blockWord(const SandboxRoot& sandbox, std::size_t offset);

}  // namespace am::testkit
