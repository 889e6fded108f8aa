// Simulated camera RTOS: serves the link socket of the RTOS link library and the control socket of tests.
#pragma once

#include <uv.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "behaviours.h"
#include "physmem.h"

namespace rtossim {

class ClRawZodo;

constexpr uint32_t kRequestMagic = 0x5555AAAAu;
constexpr uint32_t kResponseMagic = 0x6666BBBBu;
constexpr uint32_t kEventMagic = 0x7777CCCCu;
constexpr uint32_t kQueryBit = 0x80000000u;
constexpr int kChannelCamlinkResponse = 0;
constexpr int kChannelCamlinkCommand = 1;
constexpr int kChannelEvent = 4;
// Received messages kept for the control interface; older ones are dropped.
constexpr size_t kLogCapacity = 10000;
// Bytes of each received message kept in the log.
constexpr size_t kLogDataMax = 4096;

// What the simulator does with a camera-link command a rule matches.
enum eRULE_ACTION {
    RULE_ANSWER,     // a valid answer with the rule's results (a setting is then not stored)
    RULE_REFUSE,     // a valid answer whose result word 1 is the rule's code (default 1)
    RULE_DROP,       // no answer at all
    RULE_OTHER,      // an answer echoing another main/sub command
    RULE_MALFORMED,  // an answer of the rule's form: 36 bytes, continuation set, wrong magic or version
    RULE_SEND_FAIL,  // CM_ZODO_Send of the command fails
    RULE_DELAY,      // the normal answer, after delayMs
    RULE_HOLD,       // the camera busy with the command delayMs: its answer and its reactions after that
};

enum eMALFORMED_FORM { FORM_LONG, FORM_CONT, FORM_MAGIC, FORM_VERSION };

struct stRULE_t {
    int id = 0;
    bool anyCommand = false;
    uint32_t mainCommand = 0;
    uint32_t subCommand = 0;
    eRULE_ACTION action = RULE_ANSWER;
    uint32_t delayMs = 0;
    uint32_t result[4] = {0, 0, 0, 0};
    uint32_t code = 1;
    eMALFORMED_FORM form = FORM_LONG;
    uint32_t otherMain = 0;
    uint32_t otherSub = 0;
    bool thenAnswer = false;  // RULE_OTHER, RULE_MALFORMED: the valid answer follows
    int remaining = -1;       // commands still to match; -1: until cleared
    int64_t param0 = -1;      // >= 0: only commands whose parameter word 0 is this
    int64_t untilMs = -1;     // >= 0: matches only until then (ms since the simulator started)
};

struct stLOG_ENTRY_t {
    uint64_t index;
    int64_t timeMs;  // since the simulator started
    int64_t wallMs;  // since the epoch
    int client;
    uint32_t pid;
    std::string process;
    int channel;
    uint32_t length;
    std::string data;  // at most kLogDataMax bytes
    int32_t status;    // what CM_ZODO_Send was told
};

class ClRtosSim {
public:
    explicit ClRtosSim(uv_loop_t* loop);
    ~ClRtosSim();

    // Creates the memory file and both sockets. false (logged) on failure.
    bool start(const std::string& linkPath, const std::string& controlPath, const std::string& memoryPath);
    // Closes the sockets and removes their files.
    void stop();

    // Ends every pending delayed answer, event and reaction (their timers are closed).
    // Control "reset" does it too.
    void cancelTimers();

    // Serves the raw ZODO channel devices (send and receive socket) over the memory file.
    bool startRawZodo(const std::string& sendPath, const std::string& receivePath, const std::string& memoryPath);

    // One control request, answered with {"ok": true, ...} or {"ok": false, "error": text}.
    nlohmann::json control(const nlohmann::json& request);

private:
    // One process connected to the link socket.
    struct stCLIENT_t {
        uv_pipe_t pipe{};
        ClRtosSim* sim = nullptr;
        int id = 0;
        uint32_t pid = 0;
        std::string process;
        std::string in;           // bytes received, not yet a whole frame
        std::map<int, int> open;  // channel -> open handles
        std::set<int> receiving;  // channels on which a handle has a receive callback
        bool closing = false;
    };
    // One connection to the control socket.
    struct stCONTROL_CLIENT_t {
        uv_pipe_t pipe{};
        ClRtosSim* sim = nullptr;
        std::string in;  // bytes received, not yet a whole line
        bool closing = false;
    };

    static void onLinkConnection(uv_stream_t* server, int status);
    static void onControlConnection(uv_stream_t* server, int status);
    static void onAlloc(uv_handle_t* handle, size_t suggested, uv_buf_t* buf);
    static void onLinkRead(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buf);
    static void onControlRead(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buf);

