// Benchmark: 100 KB of RTOS console output to a pty, one byte per write against each available run at once.
#include "term_rings.h"

#include <benchmark/benchmark.h>

#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace termbridge;

// One byte more than the ring can hold, since one of its 102400 cells stays free. Each iteration
// therefore needs two fills: 102399 bytes, then 1.
constexpr size_t kOutput = 100 * 1024;

// A pty whose other side is drained by a thread, so writes never block.
struct stPTY_t {
    int master = -1;
    int slave = -1;
    std::atomic<bool> done{false};
    std::thread reader;
    stPTY_t()
    {
        openpty(&master, &slave, nullptr, nullptr, nullptr);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        // Raw mode keeps the terminal layer from changing the bytes, such as turning a line feed
        // into two characters.
        tcsetattr(slave, TCSANOW, &t);
        reader = std::thread([this] {
            char buf[65536];
            while (!done) {
                if (::read(master, buf, sizeof buf) <= 0) {
                    break;
                }
            }
        });
    }
    // The order matters: closing the last slave descriptor makes the blocked read on the master
    // fail, which ends the thread. The master is closed only after the join because the thread
    // still reads from it.
    ~stPTY_t()
    {
        done = true;
        ::close(slave);
        reader.join();
        ::close(master);
    }
};

// The RTOS fills the ring with the next piece of output; the amount put in.
size_t fill(std::vector<uint8_t>& area, size_t left)
{
    const uint32_t read = loadWord(area.data(), kOutRead);
    uint32_t write = loadWord(area.data(), kOutWrite);
    size_t put = 0;
    // Stops one cell short of the read index, since equal indices mean an empty ring.
    while (put < left && (write + 1) % kRingSize != read) {
        area[kOutRing + write] = 'a' + static_cast<uint8_t>(put % 26);
        write = (write + 1) % kRingSize;
        ++put;
    }
    // The index is stored after the bytes, so the ring's reader is not shown cells that are still
    // unwritten.
    storeWord(area.data(), kOutWrite, write);
    return put;
}

void BM_OneBytePerWrite(benchmark::State& state)
{
    stPTY_t pty;
    std::vector<uint8_t> area(kAreaSize);
    for (auto _ : state) {
        ClOutputRing ring(area.data());
        size_t left = kOutput;
        while (left > 0 || !ring.empty()) {
            left -= fill(area, left);
            while (!ring.empty()) {
                const uint8_t byte = ring.take();
                (void)::write(pty.slave, &byte, 1);
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kOutput);
}

void BM_RunPerWrite(benchmark::State& state)
{
    stPTY_t pty;
    std::vector<uint8_t> area(kAreaSize);
    for (auto _ : state) {
        ClOutputRing ring(area.data());
        size_t left = kOutput;
        while (left > 0 || !ring.empty()) {
            left -= fill(area, left);
            const uint8_t* run = nullptr;
            size_t n;
            while ((n = ring.run(&run)) > 0) {
                const ssize_t w = ::write(pty.slave, run, n);
                // A write may take only part of the run. Only what was accepted is consumed, and
                // the next run() starts with the rest.
                ring.consume(w > 0 ? static_cast<size_t>(w) : 0);
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kOutput);
}

BENCHMARK(BM_OneBytePerWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunPerWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
