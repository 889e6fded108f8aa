// Simulated camera RTOS: channel traffic of the link socket, camera-link answers, rules and behaviours.
#include "rtossim.h"

#include "am_log.h"
#include "am_path.h"
#include "camlink_defaults.h"
#include "raw_zodo.h"
#include "cmfwk.h"
#include "zodo_wire.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

namespace rtossim {

using cmfwk::wire::stWIRE_HEADER_t;

namespace {

// Owns one pending write. uv_write does not copy the bytes, so they must live until its callback,
// and req must stay the first member because the callback turns the uv_write_t pointer straight
// back into this struct.
struct stWRITE_t {
    uv_write_t req{};
    std::string bytes;
};

// One-shot timer with its action. It is found again through timer.data, and both after and
// cancelTimers free it only in the close callback, because libuv still uses the handle until then.
struct stTIMER_t {
    uv_timer_t timer{};
    std::function<void()> action;
};

// A control line longer than this closes the control connection.
constexpr size_t kControlLineMax = 16u * 1024u * 1024u;

// Keeps what a read brought after the bytes not yet used, and frees the buffer onAlloc gave it.
void keepRead(std::string& in, ssize_t nread, const uv_buf_t* buf)
{
    // A count of 0 means nothing to read just now and a negative one means end of stream or an
    // error. The buffer is freed in all three cases.
    if (nread > 0) {
        in.append(buf->base, static_cast<size_t>(nread));
    }
    delete[] buf->base;
}

// Writes in host byte order and does not grow the string, so the caller must have offset + 4 bytes
// in place.
void put32(std::string& s, size_t offset, uint32_t v)
{
    std::memcpy(&s[offset], &v, 4);
}

// Copies the bytes out, because a position within a string need not be aligned for a uint32_t. The
// caller checks that offset + 4 lies within the data.
uint32_t get32(const std::string& s, size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, s.data() + offset, 4);
    return v;
}

// Builds the eight-word frame used for answers and events alike: magic, version, main command and
// sub command at bytes 0 to 15, the four result words at 16, 20, 24 and 28. The length must be at
// least 32; a greater one, such as 36, leaves zero bytes at the end.
std::string camlinkAnswer(uint32_t magic, uint32_t version, uint32_t mainCommand, uint32_t subCommand,
                          const uint32_t result[4], size_t length = 32)
{
    std::string frame(length, '\0');
    put32(frame, 0, magic);
    put32(frame, 4, version);
    put32(frame, 8, mainCommand);
    put32(frame, 12, subCommand);
    for (int i = 0; i < 4; ++i) {
        put32(frame, 16 + 4 * i, result[i]);
    }
    return frame;
}

}  // namespace

ClRtosSim::ClRtosSim(uv_loop_t* loop) : m_loop(loop), m_started(std::chrono::steady_clock::now())
{
    m_behaviours = builtinBehaviours();
}

ClRtosSim::~ClRtosSim() = default;

// Binds and listens in one step for both server sockets. An old socket file must go first, since
// bind fails on a path that exists. The mode is set after bind has created the file, so that
// processes of other users can connect too.
bool ClRtosSim::listen(uv_pipe_t* pipe, const std::string& path, uv_connection_cb callback)
{
    uv_pipe_init(m_loop, pipe, 0);
    // The connection callbacks are static and get back to the simulator through this pointer.
    pipe->data = this;
    ::unlink(path.c_str());  // a socket left by an earlier run
    int rc = uv_pipe_bind(pipe, path.c_str());
    if (rc == 0) {
        rc = uv_listen(reinterpret_cast<uv_stream_t*>(pipe), 16, callback);
    }
    if (rc != 0) {
        LOG_ERROR("cannot listen on %s: %s", path.c_str(), uv_strerror(rc));
        return false;
    }
    ::chmod(path.c_str(), 0666);
    return true;
}

bool ClRtosSim::start(const std::string& linkPath, const std::string& controlPath, const std::string& memoryPath)
{
    std::string error;
    // Memory is opened before the sockets, so no client can connect while the physical memory that
    // its commands point into is unavailable.
    if (!m_memory.open(memoryPath, &error)) {
        LOG_ERROR("physical memory %s: %s", memoryPath.c_str(), error.c_str());
        return false;
    }
    // Kept because stop() removes the socket files by these names.
    m_linkPath = linkPath;
    m_controlPath = controlPath;
    if (!listen(&m_linkServer, linkPath, &ClRtosSim::onLinkConnection) ||
        !listen(&m_controlServer, controlPath, &ClRtosSim::onControlConnection)) {
        return false;
    }
    m_listening = true;
    LOG_NOTICE("rtossim ready: link %s, control %s, memory %s", linkPath.c_str(), controlPath.c_str(),
               memoryPath.c_str());
    return true;
}

