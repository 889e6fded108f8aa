// Stream link of libframelink against a bare ZODO exchange: notices per second from rtossim to the release.
#include "cmfwk.h"
#include "framelink.h"
#include "rtossim_testkit.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Measures how many stream notices per second pass from the simulator through a receiver and back
// as releases, once with the framelink library and once with a handwritten callback on the bare
// channels. Both benchmarks set up their receiver, let runStreams() drive the same stream, and
// close again, so the difference between them lies in the receiving side. The callbacks share only
// the counter g_notices with the measuring loop.
constexpr int kNoticesPerRun = 2000;

am::testkit::RtosSim* g_sim = nullptr;
std::atomic<int> g_notices{0};
// Global because the receiver callback gets no context pointer through which the handle could be
// passed.
uint8_t g_bareRelease = CM_ZODO_INVALID_HANDLE;

std::string videoNotice()
{
    std::vector<uint32_t> w(53, 0);
    w[0] = ZODO_STREAM_NOTICE_MAGIC;
    w[1] = 1;
    w[2] = ZODO_FRAME_CMD_SET;
    w[3] = STREAM_FRAME_VIDEO;
    w[9] = 4096;
    w[10] = 0x40001000u;
    return am::testkit::wordBytes(w);
}

void countNotice(void*)
{
    // Relaxed is enough: the loop needs only the count, and no other data is handed over through
    // it.
    g_notices.fetch_add(1, std::memory_order_relaxed);
}

// What a program without the library writes: copy the notice, map the address, release.
void bareCallback(uint8_t, uintptr_t data, uint32_t length, uint32_t, uint32_t)
{
    stSTREAM_NOTICE_t notice{};
    // A notice shorter than the structure leaves the remaining fields zero, and a longer one is
    // cut to its size.
    std::memcpy(&notice, reinterpret_cast<const void*>(data), std::min<size_t>(length, sizeof notice));
    notice.addr = static_cast<uint32_t>(CM_MM_phys_to_virt(notice.addr));
    countNotice(&notice);
    stSTREAM_RELEASE_t release = {ZODO_STREAM_RELEASE_MAGIC, ZODO_FRAME_VERSION, ZODO_FRAME_CMD_SET, notice.cmd, {}};
    std::memcpy(release.buf, notice.buf, sizeof release.buf);
    CM_ZODO_Send(g_bareRelease, &release, sizeof release, 1);
}

// One paced stream of kNoticesPerRun notices per iteration; each waits for the release of the last.
void runStreams(benchmark::State& state)
{
    const std::string notice = videoNotice();
    for (auto _ : state) {
        // Reset before the stream starts; afterwards it could wipe out notices that were already
        // counted.
        g_notices.store(0, std::memory_order_relaxed);
        g_sim->call({{"op", "stream"}, {"hex", am::testkit::RtosSim::toHex(notice)}, {"count", kNoticesPerRun}});
        while (g_notices.load(std::memory_order_relaxed) < kNoticesPerRun) {
            std::this_thread::yield();
        }
        // The last notice is counted before its release is sent, so the simulator is asked until
        // the stream has ended and the next iteration cannot overlap it.
        while (g_sim->call({{"op", "stream"}, {"status", true}})["running"].get<bool>()) {
        }
    }
    state.SetItemsProcessed(state.iterations() * kNoticesPerRun);
}

void BM_FramelinkStream(benchmark::State& state)
{
    stSTREAM_CALLBACKS_t table = {countNotice, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (Stream_zodo_ch_init(&table, 0, 0, ZODO_CH_STREAM_NOTICE, ZODO_CH_STREAM_RELEASE) != 0) {
        state.SkipWithError("cannot open the stream link");
        return;
    }
    runStreams(state);
    Stream_zodo_ch_close();
}
// Rates are based on wall-clock time, because much of the work and waiting happens outside the
// benchmark thread and its CPU time would miss it.
BENCHMARK(BM_FramelinkStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BareZodoStream(benchmark::State& state)
{
    uint8_t notices = CM_ZODO_INVALID_HANDLE;
    if (CM_ZODO_Open(ZODO_CH_STREAM_NOTICE, &notices) != 0 ||
        CM_ZODO_Open(ZODO_CH_STREAM_RELEASE, &g_bareRelease) != 0 ||
        CM_ZODO_SetReceiverCB(notices, bareCallback) != 0) {
        state.SkipWithError("cannot open the stream channels");
        return;
    }
    runStreams(state);
    // The callback is removed first, since it sends on g_bareRelease, which is closed next.
    CM_ZODO_SetReceiverCB(notices, nullptr);
    CM_ZODO_Close(g_bareRelease);
    CM_ZODO_Close(notices);
}
BENCHMARK(BM_BareZodoStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    am::testkit::stRTOS_WORLD_t world;
    // Must be set before the benchmarks run, as runStreams() uses it unchecked; world lives until
    // main returns and so outlasts them.
    g_sim = &world.sim;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
