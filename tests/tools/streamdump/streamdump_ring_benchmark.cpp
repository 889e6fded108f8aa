// streamdump's stdout ring (the callback copies, the writer thread drains to a pipe) against writing each
// 2 MiB frame from the callback: how long the link's thread is held per frame, and the throughput.
#include "streamdump.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

// The frame lies in an ordinary mapping below 4 GiB: every address counts as mapped shared memory.
extern "C" {
uintptr_t CM_MM_phys_to_virt(uintptr_t phys)
{
    return phys;
}
uintptr_t CM_MM_virt_to_phys(uintptr_t virt)
{
    return virt;
}
}

namespace {

constexpr uint32_t kFrameBytes = 2 * 1024 * 1024;
constexpr int kBurst = 16;  // frames per iteration, back to back; fewer than the ring's 40 slots

// Standard output turned into a pipe whose reader takes bytes at most at a set rate (0: as fast as it can).
class ClStdoutPipe {
public:
    explicit ClStdoutPipe(int64_t megabytesPerSecond) : m_rate(megabytesPerSecond)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            std::abort();
        }
        (void)::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        m_read = fds[0];
        std::cout.flush();  // what the benchmark library printed so far stays on the real output
        std::fflush(stdout);
        m_savedStdout = ::dup(STDOUT_FILENO);
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[1]);
        m_reader = std::thread([this] { drain(); });
    }
    ~ClStdoutPipe()
    {
        ::dup2(m_savedStdout, STDOUT_FILENO);  // the pipe's last writer goes: the reader sees its end
        ::close(m_savedStdout);
        m_reader.join();
        ::close(m_read);
    }

    void waitFor(uint64_t bytes) const
    {
        while (m_bytes.load(std::memory_order_acquire) < bytes) {
            std::this_thread::yield();
        }
    }
    uint64_t bytes() const { return m_bytes.load(std::memory_order_acquire); }

private:
    void drain()
    {
        std::vector<char> buffer(1 << 20);
        auto due = std::chrono::steady_clock::now();  // no credit for time spent waiting for data
        for (;;) {
            const ssize_t n = ::read(m_read, buffer.data(), buffer.size());
            if (n <= 0) {
                return;
            }
            m_bytes.fetch_add(static_cast<uint64_t>(n), std::memory_order_acq_rel);
            if (m_rate > 0) {
                due = std::max(due, std::chrono::steady_clock::now()) + std::chrono::microseconds(n / m_rate);
                std::this_thread::sleep_until(due);
            }
        }
    }

    int64_t m_rate;
    int m_read = -1;
    int m_savedStdout = -1;
    std::atomic<uint64_t> m_bytes{0};
    std::thread m_reader;
};

// A frame of kFrameBytes in a mapping below 4 GiB (the notice's address is one word) and its notice.
struct stFRAME_t {
    stFRAME_t()
    {
        void* p = ::mmap(nullptr, kFrameBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (p == MAP_FAILED) {
            std::abort();
        }
        data = static_cast<uint8_t*>(p);
        std::memset(data, 0x5A, kFrameBytes);
        notice.cmd = STREAM_FRAME_VIDEO;
        notice.size = kFrameBytes;
        notice.addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
    }
    ~stFRAME_t() { ::munmap(data, kFrameBytes); }

    uint8_t* data = nullptr;
    stSTREAM_NOTICE_t notice{};
};

// What streamdump would do without its ring: the whole frame written out before the callback returns.
void writeFromCallback(void* notice)
{
    const auto* n = static_cast<const stSTREAM_NOTICE_t*>(notice);
    const auto* p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(n->addr));
    size_t left = n->size;
    while (left > 0) {
        const ssize_t w = ::write(STDOUT_FILENO, p, left);
        if (w <= 0) {
            return;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
}

// Each iteration: kBurst frames through the callback, then until the reader has them all.
void runFrames(benchmark::State& state, void (*callback)(void*))
{
    stFRAME_t frame;
    streamdump::g_settings = streamdump::stSETTINGS_t{};
    const unsigned long droppedBefore = streamdump::droppedFrames();
    ClStdoutPipe out(state.range(0));
    double heldSeconds = 0;
    uint64_t expected = 0;
    const auto burst = [&] {
        for (int i = 0; i < kBurst; ++i) {
            const auto start = std::chrono::steady_clock::now();
            callback(&frame.notice);
            heldSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        expected += static_cast<uint64_t>(kBurst) * kFrameBytes;
        out.waitFor(expected - static_cast<uint64_t>(streamdump::droppedFrames() - droppedBefore) * kFrameBytes);
    };
    // Warm-up, not timed: every slot of the 80 MiB ring written once, as in a tool that has run a while
    // (the first write of each page costs a fault).
    for (int slots = 0; slots < streamdump::kRingSlots; slots += kBurst) {
        burst();
    }
    heldSeconds = 0;
    const uint64_t warmBytes = out.bytes();
    for (auto _ : state) {
        burst();
    }
    const double frames = static_cast<double>(state.iterations()) * kBurst;
    state.counters["held_us_per_frame"] = heldSeconds / frames * 1e6;
    state.counters["dropped"] = static_cast<double>(streamdump::droppedFrames() - droppedBefore);
    state.SetBytesProcessed(static_cast<int64_t>(out.bytes() - warmBytes));
}

void BM_StdoutRing(benchmark::State& state)
{
    if (!streamdump::startRing()) {
        state.SkipWithError("ring not started");
        return;
    }
    runFrames(state, streamdump::stdout_callback);
    streamdump::stopRing();
}

void BM_WriteFromCallback(benchmark::State& state)
{
    runFrames(state, writeFromCallback);
}

// Argument: the reader's rate in MB/s, 0 for as fast as it reads.
BENCHMARK(BM_StdoutRing)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFromCallback)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
