// A fake USB audio-class gadget for tests: listens on the sandbox's "/dev/uac_gadget" as a Unix socket,
// answers the rate request and sends injected events {type, value} to the connected program.
#pragma once

#include "unix_server.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace am::testkit {

class FakeUacGadget {
public:
    FakeUacGadget(std::string socketPath, uint32_t rate);

    bool ok() const { return server_.ok(); }
    // Waits until a program has asked for the rate.
    bool waitForClient(int timeoutMs = 5000) const;
    bool inject(uint32_t type, uint32_t value = 0);

private:
    void run(const UnixServer& server);

    uint32_t rate_;
    mutable std::mutex mutex_;
    int client_ = -1;  // the connected program; closed by the serving thread
    bool asked_ = false;
    UnixServer server_;  // last: its thread uses the members above
};

}  // namespace am::testkit