bool ClRtosSim::startRawZodo(const std::string& sendPath, const std::string& receivePath,
                             const std::string& memoryPath)
{
    // The object stays in m_rawZodo even when its start returns false, so stop() reaches it in
    // both cases.
    m_rawZodo = std::make_unique<ClRawZodo>(m_loop);
    return m_rawZodo->start(sendPath, receivePath, memoryPath);
}

// Only asks for the closing. The handles, clients and close callbacks finish in later turns of the
// loop, so the loop has to run on and this object has to outlive it.
void ClRtosSim::stop()
{
    if (m_rawZodo) {
        m_rawZodo->stop();
    }
    if (m_listening) {
        // The server handles are members, so there is nothing to free and no close callback is
        // needed.
        uv_close(reinterpret_cast<uv_handle_t*>(&m_linkServer), nullptr);
        uv_close(reinterpret_cast<uv_handle_t*>(&m_controlServer), nullptr);
        ::unlink(m_linkPath.c_str());
        ::unlink(m_controlPath.c_str());
        m_listening = false;
    }
    // The loop over the map holds because closeClient does not erase at once: uv_close calls back
    // from the loop later, and the entry leaves m_clients there.
    for (auto& [id, client] : m_clients) {
        closeClient(client);
    }
    for (auto* client : m_controlClients) {
        closeControlClient(client);
    }
    // Pending timers are closed by the caller's walk over the loop.
}

// Gives each read its own buffer. keepRead is the other half and must be called once for each read
// callback, or the buffer leaks.
void ClRtosSim::onAlloc(uv_handle_t*, size_t suggested, uv_buf_t* buf)
{
    buf->base = new char[suggested];
    buf->len = suggested;
}

// Sends without waiting. The bytes move into a heap object that the completion callback frees,
// whatever the write's status was. When uv_write itself returns an error the callback does not
// come, so the object is freed here instead.
void ClRtosSim::writeRaw(uv_stream_t* stream, std::string bytes)
{
    auto* w = new stWRITE_t;
    w->bytes = std::move(bytes);
    uv_buf_t buf = uv_buf_init(w->bytes.data(), static_cast<unsigned>(w->bytes.size()));
    const int rc = uv_write(&w->req, stream, &buf, 1, [](uv_write_t* req, int) {
        delete reinterpret_cast<stWRITE_t*>(req);
    });
    if (rc != 0) {
        delete w;
    }
}

// Runs the action once on the loop's thread. Even a delay of 0 goes through the loop, so the
// action never runs inside this call and must own copies of what it needs.
void ClRtosSim::after(uint32_t delayMs, std::function<void()> action)
{
    auto* t = new stTIMER_t;
    t->action = std::move(action);
    uv_timer_init(m_loop, &t->timer);
    t->timer.data = t;
    uv_timer_start(
        &t->timer,
        [](uv_timer_t* timer) {
            auto* self = static_cast<stTIMER_t*>(timer->data);
            self->action();
            uv_close(reinterpret_cast<uv_handle_t*>(timer),
                     [](uv_handle_t* h) { delete static_cast<stTIMER_t*>(h->data); });
        },
        delayMs, 0);
}

// Drops the actions not yet run. It takes every timer on the loop for an stTIMER_t made by
// after(), so no other kind of timer may share this loop. Timers already closing are passed over,
// since closing a handle twice is an error in libuv.
void ClRtosSim::cancelTimers()
{
    uv_walk(
        m_loop,
        [](uv_handle_t* h, void*) {
            if (h->type == UV_TIMER && !uv_is_closing(h)) {
                uv_close(h, [](uv_handle_t* t) { delete static_cast<stTIMER_t*>(t->data); });
            }
        },
        nullptr);
}

// ---- link socket -----------------------------------------------------------------------------

void ClRtosSim::onLinkConnection(uv_stream_t* server, int status)
{
    auto* sim = static_cast<ClRtosSim*>(server->data);
    if (status < 0) {
        return;
    }
    auto* client = new stCLIENT_t;
    client->sim = sim;
    client->id = sim->m_nextClient++;
    uv_pipe_init(sim->m_loop, &client->pipe, 0);
    client->pipe.data = client;
    // The handle is already initialised here, so even a failed accept has to go through uv_close
    // before the client can be freed. It is not yet in m_clients, hence the plain delete.
    if (uv_accept(server, reinterpret_cast<uv_stream_t*>(&client->pipe)) != 0) {
        uv_close(reinterpret_cast<uv_handle_t*>(&client->pipe),
                 [](uv_handle_t* h) { delete static_cast<stCLIENT_t*>(h->data); });
        return;
    }
    sim->m_clients[client->id] = client;
    uv_read_start(reinterpret_cast<uv_stream_t*>(&client->pipe), &ClRtosSim::onAlloc, &ClRtosSim::onLinkRead);
}

