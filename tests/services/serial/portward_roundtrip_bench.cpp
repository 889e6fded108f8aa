// Round trips on the serial line: a GET answered by portward, a SET answered by a fake hub at its next
// poll, and a bare echo on the same kind of pty pair. Run it in the private network (tests/testkit/ns-run).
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

struct Rig {
    SandboxRoot sandbox;
    std::unique_ptr<SerialLine> line;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
};

Rig& portwardRig()
{
    static Rig* rig = [] {
        auto* r = new Rig;
        std::string block(476, '\0');
        block[240] = 1;  // camera picture is the output
        r->sandbox.writeFile("/run/shm/camera.conf", block);
        r->line = std::make_unique<SerialLine>(r->sandbox);
        r->service = std::make_unique<ServiceProcess>(r->sandbox, PORTWARD, "portward");
        r->service->start();
        r->hub = std::make_unique<FakeHub>("tcp://127.0.0.1:2002", 0x10002);
        am::testkit::waitUntil([&] { return r->hub->poll().has_value(); });
        r->hub->announceSettings("already");
        r->service->waitForLog("Open port");
        std::this_thread::sleep_for(200ms);
        return r;
    }();
    return *rig;
}

void BM_GetRoundtrip(benchmark::State& state)
{
    Rig& rig = portwardRig();
    for (auto _ : state) {
        rig.line->writeFrame("@STG;APT");
        if (rig.line->readFrame(2000ms).empty()) {
            state.SkipWithError("no reply");
            break;
        }
    }
}
BENCHMARK(BM_GetRoundtrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SetRoundtrip(benchmark::State& state)
{
    Rig& rig = portwardRig();
    for (auto _ : state) {
        rig.line->writeFrame("@MNS;OIA;NORMAL");
        auto request = rig.hub->nextMessage(2000ms);
        if (!request) {
            state.SkipWithError("no request");
            break;
        }
        rig.hub->answerSuccess(*request);
        if (rig.line->readFrame(2000ms).empty()) {
            state.SkipWithError("no reply");
            break;
        }
    }
}
BENCHMARK(BM_SetRoundtrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareEcho(benchmark::State& state)
{
    SandboxRoot sandbox;
    SerialLine line(sandbox);
    const int fd = open(sandbox.hostPath("/dev/ttyUSI1").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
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
        line.writeFrame("@STG;APT");
        if (line.readFrame(2000ms).empty()) {
            state.SkipWithError("no echo");
            break;
        }
    }
    stop.store(true);
    echo.join();
    close(fd);
}
BENCHMARK(BM_BareEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
    return 0;
}
