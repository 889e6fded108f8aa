// Round trips on the serial line: a GET answered by portward, a SET answered by a fake hub at its next
// poll, and a bare echo on the same pty pair. Run it in the private network (tests/testkit/ns-run).
#include "am_testkit.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::SandboxRoot;
using am::testkit::SerialLine;
using am::testkit::ServiceProcess;

// One sandbox and one socat pair for the whole run: the bare echo serves the service's end first,
// then portward opens it.
struct Rig {
    SandboxRoot sandbox;
    std::unique_ptr<SerialLine> line;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
};
std::unique_ptr<Rig> g_rig;

Rig& rig()
{
    if (!g_rig) {
        g_rig = std::make_unique<Rig>();
        std::string block(476, '\0');
        block[240] = 1;  // camera picture is the output
        g_rig->sandbox.writeFile("/run/shm/camera.conf", block);
        g_rig->line = std::make_unique<SerialLine>(g_rig->sandbox);
    }
    return *g_rig;
}

// portward on the rig's line, the settings announced and the port open.
Rig* portwardRig()
{
    Rig& r = rig();
    if (!r.line->ok()) {
        return nullptr;
    }
    if (!r.service) {
        r.service = std::make_unique<ServiceProcess>(r.sandbox, PORTWARD, "portward");
        r.hub = std::make_unique<FakeHub>("tcp://127.0.0.1:2002", 0x10002);
        if (!r.service->start() || !am::testkit::waitUntil([&] { return r.hub->poll().has_value(); }) ||
            !r.hub->announceSettings("already") || !r.service->waitForLog("Open port") ||
            !am::testkit::waitUntil([&] { return r.line->openedBy(r.service->child().pid()); })) {
            return nullptr;
        }
        std::this_thread::sleep_for(200ms);
    }
    return &r;
}

void BM_BareEcho(benchmark::State& state)
{
    Rig& r = rig();
    if (!r.line->ok() || r.service) {
        state.SkipWithError(r.service ? "the service's end is taken" : "no pty pair");
        return;
    }
    const int fd = open(r.sandbox.hostPath("/dev/ttyUSI1").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("the service's end does not open");
        return;
    }
    struct termios tio;
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        char buffer[256];
        while (!stop.load()) {
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n > 0 && write(fd, buffer, static_cast<size_t>(n)) < 0) {
                    break;
                }
            }
        }
    });
    for (auto _ : state) {
        r.line->writeFrame("@STG;APT");
        if (r.line->readFrame(2000ms).empty()) {
            state.SkipWithError("no echo");
            break;
        }
    }
    stop.store(true);
    echo.join();
    close(fd);
}
// First: the echo needs the service's end before portward holds it.
BENCHMARK(BM_BareEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetRoundtrip(benchmark::State& state)
{
    Rig* r = portwardRig();
    if (r == nullptr) {
        state.SkipWithError("portward not ready");
        return;
    }
    for (auto _ : state) {
        r->line->writeFrame("@STG;APT");
        if (r->line->readFrame(2000ms).empty()) {
            state.SkipWithError("no reply");
            break;
        }
    }
}
BENCHMARK(BM_GetRoundtrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SetRoundtrip(benchmark::State& state)
{
    Rig* r = portwardRig();
    if (r == nullptr) {
        state.SkipWithError("portward not ready");
        return;
    }
    // The two legs apart: frame to request at the hub, answer to reply at the controller.
    std::chrono::steady_clock::duration toHub{}, toController{};
    for (auto _ : state) {
        const auto written = std::chrono::steady_clock::now();
        r->line->writeFrame("@MNS;OIA;NORMAL");
        auto request = r->hub->nextMessage(2000ms);
        if (!request) {
            state.SkipWithError("no request");
            break;
        }
        const auto requested = std::chrono::steady_clock::now();
        r->hub->answerSuccess(*request);
        if (r->line->readFrame(2000ms).empty()) {
            state.SkipWithError("no reply");
            break;
        }
        toHub += requested - written;
        toController += std::chrono::steady_clock::now() - requested;
    }
    const auto perIteration = [&](std::chrono::steady_clock::duration total) {
        return benchmark::Counter(std::chrono::duration<double, std::micro>(total).count(), benchmark::Counter::kAvgIterations);
    };
    state.counters["to_hub_us"] = perIteration(toHub);
    state.counters["to_controller_us"] = perIteration(toController);
}
BENCHMARK(BM_SetRoundtrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (!am::testkit::inPrivateNetwork()) {
        std::fprintf(stderr, "run it in the private network: tests/testkit/ns-run %s\n", argv[0]);
        return 1;
    }
    umask(022);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_rig.reset();
    return 0;
}
