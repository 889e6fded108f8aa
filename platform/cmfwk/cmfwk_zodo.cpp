// ZODO channels of the RTOS link library, carried to the simulated RTOS over one socket per process.
#include "cmfwk.h"
#include "cmfwk_memory.h"
#include "zodo_wire.h"

#include "am_path.h"

#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using cmfwk::wire::stWIRE_HEADER_t;

constexpr int kMaxHandles = 64;
// Handles differ from channel numbers so that a caller mixing the two is caught.
constexpr uint8_t kFirstHandle = 0x10;
// After a synchronous request is taken, how long the sender waits for the callbacks of the
// messages that arrived before the Ack, so that an answer is normally seen before the send
// returns; bounded, so that a callback blocked on the sender's lock cannot hang it.
constexpr auto kDeliveryWait = std::chrono::milliseconds(500);
// After the RTOS went away, how often the reader thread tries to reach it again.
constexpr auto kReconnectFirst = std::chrono::milliseconds(50);
constexpr auto kReconnectMax = std::chrono::milliseconds(1000);
// Past a request's deadline, how long the reader may take to handle what the RTOS sent by then.
constexpr auto kLateReadWait = std::chrono::milliseconds(1000);

struct stHANDLE_t {
    bool used = false;      // slot taken (also while the open is in flight)
    bool open = false;
    int channel = -1;
    uint64_t connection = 0;
    uint64_t openSerial = 0;
    CM_ZODO_ReceiverCB callback = nullptr;
};

struct stPENDING_t {
    bool done = false;
    int32_t status = -1;
    uint64_t deliveredMark = 0;  // deliveries queued when the Ack arrived
    bool async = false;
    uint8_t handle = CM_ZODO_INVALID_HANDLE;
    const void* data = nullptr;
    uint32_t length = 0;
};

struct stDELIVERY_t {
    bool completion = false;  // false: a received message; true: an asynchronous send finished
    int channel = -1;
    uint8_t handle = CM_ZODO_INVALID_HANDLE;  // completion: the sending handle
    std::vector<uint8_t> data;                // received message
    const void* sent = nullptr;               // completion: the caller's data
    uint32_t length = 0;
    uint32_t flags = 0;
    uint32_t total = 0;
    uint32_t piece = 0;
};