// Can be called more than once for a client, from a failed read, a bad frame or stop(); the
// closing flag lets only the first call reach uv_close. The client stays in the map, and its
// memory valid, until the close callback.
void ClRtosSim::closeClient(stCLIENT_t* client)
{
    if (client->closing) {
        return;
    }
    client->closing = true;
    LOG_INFO("client %d (%s[%u]) gone", client->id, client->process.c_str(), client->pid);
    uv_close(reinterpret_cast<uv_handle_t*>(&client->pipe), [](uv_handle_t* h) {
        auto* c = static_cast<stCLIENT_t*>(h->data);
        c->sim->m_clients.erase(c->id);
        delete c;
    });
}

// Cuts the byte stream into frames. A read may bring half a frame or several, so bytes gather in
// client->in and only whole frames are handled. With a 100-byte payload announced and 60 bytes
// there, the loop stops and the header is read again after the next read.
void ClRtosSim::onLinkRead(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buf)
{
    auto* client = static_cast<stCLIENT_t*>(stream->data);
    ClRtosSim* sim = client->sim;
    keepRead(client->in, nread, buf);
    if (nread < 0) {
        sim->closeClient(client);
        return;
    }
    size_t used = 0;
    while (client->in.size() - used >= sizeof(stWIRE_HEADER_t) && !client->closing) {
        stWIRE_HEADER_t h;
        std::memcpy(&h, client->in.data() + used, sizeof h);
        // Checked before waiting for the payload, or a wild length would make the buffer grow
        // without a frame ever becoming complete.
        if (h.length > CM_ZODO_MESSAGE_MAX) {
            LOG_ERROR("client %d sent a frame of %u bytes; closing it", client->id, h.length);
            sim->closeClient(client);
            return;
        }
        // Cannot wrap below zero, because the loop condition has made sure that a whole header is
        // there.
        if (client->in.size() - used - sizeof h < h.length) {
            break;
        }
        const std::string payload = client->in.substr(used + sizeof h, h.length);
        used += sizeof h + h.length;
        sim->handleFrame(client, h.type, h.channel, h.seq, h.arg0, payload);
    }
    // Used bytes are removed once after the loop instead of after each frame, which saves moving
    // the rest of the buffer each time.
    client->in.erase(0, used);
}

// Echoes the request's seq so that the client can pair the two. The status travels as unsigned, so
// -1 goes out as 0xFFFFFFFF.
void ClRtosSim::ack(stCLIENT_t* client, uint32_t seq, int32_t status)
{
    stWIRE_HEADER_t h{cmfwk::wire::WIRE_ACK, 0, seq, 0, static_cast<uint32_t>(status), 0, 0};
    writeRaw(reinterpret_cast<uv_stream_t*>(&client->pipe), std::string(reinterpret_cast<char*>(&h), sizeof h));
}

// Serves one frame. Open, close, receiver and send are each acked with 0 or -1; hello and unknown
// types get no ack. A refusal leaves the client's open counts and receivers as they were.
void ClRtosSim::handleFrame(stCLIENT_t* client, uint32_t type, uint32_t channel, uint32_t seq, uint32_t arg0,
                            const std::string& payload)
{
    // Only channel numbers a process may open name any state here.
    const bool known = channel < CM_ZODO_CHANNEL_MAX;
    const int ch = known ? static_cast<int>(channel) : -1;
    // A channel without an entry counts as not flagged.
    const auto flagged = [&](const std::map<int, bool>& flags) {
        const auto it = flags.find(ch);
        return it != flags.end() && it->second;
    };
    switch (type) {
    case cmfwk::wire::WIRE_HELLO:
        client->pid = arg0;
        client->process = payload;
        LOG_INFO("client %d: %s[%u] connected", client->id, client->process.c_str(), client->pid);
        break;
    case cmfwk::wire::WIRE_OPEN:
        if (!known || flagged(m_openRefused)) {
            LOG_INFO("client %d: open of channel %u refused", client->id, channel);
            ack(client, seq, -1);
        } else {
            // Opens are counted, not just noted: a process that opens a channel twice and closes
            // it once still has it open.
            ++client->open[ch];
            LOG_DEBUG("client %d: channel %d open", client->id, ch);
            ack(client, seq, 0);
        }
        break;
    case cmfwk::wire::WIRE_CLOSE: {
        const auto open = known ? client->open.find(ch) : client->open.end();
        if (open == client->open.end()) {
            ack(client, seq, -1);
            break;
        }
        // The last close also ends receiving, so a later open starts without a receiver.
        if (--open->second <= 0) {
            client->open.erase(open);
            client->receiving.erase(ch);
        }
        LOG_DEBUG("client %d: channel %d closed", client->id, ch);
        ack(client, seq, 0);
        break;
    }
    case cmfwk::wire::WIRE_RECEIVER:
        if (!known || client->open.count(ch) == 0) {
            ack(client, seq, -1);
            break;
        }
        if (arg0 != 0) {
            client->receiving.insert(ch);
        } else {
            client->receiving.erase(ch);
        }
        ack(client, seq, 0);
        break;
    case cmfwk::wire::WIRE_SEND: {
        if (!known || client->open.count(ch) == 0) {
            LOG_WARN("client %d: send on channel %u, which it has not open, refused", client->id, channel);
            ack(client, seq, -1);
            break;
        }
        // A send made to fail skips the camera-link handling altogether: no answer goes out, no
        // setting is stored and no behaviour runs. It is still recorded, with status -1.
        int32_t status = flagged(m_sendFailing) ? -1 : 0;
        if (status == 0 && ch == kChannelCamlinkCommand) {
            // An answer without delay is written to the pipe inside this call, so a client with
            // the response channel open gets it ahead of the ack for its send.
            status = handleCamlink(client, payload);
        }
        record(client, ch, payload, status);
        ack(client, seq, status);
        onStreamAnswer(ch);
        break;
    }
    default:
        LOG_WARN("client %d: unknown frame type %u", client->id, type);
        break;
    }
}

