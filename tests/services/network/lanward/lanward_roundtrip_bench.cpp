// LAN round trips of 16 concurrent clients, each on its own address: {"freeze": "status"} answered by lanward,
// and the same bytes echoed by a bare TCP server in this process; and the rate of connections that four
// clients open and end at once (each with one request, or with a reset). Run it in the private network
// (tests/testkit/ns-run); AM_LANWARD_PROGRAM names another build of lanward.
#include "lanward_test_support.h"
#include "service_process.h"

#include "am_testkit.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using am::testkit::FakeHub;
using am::testkit::SandboxRoot;
using am::testkit::ServiceProcess;
using lanward_test::LanClient;

constexpr int kClients = 16;
constexpr uint16_t kEchoPort = 5137;
const std::string kRequest = R"({"freeze": "status"})";
const std::string kAnswer = R"({"freeze": 1})";

struct Rig {
    SandboxRoot sandbox;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<FakeHub> hub;
};

Rig* g_pRig = nullptr;  // made in main before any benchmark thread, removed after the run

std::unique_ptr<Rig> startLanward()
{
    auto rig = std::make_unique<Rig>();
    rig->sandbox.writeFile("/run/shm/camera.conf", lanward_test::settingsBlock({{4, 1}, {240, 1}}));
    const char* program = std::getenv("AM_LANWARD_PROGRAM");
    rig->service = std::make_unique<ServiceProcess>(rig->sandbox, program != nullptr ? program : LANWARD, "lanward");
    rig->service->start();
    rig->hub = std::make_unique<FakeHub>("tcp://127.0.0.1:2005", 0x10010);
    rig->hub->poll();
    rig->hub->request(4, R"({"dest": "network", "shared memory": "already", "src": "system"})");
    am::testkit::waitUntil([] { return LanClient(250).connected(); });
    return rig;
}

// A bare echo on TCP: one thread per connection, each read written back as it came.
class EchoServer {
public:
    EchoServer()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kEchoPort);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_listener, 64);
        std::thread([this] {
            for (;;) {
                const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    return;
                }
                std::thread([client] {
                    char buffer[4096];
                    for (ssize_t n; (n = recv(client, buffer, sizeof(buffer), 0)) > 0;) {
                        if (send(client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
                            break;
                        }
                    }
                    close(client);
                }).detach();
            }
        }).detach();
    }

private:
    int m_listener = -1;
};

// One client per benchmark thread, on 127.0.0.(10 + thread), asking one request at a time.
void roundTrips(benchmark::State& state, uint16_t port, const std::string& expected)
{
    LanClient client(10 + state.thread_index(), port);
    if (!client.connected()) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::chrono::nanoseconds waited{0};
    for (auto _ : state) {
        const auto sent = std::chrono::steady_clock::now();
        if (client.ask(kRequest) != expected) {
            state.SkipWithError("wrong answer");
            break;
        }
        waited += std::chrono::steady_clock::now() - sent;
    }
    // Round trips per second of all clients together; the mean round trip of one client.
    state.SetItemsProcessed(state.iterations());
    if (state.iterations() > 0) {
        state.counters["latency_us"] = benchmark::Counter(
            std::chrono::duration<double, std::micro>(waited).count() / static_cast<double>(state.iterations()),
            benchmark::Counter::kAvgThreads);
    }
}

void BM_LanwardFreezeStatus(benchmark::State& state)
{
    if (g_pRig == nullptr) {
        state.SkipWithError("lanward is not running");
        return;
    }
    roundTrips(state, lanward_test::kLanPort, kAnswer);
}
BENCHMARK(BM_LanwardFreezeStatus)->Threads(kClients)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// Connections per second: each a connect, then one request and its answer and a close, or a reset at once.
void connectionChurn(benchmark::State& state, bool ask)
{
    if (g_pRig == nullptr) {
        state.SkipWithError("lanward is not running");
        return;
    }
    char buffer[256];
    for (auto _ : state) {
        const int fd = lanward_test::connectFrom(100 + state.thread_index());
        if (fd < 0) {
            state.SkipWithError("cannot connect");
            break;
        }
        if (ask) {
            if (send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kRequest.size()) ||
                recv(fd, buffer, sizeof(buffer), 0) != static_cast<ssize_t>(kAnswer.size())) {
                close(fd);
                state.SkipWithError("no answer");
                break;
            }
            close(fd);
        } else {
            lanward_test::resetConnection(fd);
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (!g_pRig->service->child().running()) {
        state.SkipWithError("lanward ended");
    }
}

void BM_LanwardConnectAskClose(benchmark::State& state)
{
    connectionChurn(state, true);
}
BENCHMARK(BM_LanwardConnectAskClose)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_LanwardConnectReset(benchmark::State& state)
{
    connectionChurn(state, false);
}
BENCHMARK(BM_LanwardConnectReset)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_BareEcho(benchmark::State& state)
{
    roundTrips(state, kEchoPort, kRequest);
}
BENCHMARK(BM_BareEcho)->Threads(kClients)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv)
{
    if (!am::testkit::inPrivateNetwork()) {
        std::fprintf(stderr, "run it in the private network: tests/testkit/ns-run %s\n", argv[0]);
        return 1;
    }
    umask(022);
    // Both servers stand before any benchmark thread runs: the sandbox sets the environment.
    std::unique_ptr<Rig> rig = startLanward();
    g_pRig = rig.get();
    static EchoServer echo;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
