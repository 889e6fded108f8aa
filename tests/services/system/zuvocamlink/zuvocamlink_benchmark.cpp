// Camera-link round trip: one query from ClZuvoZodo through the RTOS link library to the simulated RTOS and back.
#include "camlink_rtos_fixture.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CamlinkRoundTrip(benchmark::State& state)
{
    auto& sim = camlinktest::SimulatedRtos::instance();
    if (!sim.running()) {
        state.SkipWithError(sim.failure().c_str());
        return;
    }
    ClZuvoZodo* client = ClZuvoZodo::getInstance();
    unsigned int r[4];
    for (auto _ : state) {
        if (client->getRotate(r) != 0) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
}
BENCHMARK(BM_CamlinkRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    camlinktest::SimulatedRtos::instance();
    // Quiet client: its info line per answer would measure the disk. The logger reads the
    // level at its first line, which comes after this.
    setenv("AM_CAMERA_LOG_LEVEL", "error", 1);
    benchmark::RunSpecifiedBenchmarks();
    camlinktest::SimulatedRtos::instance().stop();
    benchmark::Shutdown();
    return 0;
}