// Sends one message, or one piece of it, and returns how many clients it was written to. The
// preferred client gets it alone if it has the channel open; otherwise it goes to every client
// that has the channel open. With no taker the message is dropped, not queued.
int ClRtosSim::deliver(int channel, const std::string& message, uint32_t flags, uint32_t total, uint32_t piece,
                       int preferredClient)
{
    stWIRE_HEADER_t h{cmfwk::wire::WIRE_DELIVER, static_cast<uint32_t>(channel), 0,
                      static_cast<uint32_t>(message.size()), flags, total, piece};
    std::string frame(reinterpret_cast<char*>(&h), sizeof h);
    frame += message;
    std::vector<stCLIENT_t*> targets;
    auto preferred = m_clients.find(preferredClient);
    if (preferred != m_clients.end() && preferred->second->open.count(channel) != 0) {
        targets.push_back(preferred->second);
    } else {
        for (auto& [id, client] : m_clients) {
            if (client->open.count(channel) != 0 && !client->closing) {
                targets.push_back(client);
            }
        }
    }
    for (auto* client : targets) {
        writeRaw(reinterpret_cast<uv_stream_t*>(&client->pipe), frame);
    }
    if (targets.empty()) {
        LOG_WARN("no receiver on channel %d; %zu bytes dropped", channel, message.size());
    }
    return static_cast<int>(targets.size());
}

// Keeps the history bounded in two ways: the data is cut at kLogDataMax while length still holds
// the full size, and the oldest entry goes once kLogCapacity is passed. The index keeps counting,
// so a gap at the front shows that entries were dropped.
void ClRtosSim::record(stCLIENT_t* client, int channel, const std::string& message, int32_t status)
{
    stLOG_ENTRY_t e;
    e.index = m_nextLogIndex++;
    e.timeMs = elapsedMs();
    e.wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    e.client = client->id;
    e.pid = client->pid;
    e.process = client->process;
    e.channel = channel;
    e.length = static_cast<uint32_t>(message.size());
    e.data = message.substr(0, kLogDataMax);
    e.status = status;
    m_log.push_back(std::move(e));
    if (m_log.size() > kLogCapacity) {
        m_log.pop_front();
    }
}

// ---- camera link -----------------------------------------------------------------------------

int64_t ClRtosSim::elapsedMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started).count();
}

// Returns the first rule that fits, so the order in m_rules decides between overlapping ones. A
// match uses up one count: remaining 2 serves two requests and then 0 shuts the rule off, while a
// negative value never runs out. Negative param0 and untilMs mean no limit. The pointer holds only
// while m_rules is unchanged.
stRULE_t* ClRtosSim::matchRule(uint32_t mainCommand, uint32_t subCommand, uint32_t param0)
{
    const int64_t now = elapsedMs();
    for (auto& rule : m_rules) {
        if (rule.remaining == 0 || (rule.param0 >= 0 && rule.param0 != param0) || (rule.untilMs >= 0 && now >= rule.untilMs)) {
            continue;
        }
        if (rule.anyCommand || (rule.mainCommand == mainCommand && rule.subCommand == subCommand)) {
            if (rule.remaining > 0) {
                --rule.remaining;
            }
            return &rule;
        }
    }
    return nullptr;
}

// A delayed answer carries the client's id and not its pointer, since the client may be freed
// before the timer fires. deliver then finds no such id and turns to the other clients with the
// channel open.
void ClRtosSim::answerCamlink(int clientId, const std::string& frame, uint32_t flags, uint32_t delayMs)
{
    if (delayMs == 0) {
        deliver(kChannelCamlinkResponse, frame, flags, 0, 0, clientId);
        return;
    }
    after(delayMs, [this, clientId, frame, flags] { deliver(kChannelCamlinkResponse, frame, flags, 0, 0, clientId); });
}

