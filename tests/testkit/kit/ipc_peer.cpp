// Record peers for tests: either end of the 1548-byte inter-service exchange over ZeroMQ.
#include "ipc_peer.h"

#include <algorithm>
#include <cstring>

namespace am::testkit {

// Builds fixed-size records and carries them over ZeroMQ sockets, as the requesting or the
// replying end. The scripted peer runs the replying end on its own thread: it logs each record it
// receives and answers with the next queued one, or with "nothing to send". Its script and log are
// shared with the test under a mutex. A separate function empties a service's queue with many
// polls in flight at once.
stIPCHEADER_t makeRecord(int id, const std::string& text, int length, int result)
{
    stIPCHEADER_t record;
    std::memset(&record, 0, sizeof record);
    record.id = id;
    std::memcpy(record.data, text.data(), std::min(text.size(), sizeof record.data - 1));
    record.length = length;
    record.result = result;
    return record;
}

// Length is the text's own size, so "abc" gives 3, where a service record carries the full data
// size.
stIPCHEADER_t makeHubRecord(int id, const std::string& text)
{
    return makeRecord(id, text, static_cast<int>(text.size()));
}

stIPCHEADER_t makeServiceRecord(int id, const std::string& text, int result)
{
    stIPCHEADER_t record = makeRecord(id, text, IPC_DATA_SIZE, result);
    // Copied again because makeRecord keeps the last byte zero; here a text may fill the whole
    // data field, without a terminator.
    std::memcpy(record.data, text.data(), std::min(text.size(), sizeof record.data));
    return record;
}

std::string recordText(const stIPCHEADER_t& record)
{
    // The bounded length matters for a full data field, which has no terminating zero.
    return std::string(record.data, strnlen(record.data, sizeof record.data));
}

std::string recordBytes(const stIPCHEADER_t& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

IpcPeer::IpcPeer(zmq::socket_type type, std::string endpoint)
    : context_(1), socket_(context_, type), endpoint_(std::move(endpoint))
{
    // Closing the socket drops unsent messages; otherwise ending the context could wait for a peer
    // that never comes.
    socket_.set(zmq::sockopt::linger, 0);
}

IpcPeer::~IpcPeer() = default;

bool IpcPeer::send(const stIPCHEADER_t& record)
{
    return sendRaw(recordBytes(record));
}

bool IpcPeer::sendRaw(const std::string& bytes)
{
    try {
        return socket_.send(zmq::buffer(bytes), zmq::send_flags::none).has_value();
    } catch (const zmq::error_t&) {
        return false;
    }
}

// Nothing on a time-out and on a socket error alike.
std::optional<std::string> IpcPeer::receiveRaw(std::chrono::milliseconds timeout)
{
    try {
        socket_.set(zmq::sockopt::rcvtimeo, static_cast<int>(timeout.count()));
        zmq::message_t message;
        if (!socket_.recv(message, zmq::recv_flags::none)) {
            return std::nullopt;
        }
        // Kept for a message of any size, including one that receive() then refuses.
        lastSize_ = message.size();
        return message.to_string();
    } catch (const zmq::error_t&) {
        return std::nullopt;
    }
}

std::optional<stIPCHEADER_t> IpcPeer::receive(std::chrono::milliseconds timeout)
{
    const auto bytes = receiveRaw(timeout);
    if (!bytes || bytes->size() != sizeof(stIPCHEADER_t)) {
        return std::nullopt;
    }
    stIPCHEADER_t record;
    std::memcpy(&record, bytes->data(), sizeof record);
    return record;
}

IpcHubPeer::IpcHubPeer(const std::string& endpoint) : IpcPeer(zmq::socket_type::req, endpoint)
{
    // A request socket normally refuses to send again until it has its answer. Relaxed mode lets a
    // test go on after a time-out, and correlation drops the late answer to the earlier request
    // instead of taking it for the new one.
    socket_.set(zmq::sockopt::req_relaxed, 1);
    socket_.set(zmq::sockopt::req_correlate, 1);
    socket_.connect(endpoint_);
}

std::optional<stIPCHEADER_t> IpcHubPeer::request(const stIPCHEADER_t& record, std::chrono::milliseconds timeout)
{
    if (!send(record)) {
        return std::nullopt;
    }
    return receive(timeout);
}

IpcServicePeer::IpcServicePeer(const std::string& endpoint) : IpcPeer(zmq::socket_type::rep, endpoint)
{
    socket_.bind(endpoint_);
}

namespace {
// One counter for all scripted peers in the process, so records that reached different peers can
// be put in order.
std::atomic<long> s_receivedSequence{0};
}  // namespace

ScriptedServicePeer::ScriptedServicePeer(std::string endpoint, bool hung) : m_peer(std::move(endpoint)), m_bHung(hung)
{
    m_thread = std::thread([this] { run(); });
}

// The thread sees the flag after its current receive, of at most 50 ms, or after an answer delay
// still running.
ScriptedServicePeer::~ScriptedServicePeer()
{
    m_bStop = true;
    m_thread.join();
}

void ScriptedServicePeer::queue(const stIPCHEADER_t& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.push_back(record);
}

std::size_t ScriptedServicePeer::pending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_script.size();
}

std::vector<stRECEIVED_RECORD_t> ScriptedServicePeer::received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<stRECEIVED_RECORD_t> ScriptedServicePeer::receivedWithId(int id)
{
    std::vector<stRECEIVED_RECORD_t> found;
    for (const auto& entry : received()) {
        if (entry.record.id == id) {
            found.push_back(entry);
        }
    }
    return found;
}

std::vector<std::string> ScriptedServicePeer::textsWithId(int id)
{
    std::vector<std::string> texts;
    for (const auto& entry : receivedWithId(id)) {
        texts.push_back(recordText(entry.record));
    }
    return texts;
}

// Leaves out the polls, whose id has the poll flag set.
std::vector<stRECEIVED_RECORD_t> ScriptedServicePeer::receivedMessages()
{
    std::vector<stRECEIVED_RECORD_t> found;
    for (const auto& entry : received()) {
        if ((entry.record.id & IPC_POLL_FLAG) == 0) {
            found.push_back(entry);
        }
    }
    return found;
}

// The hung setting and the sequence counter are not reset.
void ScriptedServicePeer::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.clear();
    m_received.clear();
    m_answerDelayMs = 0;
}