// taken: the bytes read from the socket so far.
bool readFull(int fd, void* buffer, size_t size, std::atomic<uint64_t>& taken)
{
    auto* p = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        taken += static_cast<uint64_t>(n);
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool sendFull(int fd, const stWIRE_HEADER_t& header, const void* payload)
{
    iovec iov[2] = {{const_cast<stWIRE_HEADER_t*>(&header), sizeof header},
                    {const_cast<void*>(payload), payload ? header.length : 0}};
    int count = payload && header.length ? 2 : 1;
    iovec* cur = iov;
    while (count > 0) {
        msghdr msg{};
        msg.msg_iov = cur;
        msg.msg_iovlen = static_cast<size_t>(count);
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        while (count > 0 && static_cast<size_t>(n) >= cur->iov_len) {
            n -= static_cast<ssize_t>(cur->iov_len);
            ++cur;
            --count;
        }
        if (count > 0) {
            cur->iov_base = static_cast<uint8_t*>(cur->iov_base) + n;
            cur->iov_len -= static_cast<size_t>(n);
        }
    }
    return true;
}

std::string processName()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// One per process, created on first use and never destroyed: its threads may still run
// while the process exits.
class ClZodoLink {
public:
    static ClZodoLink& instance()
    {
        static ClZodoLink* link = new ClZodoLink;
        return *link;
    }

    int open(int channel, uint8_t* handle);
    int close(uint8_t handle);
    int send(uint8_t handle, const void* data, uint32_t length, int sync);
    int setReceiver(uint8_t handle, CM_ZODO_ReceiverCB callback);

private:
    bool connectLocked();
    // Connects when there is no link, then opens again on the new link every handle
    // the callers still hold from a lost one (their callbacks stay registered here).
    // true once the link is up with every such handle open on it.
    bool restoreLocked(std::unique_lock<std::mutex>& lock);
    bool hasStaleHandlesLocked() const;
    bool hasOpenHandlesLocked() const;
    // On the lost link's reader thread: tries again until the link is back or no handle needs it.
    void reconnectLoop();
    // Sends one request frame; with wait, blocks for its Ack and returns its status.
    int request(std::unique_lock<std::mutex>& lock, stWIRE_HEADER_t header, const void* payload, bool wait,
                const stPENDING_t& extra);
    stHANDLE_t* handleLocked(uint8_t handle);
    // The bytes the RTOS had sent on the connection by now: those the reader took and those still
    // waiting in the socket.
    uint64_t sentByNowLocked(uint64_t connection);
    // Tells the RTOS whether a handle of the channel on the live link has a receive callback.
    void announceReceiverLocked(std::unique_lock<std::mutex>& lock, int channel);
    bool onCallbackThread() const { return std::this_thread::get_id() == m_callbackThreadId; }
    void waitCallbackDone(std::unique_lock<std::mutex>& lock, uint8_t handle);
    void readerLoop(int fd, uint64_t connection);
    void callbackLoop();
    void dropConnection(int fd, uint64_t connection);
    // With m_mutex held: a message or completion for the callback thread.
    void queueDelivery(stDELIVERY_t delivery);
    // With m_mutex held, for a send whose Ack came or will never come: an asynchronous one
    // becomes a completion and is done with (true: erase it); a blocked sender gets status.
    bool finishPending(stPENDING_t& pending, int32_t status);

    // Guards every member below except those under m_writeMutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_connection = 0;  // number of the live connection; 0: none
    stHANDLE_t m_handles[kMaxHandles];
    uint64_t m_openSerial = 0;
    uint32_t m_seq = 0;
    std::map<uint32_t, stPENDING_t> m_pending;
    std::deque<stDELIVERY_t> m_deliveries;
    uint64_t m_queued = 0;
    uint64_t m_delivered = 0;
    int m_runningHandle = -1;  // handle whose callback the callback thread runs now
    bool m_callbackThreadStarted = false;
    std::thread::id m_callbackThreadId;
    bool m_restoring = false;  // a restoreLocked is re-opening handles
    bool m_lost = false;       // the link was lost and has not been restored yet
    uint64_t m_handledBytes = 0;  // of the frames the reader handled on the live connection
    // The bytes the reader took from the live connection (written by the reader alone).
    std::atomic<uint64_t> m_takenBytes{0};

    // Serialises frames on the socket; the reader closes the socket under it.
    std::mutex m_writeMutex;
    int m_writeFd = -1;
    uint64_t m_writeConnection = 0;
};

stHANDLE_t* ClZodoLink::handleLocked(uint8_t handle)
{
    if (handle < kFirstHandle || handle >= kFirstHandle + kMaxHandles) {
        return nullptr;
    }
    stHANDLE_t& h = m_handles[handle - kFirstHandle];
    return h.open ? &h : nullptr;
}

bool ClZodoLink::connectLocked()
{
    if (m_connection != 0) {
        return true;
    }
    const std::string path = am::devicePath(cmfwk::kLinkSocket);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    static uint64_t connections = 0;
    const uint64_t connection = ++connections;
    const std::string name = processName();
    stWIRE_HEADER_t hello{cmfwk::wire::WIRE_HELLO, 0, 0, static_cast<uint32_t>(name.size()),
                          static_cast<uint32_t>(::getpid()), 0, 0};
    {
        std::lock_guard<std::mutex> w(m_writeMutex);
        if (!sendFull(fd, hello, name.data())) {
            ::close(fd);
            return false;
        }
        m_writeFd = fd;
        m_writeConnection = connection;
    }
    m_connection = connection;
    m_takenBytes = 0;
    m_handledBytes = 0;
    std::thread reader(&ClZodoLink::readerLoop, this, fd, connection);
    pthread_setname_np(reader.native_handle(), "zodo-reader");
    reader.detach();
    if (!m_callbackThreadStarted) {
        m_callbackThreadStarted = true;
        std::thread callbacks(&ClZodoLink::callbackLoop, this);
        m_callbackThreadId = callbacks.get_id();
        pthread_setname_np(callbacks.native_handle(), "zodo-callback");
        callbacks.detach();
    }
    return true;
}

bool ClZodoLink::hasStaleHandlesLocked() const
{
    for (const stHANDLE_t& h : m_handles) {
        if (h.open && h.connection != m_connection) {
            return true;
        }
    }
    return false;
}

bool ClZodoLink::hasOpenHandlesLocked() const
{
    for (const stHANDLE_t& h : m_handles) {
        if (h.open) {
            return true;
        }
    }
    return false;
}

bool ClZodoLink::restoreLocked(std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [&] { return !m_restoring; });
    if (m_connection != 0 && !hasStaleHandlesLocked()) {
        return true;
    }
    if (!connectLocked()) {
        return false;
    }
    const uint64_t connection = m_connection;
    m_restoring = true;
    int reopened = 0;
    for (stHANDLE_t& h : m_handles) {
        if (!h.open || h.connection == connection) {
            continue;
        }
        const uint64_t serial = h.openSerial;
        const uint32_t channel = static_cast<uint32_t>(h.channel);
        const int status = request(lock, {cmfwk::wire::WIRE_OPEN, channel, 0, 0, 0, 0, 0}, nullptr, true, stPENDING_t{});
        if (h.open && h.openSerial == serial) {
            if (status == 0) {
                h.connection = connection;
                ++reopened;
                if (h.callback != nullptr) {
                    announceReceiverLocked(lock, h.channel);
                }
            } else {
                std::fprintf(stderr, "cmfwk: channel %u could not be opened again on the RTOS link\n", channel);
            }
        } else if (status == 0) {
            // Closed by its owner while it was being opened again.
            request(lock, {cmfwk::wire::WIRE_CLOSE, channel, 0, 0, 0, 0, 0}, nullptr, true, stPENDING_t{});
        }
        if (m_connection != connection) {
            break;  // lost again; the next attempt starts over
        }
    }
    m_restoring = false;
    m_changed.notify_all();
    if (m_connection != connection) {
        return false;
    }
    if (m_lost) {
        m_lost = false;
        std::fprintf(stderr, "cmfwk: link to the RTOS restored, %d channel(s) open again\n", reopened);
    }
    return !hasStaleHandlesLocked();
}

