// Test support for the inter-service link: a captured log, a captured trace, a service loop on a thread, raw records.
#pragma once

#include "AbstService.h"
#include "am_json.h"
#include "ipc_header.h"

#include <zmq.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ipc_test {

// The logger reads its target once, at its first line: the test binary points it
// at a scratch file before main, and the tests read the lines back.
class LogCapture {
public:
    static LogCapture& instance()
    {
        static LogCapture capture;
        return capture;
    }
    std::string text() const
    {
        std::ifstream in(m_path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Position to read new lines from.
    size_t mark() const { return text().size(); }
    std::string since(size_t mark) const
    {
        const std::string all = text();
        return mark < all.size() ? all.substr(mark) : std::string();
    }

private:
    LogCapture()
    {
        char dir[] = "/tmp/ipc-log-XXXXXX";
        if (mkdtemp(dir) != nullptr) {
            m_dir = dir;
            m_path = m_dir + "/log.txt";
        }
        setenv("AM_CAMERA_LOG_TARGET", ("file:" + m_path).c_str(), 1);
        setenv("AM_CAMERA_LOG_LEVEL", "debug", 1);
        std::atexit([] {
            std::remove(instance().m_path.c_str());
            rmdir(instance().m_dir.c_str());
        });
    }
    std::string m_dir;
    std::string m_path;
};

// Instantiated at load time so the environment is set before any log line.
inline const bool g_logCaptureReady = (LogCapture::instance(), true);

// The service loop's trace lines, kept for the test instead of the system log.
class TraceCapture : public apps_service::ClServiceTrace {
public:
    void open(const char* ident) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ident = ident;
    }
    void write(int priority, const char* line) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.emplace_back(priority, line);
    }
    std::vector<std::pair<int, std::string>> take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_lines, {});
    }
    std::string ident()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ident;
    }

private:
    std::mutex m_mutex;
    std::string m_ident;
    std::vector<std::pair<int, std::string>> m_lines;
};

inline TraceCapture& traceCapture()
{
    static TraceCapture* capture = [] {
        auto* c = new TraceCapture;
        apps_service::setServiceTrace(c);
        return c;
    }();
    return *capture;
}

inline stIPCHEADER_t record(int id, const std::string& text = {}, int length = -1, int result = 0)
{
    stIPCHEADER_t r;
    std::memset(&r, 0, sizeof(r));
    r.id = id;
    std::memcpy(r.data, text.data(), std::min(text.size(), static_cast<size_t>(IPC_DATA_SIZE)));
    r.length = length < 0 ? static_cast<int>(text.size()) : length;
    r.result = result;
    return r;
}

inline std::string text(const stIPCHEADER_t& r)
{
    return am::json::fieldText(r.data, IPC_DATA_SIZE);
}

inline std::vector<unsigned char> bytes(const stIPCHEADER_t& r)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&r);
    return std::vector<unsigned char>(p, p + sizeof(r));
}

// A service object whose loop runs on a thread of its own, as a service program's worker runs it.
template <class Service>
class ServiceThread {
public:
    template <class... Args>
    explicit ServiceThread(Args&&... args) : m_service(std::forward<Args>(args)...)
    {
    }
    ~ServiceThread() { stop(); }
    Service& service() { return m_service; }
    void start()
    {
        m_thread = std::thread([this] { m_result = m_service.exec(); });
    }
    // Sets the stop flag and waits for the loop; exec's result.
    int stop()
    {
        m_service.setTerminate(true);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_result;
    }

private:
    Service m_service;
    std::thread m_thread;
    int m_result = -99;
};