void ScriptedServicePeer::run()
{
    while (!m_bStop) {
        const auto record = m_peer.receive(std::chrono::milliseconds(50));
        if (!record) {
            continue;
        }
        stIPCHEADER_t reply = makeRecord(IPC_NOTHING_TO_SEND, "", 0);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back({*record, std::chrono::steady_clock::now(), s_receivedSequence++});
            // The record is logged but gets no answer, and a reply socket cannot receive again
            // before it has replied, so a hung peer logs just this one.
            if (m_bHung) {
                continue;
            }
            if (!m_script.empty()) {
                reply = m_script.front();
                m_script.pop_front();
            }
        }
        // Slept without the lock, so the test can queue and read meanwhile; the answer is already
        // chosen, and a record queued now serves the next request.
        if (const int delay = m_answerDelayMs.load(); delay > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        m_peer.reply(reply);
    }
}

// The window is the number of polls kept in flight. With a window of 4 and 10 queued messages, 14
// polls go out: 4 at the start and one after each message. The last 4 answers say "nothing to
// send" and end the loop.
std::vector<stIPCHEADER_t> drainQueue(const std::string& endpoint, int pollId, int window)
{
    // A dealer socket may have many requests in flight, each behind the empty frame a
    // request socket would put there; the reply socket answers them in order.
    zmq::context_t context(1);
    zmq::socket_t dealer(context, zmq::socket_type::dealer);
    dealer.set(zmq::sockopt::linger, 0);
    dealer.set(zmq::sockopt::rcvtimeo, static_cast<int>(DEFAULT_TIMEOUT.count()));
    dealer.connect(endpoint);
    const std::string poll = recordBytes(makeHubRecord(pollId, ""));
    const auto sendPoll = [&] {
        dealer.send(zmq::message_t(), zmq::send_flags::sndmore);
        dealer.send(zmq::buffer(poll), zmq::send_flags::none);
    };
    std::vector<stIPCHEADER_t> messages;
    int inFlight = 0;
    for (; inFlight < window; ++inFlight) {
        sendPoll();
    }
    bool empty = false;
    while (inFlight > 0) {
        zmq::message_t delimiter;
        zmq::message_t answer;
        // Each wait has its own time limit; when it runs out, the messages gathered so far are
        // returned.
        if (!dealer.recv(delimiter) || !dealer.recv(answer)) {
            break;  // the service stopped answering
        }
        --inFlight;
        stIPCHEADER_t record;
        std::memset(&record, 0, sizeof record);
        // A short answer leaves the rest of the record zero, and a long one is cut.
        std::memcpy(&record, answer.data(), std::min(answer.size(), sizeof record));
        if (record.id == IPC_NOTHING_TO_SEND) {
            empty = true;
            continue;
        }
        messages.push_back(record);
        // After the first empty answer no new polls are sent, but those still in flight are
        // received, so a message they bring is not lost.
        if (!empty) {
            sendPoll();
            ++inFlight;
        }
    }
    return messages;
}

}  // namespace am::testkit
