// One camera-link round trip through the RTOS link library and rtossim: request out, answer in.
#include "cmfwk.h"
#include "rtossim_testkit.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Times a camera-link query from send to answer. The benchmark thread sends on channel 1 and spins
// until onAnswer, registered on the channel 0 handle, has raised this counter. main starts the
// simulator before the benchmark opens its channels.
std::atomic<int> g_answers{0};

void onAnswer(uint8_t, uintptr_t, uint32_t length, uint32_t cont, uint32_t)
{
    // Only an answer that comes as one whole 32-byte frame counts; a longer one or a first piece
    // would leave the loop spinning.
    if (length == 32 && cont == 0) {
        g_answers.fetch_add(1, std::memory_order_release);
    }
}

void BM_CamlinkRoundTrip(benchmark::State& state)
{
    uint8_t send = CM_ZODO_INVALID_HANDLE;
    uint8_t receive = CM_ZODO_INVALID_HANDLE;
    if (CM_ZODO_Open(1, &send) != 0 || CM_ZODO_Open(0, &receive) != 0 ||
        CM_ZODO_SetReceiverCB(receive, &onAnswer) != 0) {
        state.SkipWithError("cannot open the camera-link channels");
        return;
    }
    const std::string request = am::testkit::camlinkRequest(0x80040100u, 0x100);
    for (auto _ : state) {
        // Read before the send, since the answer may be counted before CM_ZODO_Send returns; read
        // afterwards, the loop could wait for an answer already counted.
        const int before = g_answers.load(std::memory_order_acquire);
        if (CM_ZODO_Send(send, request.data(), static_cast<uint32_t>(request.size()), 1) != 0) {
            state.SkipWithError("send failed");
            break;
        }
        while (g_answers.load(std::memory_order_acquire) == before) {
        }
    }
    CM_ZODO_Close(receive);
    CM_ZODO_Close(send);
}
BENCHMARK(BM_CamlinkRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // One simulator for every repetition: the library keeps its connection for the process.
    am::testkit::stRTOS_WORLD_t world;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
