// Receive callback for tests of the RTOS link library: every piece delivered, with its thread.
#pragma once

#include "cmfwk.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace am::testkit {

struct stPIECE_t {
    uint8_t handle;
    uintptr_t address;
    uint32_t length;
    uint32_t cont;
    uint32_t total;
    std::string bytes;
    std::thread::id thread;

    uint32_t word(size_t i) const
    {
        uint32_t w = 0;
        if (bytes.size() >= 4 * (i + 1)) {
            std::memcpy(&w, bytes.data() + 4 * i, 4);
        }
        return w;
    }
};

// One process-wide inbox, since the library's callbacks carry no user pointer.
class Inbox {
public:
    static Inbox& instance()
    {
        static Inbox inbox;
        return inbox;
    }

    static void callback(uint8_t handle, uintptr_t data, uint32_t length, uint32_t cont, uint32_t total)
    {
        stPIECE_t p{handle, data, length, cont, total,
                    std::string(reinterpret_cast<const char*>(data), length), std::this_thread::get_id()};
        Inbox& in = instance();
        std::lock_guard<std::mutex> lock(in.mutex_);
        in.pieces_.push_back(std::move(p));
        in.changed_.notify_all();
    }

    // The pieces so far, once there are at least count of them (or the time is up).
    std::vector<stPIECE_t> waitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return pieces_.size() >= count; });
        return pieces_;
    }

    std::vector<stPIECE_t> pieces()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pieces_;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pieces_.clear();
    }

private:
    std::mutex mutex_;  // guards pieces_
    std::condition_variable changed_;
    std::vector<stPIECE_t> pieces_;
};

}  // namespace am::testkit
