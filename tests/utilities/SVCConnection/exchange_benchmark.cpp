// One hub-to-service exchange through the framework against a bare request/reply pair on the same machine.
//
// The service loop waits for the next request and serves it as it arrives, so an
// exchange costs the framework's own work on each side, measured apart:
// - hub: clSvcConnection's sender and receiver against a bare reply socket, next
//   to a bare request socket against the same one;
// - service: a batch of hubs sends at once, so the requests are pending when the
//   loop looks and it serves them back to back; the median gap between answers is
//   the loop's time per exchange, next to the same gap of a bare reply loop.
#include "AbstService.h"
#include "clsvcconnection.h"

#include <benchmark/benchmark.h>
#include <zmq.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int ID_COMMAND = 306;
constexpr int BATCH_HUBS = 16;
const char* const REQUEST_TEXT = "{\"dest\": \"network\", \"src\": \"system\", \"zoom\": {\"tele\": 3}}";

// Trace lines would go to the system log, which a benchmark machine may lack.
class NoTrace : public apps_service::ClServiceTrace {
public:
    void open(const char*) override {}
    void write(int, const char*) override {}
};

int ON_COMMAND(void*, int, void* response, int responseLength)
{
    std::snprintf(static_cast<char*>(response), static_cast<size_t>(responseLength), "{\"zoom\": \"ok\"}");
    return 0;
}

int ON_ANSWER(void*, int, void*, int)
{
    return 0;
}

const stMSGHANDLER_t SERVICE_MAP[] = {{ID_COMMAND, ON_COMMAND}};
const stMSGHANDLER_t HUB_MAP[] = {{ID_COMMAND, ON_ANSWER}};

class BenchService : public apps_service::AbstService {
public:
    BenchService() : AbstService(ZMQ_REP) {}
};

// The framework's service loop on a thread of its own.
struct FrameworkService {
    FrameworkService()
    {
        apps_service::setServiceTrace(&trace);
        service.initialize("tcp://127.0.0.1:*", "lanward");
        service.registerMsgmap(SERVICE_MAP, 1);
        endpoint = service.boundEndpoint();
        thread = std::thread([this] { service.exec(); });
    }
    ~FrameworkService()
    {
        service.setTerminate(true);
        thread.join();
    }
    NoTrace trace;
    BenchService service;
    std::string endpoint;
    std::thread thread;
};

// A bare reply socket answering every request with one record.
struct BareService {
    BareService() : socket(context, zmq::socket_type::rep)
    {
        socket.set(zmq::sockopt::linger, 0);
        socket.set(zmq::sockopt::rcvtimeo, 50);
        socket.bind("tcp://127.0.0.1:*");
        endpoint = socket.get(zmq::sockopt::last_endpoint);
        thread = std::thread([this] {
            stIPCHEADER_t record;
            while (!stop) {
                if (!socket.recv(zmq::mutable_buffer(&record, sizeof(record)))) {
                    continue;
                }
                std::memset(record.data, 0, sizeof(record.data));
                std::snprintf(record.data, sizeof(record.data), "{\"zoom\": \"ok\"}");
                record.length = IPC_DATA_SIZE;
                socket.send(zmq::const_buffer(&record, sizeof(record)), zmq::send_flags::none);
            }
        });
    }
    ~BareService()
    {
        stop = true;
        thread.join();
    }
    zmq::context_t context;
    zmq::socket_t socket;
    std::string endpoint;
    std::atomic<bool> stop{false};
    std::thread thread;
};

FrameworkService* g_framework = nullptr;
BareService* g_bare = nullptr;

stIPCHEADER_t command()
{
    stIPCHEADER_t message;
    std::memset(&message, 0, sizeof(message));
    message.id = ID_COMMAND;
    std::snprintf(message.data, sizeof(message.data), "%s", REQUEST_TEXT);
    message.length = static_cast<int>(std::strlen(REQUEST_TEXT));
    return message;
}

// One hub: one exchange per call.
class Hub {
public:
    virtual ~Hub() = default;
    virtual bool exchange() = 0;
};

