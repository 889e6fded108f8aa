// What a serial request costs the hub's serial polling thread, from the received record to the queued
// answer, on the in-process hub rig against rtossim:
//
// - frame_rotation_angle: message 230, no camera-link command (the setter stores and asks for the save);
// - frame_zoom_tele: message 205, one camera-link exchange (0xE0100, 0x200);
// - bare_sender: the connecter's sender of a ready answer record;
// - bare_zoom_tele: the camera-link exchange of (0xE0100, 0x200) alone.
//
// The closing note gives the frame's own cost: 230 less the bare sender, 205 less the exchange and the
// sender. Binds the services' ports: run it in a private network namespace, e.g.
//   tests/testkit/ns-run build-release/tests/services/system/connecter/serial_frame_benchmark
#include "clSerialConnecter.h"
#include "hub_rig.h"
#include "zuvoMsgApi.h"
#include "zuvocamlink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using hubrig::HubRigEnvironment;

const char* const kRotation = R"({"dest": "system", "src": "serial", "port": "p", "id": 3, "rotation angle": 1})";
const char* const kZoomTele = R"({"dest": "system", "src": "serial", "port": "p", "id": 4, "zoom": {"tele": 3}})";

// Answers are taken out every few requests, below the queue's warning size, outside the timing.
constexpr int kDrainEvery = 16;

void drain(benchmark::State& state, int& queued)
{
    if (++queued < kDrainEvery) {
        return;
    }
    state.PauseTiming();
    for (int i = 0; i < queued; ++i) {
        clSerialConnecter::getInstance()->receiver();
    }
    HubRigEnvironment::service("serial").clear();
    queued = 0;
    state.ResumeTiming();
}

template <int (*Handler)(void*, int, void*, int)>
void frame(benchmark::State& state, int id, const char* text)
{
    const stIPCHEADER_t request = am::testkit::makeServiceRecord(id, text);
    int queued = 0;
    for (auto _ : state) {
        stIPCHEADER_t copy = request;  // as the receive step hands over the received record
        if (Handler(&copy, IPC_MESSAGE_SIZE, nullptr, 0) != 0) {
            state.SkipWithError("the handler gave no answer");
            break;
        }
        drain(state, queued);
    }
}

void frame_rotation_angle(benchmark::State& state)
{
    frame<clSerialConnecter::ON_IPC_SERIAL_ROTATIONANGLE_SET>(state, IPC_SERIAL_ROTATIONANGLE_SET, kRotation);
}
BENCHMARK(frame_rotation_angle)->Unit(benchmark::kMicrosecond)->UseRealTime();

void frame_zoom_tele(benchmark::State& state)
{
    frame<clSerialConnecter::ON_IPC_SERIAL_ZOOM_ACTION>(state, IPC_SERIAL_ZOOM_ACTION, kZoomTele);
}
BENCHMARK(frame_zoom_tele)->Unit(benchmark::kMicrosecond)->UseRealTime();

void bare_sender(benchmark::State& state)
{
    stIPCHEADER_t ready = am::testkit::makeServiceRecord(
        IPC_SERIAL_ROTATIONANGLE_SET, R"({"dest": "serial", "id": 3, "port": "p", "rotation angle": "success", "src": "system"})");
    int queued = 0;
    for (auto _ : state) {
        if (clSerialConnecter::getInstance()->sender(&ready) != 0) {
            state.SkipWithError("sender refused");
            break;
        }
        drain(state, queued);
    }
}
BENCHMARK(bare_sender)->Unit(benchmark::kMicrosecond)->UseRealTime();

void bare_zoom_tele(benchmark::State& state)
{
    unsigned int words[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        if (ClZuvoZodo::getInstance()->setZuvoZoomTele(3, words) != 0) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
}
BENCHMARK(bare_zoom_tele)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The console's lines, and the real time of each run kept for the note.
class ClNoteReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void note() const
    {
        const auto time = [this](const char* name) {
            const auto found = m_times.find(name);
            return found == m_times.end() ? 0.0 : found->second;
        };
        std::printf("frame alone: 230 %.1f us (less the sender), 205 %.1f us (less the exchange and the sender)\n",
                    time("frame_rotation_angle/real_time") - time("bare_sender/real_time"),
                    time("frame_zoom_tele/real_time") - time("bare_zoom_tele/real_time") - time("bare_sender/real_time"));
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Error lines only: the info and debug lines of each request would measure the log file.
    hubtest::LogCapture::instance();
    setenv("AM_CAMERA_LOG_LEVEL", "error", 1);
    HubRigEnvironment rig;
    rig.SetUp();
    if (ClStateMachine::s_pInstance == nullptr || ClStateMachine::s_pInstance->m_pSettingBlock == nullptr) {
        return 1;
    }
    ClZuvoFunctionExecution::setLinks(&HubRigEnvironment::links());
    ClNoteReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.note();
    rig.TearDown();
    benchmark::Shutdown();
    return 0;
}