void ClZodoLink::reconnectLoop()
{
    auto wait = kReconnectFirst;
    for (;;) {
        std::this_thread::sleep_for(wait);
        wait = std::min(wait * 2, kReconnectMax);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_connection != 0 && !m_restoring) {
            return;  // another thread brought it back (or is doing so on a live link)
        }
        if (!hasOpenHandlesLocked()) {
            return;  // nobody needs the link now; the next open connects
        }
        if (restoreLocked(lock)) {
            return;
        }
    }
}

int ClZodoLink::request(std::unique_lock<std::mutex>& lock, stWIRE_HEADER_t header, const void* payload,
                        bool wait, const stPENDING_t& extra)
{
    if (m_connection == 0) {
        return -1;
    }
    const uint64_t connection = m_connection;
    const uint32_t seq = ++m_seq;
    header.seq = seq;
    m_pending[seq] = extra;
    lock.unlock();
    bool written = false;
    {
        std::lock_guard<std::mutex> w(m_writeMutex);
        written = m_writeConnection == connection && sendFull(m_writeFd, header, payload);
    }
    lock.lock();
    if (!written) {
        m_pending.erase(seq);
        return -1;
    }
    if (!wait) {
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CM_ZODO_REQUEST_TIMEOUT_MS);
    const auto answered = [&] { return m_pending[seq].done; };
    bool inTime = m_changed.wait_until(lock, deadline, answered);
    if (!inTime && m_connection == connection) {
        // What the RTOS sent by the deadline is handled before the wait counts as failed: a process
        // stopped past it, or a reader kept off the processor, wakes with the Ack still unread.
        const uint64_t sent = sentByNowLocked(connection);
        m_changed.wait_for(lock, kLateReadWait,
                           [&] { return answered() || m_handledBytes >= sent || m_connection != connection; });
        inTime = answered();
    }
    if (!inTime) {
        m_pending.erase(seq);
        return -1;
    }
    const stPENDING_t done = m_pending[seq];
    m_pending.erase(seq);
    if (!onCallbackThread()) {
        m_changed.wait_for(lock, kDeliveryWait, [&] { return m_delivered >= done.deliveredMark; });
    }
    return done.status;
}

uint64_t ClZodoLink::sentByNowLocked(uint64_t connection)
{
    const uint64_t taken = m_takenBytes.load();
    int waiting = 0;
    std::lock_guard<std::mutex> w(m_writeMutex);
    if (m_writeConnection != connection || ::ioctl(m_writeFd, FIONREAD, &waiting) != 0) {
        waiting = 0;
    }
    return taken + static_cast<uint64_t>(std::max(waiting, 0));
}

void ClZodoLink::waitCallbackDone(std::unique_lock<std::mutex>& lock, uint8_t handle)
{
    if (!onCallbackThread()) {
        m_changed.wait(lock, [&] { return m_runningHandle != handle; });
    }
}

