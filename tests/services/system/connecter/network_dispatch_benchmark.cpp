// What a LAN request costs the hub's network polling thread, next to the bare exchange of the framework.
//
// - exchange_bare: clSvcConnection's sender and receiver against a bare reply socket that answers every
//   request with nothing-to-send (id -1), as the framework's own exchange benchmark does;
// - request_and_reply: the network connecter's poll answered with message 357 (auto lock), its handler
//   run, and the next exchange carrying the reply: two exchanges and one handler;
// - handler_alone: the handler on a prepared record, its reply queued (the queue is drained outside the
//   timing).
// Binds the network service's port 2005: run it in a private network namespace, e.g.
//   tests/testkit/ns-run build-release/tests/services/system/connecter/network_dispatch_benchmark
#include "ClZuvoFunctionExecution.h"
#include "clNetworkConnecter.h"
#include "clsvcconnection.h"
#include "networkMessageIds.h"

#include <benchmark/benchmark.h>
#include <zmq.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char* const kAutoLock =
    R"({"addr": "192.0.2.20:50000", "auto lock state": "lock", "dest": "system", "id": 12, "src": "network"})";

stIPCHEADER_t recordOf(int id, const char* text)
{
    stIPCHEADER_t record;
    std::memset(&record, 0, sizeof(record));
    record.id = id;
    std::snprintf(record.data, sizeof(record.data), "%s", text);
    record.length = IPC_DATA_SIZE;
    return record;
}

// A bare reply socket: a poll of the network service is answered with the auto-lock request when
// scripted, everything else with nothing-to-send.
class BarePeer {
public:
    BarePeer(const std::string& endpoint, bool scripted) : m_socket(m_context, zmq::socket_type::rep)
    {
        m_socket.set(zmq::sockopt::linger, 0);
        m_socket.set(zmq::sockopt::rcvtimeo, 50);
        m_socket.bind(endpoint);
        m_endpoint = m_socket.get(zmq::sockopt::last_endpoint);
        m_thread = std::thread([this, scripted] {
            const stIPCHEADER_t request = recordOf(IPC_NETWORK_AUTO_LOCK_ACTION, kAutoLock);
            const stIPCHEADER_t nothing = recordOf(IPC_NOTHING_TO_SEND, "");
            stIPCHEADER_t received;
            while (!m_bStop) {
                if (!m_socket.recv(zmq::mutable_buffer(&received, sizeof(received)))) {
                    continue;
                }
                const bool poll = received.id == IPC_SYSTEM_TO_NETWORK_SOMETHING;
                const stIPCHEADER_t& answer = scripted && poll ? request : nothing;
                m_socket.send(zmq::const_buffer(&answer, sizeof(answer)), zmq::send_flags::none);
            }
        });
    }
    ~BarePeer()
    {
        m_bStop = true;
        m_thread.join();
    }
    const std::string& endpoint() const { return m_endpoint; }

private:
    zmq::context_t m_context;
    zmq::socket_t m_socket;
    std::string m_endpoint;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

int ON_NOTHING(void*, int, void*, int)
{
    return 0;
}
const stMSGHANDLER_t kNoMap[] = {{IPC_NETWORK_AUTO_LOCK_ACTION, ON_NOTHING}};

stIPCHEADER_t poll()
{
    stIPCHEADER_t record;
    std::memset(&record, 0, sizeof(record));
    record.id = IPC_SYSTEM_TO_NETWORK_SOMETHING;
    return record;
}

void exchange_bare(benchmark::State& state)
{
    BarePeer peer("tcp://127.0.0.1:*", false);
    clSvcConnection connection;
    connection.registerMsgmap(kNoMap, 1);
    if (connection.initialize(peer.endpoint()) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    stIPCHEADER_t message = poll();
    for (auto _ : state) {
        if (connection.sender(&message) != 0 || connection.receiver() != 0) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

clNetworkConnecter* networkConnecter(benchmark::State& state)
{
    ClZuvoFunctionExecution::create_instance();
    clNetworkConnecter* connecter = clNetworkConnecter::getInstance();
    if (connecter == nullptr) {
        state.SkipWithError("no network connecter");
    }
    return connecter;
}

void request_and_reply(benchmark::State& state)
{
    BarePeer peer(clNetworkConnecter::kEndpoint, true);
    clNetworkConnecter* connecter = networkConnecter(state);
    if (connecter == nullptr) {
        return;
    }
    stIPCHEADER_t message = poll();
    for (auto _ : state) {
        // The poll brings the request and runs its handler; the next exchange takes the reply out.
        if (connecter->sender(&message) != 0 || connecter->receiver() != 0 || connecter->receiver() != 0) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void handler_alone(benchmark::State& state)
{
    BarePeer peer(clNetworkConnecter::kEndpoint, false);
    clNetworkConnecter* connecter = networkConnecter(state);
    if (connecter == nullptr) {
        return;
    }
    stIPCHEADER_t request = recordOf(IPC_NETWORK_AUTO_LOCK_ACTION, kAutoLock);
    int queued = 0;
    for (auto _ : state) {
        stIPCHEADER_t copy = request;  // as the dispatcher hands over the received record
        if (clNetworkConnecter::ON_IPC_NETWORK_AUTO_LOCK_ACTION(&copy, IPC_MESSAGE_SIZE, nullptr, 0) != 0) {
            state.SkipWithError("handler failed");
            break;
        }
        if (++queued == 16) {
            // Below the queue's warning size: the replies go out without being timed.
            state.PauseTiming();
            while (queued-- > 0) {
                connecter->receiver();
            }
            queued = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(exchange_bare)->UseRealTime();
BENCHMARK(request_and_reply)->UseRealTime();
BENCHMARK(handler_alone)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    setenv("AM_CAMERA_LOG_TARGET", "null", 0);  // a target given to the run stays
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
