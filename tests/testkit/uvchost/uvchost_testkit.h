// Test side of the sandbox USB host: starts uvchost in the test's sandbox root and plays the host through its control socket.
#pragma once

#include "child_process.h"
#include "rtossim_client.h"
#include "wait.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace am::testkit {

// Class requests of the host, as bRequestType, bRequest, wValue, wIndex.
constexpr uint8_t UVC_REQUEST_GET = 0xA1;
constexpr uint8_t UVC_REQUEST_SET = 0x21;

class UvcHost {
public:
    UvcHost();  // starts it; throws std::runtime_error when it does not come up
    // The program at the path with the given options, as the device fixture starts it.
    UvcHost(const std::string& program, ChildProcess::Options options);
    ~UvcHost();
    UvcHost(const UvcHost&) = delete;
    UvcHost& operator=(const UvcHost&) = delete;

    ChildProcess& process() { return *process_; }
    nlohmann::json request(const nlohmann::json& request);
    // A request that must succeed; throws std::runtime_error otherwise.
    nlohmann::json call(const nlohmann::json& request);

    // Waits until a gadget has opened the device and subscribed to its six events.
    bool waitForGadget(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    void connect(int speed) { call({{"op", "connect"}, {"speed", speed}}); }
    void event(const std::string& op) { call({{"op", op}}); }

    // The setup stage of a class request and, for a SET, its data stage: the response bytes,
    // its length (-51: stalled) and whether the data stage was stalled.
    struct stRESPONSE_t {
        int length = 0;
        std::string bytes;
        bool dataStalled = false;
    };
    stRESPONSE_t get(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint16_t wLength = 2);
    stRESPONSE_t set(uint16_t wValue, uint16_t wIndex, const std::string& data);

    void config(const nlohmann::json& settings);
    // Records of the gadget's requests from index since on ("op": open, response, reqbufs, qbuf,
    // streamon, streamoff, done, closed).
    std::vector<nlohmann::json> records(size_t since = 0);
    std::vector<nlohmann::json> records(const std::string& op, size_t since = 0);
    size_t recordNext();
    // Waits until at least count records of op are there from since on.
    std::vector<nlohmann::json> waitForRecords(const std::string& op, size_t count, size_t since = 0,
                                               std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

private:
    std::unique_ptr<ChildProcess> process_;
    std::unique_ptr<rtossim::ClControlClient> control_;
};

}  // namespace am::testkit
