// A fake USB audio-class gadget for tests: listens on the sandbox's "/dev/uac_gadget" as a Unix socket,
// answers the rate request and sends injected events {type, value} to the connected program.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace am::testkit {

class FakeUacGadget {
public:
    FakeUacGadget(std::string socketPath, uint32_t rate);
    ~FakeUacGadget();
    FakeUacGadget(const FakeUacGadget&) = delete;
    FakeUacGadget& operator=(const FakeUacGadget&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Waits until a program has asked for the rate.
    bool waitForClient(int timeoutMs = 5000) const;
    bool inject(uint32_t type, uint32_t value = 0);

private:
    void run();

    std::string path_;
    uint32_t rate_;
    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    int client_ = -1;
    bool asked_ = false;
    std::thread thread_;
};

}  // namespace am::testkit