// Handles one request in a fixed order: find a rule, work out the results, answer, store an
// accepted setting, then run the behaviours. Returns the status of the send, which is not the
// camera's verdict: a refused command still returns 0, and only RULE_SEND_FAIL gives -1.
int32_t ClRtosSim::handleCamlink(stCLIENT_t* client, const std::string& message)
{
    // A request that is not understood counts as sent but gets no answer. The size check also
    // covers the get32 calls below, which read up to byte 31.
    if (message.size() != 32 || get32(message, 0) != kRequestMagic || get32(message, 4) != 1) {
        LOG_WARN("client %d: camera-link request not understood (%zu bytes)", client->id, message.size());
        return 0;
    }
    const uint32_t mainCommand = get32(message, 8);
    const uint32_t subCommand = get32(message, 12);
    uint32_t params[4];
    for (int i = 0; i < 4; ++i) {
        params[i] = get32(message, 16 + 4 * i);
    }
    const bool query = (mainCommand & kQueryBit) != 0;
    LOG_INFO("camlink %s main 0x%x sub 0x%x params 0x%x 0x%x 0x%x 0x%x", query ? "query" : "setting", mainCommand,
             subCommand, params[0], params[1], params[2], params[3]);

    const stRULE_t* rule = matchRule(mainCommand, subCommand, params[0]);
    // Leaves before anything is answered or stored, as if the message had never reached the
    // camera.
    if (rule != nullptr && rule->action == RULE_SEND_FAIL) {
        return -1;
    }
    uint32_t results[4] = {0, 0, 0, 0};
    if (query) {
        queryAnswer(mainCommand, subCommand, results);
    }
    // Well-formed answer to this very command; the cases below differ in the result words they put
    // into it, or send something else in its place.
    const auto valid = [&](const uint32_t r[4]) {
        return camlinkAnswer(kResponseMagic, 1, mainCommand, subCommand, r);
    };
    bool accepted = true;
    const uint32_t delay = rule != nullptr ? rule->delayMs : 0;
    const int id = client->id;
    // Hold and delay answer alike; they part further down, where hold also puts off the
    // behaviours.
    if (rule == nullptr || rule->action == RULE_DELAY || rule->action == RULE_HOLD) {
        answerCamlink(id, valid(results), 0, delay);
    } else {
        switch (rule->action) {
        case RULE_ANSWER:
            std::copy(rule->result, rule->result + 4, results);
            // The first result word is the verdict, 0 for accepted. A scripted answer of 5, 0, 0,
            // 0 therefore stores no setting.
            accepted = rule->result[0] == 0;
            answerCamlink(id, valid(results), 0, delay);
            break;
        case RULE_REFUSE: {
            const uint32_t refused[4] = {rule->code, 0, 0, 0};
            accepted = false;
            answerCamlink(id, valid(refused), 0, delay);
            break;
        }
        case RULE_DROP:
            accepted = false;
            break;
        case RULE_OTHER:
            // Sends an answer that belongs to another command, to see whether the client tells
            // them apart. With thenAnswer the right one follows; equal delays keep this order,
            // because libuv fires timers with the same due time in the order they were started.
            answerCamlink(id, camlinkAnswer(kResponseMagic, 1, rule->otherMain, rule->otherSub, results), 0, delay);
            accepted = rule->thenAnswer;
            if (rule->thenAnswer) {
                answerCamlink(id, valid(results), 0, delay);
            }
            break;
        case RULE_MALFORMED: {
            uint32_t flags = 0;
            std::string bad;
            switch (rule->form) {
            case FORM_LONG:
                // 36 bytes: the correct 32 followed by four zero bytes.
                bad = camlinkAnswer(kResponseMagic, 1, mainCommand, subCommand, results, 36);
                break;
            case FORM_CONT:
                // The bytes are right and only the delivery flag is wrong, marking a single
                // message as a continuation.
                bad = valid(results);
                flags = cmfwk::wire::kDeliverContinuation;
                break;
            case FORM_MAGIC:
                bad = camlinkAnswer(0xDEADBEEFu, 1, mainCommand, subCommand, results);
                break;
            case FORM_VERSION:
                bad = camlinkAnswer(kResponseMagic, 2, mainCommand, subCommand, results);
                break;
            }
            answerCamlink(id, bad, flags, delay);
            accepted = rule->thenAnswer;
            if (rule->thenAnswer) {
                answerCamlink(id, valid(results), 0, delay);
            }
            break;
        }
        default:
            break;
        }
    }
    // Stored at once, even when the answer is delayed, so a query that comes before the answer
    // already sees the new value. Refused, dropped and query commands leave m_settings alone.
    if (accepted && !query) {
        m_settings[{mainCommand, subCommand}] = std::vector<uint32_t>(params, params + 4);
        if (mainCommand == kChangeModeMain && subCommand == kChangeModeSub) {
            // The counters grow before the behaviours run, so hdmiOutput takes a count that
            // already includes the command that started it.
            ++m_modeChanges;
        } else if (mainCommand == kDisplaySizeMain && subCommand == kDisplaySizeSub) {
            ++m_displaySizes;
        }
    }
    if (query) {
        return 0;
    }
    // The parameters are copied because the array is gone when the timer fires. The answer's timer
    // was started first, so the answer still goes out ahead of the behaviours.
    if (rule != nullptr && rule->action == RULE_HOLD) {
        const std::vector<uint32_t> copy(params, params + 4);
        after(delay, [this, mainCommand, subCommand, copy, accepted] {
            runBehaviours(mainCommand, subCommand, copy.data(), accepted);
        });
    } else {
        runBehaviours(mainCommand, subCommand, params, accepted);
    }
    return 0;
}

