// Simulated RTOS side of the raw ZODO channel devices: snapshot commands in a shared message, answered as scripted.
#include "raw_zodo.h"

#include "am_log.h"
#include "raw_zodo_wire.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rtossim {

using namespace rawzodo;

namespace {

// Serves the send and receive devices as two Unix sockets on one libuv loop. onRead() cuts the
// incoming bytes into requests and handle() answers them according to the connection's device and
// state. A send lets snapshotNotice() put the scripted answer into physical memory and queue a
// notice; deliverPending() then passes queued notices to connections waiting in a receive. The
// answer, faults and queue are shared by all connections, so a script must set answers and faults
// before the send they are meant for.
struct stRAW_WRITE_t {
    // Must stay the first member: the write callback casts the request pointer back to the whole
    // structure to delete it.
    uv_write_t req{};
    // libuv does not copy the data it writes, so the bytes live here until the callback runs.
    std::string bytes;
};

// The snapshot notice: {2, shared message address, 36, 0, 36}.
constexpr uint32_t kNoticeKind = 2;
// Nine 32-bit words, the size of the message array in snapshotNotice().
constexpr uint32_t kSharedMessageLength = 36;
// Words of the shared message that the answer fills.
constexpr int kAnswerWords[4] = {1, 2, 3, 8};
// A request longer than this closes the connection.
constexpr uint32_t kPayloadMax = 4096;

}  // namespace

ClRawZodo::ClRawZodo(uv_loop_t* loop) : m_loop(loop) {}

ClRawZodo::~ClRawZodo() = default;

bool ClRawZodo::listen(uv_pipe_t* pipe, const std::string& path)
{
    uv_pipe_init(m_loop, pipe, 0);
    pipe->data = this;
    ::unlink(path.c_str());
    // A socket file left at this path would make the bind fail, hence the unlink before it.
    int rc = uv_pipe_bind(pipe, path.c_str());
    if (rc == 0) {
        rc = uv_listen(reinterpret_cast<uv_stream_t*>(pipe), 8, &ClRawZodo::onConnection);
    }
    if (rc != 0) {
        LOG_ERROR("cannot listen on %s: %s", path.c_str(), uv_strerror(rc));
        return false;
    }
    ::chmod(path.c_str(), 0666);
    return true;
}

bool ClRawZodo::start(const std::string& sendPath, const std::string& receivePath, const std::string& memoryPath)
{
    std::string error;
    // Opened before the sockets listen, so no send can arrive without memory to answer in.
    if (!m_memory.open(memoryPath, &error)) {
        LOG_ERROR("physical memory %s: %s", memoryPath.c_str(), error.c_str());
        return false;
    }
    m_sendPath = sendPath;
    m_receivePath = receivePath;
    if (!listen(&m_sendServer, sendPath) || !listen(&m_receiveServer, receivePath)) {
        return false;
    }
    m_receiveServer.data = this;
    m_listening = true;
    return true;
}

void ClRawZodo::stop()
{
    if (m_listening) {
        // Closing finishes only when the loop runs again, so this object must outlive that turn of
        // the loop.
        uv_close(reinterpret_cast<uv_handle_t*>(&m_sendServer), nullptr);
        uv_close(reinterpret_cast<uv_handle_t*>(&m_receiveServer), nullptr);
        ::unlink(m_sendPath.c_str());
        ::unlink(m_receivePath.c_str());
        m_listening = false;
    }
    // Walks a copy because close() erases from m_connections, which would invalidate the iterator.
    for (auto* c : std::set<stCONNECTION_t*>(m_connections)) {
        close(c);
    }
}

// Applies to snapshot notices sent from now on; the four words go to words 1, 2, 3 and 8 of the
// shared message.
void ClRawZodo::setAnswer(const uint32_t words[4])
{
    std::memcpy(m_answer, words, sizeof m_answer);
}

// A fault lasts until it is switched off or reset() runs. An unknown name returns false and
// changes nothing.
bool ClRawZodo::setFault(const std::string& name, bool on)
{
    static const char* const kNames[] = {"open_send", "open_receive", "send", "receive", "ack"};
    for (const char* known : kNames) {
        if (name == known) {
            if (on) {
                m_faults.insert(name);
            } else {
                m_faults.erase(name);
            }
            return true;
        }
    }
    return false;
}

