// uacplay's staging buffer (append at the end, whole periods taken from the start, the rest moved down) against
// a plain ring of the same size, in steady state: one audio frame in, the periods the device takes out.
#include "uac_staging.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// 48 kHz, two 16-bit channels, 20 ms periods, as uacplay sets the device.
constexpr size_t kPeriodBytes = 48000 * 4 * 20 / 1000;

// The ring a reader might expect instead: the same capacity and drop rule, no moves, periods that wrap
// copied out in two pieces.
struct stPLAIN_RING_t {
    uint8_t data[UAC_STAGING_CAPACITY];
    size_t head = 0;  // oldest byte
    size_t fill = 0;
    uint8_t bounce[kPeriodBytes];

    void append(const uint8_t* frame, size_t length)
    {
        const size_t capacity = sizeof data;
        if (length >= capacity) {
            std::memcpy(data, frame + (length - capacity), capacity);
            head = 0;
            fill = capacity;
            return;
        }
        if (fill + length > capacity) {
            const size_t d = fill + length - capacity;
            head = (head + d) % capacity;
            fill -= d;
        }
        const size_t tail = (head + fill) % capacity;
        const size_t first = length < capacity - tail ? length : capacity - tail;
        std::memcpy(data + tail, frame, first);
        std::memcpy(data, frame + first, length - first);
        fill += length;
    }

    template <typename Write>
    size_t drain(size_t periodBytes, size_t maxBytes, Write write)
    {
        const size_t capacity = sizeof data;
        size_t taken = 0;
        size_t budget = maxBytes < fill ? maxBytes : fill;
        while (budget >= periodBytes) {
            const uint8_t* period = data + head;
            if (head + periodBytes > capacity) {
                const size_t first = capacity - head;
                std::memcpy(bounce, data + head, first);
                std::memcpy(bounce + first, data, periodBytes - first);
                period = bounce;
            }
            if (!write(period, periodBytes)) {
                break;
            }
            head = (head + periodBytes) % capacity;
            fill -= periodBytes;
            taken += periodBytes;
            budget -= periodBytes;
        }
        return taken;
    }
};

// The device's side of a period write: the bytes copied into its buffer, as snd_pcm_writei does.
struct stDEVICE_t {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kPeriodBytes);
    bool operator()(const uint8_t* data, size_t bytes)
    {
        std::memcpy(buffer.data(), data, bytes);
        benchmark::DoNotOptimize(buffer.data());
        return true;
    }
};

// Arguments: frame bytes; bytes left staged after each drain (0: the device takes every whole period, else
// it lags by that much).
template <typename Buffer, typename Append, typename Drain>
void runSteadyState(benchmark::State& state, Buffer& buffer, Append append, Drain drain)
{
    const size_t frameBytes = static_cast<size_t>(state.range(0));
    const size_t backlog = static_cast<size_t>(state.range(1));
    std::vector<uint8_t> frame(frameBytes, 0x3C);
    stDEVICE_t device;
    while (buffer.fill < backlog) {
        append(buffer, frame.data(), frame.size());
    }
    for (auto _ : state) {
        append(buffer, frame.data(), frame.size());
        drain(buffer, buffer.fill > backlog ? buffer.fill - backlog : 0, device);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}

void BM_Staging(benchmark::State& state)
{
    auto staging = std::make_unique<stUAC_STAGING_t>();
    runSteadyState(
        state, *staging,
        [](stUAC_STAGING_t& s, const uint8_t* frame, size_t length) { uacStagingAppend(s, frame, length); },
        [](stUAC_STAGING_t& s, size_t maxBytes, stDEVICE_t& device) {
            return uacStagingDrain(s, kPeriodBytes, maxBytes,
                                   [&device](const uint8_t* data, size_t bytes) { return device(data, bytes); });
        });
}

void BM_PlainRing(benchmark::State& state)
{
    auto ring = std::make_unique<stPLAIN_RING_t>();
    runSteadyState(
        state, *ring, [](stPLAIN_RING_t& r, const uint8_t* frame, size_t length) { r.append(frame, length); },
        [](stPLAIN_RING_t& r, size_t maxBytes, stDEVICE_t& device) {
            return r.drain(kPeriodBytes, maxBytes,
                           [&device](const uint8_t* data, size_t bytes) { return device(data, bytes); });
        });
}

void frameArguments(benchmark::internal::Benchmark* b)
{
    for (int64_t frame : {1024, 4096}) {
        for (int64_t backlog : {0, 19200, 96000}) {  // none, 100 ms (the start threshold), 500 ms
            b->Args({frame, backlog});
        }
    }
}

BENCHMARK(BM_Staging)->Apply(frameArguments);
BENCHMARK(BM_PlainRing)->Apply(frameArguments);

}  // namespace

BENCHMARK_MAIN();
