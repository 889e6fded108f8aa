// Simulated RTOS side of the raw ZODO channel devices: snapshot commands in a shared message, answered as scripted.
#pragma once

#include <uv.h>

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "physmem.h"

namespace rtossim {

// One notice that came on the send device, with the command word it pointed at.
struct stRAW_NOTICE_t {
    uint32_t words[5];
    uint32_t command;  // word 0 of the shared message, 0 when the notice was not a snapshot notice
};

class ClRawZodo {
public:
    explicit ClRawZodo(uv_loop_t* loop);
    ~ClRawZodo();
    ClRawZodo(const ClRawZodo&) = delete;
    ClRawZodo& operator=(const ClRawZodo&) = delete;

    bool start(const std::string& sendPath, const std::string& receivePath, const std::string& memoryPath);
    void stop();

    // Words 1, 2, 3 and 8 written into the shared message of every later snapshot notice.
    void setAnswer(const uint32_t words[4]);
    // Makes a request fail with EIO: "open_send", "open_receive", "send", "receive", "ack".
    bool setFault(const std::string& name, bool on);
    const std::vector<stRAW_NOTICE_t>& notices() const { return m_notices; }
    void reset();

private:
    struct stCONNECTION_t {
        uv_pipe_t pipe{};
        ClRawZodo* owner = nullptr;
        bool receiveDevice = false;
        bool channelOpen = false;
        bool waiting = false;  // a receive waits for a message
        std::string in;
        bool closing = false;
    };

    static void onConnection(uv_stream_t* server, int status);
    static void onRead(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buf);
    bool listen(uv_pipe_t* pipe, const std::string& path);
    void handle(stCONNECTION_t* c, uint32_t request, uint32_t argument, const std::string& payload);
    void reply(stCONNECTION_t* c, int32_t error, const std::string& data = std::string());
    void snapshotNotice(const std::string& notice);
    void deliverPending();
    void close(stCONNECTION_t* c);

    uv_loop_t* m_loop;
    uv_pipe_t m_sendServer{};
    uv_pipe_t m_receiveServer{};
    bool m_listening = false;
    std::string m_sendPath;
    std::string m_receivePath;
    ClPhysMemory m_memory;
    // Everything below runs on the loop's thread.
    std::set<stCONNECTION_t*> m_connections;
    std::deque<std::string> m_toLinux;  // messages for the receive device
    uint32_t m_answer[4] = {0, 0, 0, 0};
    std::set<std::string> m_faults;
    std::vector<stRAW_NOTICE_t> m_notices;
};

}  // namespace rtossim