// Connections stay open and a waiting receive keeps waiting; the next send can still complete it.
void ClRawZodo::reset()
{
    std::memset(m_answer, 0, sizeof m_answer);
    m_faults.clear();
    m_notices.clear();
    m_toLinux.clear();
}

void ClRawZodo::onConnection(uv_stream_t* server, int status)
{
    auto* self = static_cast<ClRawZodo*>(server->data);
    if (status < 0) {
        return;
    }
    auto* c = new stCONNECTION_t;
    c->owner = self;
    // The accepting server decides the device for the connection's whole life, and with it which
    // requests are valid.
    c->receiveDevice = server == reinterpret_cast<uv_stream_t*>(&self->m_receiveServer);
    uv_pipe_init(self->m_loop, &c->pipe, 0);
    c->pipe.data = c;
    if (uv_accept(server, reinterpret_cast<uv_stream_t*>(&c->pipe)) != 0) {
        // libuv uses the handle until its close callback, so only there may it be freed. The
        // connection is not in m_connections yet.
        uv_close(reinterpret_cast<uv_handle_t*>(&c->pipe),
                 [](uv_handle_t* h) { delete static_cast<stCONNECTION_t*>(h->data); });
        return;
    }
    self->m_connections.insert(c);
    uv_read_start(
        reinterpret_cast<uv_stream_t*>(&c->pipe),
        [](uv_handle_t*, size_t suggested, uv_buf_t* buf) {
            buf->base = new char[suggested];
            buf->len = suggested;
        },
        &ClRawZodo::onRead);
}

void ClRawZodo::close(stCONNECTION_t* c)
{
    // A handle must not be closed twice. The connection leaves the set at once but is freed later
    // in the callback, so onRead() can still look at closing afterwards.
    if (c->closing) {
        return;
    }
    c->closing = true;
    m_connections.erase(c);
    uv_close(reinterpret_cast<uv_handle_t*>(&c->pipe),
             [](uv_handle_t* h) { delete static_cast<stCONNECTION_t*>(h->data); });
}

void ClRawZodo::onRead(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buf)
{
    auto* c = static_cast<stCONNECTION_t*>(stream->data);
    if (nread > 0) {
        c->in.append(buf->base, static_cast<size_t>(nread));
    }
    // Frees the buffer from the allocation callback on every path, before any return.
    delete[] buf->base;
    if (nread < 0) {
        c->owner->close(c);
        return;
    }
    // One read may hold several requests or part of one. With 30 bytes buffered, a send takes 8 +
    // 20 = 28 and 2 stay for the next read.
    size_t used = 0;
    while (c->in.size() - used >= sizeof(stRAW_WIRE_REQUEST_t) && !c->closing) {
        stRAW_WIRE_REQUEST_t r;
        std::memcpy(&r, c->in.data() + used, sizeof r);
        // A receive's argument is the length it expects back, so no bytes follow that request.
        const bool carriesBytes = r.request == kSend || r.request == kAcknowledge;
        const uint32_t length = carriesBytes ? r.argument : 0;
        if (length > kPayloadMax) {
            c->owner->close(c);
            return;
        }
        // Leaves used unchanged, so the header is parsed again once the rest of the payload has
        // arrived.
        if (c->in.size() - used - sizeof r < length) {
            break;
        }
        const std::string payload = c->in.substr(used + sizeof r, length);
        used += sizeof r + length;
        c->owner->handle(c, r.request, r.argument, payload);
    }
    if (!c->closing) {
        c->in.erase(0, used);
    }
}

void ClRawZodo::reply(stCONNECTION_t* c, int32_t error, const std::string& data)
{
    auto* w = new stRAW_WRITE_t;
    const stRAW_WIRE_REPLY_t r{error, static_cast<uint32_t>(data.size())};
    w->bytes.assign(reinterpret_cast<const char*>(&r), sizeof r);
    w->bytes += data;
    uv_buf_t buf = uv_buf_init(w->bytes.data(), static_cast<unsigned>(w->bytes.size()));
    if (uv_write(&w->req, reinterpret_cast<uv_stream_t*>(&c->pipe), &buf, 1,
                 [](uv_write_t* req, int) { delete reinterpret_cast<stRAW_WRITE_t*>(req); }) != 0) {
        // When uv_write() fails at once its callback never runs, so the structure is freed here.
        delete w;
    }
}