// Through the framework: queue the command, one exchange, dispatch the answer.
class FrameworkHub : public Hub {
public:
    explicit FrameworkHub(const std::string& endpoint) : m_message(command())
    {
        m_connection.registerMsgmap(HUB_MAP, 1);
        m_ready = m_connection.initialize(endpoint) == 0;
        // Records wait in the queue until the service is connected.
        for (int i = 0; m_ready && i < 400 && !m_connection.serviceConnected(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool exchange() override { return m_ready && m_connection.sender(&m_message) == 0 && m_connection.receiver() == 0; }

private:
    clSvcConnection m_connection;
    stIPCHEADER_t m_message;
    bool m_ready = false;
};

// The same record over a bare request socket.
class BareHub : public Hub {
public:
    explicit BareHub(const std::string& endpoint) : m_socket(m_context, zmq::socket_type::req), m_message(command())
    {
        m_socket.set(zmq::sockopt::linger, 0);
        m_socket.connect(endpoint);
    }
    bool exchange() override
    {
        m_socket.send(zmq::const_buffer(&m_message, sizeof(m_message)), zmq::send_flags::none);
        return m_socket.recv(zmq::mutable_buffer(&m_answer, sizeof(m_answer))).has_value();
    }

private:
    zmq::context_t m_context;
    zmq::socket_t m_socket;
    stIPCHEADER_t m_message;
    stIPCHEADER_t m_answer;
};

using HubMaker = std::function<std::unique_ptr<Hub>()>;

void singleHub(benchmark::State& state, const HubMaker& make)
{
    auto hub = make();
    for (auto _ : state) {
        if (!hub->exchange()) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// HUBS threads, each with its hub; a round lets all of them exchange once at the
// same moment and returns the median gap between the answers.
class Batch {
public:
    explicit Batch(const HubMaker& make)
    {
        for (int i = 0; i < BATCH_HUBS; ++i) {
            m_threads.emplace_back([this, hub = make(), i]() mutable { run(*hub, i); });
        }
    }
    ~Batch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_start.notify_all();
        for (auto& t : m_threads) {
            t.join();
        }
    }
    // Seconds per exchange while the service is busy; negative when an exchange failed.
    double round()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done = 0;
        m_failed = false;
        ++m_generation;
        m_start.notify_all();
        m_finished.wait(lock, [this] { return m_done == BATCH_HUBS; });
        if (m_failed) {
            return -1;
        }
        std::vector<Clock::time_point> ends = m_ends;
        std::sort(ends.begin(), ends.end());
        std::vector<double> gaps;
        for (size_t i = 1; i < ends.size(); ++i) {
            gaps.push_back(std::chrono::duration<double>(ends[i] - ends[i - 1]).count());
        }
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        return gaps[gaps.size() / 2];
    }

private:
    using Clock = std::chrono::steady_clock;
    void run(Hub& hub, int index)
    {
        unsigned seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_start.wait(lock, [&] { return m_stop || m_generation != seen; });
                if (m_stop) {
                    return;
                }
                seen = m_generation;
            }
            const bool ok = hub.exchange();
            const auto end = Clock::now();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ends[static_cast<size_t>(index)] = end;
            m_failed = m_failed || !ok;
            if (++m_done == BATCH_HUBS) {
                m_finished.notify_one();
            }
        }
    }

    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_start;
    std::condition_variable m_finished;
    unsigned m_generation = 0;
    int m_done = 0;
    bool m_failed = false;
    bool m_stop = false;
    std::vector<Clock::time_point> m_ends = std::vector<Clock::time_point>(BATCH_HUBS);
    std::vector<std::thread> m_threads;
};

void busyService(benchmark::State& state, const HubMaker& make)
{
    Batch batch(make);
    batch.round();  // connects every hub
    for (auto _ : state) {
        const double perExchange = batch.round();
        if (perExchange < 0) {
            state.SkipWithError("exchange failed");
            break;
        }
        state.SetIterationTime(perExchange);
    }
    state.SetItemsProcessed(state.iterations());
}

const HubMaker frameworkHubToFramework = [] { return std::make_unique<FrameworkHub>(g_framework->endpoint); };
const HubMaker frameworkHubToBare = [] { return std::make_unique<FrameworkHub>(g_bare->endpoint); };
const HubMaker bareHubToBare = [] { return std::make_unique<BareHub>(g_bare->endpoint); };

BENCHMARK_CAPTURE(singleHub, hub_framework, frameworkHubToBare)->UseRealTime();
BENCHMARK_CAPTURE(singleHub, hub_bare, bareHubToBare)->UseRealTime();
BENCHMARK_CAPTURE(busyService, service_framework, frameworkHubToFramework)->Iterations(30)->UseManualTime();
BENCHMARK_CAPTURE(busyService, service_bare, bareHubToBare)->Iterations(300)->UseManualTime();
BENCHMARK_CAPTURE(singleHub, idle_framework, frameworkHubToFramework)->Iterations(20)->UseRealTime();

// Prints the ratios of the times per exchange once every run is in.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            // With --benchmark_repetitions the median, which comes after the single runs, holds.
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") {
                continue;
            }
            if (!run.error_occurred && (aggregate || run.iterations > 0)) {
                // "singleHub/hub_bare/real_time" -> "singleHub/hub_bare"
                const std::string name = run.benchmark_name();
                const size_t second = name.find('/', name.find('/') + 1);
                m_secondsPerExchange[name.substr(0, second)] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("hub side, framework/bare", "singleHub/hub_framework", "singleHub/hub_bare");
        ratio("service side while busy, framework/bare", "busyService/service_framework", "busyService/service_bare");
        ratio("one hub, idle service, framework/bare", "singleHub/idle_framework", "singleHub/hub_bare");
    }

private:
    void ratio(const char* what, const std::string& framework, const std::string& bare) const
    {
        const double f = perExchange(framework);
        const double b = perExchange(bare);
        if (f > 0 && b > 0) {
            std::printf("%s: %.1f us / %.1f us per exchange = %.2f\n", what, f * 1e6, b * 1e6, f / b);
        }
    }
    double perExchange(const std::string& name) const
    {
        const auto found = m_secondsPerExchange.find(name);
        return found == m_secondsPerExchange.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> m_secondsPerExchange;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    auto framework = std::make_unique<FrameworkService>();
    auto bare = std::make_unique<BareService>();
    g_framework = framework.get();
    g_bare = bare.get();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
