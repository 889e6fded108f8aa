// Sandbox USB host uvchost: the host computer of the camera's UVC gadget, driven through a JSON-line control socket.
#pragma once

#include "uvchost_proto.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace uvchost {

class ClUvcHost {
public:
    ClUvcHost() = default;
    ~ClUvcHost();
    ClUvcHost(const ClUvcHost&) = delete;
    ClUvcHost& operator=(const ClUvcHost&) = delete;

    // Binds the gadget and control sockets below the device root; false with a line on stderr.
    bool open();
    // Serves until stop() (from a signal handler: sets a flag the loop sees within 100 ms).
    void run();
    void stop() { m_stop = 1; }

    // One control request; its reply.
    nlohmann::json control(const nlohmann::json& request);

private:
    using Clock = std::chrono::steady_clock;
    struct stHELD_t {
        uint32_t index;
        uint64_t ptr;
        Clock::time_point due;
    };

    void acceptGadget();
    // Reads and handles one packet of the gadget, waiting at most timeoutMs; false when none came.
    bool pumpGadget(int timeoutMs);
    void handlePacket(const stPACKET_t& p);
    void reply(int result, int error = 0, uint32_t value = 0);
    bool sendPacket(const stPACKET_t& p);
    void sendEvent(uint32_t type, const void* payload = nullptr, size_t size = 0);
    void returnDue(bool all);
    int nextDueMs() const;
    void record(nlohmann::json entry);
    nlohmann::json hostRequest(const nlohmann::json& r);
    void serveControlClient(size_t index);

    int m_gadgetListen = -1;
    int m_gadget = -1;
    int m_controlListen = -1;
    std::vector<int> m_controlClients;
    std::vector<std::string> m_controlInput;
    volatile int m_stop = 0;

    // What the gadget did, oldest first: the newest m_maxRecords of them; m_firstRecord is the
    // number of the oldest kept, so record numbers stay the same when older ones go.
    std::deque<nlohmann::json> m_records;
    size_t m_firstRecord = 0;
    size_t m_maxRecords = 2000;
    std::vector<uint32_t> m_subscribed;
    uint32_t m_buffers = 0;
    // The host's stream: on from its "streamon" to its "streamoff", a disconnect or the gadget's end.
    bool m_hostStreaming = false;
    // The gadget's video queue (its STREAMON), which waits for the first frame it queues.
    bool m_streaming = false;
    std::deque<stHELD_t> m_held;
    // The last response and whether the last data stage ended (taken or stalled).
    bool m_responseSeen = false;
    uvc_request_data m_response{};
    bool m_dataDone = false;

    // Behaviour set through "config".
    int m_holdMs = 20;  // -1: held until "return"
    int m_errorFlags = 0;
    uint32_t m_grant = 2;  // most buffers a REQBUFS gets
    bool m_failReqbufs = false;
    bool m_failQbuf = false;
    bool m_failStreamon = false;
    uint32_t m_capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
};

}  // namespace uvchost
