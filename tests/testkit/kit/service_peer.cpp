// A service's end run by a thread: answers the hub's requests from a queue and keeps what it received.
#include "service_peer.h"

namespace am::testkit {

namespace {
// Plays a service's end on a thread of its own: run() takes a record, stores it with its time and
// sequence number, then replies with the front of the queue or with nothing-to-send. Tests queue
// replies and copy records out from their own thread, so m_mutex guards both containers. This
// counter is shared by all peers of the process, which lets records of different peers be put in
// order.
std::atomic<long> s_sequence{0};
}  // namespace

ServicePeer::ServicePeer(std::string endpoint, bool hung) : m_peer(std::move(endpoint)), m_bHung(hung)
{
    m_thread = std::thread([this] { run(); });
}

ServicePeer::~ServicePeer()
{
    // run() sees the flag after its current round, whose receive is asked to wait 50 ms. The join
    // must come before the members the thread uses are destroyed.
    m_bStop = true;
    m_thread.join();
}

void ServicePeer::queue(const stIPCHEADER_t& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(record);
}

std::vector<stRECEIVED_t> ServicePeer::received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<stRECEIVED_t> ServicePeer::receivedWithId(int id)
{
    std::vector<stRECEIVED_t> found;
    // received() takes the lock and returns a copy; holding m_mutex here as well would deadlock.
    for (const auto& entry : received()) {
        if (entry.record.id == id) {
            found.push_back(entry);
        }
    }
    return found;
}

std::vector<std::string> ServicePeer::textsWithId(int id)
{
    std::vector<std::string> texts;
    for (const auto& entry : receivedWithId(id)) {
        texts.push_back(recordText(entry.record));
    }
    return texts;
}

void ServicePeer::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
}

void ServicePeer::run()
{
    while (!m_bStop) {
        auto record = m_peer.receive(std::chrono::milliseconds(50));
        if (!record) {
            continue;
        }
        {
            // Stored before the reply goes out, so whoever has seen the reply finds the record
            // here.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back({*record, std::chrono::steady_clock::now(), s_sequence++});
        }
        if (m_bHung) {
            continue;
        }
        stIPCHEADER_t reply = makeRecord(IPC_NOTHING_TO_SEND, "", 0);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_queue.empty()) {
                reply = m_queue.front();
                m_queue.pop_front();
            }
        }
        m_peer.reply(reply);
    }
}

}  // namespace am::testkit