// Settings are stored under the command without the query bit, so the bit is cleared for the
// lookup. A stored value wins over the built-in default, which is looked up with the bit still
// set; with neither, all four words are 0.
void ClRtosSim::queryAnswer(uint32_t mainCommand, uint32_t subCommand, uint32_t results[4]) const
{
    std::fill(results, results + 4, 0u);
    const auto stored = m_settings.find({mainCommand & ~kQueryBit, subCommand});
    if (stored != m_settings.end()) {
        std::copy(stored->second.begin(), stored->second.end(), results);
    } else if (const stCAMLINK_DEFAULT_t* d = findCamlinkDefault(mainCommand, subCommand)) {
        std::copy(d->result, d->result + 4, results);
    }
}

// Reports an HDMI format some time after a display size was set. It does nothing for a size
// without a format or unless the last mode set was idle; a mode that was never set does not count
// as idle.
void ClRtosSim::hdmiOutput(const stBEHAVIOUR_STEP_t& step, uint32_t displaySize)
{
    uint32_t format = 0;
    const auto mode = m_settings.find({kChangeModeMain, kChangeModeSub});
    if (!hdmiFormatOfDisplaySize(displaySize, format) || mode == m_settings.end() || mode->second[0] != kModeIdle) {
        return;
    }
    // The output settles while the camera stays idle; a mode or a display size after this one takes it over.
    const uint64_t modes = m_modeChanges;
    const uint64_t sizes = m_displaySizes;
    after(step.delayMs, [this, step, format, modes, sizes] {
        // Status is asked again when the timer fires, since the test may have changed it
        // meanwhile. A first word of 0 suppresses the report, as does a counter that has moved on.
        uint32_t status[4];
        queryAnswer(kHdmiStatusQuery, kHdmiStatusSub, status);
        if (modes != m_modeChanges || sizes != m_displaySizes || status[0] == 0) {
            return;
        }
        stBEHAVIOUR_STEP_t report = step;
        report.kind = STEP_EVENT;
        report.notify[1] = format;
        const uint32_t none[4] = {0, 0, 0, 0};
        runStep(report, none);
    });
}

// Turns a path given by Linux into the simulator's own path, or returns an empty string for one it
// does not accept. The relative DCIM\100\A.JPG becomes /run/sd/DCIM/100/A.JPG before devicePath
// maps it. Backslashes are changed only in relative paths.
std::string ClRtosSim::sdPath(const std::string& given) const
{
    // A relative path (the path buffer's DCIM\folder\file) names a file on the SD card.
    std::string path = given;
    if (!path.empty() && path[0] != '/') {
        std::replace(path.begin(), path.end(), '\\', '/');
        path = "/run/sd/" + path;
    }
    // The RTOS writes only on the media; the path comes from Linux, so it is checked.
    if (path.rfind("/run/sd/", 0) != 0 && path.rfind("/run/usb/", 0) != 0) {
        return {};
    }
    if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos ||
        (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0) || path.back() == '/') {
        return {};
    }
    return am::devicePath(path);
}

