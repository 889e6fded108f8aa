// Key scanner tests: a sandbox root, a loop on its own thread, and the notifications a scanner made.
#pragma once

#include "ClKeyScan.h"
#include "am_testkit.h"
#include "log_capture.h"

#include <gtest/gtest.h>
#include <uv.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace keyscantest {

using Clock = std::chrono::steady_clock;

// One notification as the binder saw it.
struct stNOTE_t {
    std::string kind;  // "press", "release", "hold", "pair", "repeat"
    int code;
    int second;  // pair: the second key's code, else -1
    int value;
    long sec;
    long usec;
    long atMs;  // since the recorder's start
};

class Recorder {
public:
    void restart()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes.clear();
        m_start = Clock::now();
    }
    void note(const char* kind, const input_event& event, int second = -1)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const long at = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count());
        m_notes.push_back({kind, event.code, second, event.value, static_cast<long>(event.input_event_sec),
                           static_cast<long>(event.input_event_usec), at});
    }
    std::vector<stNOTE_t> notes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notes;
    }
    Clock::time_point start() const { return m_start; }
    // Binds every notification of scanner to this recorder.
    void bind(ClKeyScan& scanner)
    {
        scanner.setPressCallback([this](input_event e) { note("press", e); return 0; });
        scanner.setReleaseCallback([this](input_event e) { note("release", e); return 0; });
        scanner.setHoldCallback([this](input_event e) { note("hold", e); return 0; });
        scanner.setRepeatCallback([this](input_event e) { note("repeat", e); return 0; });
        scanner.setCombinationCallback([this](input_event a, input_event b) { note("pair", a, b.code); return 0; });
    }

private:
    mutable std::mutex m_mutex;
    std::vector<stNOTE_t> m_notes;
    Clock::time_point m_start = Clock::now();
};

// A libuv loop run by a thread of its own, as the hub's main loop; stopped and closed at the end.
class LoopThread {
public:
    LoopThread()
    {
        uv_loop_init(&m_loop);
        uv_async_init(&m_loop, &m_stop, [](uv_async_t* h) { uv_stop(h->loop); });
    }
    ~LoopThread()
    {
        stop();
        uv_close(reinterpret_cast<uv_handle_t*>(&m_stop), nullptr);
        uv_run(&m_loop, UV_RUN_DEFAULT);  // the close callbacks of everything closed meanwhile
        uv_loop_close(&m_loop);
    }
    uv_loop_t* loop() { return &m_loop; }
    void run()
    {
        m_thread = std::thread([this] { uv_run(&m_loop, UV_RUN_DEFAULT); });
    }
    void stop()
    {
        if (m_thread.joinable()) {
            uv_async_send(&m_stop);
            m_thread.join();
        }
    }

private:
    uv_loop_t m_loop{};
    uv_async_t m_stop{};
    std::thread m_thread;
};

// A suite's sandbox root with the device models' files cleared before each test.
class SuiteSandbox : public am::testkit::SuiteSandboxTest {
protected:
    // Forgets the SPI and GPIO models' logs, the SPI faults and an exported port.
    static void clearModels()
    {
        for (const char* file : {"/tmp/spi.log", "/tmp/spi.json", "/tmp/gpio.log"}) {
            s_sandbox->remove(file);
        }
        am::testkit::removeTree(s_sandbox->hostPath("/sys/class/gpio/gpio353"));
    }
};

// A sandbox shared by the suite, a loop and the process's scanner on it (created before the loop
// runs); each test starts with empty SPI logs and no SPI faults.
class ScannerTest : public SuiteSandbox {
protected:
    void SetUp() override
    {
        clearModels();
        am::testkit::LogCapture::instance().mark();
        ASSERT_EQ(ClKeyScan::create_instance(loop.loop()), 0);
        scanner = ClKeyScan::getInstance();
        recorder.bind(*scanner);
    }
    void TearDown() override
    {
        if (scanner != nullptr) {
            scanner->stopScan();
        }
        // Let the last records and handle orders finish before the loop stops.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.stop();
        ClKeyScan::destroy_instance();
    }
    bool logged(const std::string& message) const { return am::testkit::LogCapture::instance().contains(message); }

    LoopThread loop;
    ClKeyScan* scanner = nullptr;
    Recorder recorder;
};

}  // namespace keyscantest