    bool listen(uv_pipe_t* pipe, const std::string& path, uv_connection_cb callback);
    void closeClient(stCLIENT_t* client);
    void closeControlClient(stCONTROL_CLIENT_t* client);
    void writeRaw(uv_stream_t* stream, std::string bytes);
    void handleFrame(stCLIENT_t* client, uint32_t type, uint32_t channel, uint32_t seq, uint32_t arg0,
                     const std::string& payload);
    void ack(stCLIENT_t* client, uint32_t seq, int32_t status);
    // Sends one message to every client with the channel open; the number reached.
    int deliver(int channel, const std::string& message, uint32_t flags = 0, uint32_t total = 0, uint32_t piece = 0,
                int preferredClient = -1);
    int32_t handleCamlink(stCLIENT_t* client, const std::string& message);
    void answerCamlink(int clientId, const std::string& frame, uint32_t flags, uint32_t delayMs);
    void runBehaviours(uint32_t mainCommand, uint32_t subCommand, const uint32_t params[4], bool accepted);
    void runStep(const stBEHAVIOUR_STEP_t& step, const uint32_t params[4]);
    // A query's answer: the stored setting's parameters, else the default, else zeros.
    void queryAnswer(uint32_t mainCommand, uint32_t subCommand, uint32_t results[4]) const;
    // STEP_HDMI_OUTPUT: the connection report of a display size, unless the camera left its idle mode,
    // another display size came or no monitor is connected by the time it is due.
    void hdmiOutput(const stBEHAVIOUR_STEP_t& step, uint32_t displaySize);
    void after(uint32_t delayMs, std::function<void()> action);
    void record(stCLIENT_t* client, int channel, const std::string& message, int32_t status);
    void publishWithdrawn();
    stRULE_t* matchRule(uint32_t mainCommand, uint32_t subCommand, uint32_t param0);
    // Milliseconds since the simulator started.
    int64_t elapsedMs() const;
    std::string sdPath(const std::string& devicePath) const;
    // The internal-memory still of STEP_INTERNAL_STILL: its file, then its report.
    void internalStill(const stBEHAVIOUR_STEP_t& step);
    // Every movie recording finished event leaves (none, or several from tests' injections).
    void noteEventSent(const std::string& frame);

    nlohmann::json opRule(const nlohmann::json& r);
    nlohmann::json opLog(const nlohmann::json& r) const;
    nlohmann::json opFrame(const nlohmann::json& r);
    nlohmann::json opMemory(const nlohmann::json& r);
    nlohmann::json opFault(const nlohmann::json& r);
    nlohmann::json opBehaviour(const nlohmann::json& r);
    nlohmann::json opClients() const;
    static nlohmann::json opUevent(const nlohmann::json& r);
    nlohmann::json opStream(const nlohmann::json& r);
    // A paced stream: every message on its answer channel releases the next notice.
    void onStreamAnswer(int channel);
    nlohmann::json opRawZodo(const nlohmann::json& r);

    uv_loop_t* m_loop;
    uv_pipe_t m_linkServer{};
    uv_pipe_t m_controlServer{};
    bool m_listening = false;
    std::string m_linkPath;
    std::string m_controlPath;
    ClPhysMemory m_memory;
    std::chrono::steady_clock::time_point m_started;

    // Everything below runs on the loop's one thread.
    int m_nextClient = 1;
    std::map<int, stCLIENT_t*> m_clients;
    std::vector<stCONTROL_CLIENT_t*> m_controlClients;
    std::vector<stRULE_t> m_rules;
    int m_nextRule = 1;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> m_settings;  // (main, sub) -> parameters
    std::vector<stBEHAVIOUR_t> m_behaviours;  // built-in ones first
    std::string m_rememberedPath;
    bool m_recording = false;  // a movie recording runs: started, not yet finished
    uint64_t m_modeChanges = 0;  // camera modes taken so far
    uint64_t m_displaySizes = 0;  // display sizes taken so far
    std::deque<stLOG_ENTRY_t> m_log;
    uint64_t m_nextLogIndex = 0;
    std::map<int, bool> m_openRefused;  // channel -> CM_ZODO_Open fails
    std::map<int, bool> m_sendFailing;  // channel -> CM_ZODO_Send fails
    bool m_probeWithdrawn = false;
    bool m_memoryWithdrawn = false;
    bool m_stillFailing = false;  // the internal-memory still is reported failed, no picture kept
    std::vector<cmfwk::stMM_RANGE_t> m_withdrawn;  // further ranges withdrawn by the control interface

    // A paced stream of notices (control "stream"): the next one goes out when the answer
    // channel has seen a message for the last one, as the RTOS waits for its buffers.
    struct stSTREAM_RUN_t {
        bool running = false;
        int channel = 6;
        int answerChannel = 7;
        std::string notice;
        uint64_t count = 0;
        uint64_t sent = 0;
        uint64_t answered = 0;
    };
    stSTREAM_RUN_t m_stream;
    std::unique_ptr<ClRawZodo> m_rawZodo;  // when started
};

}  // namespace rtossim