int ClZodoLink::open(int channel, uint8_t* handle)
{
    if (channel < 0 || channel >= CM_ZODO_CHANNEL_MAX || handle == nullptr) {
        return -1;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!restoreLocked(lock)) {
        return -1;
    }
    int slot = -1;
    for (int i = 0; i < kMaxHandles; ++i) {
        if (!m_handles[i].used) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        return -1;
    }
    m_handles[slot] = stHANDLE_t{};
    m_handles[slot].used = true;
    const uint64_t connection = m_connection;
    const int status = request(lock, {cmfwk::wire::WIRE_OPEN, static_cast<uint32_t>(channel), 0, 0, 0, 0, 0},
                               nullptr, true, stPENDING_t{});
    if (status != 0) {
        m_handles[slot].used = false;
        return -1;
    }
    stHANDLE_t& h = m_handles[slot];
    h.open = true;
    h.channel = channel;
    h.connection = connection;
    h.openSerial = ++m_openSerial;
    *handle = static_cast<uint8_t>(kFirstHandle + slot);
    return 0;
}

int ClZodoLink::close(uint8_t handle)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    stHANDLE_t* h = handleLocked(handle);
    if (h == nullptr) {
        return -1;
    }
    const int channel = h->channel;
    const bool live = h->connection == m_connection;
    const bool hadReceiver = h->callback != nullptr;
    h->open = false;
    h->callback = nullptr;
    waitCallbackDone(lock, handle);
    if (live) {
        if (hadReceiver) {
            announceReceiverLocked(lock, channel);
        }
        // The RTOS only counts the channel's users; a lost connection has closed it already.
        request(lock, {cmfwk::wire::WIRE_CLOSE, static_cast<uint32_t>(channel), 0, 0, 0, 0, 0}, nullptr, true,
                stPENDING_t{});
    }
    m_handles[handle - kFirstHandle].used = false;
    return 0;
}

int ClZodoLink::send(uint8_t handle, const void* data, uint32_t length, int sync)
{
    if (data == nullptr || length == 0 || length > CM_ZODO_MESSAGE_MAX) {
        return -1;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    stHANDLE_t* h = handleLocked(handle);
    if (h != nullptr && h->connection != m_connection) {
        // Opened on a link that was lost: reach the RTOS again first.
        restoreLocked(lock);
        h = handleLocked(handle);
    }
    if (h == nullptr || h->connection != m_connection) {
        return -1;
    }
    stPENDING_t extra;
    extra.async = sync == 0;
    extra.handle = handle;
    extra.data = data;
    extra.length = length;
    const stWIRE_HEADER_t header{cmfwk::wire::WIRE_SEND, static_cast<uint32_t>(h->channel), 0, length,
                                 sync ? 1u : 0u, 0, 0};
    return request(lock, header, data, sync != 0, extra);
}

int ClZodoLink::setReceiver(uint8_t handle, CM_ZODO_ReceiverCB callback)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    stHANDLE_t* h = handleLocked(handle);
    if (h == nullptr) {
        return -1;
    }
    h->callback = callback;
    const int channel = h->channel;
    const bool live = h->connection == m_connection;
    waitCallbackDone(lock, handle);
    if (live) {
        announceReceiverLocked(lock, channel);
    }
    return 0;
}

void ClZodoLink::announceReceiverLocked(std::unique_lock<std::mutex>& lock, int channel)
{
    bool receiving = false;
    for (const stHANDLE_t& h : m_handles) {
        receiving = receiving || (h.open && h.channel == channel && h.connection == m_connection && h.callback != nullptr);
    }
    request(lock, {cmfwk::wire::WIRE_RECEIVER, static_cast<uint32_t>(channel), 0, 0, receiving ? 1u : 0u, 0, 0},
            nullptr, true, stPENDING_t{});
}

