// A fake Ethernet controller for tests: listens on the sandbox's "/dev/ethc0" as a Unix socket, records every
// request (PARAM, PREPARE, TABLE) and transmit record, and for loop-back records fills the packet ring in the
// sandbox's physical memory (length at +20 of a slot, packet bytes at +32).
#pragma once

#include "unix_server.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace am::testkit {

class FakeEthc {
public:
    struct stREQUEST_t {
        uint32_t request;  // driver request number; 0 for a transmit record
        std::string bytes;
    };

    // socketPath: the host path of "/dev/ethc0"; memoryPath: the host path of "/dev/mem".
    FakeEthc(std::string socketPath, std::string memoryPath);

    bool ok() const { return server_.ok(); }
    std::vector<stREQUEST_t> requests() const;
    // Transmit records as their five words.
    std::vector<std::vector<uint32_t>> records() const;
    void clear();
    // Packets put into the loop-back ring so far.
    int packets() const;

private:
    void run(const UnixServer& server);
    void loopBack(const std::vector<uint32_t>& record);

    std::string memory_;
    mutable std::mutex mutex_;
    std::vector<stREQUEST_t> requests_;
    uint32_t ring_ = 0;
    int position_ = 0;
    int packets_ = 0;
    UnixServer server_;  // last: its thread uses the members above
};

}  // namespace am::testkit