void ClRawZodo::handle(stCONNECTION_t* c, uint32_t request, uint32_t argument, const std::string& payload)
{
    const uint32_t channel = c->receiveDevice ? kReceiveChannel : kSendChannel;
    switch (request) {
    case kOpenChannel:
        // A wrong channel word gives EINVAL even while the open fault is set; the fault's EIO
        // needs an otherwise valid request.
        if (argument != channel || m_faults.count(c->receiveDevice ? "open_receive" : "open_send") != 0) {
            reply(c, argument != channel ? EINVAL : EIO);
            return;
        }
        c->channelOpen = true;
        reply(c, 0);
        return;
    case kCloseChannel:
        c->channelOpen = false;
        reply(c, 0);
        return;
    case kSend:
        if (c->receiveDevice || !c->channelOpen || payload.size() != kMessageLength) {
            reply(c, EINVAL);
            return;
        }
        if (m_faults.count("send") != 0) {
            reply(c, EIO);
            return;
        }
        snapshotNotice(payload);
        // Sent after the shared message is filled in, so a tool that sees its send succeed can
        // already find the answer there.
        reply(c, 0);
        deliverPending();
        return;
    case kReceive:
        if (!c->receiveDevice || !c->channelOpen || argument != kMessageLength) {
            reply(c, EINVAL);
            return;
        }
        if (m_faults.count("receive") != 0) {
            reply(c, EIO);
            return;
        }
        // No reply goes out yet: the tool's receive blocks until a notice is there, which may be
        // right now if one is queued.
        c->waiting = true;
        deliverPending();
        return;
    case kAcknowledge:
        // The acknowledged bytes are not examined; only the device, the open channel and the fault
        // decide the result.
        reply(c, !c->receiveDevice || !c->channelOpen ? EINVAL : m_faults.count("ack") != 0 ? EIO : 0);
        return;
    default:
        reply(c, ENOTTY);
        return;
    }
}

void ClRawZodo::snapshotNotice(const std::string& notice)
{
    stRAW_NOTICE_t n{};
    // handle() lets through only payloads of kMessageLength, which are the five words copied here.
    std::memcpy(n.words, notice.data(), sizeof n.words);
    const bool snapshot = n.words[0] == kNoticeKind && n.words[2] == kSharedMessageLength && n.words[3] == 0 &&
                          n.words[4] == kSharedMessageLength;
    if (snapshot) {
        // Zeroed first, so a read refused for its address yields command 0.
        uint32_t message[9] = {};
        m_memory.read(n.words[1], message, sizeof message);
        // Taken from word 0, which the answer leaves alone. Words 4 to 7 are also written back as
        // they were read.
        n.command = message[0];
        for (int i = 0; i < 4; ++i) {
            message[kAnswerWords[i]] = m_answer[i];
        }
        m_memory.write(n.words[1], message, sizeof message);
        LOG_INFO("raw ZODO: command 0x%X at 0x%X answered %u/%u/0x%X/%u", n.command, n.words[1], m_answer[0],
                 m_answer[1], m_answer[2], m_answer[3]);
    } else {
        LOG_WARN("raw ZODO: notice %u/0x%X/%u/%u/%u is no snapshot notice", n.words[0], n.words[1], n.words[2],
                 n.words[3], n.words[4]);
    }
    // Recorded for other notices too, with the command left at 0.
    m_notices.push_back(n);
    // The RTOS answers with a notice of its own; the tools do not look at its contents.
    m_toLinux.push_back(notice);
}

// Hands out the oldest notice first, one for each waiting receive. With two queued and one
// connection waiting, the second stays until another receive comes.
void ClRawZodo::deliverPending()
{
    for (auto* c : m_connections) {
        if (m_toLinux.empty()) {
            return;
        }
        if (c->receiveDevice && c->waiting && c->channelOpen && !c->closing) {
            c->waiting = false;
            // reply() copies the bytes, so the notice can be popped right after, and it closes no
            // connection, so the set is not changed during the loop.
            reply(c, 0, m_toLinux.front());
            m_toLinux.pop_front();
        }
    }
}

}  // namespace rtossim