// Carries out one step now; waiting for step.delayMs is the caller's part, except for the kinds
// that start their own timer. params must hold four words and is used only during the call.
void ClRtosSim::runStep(const stBEHAVIOUR_STEP_t& step, const uint32_t params[4])
{
    switch (step.kind) {
    case STEP_EVENT: {
        uint32_t notify[4];
        for (int i = 0; i < 4; ++i) {
            // Each notify word is either copied from the command's parameter with this index or,
            // for an index outside 0 to 3, taken as the fixed value.
            const int from = step.notifyFromParam[i];
            notify[i] = (from >= 0 && from < 4) ? params[from] : step.notify[i];
        }
        const std::string frame = camlinkAnswer(kEventMagic, 1, step.cmdSet, step.cmd, notify);
        LOG_INFO("event 0x%x/0x%x notify 0x%x 0x%x 0x%x 0x%x", step.cmdSet, step.cmd, notify[0], notify[1],
                 notify[2], notify[3]);
        noteEventSent(frame);
        deliver(kChannelEvent, frame);
        break;
    }
    case STEP_RECORDING_START:
        m_recording = true;
        LOG_INFO("movie recording runs");
        break;
    case STEP_RECORDING_END: {
        if (!m_recording) {
            break;
        }
        // Cleared at once, although the finished event follows after the delay, so a second end
        // command in between makes no second event.
        m_recording = false;
        stBEHAVIOUR_STEP_t finished = step;
        finished.kind = STEP_EVENT;
        finished.delayMs = 0;
        after(step.delayMs, [this, finished, copy = std::vector<uint32_t>(params, params + 4)] {
            runStep(finished, copy.data());
        });
        break;
    }
    case STEP_FILE: {
        std::string devicePath = step.path.empty() ? m_rememberedPath : step.path;
        if (step.thumbnail) {
            // DCIM\100\A.JPG gives DCIM\100\A.THM. A name without a dot becomes empty, which
            // sdPath refuses, so no thumbnail is written.
            const size_t dot = devicePath.rfind('.');
            devicePath = dot == std::string::npos ? std::string() : devicePath.substr(0, dot) + ".THM";
        }
        const std::string path = sdPath(devicePath);
        if (path.empty()) {
            LOG_WARN("no file written: \"%s\" is not a path on the media", devicePath.c_str());
            break;
        }
        // Makes each parent folder in turn, starting after the leading slash. Errors are ignored,
        // as most folders exist already; a folder that is really missing shows when the file
        // cannot be opened.
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            ::mkdir(path.substr(0, slash).c_str(), 0777);
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(step.content.data(), static_cast<std::streamsize>(step.content.size()));
        if (!out) {
            LOG_WARN("cannot write %s", devicePath.c_str());
        } else {
            LOG_INFO("wrote %s (%zu bytes)", devicePath.c_str(), step.content.size());
        }
        break;
    }
    case STEP_INTERNAL_STILL:
        internalStill(step);
        break;
    case STEP_HDMI_OUTPUT:
        hdmiOutput(step, params[0]);
        break;
    case STEP_REMEMBER_PATH:
        if (step.param >= 0 && step.param < 4) {
            // The parameter is a physical address, and the text is read now because Linux may
            // reuse the buffer. Later file steps without a path of their own and the internal
            // still use the remembered text.
            m_rememberedPath = m_memory.readText(params[step.param], 4096);
            LOG_INFO("file path \"%s\" at 0x%08x", m_rememberedPath.c_str(), params[step.param]);
        }
        break;
    }
}

