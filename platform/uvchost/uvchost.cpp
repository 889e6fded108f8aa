// Sandbox USB host uvchost: the host computer of the camera's UVC gadget, driven through a JSON-line control socket.
#include "uvchost.h"

#include "am_path.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace uvchost {

using nlohmann::json;

namespace {

// Limit of each wait in hostRequest; a request with a data stage waits twice, so it can take about
// 6 s.
constexpr int kAnswerTimeoutMs = 3000;
constexpr size_t kRecordedBytes = 4096;  // frame bytes a QBUF record shows in full

// The socket appears at path only once it listens (bound under a name of its own, then moved over
// the path), so a peer that sees the name can connect at once.
int listenOn(const std::string& path, int type)
{
    // The process id keeps this name apart from that of another process binding for the same path.
    const std::string bound = path + "." + std::to_string(getpid());
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the closing zero, which comes from addr{} because the memcpy below
    // copies only the characters; hence >= rather than >.
    if (fd < 0 || bound.size() >= sizeof(addr.sun_path)) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    memcpy(addr.sun_path, bound.c_str(), bound.size());
    // A socket file left under this name would make bind fail.
    unlink(bound.c_str());
    // The rename also replaces a socket file that an earlier run left at path, so path itself
    // needs no unlink.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0 ||
        rename(bound.c_str(), path.c_str()) != 0) {
        unlink(bound.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

std::string toHex(const uint8_t* bytes, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

// An odd last digit is dropped: "0a1b2" gives the two bytes 0a and 1b. A pair such as "zz" makes
// stoi throw, which serveControlClient turns into an error reply.
std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// FNV-1a of the whole frame, so large frames are compared without being listed.
uint64_t fnv1a(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

// The frame as the host's controller reads it: from physical memory at the buffer's address.
std::string readPhysical(uint64_t phys, uint32_t size, bool* ok)
{
    // Keeps its full size, zeros where nothing was read, if the file can't be opened or ends
    // early. Only ok tells such a frame from one that really holds zeros.
    std::string bytes(size, '\0');
    const int fd = ::open(am::devicePath("/dev/mem").c_str(), O_RDONLY | O_CLOEXEC);
    *ok = fd >= 0 && pread(fd, &bytes[0], size, static_cast<off_t>(phys)) == static_cast<ssize_t>(size);
    if (fd >= 0) {
        close(fd);
    }
    return bytes;
}

// Accepts a JSON number or a text in C notation: base 0 reads "0x100" as 256 and "010" as 8. A
// missing key or another JSON type gives the fallback; a text that is no number throws, and the
// client gets the message as an error reply.
uint32_t number(const json& r, const char* key, uint32_t fallback)
{
    const json& v = r.contains(key) ? r.at(key) : json();
    if (v.is_number()) {
        return v.get<uint32_t>();
    }
    if (v.is_string()) {
        return static_cast<uint32_t>(std::stoul(v.get<std::string>(), nullptr, 0));
    }
    return fallback;
}

}  // namespace

// Closes the descriptors but leaves the socket files; the rename in listenOn replaces them at the
// next start.
ClUvcHost::~ClUvcHost()
{
    for (int fd : {m_gadgetListen, m_gadget, m_controlListen}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    for (int fd : m_controlClients) {
        close(fd);
    }
}

// When only one of the two sockets could be set up, its descriptor stays in the member and the
// destructor closes it.
bool ClUvcHost::open()
{
    const std::string gadget = am::devicePath(kGadgetSocket);
    const std::string control = am::devicePath(kControlSocket);
    m_gadgetListen = listenOn(gadget, SOCK_SEQPACKET);
    m_controlListen = listenOn(control, SOCK_STREAM);
    if (m_gadgetListen < 0 || m_controlListen < 0) {
        fprintf(stderr, "uvchost: cannot listen on %s and %s: %s\n", gadget.c_str(), control.c_str(), strerror(errno));
        return false;
    }
    return true;
}

// Record number n sits at m_records[n - m_firstRecord], so each pop must raise m_firstRecord by
// one. With the default of 2000, the 2001st entry drops number 0 and m_firstRecord becomes 1.
void ClUvcHost::record(json entry)
{
    m_records.push_back(std::move(entry));
    while (m_records.size() > m_maxRecords) {
        m_records.pop_front();
        ++m_firstRecord;
    }
}

// Returns false without a gadget. MSG_NOSIGNAL makes a gadget that has gone a failed send instead
// of a SIGPIPE that would end the host.
bool ClUvcHost::sendPacket(const stPACKET_t& p)
{
    return m_gadget >= 0 && send(m_gadget, &p, sizeof(p), MSG_NOSIGNAL) == sizeof(p);
}

void ClUvcHost::reply(int result, int error, uint32_t value)
{
    stPACKET_t p{};
    p.kind = PACKET_REPLY;
    p.result = result;
    p.a[0] = value;
    p.a[1] = static_cast<uint32_t>(error);
    sendPacket(p);
}

// Doesn't look at m_subscribed: the event goes out whether or not the gadget subscribed to its
// type. The list only serves the "state" reply.
void ClUvcHost::sendEvent(uint32_t type, const void* payload, size_t size)
{
    stPACKET_t p{};
    p.kind = PACKET_EVENT;
    p.event.type = type;
    if (payload != nullptr) {
        memcpy(p.event.u.data, payload, std::min(size, sizeof(p.event.u.data)));
    }
    sendPacket(p);
}

// The newest gadget wins: a second connection closes the first and starts with no subscriptions,
// no held buffers and both streams off. Records and the "config" settings carry over.
void ClUvcHost::acceptGadget()
{
    const int fd = accept4(m_gadgetListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (m_gadget >= 0) {
        close(m_gadget);
    }
    m_gadget = fd;
    m_subscribed.clear();
    m_held.clear();
    m_streaming = false;
    m_hostStreaming = false;
    record({{"op", "open"}});
}

// Requests are recorded before the failure switches are applied, so the records also show the
// refused ones. An unknown kind gets no reply.
void ClUvcHost::handlePacket(const stPACKET_t& p)
{
    switch (p.kind) {
    case PACKET_QUERYCAP: reply(0, 0, m_capabilities); break;
    case PACKET_SUBSCRIBE:
        m_subscribed.push_back(p.a[0]);
        reply(0);
        break;
    case PACKET_RESPONSE: {
        m_response = p.response;
        m_responseSeen = true;
        // A stall has a negative length and shows as empty hex; the upper bound is the size of the
        // data array.
        const int32_t shown = std::max<int32_t>(0, std::min<int32_t>(p.response.length, 60));
        record({{"op", "response"}, {"length", p.response.length}, {"hex", toHex(p.response.data, shown)}});
        reply(0);
        break;
    }
    case PACKET_REQBUFS:
        record({{"op", "reqbufs"}, {"count", p.a[0]}, {"failed", m_failReqbufs}});
        if (m_failReqbufs) {
            reply(-1, EINVAL);
            break;
        }
        // The gadget may get fewer buffers than it asked for: a count of 4 with the default grant
        // of 2 gives 2. Valid indexes in QBUF are those below this number.
        m_buffers = std::min<uint32_t>(p.a[0], m_grant);
        // A count of 0 frees the buffers, so none may be returned later.
        if (m_buffers == 0) {
            m_held.clear();
        }
        reply(0, 0, m_buffers);
        break;
    case PACKET_QBUF: {
        bool ok = false;
        const std::string bytes = readPhysical(p.phys, p.a[2], &ok);
        json entry = {{"op", "qbuf"},          {"index", p.a[0]},   {"length", p.a[1]},
                      {"bytesused", p.a[2]},   {"userptr", p.ptr},  {"phys", p.phys},
                      {"readable", ok},        {"fnv", fnv1a(bytes)}, {"failed", m_failQbuf},
                      {"hex", toHex(reinterpret_cast<const uint8_t*>(bytes.data()), std::min(bytes.size(), kRecordedBytes))}};
        record(entry);
        if (m_failQbuf || p.a[0] >= m_buffers) {
            reply(-1, EINVAL);
            break;
        }
        // Half of the clock's maximum means "never due" and leaves room to add the current time
        // without overflow. The due time is fixed here, so a later change of hold_ms applies only
        // to buffers queued after it.
        const auto hold = m_holdMs < 0 ? Clock::duration::max() / 2 : std::chrono::milliseconds(m_holdMs);
        m_held.push_back({p.a[0], p.ptr, Clock::now() + hold});
        reply(0);
        break;
    }
    case PACKET_STREAMON:
        record({{"op", "streamon"}, {"failed", m_failStreamon}});
        if (m_failStreamon) {
            reply(-1, EIO);
            break;
        }
        // Buffers queued before this were kept by returnDue; those whose hold has run out in the
        // meantime go back on the next turn of run().
        m_streaming = true;
        reply(0);
        break;
    case PACKET_STREAMOFF:
        // Buffers still queued come back to the gadget with the stream off, not as finished ones.
        record({{"op", "streamoff"}});
        m_streaming = false;
        m_held.clear();
        reply(0);
        break;
    case PACKET_DATA_DONE: m_dataDone = true; break;
    default: break;
    }
}

// Called by run() with no wait and by hostRequest in its wait loops, so a gadget's requests are
// still answered while a control request waits for it.
bool ClUvcHost::pumpGadget(int timeoutMs)
{
    if (m_gadget < 0) {
        return false;
    }
    pollfd pfd{m_gadget, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) {
        return false;
    }
    stPACKET_t p{};
    const ssize_t n = recv(m_gadget, &p, sizeof(p), 0);
    if (n <= 0) {
        close(m_gadget);
        m_gadget = -1;
        m_hostStreaming = false;
        record({{"op", "closed"}});
        return false;
    }
    // A message of any other size is dropped without a reply, though it still counts as one that
    // came.
    if (n == sizeof(p)) {
        handlePacket(p);
    }
    return true;
}

void ClUvcHost::returnDue(bool all)
{
    if (!m_streaming) {
        return;
    }
    const auto now = Clock::now();
    // Buffers go back strictly in queue order. One queued with hold_ms=-1 at the front keeps back
    // those behind it, even if they are due, until "return" sends all.
    while (!m_held.empty() && (all || m_held.front().due <= now)) {
        const stHELD_t held = m_held.front();
        m_held.pop_front();
        stPACKET_t p{};
        p.kind = PACKET_BUFFER_DONE;
        p.a[0] = held.index;
        p.a[1] = V4L2_BUF_FLAG_DONE;
        // A countdown: error_flags=2 marks the next two returned buffers with the error flag in
        // place of the done flag, and the third is normal again.
        if (m_errorFlags > 0) {
            --m_errorFlags;
            p.a[1] = V4L2_BUF_FLAG_ERROR;
        }
        p.ptr = held.ptr;
        record({{"op", "done"}, {"index", held.index}, {"userptr", held.ptr}, {"flags", p.a[1]}});
        sendPacket(p);
    }
}

// Poll timeout for run(). The cap of 100 ms bounds how late the loop sees m_stop; the floor of 0
// matters because poll takes a negative timeout as endless.
int ClUvcHost::nextDueMs() const
{
    if (!m_streaming || m_held.empty() || m_holdMs < 0) {
        return 100;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_held.front().due - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), 100)));
}

// Plays one control transfer: sends the setup event, waits for the gadget's response, then sends
// the data stage if "data" is given. It blocks run(), so other control clients wait and no held
// buffer is returned meanwhile.
json ClUvcHost::hostRequest(const json& r)
{
    if (m_gadget < 0) {
        return {{"ok", false}, {"error", "no gadget attached"}};
    }
    usb_ctrlrequest req{};
    req.bRequestType = static_cast<uint8_t>(number(r, "type", 0xA1));
    req.bRequest = static_cast<uint8_t>(number(r, "request", 0));
    req.wValue = static_cast<uint16_t>(number(r, "value", 0));
    req.wIndex = static_cast<uint16_t>(number(r, "index", 0));
    req.wLength = static_cast<uint16_t>(number(r, "length", 0));
    uvc_event setup{};
    setup.req = req;
    // Cleared before the event is sent, or a response left from an earlier request would end the
    // wait at once.
    m_responseSeen = false;
    sendEvent(UVC_EVENT_SETUP, &setup, sizeof(setup));
    const auto until = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    while (!m_responseSeen && Clock::now() < until) {
        pumpGadget(50);
    }
    if (!m_responseSeen) {
        return {{"ok", false}, {"error", "no response to the setup stage"}};
    }
    const int32_t shown = std::max<int32_t>(0, std::min<int32_t>(m_response.length, 60));
    json out = {{"ok", true}, {"length", m_response.length}, {"hex", toHex(m_response.data, shown)}};
    // A negative length means the gadget stalled the setup stage, so the data stage is left out
    // and the reply shows that length.
    if (!r.contains("data") || m_response.length < 0) {
        return out;
    }
    // From the command line a hex text of digits only arrives as a number: its digits are the hex.
    const json& given = r.at("data");
    const std::string bytes = fromHex(given.is_number_integer() ? given.dump() : given.get<std::string>());
    uvc_event data{};
    // Data beyond the array of one event is cut off, and length gives what was really copied.
    data.data.length = static_cast<int32_t>(std::min<size_t>(bytes.size(), sizeof(data.data.data)));
    memcpy(data.data.data, bytes.data(), static_cast<size_t>(data.data.length));
    m_responseSeen = false;
    m_dataDone = false;
    sendEvent(UVC_EVENT_DATA, &data, sizeof(data));
    const auto dataUntil = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    // Either packet ends the stage: PACKET_DATA_DONE when the data was taken, or a second
    // response, which with a negative length is a stall.
    while (!m_responseSeen && !m_dataDone && Clock::now() < dataUntil) {
        pumpGadget(50);
    }
    if (!m_responseSeen && !m_dataDone) {
        return {{"ok", false}, {"error", "no end of the data stage"}};
    }
    out["data_stalled"] = m_responseSeen && m_response.length < 0;
    return out;
}

// Exceptions from wrongly typed or unreadable values are left to the caller, serveControlClient.
json ClUvcHost::control(const json& r)
{
    const std::string op = r.value("op", "");
    if (op == "ping") {
        return {{"ok", true}};
    }
    if (op == "state") {
        // "streaming" is the host's side and "gadget_streaming" the gadget's queue; they differ
        // between the host's "streamon" and the gadget's own STREAMON.
        return {{"ok", true},
                {"attached", m_gadget >= 0},
                {"subscribed", m_subscribed},
                {"streaming", m_hostStreaming},
                {"gadget_streaming", m_streaming},
                {"held", m_held.size()},
                {"buffers", m_buffers}};
    }
    if (op == "connect") {
        uvc_event ev{};
        ev.speed = static_cast<usb_device_speed>(number(r, "speed", USB_SPEED_HIGH));
        sendEvent(UVC_EVENT_CONNECT, &ev, sizeof(ev));
        return {{"ok", m_gadget >= 0}};
    }
    if (op == "disconnect" || op == "streamon" || op == "streamoff") {
        sendEvent(op == "disconnect" ? UVC_EVENT_DISCONNECT : op == "streamon" ? UVC_EVENT_STREAMON : UVC_EVENT_STREAMOFF);
        m_hostStreaming = op == "streamon" && m_gadget >= 0;
        return {{"ok", m_gadget >= 0}};
    }
    if (op == "request") {
        return hostRequest(r);
    }
    if (op == "config") {
        // A key that is absent keeps its current value, so {"hold_ms": -1} changes nothing else.
        m_holdMs = r.value("hold_ms", m_holdMs);
        m_errorFlags = r.value("error_flags", m_errorFlags);
        m_grant = r.value("grant", m_grant);
        m_failReqbufs = r.value("fail_reqbufs", m_failReqbufs);
        m_failQbuf = r.value("fail_qbuf", m_failQbuf);
        m_failStreamon = r.value("fail_streamon", m_failStreamon);
        m_capabilities = number(r, "capabilities", m_capabilities);
        // At least one record is kept. A lower limit takes effect with the next record, which
        // trims the list.
        m_maxRecords = std::max<size_t>(1, r.value("max_records", m_maxRecords));
        return {{"ok", true}};
    }
    if (op == "return") {
        returnDue(true);
        return {{"ok", true}};
    }
    if (op == "records") {
        // "next" is the value to pass as "since" for the following call. With first 5 and 10
        // records, next is 15: since=0 is raised to 5 and lists 5 to 14, and since=15 lists
        // nothing.
        const size_t next = m_firstRecord + m_records.size();
        const size_t since = std::max<size_t>(r.value("since", size_t{0}), m_firstRecord);
        json list = json::array();
        for (size_t i = since; i < next; ++i) {
            list.push_back(m_records[i - m_firstRecord]);
        }
        return {{"ok", true}, {"records", list}, {"first", m_firstRecord}, {"next", next}};
    }
    return {{"ok", false}, {"error", "unknown op"}};
}

// m_controlClients and m_controlInput run in parallel by index, so both lose the same entry when a
// client leaves.
void ClUvcHost::serveControlClient(size_t index)
{
    char buffer[4096];
    const ssize_t n = recv(m_controlClients[index], buffer, sizeof(buffer), 0);
    if (n <= 0) {
        close(m_controlClients[index]);
        m_controlClients.erase(m_controlClients.begin() + static_cast<long>(index));
        m_controlInput.erase(m_controlInput.begin() + static_cast<long>(index));
        return;
    }
    std::string& in = m_controlInput[index];
    in.append(buffer, static_cast<size_t>(n));
    size_t end;
    // One read may hold several requests or part of one: complete lines are answered in order, and
    // the rest stays in the buffer until its newline comes.
    while ((end = in.find('\n')) != std::string::npos) {
        const std::string line = in.substr(0, end);
        in.erase(0, end + 1);
        // With exceptions off, bad JSON yields a discarded value, which is no object and so gets
        // the error reply.
        json request = json::parse(line, nullptr, false);
        json answer;
        try {
            answer = request.is_object() ? control(request) : json{{"ok", false}, {"error", "not a JSON object"}};
        } catch (const std::exception& e) {
            answer = {{"ok", false}, {"error", e.what()}};
        }
        const std::string text = answer.dump() + "\n";
        if (send(m_controlClients[index], text.data(), text.size(), MSG_NOSIGNAL) < 0) {
            break;
        }
    }
}

void ClUvcHost::run()
{
    while (!m_stop) {
        // The order is fixed: two listeners, the gadget, then the clients from index 3. Without a
        // gadget the entry is -1, which poll skips.
        std::vector<pollfd> fds = {{m_gadgetListen, POLLIN, 0}, {m_controlListen, POLLIN, 0}, {m_gadget, POLLIN, 0}};
        for (int fd : m_controlClients) {
            fds.push_back({fd, POLLIN, 0});
        }
        // After a signal all revents are still 0 from the initialisers, so the rest of the turn
        // serves nobody and the loop test sees m_stop.
        if (poll(fds.data(), fds.size(), nextDueMs()) < 0 && errno != EINTR) {
            return;
        }
        returnDue(false);
        if (fds[0].revents & POLLIN) {
            acceptGadget();
        }
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(m_controlListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                m_controlClients.push_back(fd);
                m_controlInput.emplace_back();
            }
        }
        // This result may belong to a gadget that acceptGadget has just replaced; pumpGadget polls
        // the current descriptor again, so it can't block on the new one.
        if (m_gadget >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            pumpGadget(0);
        }
        // Backwards, because serveControlClient may erase its entry and shift the later ones,
        // which are already done. fds[i - 1] is client i - 4: i = 4 means fds[3], client 0. A
        // client accepted in this turn isn't in fds and waits for the next.
        for (size_t i = fds.size(); i > 3; --i) {
            if (fds[i - 1].revents & (POLLIN | POLLHUP | POLLERR)) {
                serveControlClient(i - 4);
            }
        }
    }
}

}  // namespace uvchost