void ClZodoLink::dropConnection(int fd, uint64_t connection)
{
    {
        std::lock_guard<std::mutex> w(m_writeMutex);
        if (m_writeConnection == connection) {
            m_writeFd = -1;
            m_writeConnection = 0;
        }
        ::close(fd);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_connection == connection) {
        m_connection = 0;
        if (!m_lost) {
            m_lost = true;
            std::fprintf(stderr, "cmfwk: link to the RTOS lost\n");
        }
    }
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // An asynchronous send reports its completion all the same, so that nobody waits for it forever.
        if (finishPending(it->second, -1)) {
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    m_changed.notify_all();
}

void ClZodoLink::queueDelivery(stDELIVERY_t delivery)
{
    m_deliveries.push_back(std::move(delivery));
    ++m_queued;
}

bool ClZodoLink::finishPending(stPENDING_t& pending, int32_t status)
{
    if (pending.async) {
        stDELIVERY_t d;
        d.completion = true;
        d.handle = pending.handle;
        d.sent = pending.data;
        d.length = pending.length;
        queueDelivery(std::move(d));
        return true;
    }
    pending.done = true;
    pending.status = status;
    pending.deliveredMark = m_queued;
    return false;
}

void ClZodoLink::readerLoop(int fd, uint64_t connection)
{
    for (;;) {
        stWIRE_HEADER_t header;
        if (!readFull(fd, &header, sizeof header, m_takenBytes) || header.length > CM_ZODO_MESSAGE_MAX) {
            break;
        }
        std::vector<uint8_t> payload(header.length);
        if (header.length > 0 && !readFull(fd, payload.data(), payload.size(), m_takenBytes)) {
            break;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handledBytes += sizeof header + header.length;
        if (header.type == cmfwk::wire::WIRE_ACK) {
            auto it = m_pending.find(header.seq);
            if (it == m_pending.end()) {
                continue;  // its sender gave up waiting
            }
            if (finishPending(it->second, static_cast<int32_t>(header.arg0))) {
                m_pending.erase(it);
            }
            m_changed.notify_all();
        } else if (header.type == cmfwk::wire::WIRE_DELIVER && header.length > 0) {
            stDELIVERY_t d;
            d.channel = static_cast<int>(header.channel);
            d.length = header.length;
            d.data = std::move(payload);
            d.flags = header.arg0;
            d.total = header.arg1 ? header.arg1 : header.length;
            d.piece = header.arg2 ? header.arg2 : CM_ZODO_PIECE_SIZE;
            queueDelivery(std::move(d));
            m_changed.notify_all();
        }
    }
    dropConnection(fd, connection);
    reconnectLoop();
}

void ClZodoLink::callbackLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_deliveries.empty(); });
        stDELIVERY_t d = std::move(m_deliveries.front());
        m_deliveries.pop_front();
        int target = -1;
        CM_ZODO_ReceiverCB callback = nullptr;
        if (d.completion) {
            stHANDLE_t* h = handleLocked(d.handle);
            if (h != nullptr && h->callback != nullptr) {
                target = d.handle;
                callback = h->callback;
            }
        } else {
            uint64_t newest = 0;
            for (int i = 0; i < kMaxHandles; ++i) {
                const stHANDLE_t& h = m_handles[i];
                if (h.open && h.channel == d.channel && h.callback != nullptr && h.openSerial > newest) {
                    newest = h.openSerial;
                    target = kFirstHandle + i;
                    callback = h.callback;
                }
            }
        }
        if (callback != nullptr) {
            m_runningHandle = target;
            lock.unlock();
            const auto handle = static_cast<uint8_t>(target);
            if (d.completion) {
                callback(handle, reinterpret_cast<uintptr_t>(d.sent), d.length, 0, d.length);
            } else {
                uint32_t offset = 0;
                do {
                    const uint32_t piece = std::min(d.piece, d.length - offset);
                    const bool last = offset + piece >= d.length;
                    const uint32_t cont = (!last || (d.flags & cmfwk::wire::kDeliverContinuation)) ? 1u : 0u;
                    callback(handle, reinterpret_cast<uintptr_t>(d.data.data() + offset), piece, cont, d.total);
                    offset += piece;
                } while (offset < d.length);
            }
            lock.lock();
            m_runningHandle = -1;
        }
        ++m_delivered;
        m_changed.notify_all();
    }
}

}  // namespace

extern "C" {

int CM_ZODO_Open(int channel, uint8_t* handle)
{
    return ClZodoLink::instance().open(channel, handle);
}

int CM_ZODO_Close(uint8_t handle)
{
    return ClZodoLink::instance().close(handle);
}

int CM_ZODO_Send(uint8_t handle, const void* data, uint32_t length, int sync)
{
    return ClZodoLink::instance().send(handle, data, length, sync);
}

int CM_ZODO_SetReceiverCB(uint8_t handle, CM_ZODO_ReceiverCB callback)
{
    return ClZodoLink::instance().setReceiver(handle, callback);
}

}  // extern "C"