// Acts only when the setting 0x10400/0x200 was stored with kInternalStoreChannel as its first
// word; otherwise there is neither file nor event. The file is written at once and the event
// follows after the step's delay.
void ClRtosSim::internalStill(const stBEHAVIOUR_STEP_t& step)
{
    const auto channel = m_settings.find({0x10400, 0x200});
    if (channel == m_settings.end() || channel->second[0] != kInternalStoreChannel) {
        return;
    }
    bool saved = !m_stillFailing;
    // A bare file name: the path buffer comes from Linux, so nothing else is written.
    const std::string& name = m_rememberedPath;
    if (saved && (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")) {
        LOG_WARN("no internal-memory still: \"%s\" is not a file name", name.c_str());
        saved = false;
    }
    if (saved) {
        const std::string path = am::devicePath(std::string(kInternalMemoryFolder) + name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(jpegStub().data(), static_cast<std::streamsize>(jpegStub().size()));
        saved = static_cast<bool>(out);
        LOG_INFO("internal-memory still %s %s", name.c_str(), saved ? "written" : "not written");
    }
    stBEHAVIOUR_STEP_t report = step;
    report.kind = STEP_EVENT;
    // The event goes out for a failed still as well: notify word 0 is 0 when saved and 1 when not.
    report.notify[0] = saved ? 0 : 1;
    const uint32_t none[4] = {0, 0, 0, 0};
    after(step.delayMs, [this, report, copy = std::vector<uint32_t>(none, none + 4)] { runStep(report, copy.data()); });
}

void ClRtosSim::noteEventSent(const std::string& frame)
{
    // A finished report, made here or injected by a test (limits, media full), ends the recording.
    if (frame.size() >= 16 && get32(frame, 8) == kRecordingFinishedSet && get32(frame, 12) == kRecordingFinishedCmd &&
        m_recording) {
        m_recording = false;
        LOG_INFO("movie recording finished");
    }
}

// Runs the steps of each behaviour listed for this command, in list order, so a step that
// remembers a path must stand before the file step that uses it. After a refusal only steps marked
// evenRefused run, and a whenParam0 of 0 or more restricts a step to that first parameter.
void ClRtosSim::runBehaviours(uint32_t mainCommand, uint32_t subCommand, const uint32_t params[4], bool accepted)
{
    const std::vector<uint32_t> copy(params, params + 4);
    for (const auto& b : m_behaviours) {
        if (b.mainCommand != mainCommand || b.subCommand != subCommand) {
            continue;
        }
        for (const auto& step : b.steps) {
            if ((!accepted && !step.evenRefused) || (step.whenParam0 >= 0 && params[0] != step.whenParam0)) {
                continue;
            }
            if (step.kind == STEP_RECORDING_END || step.kind == STEP_INTERNAL_STILL || step.kind == STEP_HDMI_OUTPUT) {
                runStep(step, params);  // its own delay is the event's
            } else if (step.delayMs == 0) {
                runStep(step, params);
            } else {
                // Step and parameters are captured by value, so the action depends on neither the
                // caller's array nor the behaviour list staying as it is.
                after(step.delayMs, [this, step, copy] { runStep(step, copy.data()); });
            }
        }
    }
}

// Builds the whole list anew from the two switches and the single ranges. The switches come first,
// so when kMaxWithdrawn is reached it is single ranges that are left out.
void ClRtosSim::publishWithdrawn()
{
    std::vector<cmfwk::stMM_RANGE_t> ranges;
    if (m_memoryWithdrawn) {
        ranges.push_back({0x40000000u, 0x10000000u});  // every region
    }
    if (m_probeWithdrawn) {
        // Masking the low 12 bits gives the start of the 4096-byte page that holds the probe
        // address, so the whole page is withdrawn.
        ranges.push_back({cmfwk::kCamlinkProbePhys & ~0xFFFu, 0x1000u});
    }
    for (const auto& r : m_withdrawn) {
        if (ranges.size() < static_cast<size_t>(cmfwk::kMaxWithdrawn)) {
            ranges.push_back(r);
        }
    }
    m_memory.setWithdrawn(ranges);
}

// ---- control socket --------------------------------------------------------------------------

void ClRtosSim::onControlConnection(uv_stream_t* server, int status)
{
    auto* sim = static_cast<ClRtosSim*>(server->data);
    if (status < 0) {
        return;
    }
    auto* client = new stCONTROL_CLIENT_t;
    client->sim = sim;
    uv_pipe_init(sim->m_loop, &client->pipe, 0);
    client->pipe.data = client;
    if (uv_accept(server, reinterpret_cast<uv_stream_t*>(&client->pipe)) != 0) {
        uv_close(reinterpret_cast<uv_handle_t*>(&client->pipe),
                 [](uv_handle_t* h) { delete static_cast<stCONTROL_CLIENT_t*>(h->data); });
        return;
    }
    sim->m_controlClients.push_back(client);
    uv_read_start(reinterpret_cast<uv_stream_t*>(&client->pipe), &ClRtosSim::onAlloc, &ClRtosSim::onControlRead);
}

// Same pattern as closeClient: the flag admits one uv_close, and the client leaves
// m_controlClients in the callback, which keeps the loop in stop() valid.
void ClRtosSim::closeControlClient(stCONTROL_CLIENT_t* client)
{
    if (client->closing) {
        return;
    }
    client->closing = true;
    uv_close(reinterpret_cast<uv_handle_t*>(&client->pipe), [](uv_handle_t* h) {
        auto* c = static_cast<stCONTROL_CLIENT_t*>(h->data);
        auto& list = c->sim->m_controlClients;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
        delete c;
    });
}

// Takes one JSON object for each line and answers each with one line, in the same order. A line
// cut by the read stays in client->in until its newline arrives.
void ClRtosSim::onControlRead(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buf)
{
    auto* client = static_cast<stCONTROL_CLIENT_t*>(stream->data);
    ClRtosSim* sim = client->sim;
    keepRead(client->in, nread, buf);
    // Measures everything buffered, so several shorter lines arriving together count as one sum.
    if (nread < 0 || client->in.size() > kControlLineMax) {
        sim->closeControlClient(client);
        return;
    }
    size_t start = 0;
    // start moves past the newline on continue too, so blank lines are used up without a reply.
    // The closing flag is tested first, so no request is run for a client already being closed.
    for (size_t nl; !client->closing && (nl = client->in.find('\n', start)) != std::string::npos; start = nl + 1) {
        const std::string line = client->in.substr(start, nl - start);
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        nlohmann::json reply;
        // With exceptions turned off, bad JSON comes back as a discarded value and can be answered
        // with an error instead of being thrown through libuv's C code.
        const nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.is_object()) {
            reply = {{"ok", false}, {"error", "not a JSON object"}};
        } else {
            reply = sim->control(request);
        }
        // Indent -1 keeps the reply on one line, which the newline framing needs. The replace
        // handler swaps invalid UTF-8, which logged message bytes may contain, for a substitute
        // character; the default handler would throw.
        sim->writeRaw(stream, reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    }
    client->in.erase(0, start);
}

}  // namespace rtossim