// A bare hub: a request socket that sends raw bytes and reads the raw answer.
class RawHub {
public:
    // A routing id as the hub names its sockets ("<process>/<socket>"), or the router's own.
    explicit RawHub(const std::string& endpoint, int timeoutMs = 3000, const std::string& routingId = {})
        : m_socket(m_context, zmq::socket_type::req)
    {
        m_socket.set(zmq::sockopt::linger, 0);
        if (!routingId.empty()) {
            m_socket.set(zmq::sockopt::routing_id, routingId);
        }
        m_socket.set(zmq::sockopt::rcvtimeo, timeoutMs);
        m_socket.connect(endpoint);
    }
    // Sends bytes, returns the answer's bytes (empty after the time-out).
    std::vector<unsigned char> exchange(const void* data, size_t size)
    {
        m_socket.send(zmq::const_buffer(data, size), zmq::send_flags::none);
        zmq::message_t answer;
        if (!m_socket.recv(answer, zmq::recv_flags::none)) {
            return {};
        }
        const auto* p = static_cast<const unsigned char*>(answer.data());
        return std::vector<unsigned char>(p, p + answer.size());
    }
    std::vector<unsigned char> exchange(const stIPCHEADER_t& r) { return exchange(&r, sizeof(r)); }

private:
    zmq::context_t m_context;
    zmq::socket_t m_socket;
};

inline stIPCHEADER_t asRecord(const std::vector<unsigned char>& b)
{
    stIPCHEADER_t r;
    std::memset(&r, 0, sizeof(r));
    std::memcpy(&r, b.data(), std::min(b.size(), sizeof(r)));
    return r;
}

}  // namespace ipc_test

namespace ipc_test {

// A bare service: a reply socket on a free loopback port that records every
// request and answers it as the test says (or, with no answer, never).
class RawServicePeer {
public:
    using Answer = std::function<bool(const stIPCHEADER_t& request, stIPCHEADER_t& answer)>;

    // Binds a free loopback port, or endpoint (retrying while a predecessor releases it).
    explicit RawServicePeer(Answer answer = nothingToSend, const std::string& endpoint = "tcp://127.0.0.1:*")
        : m_answer(std::move(answer)), m_socket(m_context, zmq::socket_type::rep)
    {
        m_socket.set(zmq::sockopt::linger, 0);
        m_socket.set(zmq::sockopt::rcvtimeo, 20);
        for (int attempt = 0;; ++attempt) {
            try {
                m_socket.bind(endpoint);
                break;
            } catch (const zmq::error_t&) {
                if (attempt >= 50) {
                    throw;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        m_endpoint = m_socket.get(zmq::sockopt::last_endpoint);
        m_thread = std::thread([this] { run(); });
    }
    ~RawServicePeer() { close(); }
    void close()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        m_socket.close();
    }
    const std::string& endpoint() const { return m_endpoint; }
    std::vector<std::vector<unsigned char>> received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    std::vector<int> receivedIds()
    {
        std::vector<int> ids;
        for (const auto& r : received()) {
            ids.push_back(asRecord(r).id);
        }
        return ids;
    }
    static bool nothingToSend(const stIPCHEADER_t&, stIPCHEADER_t& answer)
    {
        answer = record(IPC_NOTHING_TO_SEND);
        return true;
    }

private:
    void run()
    {
        bool answering = true;
        while (!m_stop) {
            zmq::message_t request;
            if (!answering || !m_socket.recv(request, zmq::recv_flags::none)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(answering ? 0 : 10));
                continue;
            }
            const auto* p = static_cast<const unsigned char*>(request.data());
            std::vector<unsigned char> got(p, p + request.size());
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.push_back(got);
            }
            stIPCHEADER_t answer = record(IPC_NOTHING_TO_SEND);
            if (m_answer(asRecord(got), answer)) {
                m_socket.send(zmq::const_buffer(&answer, sizeof(answer)), zmq::send_flags::none);
            } else {
                answering = false;  // hung: a reply socket cannot take the next request
            }
        }
    }

    Answer m_answer;
    zmq::context_t m_context;
    zmq::socket_t m_socket;
    std::string m_endpoint;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::vector<unsigned char>> m_received;
    std::thread m_thread;
};

}  // namespace ipc_test
