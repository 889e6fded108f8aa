// The reply envelope of the connecters that answer their service: bodies, records that fit, and the frame.
#include "connecterReply.h"

#include "clsvcconnection.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace connecter_reply {

using connecter_reader::stMESSAGE_t;

// Reads the body as received, because the readied copy has its "src" replaced by "system" and the
// reply gate needs the real sender.
stNOTED_t noteRequest(const Json& body, const stREPLY_PEER_t& peer)
{
    stNOTED_t noted;
    if (const std::string* sender = connecter_reader::stringMember(body, "src")) {
        noted.sender = *sender;
    }
    if (const std::string* address = connecter_reader::stringMember(body, peer.addressKey)) {
        noted.address = *address;
    }
    noted.requestId = connecter_reader::numberMember(body, "id").value_or(-1);
    return noted;
}

Json readyRequest(const Json& body, const stREPLY_PEER_t& peer)
{
    // Works on a copy that keeps the other members, so a success reply carries the client's
    // address, id and parameters back unchanged.
    Json readied = body;
    readied["dest"] = peer.service;
    readied["src"] = "system";
    return readied;
}

Json successBody(const Json& readied, const std::string& key, const Json& value)
{
    Json body = readied;
    body[key] = value;
    return body;
}

Json errorBody(const stREPLY_PEER_t& peer, const stNOTED_t& noted, const std::string& key, int code,
               const std::string& detail)
{
    // Built from the noted values instead of the request, so its size does not grow with the
    // request's other members and it can stand in for a success reply that was too long.
    Json body = Json::object();
    body["dest"] = peer.service;
    body["src"] = "system";
    body[peer.addressKey] = noted.address;
    body["id"] = noted.requestId;
    body[key] = "error";
    body["info"] = Json{{"detail", detail}, {"value", code}};
    return body;
}

bool fillRecord(int id, const std::string& text, stIPCHEADER_t& record)
{
    // Clearing first does two jobs: a refused text leaves an all-zero record, and a text that fits
    // is already followed by its NUL, which the copy below does not write.
    std::memset(&record, 0, sizeof(record));
    if (text.size() > kMaxReplyText) {
        return false;
    }
    record.id = id;
    std::memcpy(record.data, text.data(), text.size());
    record.length = static_cast<int32_t>(text.size());
    return true;
}

bool errorRecord(int id, const stREPLY_PEER_t& peer, const stNOTED_t& noted, const std::string& key, int code,
                 const std::string& detail, stIPCHEADER_t& record)
{
    Json body = errorBody(peer, noted, key, code, detail);
    std::string text = am::json::dump(body);
    if (text.size() > kMaxReplyText) {
        // The longest prefix of whole characters whose reply fits. The escaped length grows with the
        // prefix, so halve between one that fits (at first the empty one) and one that does not (at
        // first the whole detail).
        std::vector<std::size_t> starts;  // where each character of the detail begins
        for (std::size_t i = 0; i < detail.size(); ++i) {
            // UTF-8 continuation bytes have the top bits 10, so a byte that does not match begins
            // a character. For the bytes 61 C3 A9 the starts are 0 and 1, and no cut can fall
            // between C3 and A9.
            if ((static_cast<unsigned char>(detail[i]) & 0xC0) != 0x80) {
                starts.push_back(i);
            }
        }
        // A reference into the body, so each assignment to it changes what the next dump measures.
        // The whole reply is measured because escaping can make a detail longer than its own
        // bytes.
        Json& kept = body["info"]["detail"];
        kept = "";
        std::string fitted = am::json::dump(body);
        if (fitted.size() > kMaxReplyText) {
            std::memset(&record, 0, sizeof(record));
            return false;
        }
        std::size_t fits = 0;                 // index 0: the empty prefix
        std::size_t tooLong = starts.size();  // one past the last: the whole detail
        // The index fits always names a prefix that fits and tooLong one that does not, until they
        // are neighbours. With 10 characters the first try is 5; if it fits, the next is 7; if
        // that is too long, 6 decides. The middle is at least 1 and below the count, so the lookup
        // stays in range, and a detail of one character or none keeps the empty prefix.
        while (fits + 1 < tooLong) {
            const std::size_t middle = (fits + tooLong) / 2;
            kept = detail.substr(0, starts[middle]);
            std::string candidate = am::json::dump(body);
            if (candidate.size() <= kMaxReplyText) {
                fits = middle;
                fitted = std::move(candidate);
            } else {
                tooLong = middle;
            }
        }
        // Taken from the last text that fitted, not from the body, which may still hold a longer
        // candidate that failed.
        text = std::move(fitted);
    }
    return fillRecord(id, text, record);
}

bool successRecord(int id, const Json& readied, const stREPLY_PEER_t& peer, const stNOTED_t& noted,
                   const std::string& key, stIPCHEADER_t& record, const Json& value)
{
    if (fillRecord(id, am::json::dump(successBody(readied, key, value)), record)) {
        return true;
    }
    return errorRecord(id, peer, noted, key, -1, kReplyTooLong, record);
}

const stREPLY_TRAITS_t* findTraits(const stREPLY_TRAITS_t* table, std::size_t count, int id)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].id == id) {
            return &table[i];
        }
    }
    return nullptr;
}

// --- The frame ---

ClReplyEnvelope::ClReplyEnvelope(const stREPLY_PEER_t& peer, const stREPLY_TRAITS_t& traits,
                                 const connecter_reader::stLOG_SITE_t& site, Connecter connecter)
    : m_peer(peer), m_traits(traits), m_site(site), m_connecter(connecter)
{
}

// Two stages with different failure rules. Until the request is read, noted and readied, a failure
// is only logged and gives -1, since there is nothing yet to address a reply to. From the work
// onwards an exception is logged and turned into an error reply.
int ClReplyEnvelope::run(const void* message, int length, const Work& work)
{
    try {
        if (m_traits.entryLog) {
            logDebug(m_site.function, m_site.file, m_site.line, "Called %s", m_traits.name);
        }
        if (m_traits.callTest != eCALL_TEST::None && (message == nullptr || length < IPC_MESSAGE_SIZE)) {
            connecter_reader::logAt(m_site, 0, m_site.line, "Invalid parameter");
            if (m_traits.callTest == eCALL_TEST::Refuse) {
                return -1;
            }
        }
        // Tested again because only the Refuse rule has returned by now; without it a null message
        // under None or LogOnly would reach the reader.
        if (message == nullptr) {
            return -1;
        }
        m_received = connecter_reader::readMessage(message);
        if (!connecter_reader::isForSystem(m_received, m_site)) {
            return -1;
        }
        // Both must be filled before the work runs: the gate and the error reply use the noted
        // values, the success reply uses the readied request.
        m_noted = noteRequest(m_received.body, m_peer);
        m_readied = readyRequest(m_received.body, m_peer);
    } catch (const std::exception& e) {
        connecter_reader::logAt(m_site, 0, m_site.line, "%s", e.what());
        return -1;
    }
    try {
        return work(*this);
    } catch (const ClSvcException& e) {
        // The request parsed, so the parse error's text is empty here.
        logCaught(m_peer.caughtText == eCAUGHT_TEXT::ParseError ? "" : e.what());
        return answerFailure(e.m_iCode, m_traits.detail == eDETAIL::Message ? e.m_strMessage : e.what());
    } catch (const std::exception& e) {
        // Not a refusal of the handler (memory, a library fault): answered all the same.
        logCaught(e.what());
        return answerFailure(-1, e.what());
    } catch (...) {
        logCaught(kUnknownException);
        return answerFailure(-1, kUnknownException);
    }
}

void ClReplyEnvelope::logCaught(const char* description) const
{
    connecter_reader::logAt(m_site, 0, m_site.line, "error message: %s\njson : %s", description,
             m_received.text.c_str());
}

// Has its own try because it runs inside run's catch blocks, where a new exception would otherwise
// leave run. A result of 0 means the failure was answered or withheld by the gate, not that the
// request succeeded.
int ClReplyEnvelope::answerFailure(int code, const std::string& detail)
{
    try {
        // True when the work threw after a reply had been handed to queue, for instance after
        // succeed.
        if (m_bAnswered) {
            return -1;  // the reply is out; a request is answered once
        }
        if (!goesOut(false)) {
            return 0;
        }
        stIPCHEADER_t record;
        if (!errorRecord(m_received.id, m_peer, m_noted, m_traits.key, code, detail, record)) {
            connecter_reader::logAt(m_site, 0, m_site.line, "%s", kReplyTooLong);
            return -1;
        }
        return queue(record, false);
    } catch (const std::exception& e) {
        connecter_reader::logAt(m_site, 0, m_site.line, "%s", e.what());
        return -1;
    }
}

namespace {

std::atomic<void (*)(const char*)> s_successHook{nullptr};

}  // namespace

void ClReplyEnvelope::setSuccessHook(void (*hook)(const char* word))
{
    s_successHook.store(hook);
}

int ClReplyEnvelope::succeed()
{
    // A withheld reply is no failure, so the handler still ends with 0.
    if (!goesOut(true)) {
        return 0;
    }
    stIPCHEADER_t record;
    if (!successRecord(m_received.id, m_readied, m_peer, m_noted, m_traits.key, record, m_successValue)) {
        connecter_reader::logAt(m_site, 0, m_site.line, "%s", kReplyTooLong);
        return -1;
    }
    const int queued = queue(record, true);
    // The hook runs only after the reply is queued, so it is not told of a reply that could not be
    // sent or went to another sender.
    if (queued == 0 && fromOwnService()) {
        // Loaded once into a local, so the pointer tested is the pointer called even if the hook
        // is changed meanwhile.
        if (void (*hook)(const char*) = s_successHook.load()) {
            hook(m_traits.key);
        }
    }
    return queued;
}

// For a peer "network" and a request from "serial", SuccessToOwn withholds the success reply but
// lets the error reply out, while OwnOnly withholds both.
bool ClReplyEnvelope::goesOut(bool success) const
{
    switch (m_traits.gate) {
    case eREPLY_GATE::Always:
        return true;
    case eREPLY_GATE::SuccessToOwn:
        return !success || fromOwnService();
    case eREPLY_GATE::OwnOnly:
        return fromOwnService();
    case eREPLY_GATE::Never:
        return false;
    }
    return false;
}

int ClReplyEnvelope::queue(stIPCHEADER_t& record, bool success)
{
    // Set before the attempt, so a reply that could not be queued also counts as the answer and a
    // later exception in the work does not queue a second one.
    m_bAnswered = true;
    clSvcConnection* connecter = m_connecter != nullptr ? m_connecter() : nullptr;
    if (connecter == nullptr || connecter->sender(&record) < 0) {
        if (m_traits.senderLog == eSENDER_LOG::Both || (!success && m_traits.senderLog == eSENDER_LOG::FailureOnly)) {
            connecter_reader::logAt(m_site, 0, m_site.line, "Failed sender");
        }
        return -1;
    }
    return 0;
}

const Json& ClReplyEnvelope::command() const
{
    return am::json::member(m_received.body, m_traits.key);
}

const std::string& ClReplyEnvelope::requestText() const
{
    // A flag marks the cached text as made, so repeated log lines and refusals of one request dump
    // it once.
    if (!m_bReadiedText) {
        m_readiedText = am::json::dump(m_readied);
        m_bReadiedText = true;
    }
    return m_readiedText;
}

void ClReplyEnvelope::refuse(int line, const std::string& message) const
{
    throw ClSvcException(message, -1, m_site.file, m_traits.name, lineOf(line));
}

std::string ClReplyEnvelope::irregularText() const
{
    return connecter_reader::irregularCommand(m_readied);
}

void ClReplyEnvelope::irregular(int line)
{
    // The text is logged at the caller's line before the throw; run then logs the caught refusal
    // once more at the handler's own line.
    const std::string text = irregularText();
    error(line, text);
    refuse(line, text);
}

int ClReplyEnvelope::refuseOwnOnly(int line, const std::string& message)
{
    error(line, message);
    // For another sender this returns normally, so the work has to return the -1 itself to stop
    // there; for the own service the exception ends it.
    if (fromOwnService()) {
        refuse(line, message);
    }
    return -1;
}

int ClReplyEnvelope::busy(int line)
{
    const std::string message = "busy : " + requestText();
    // Under RefuseAll another sender's request is raised too, and goesOut decides whether that
    // sender hears of it. Under DropOthers it ends with -1 and never reaches the gate.
    if (m_traits.busy == eBUSY_RULE::RefuseAll) {
        error(line, message);
        refuse(line, message);
    }
    return refuseOwnOnly(line, message);
}

bool ClReplyEnvelope::succeeded(int result) const
{
    // A result of 3 passes under NonNegative and fails under Zero; a negative one fails under
    // both.
    return m_traits.success == eSUCCESS_TEST::Zero ? result == 0 : result >= 0;
}

// Returns only for a successful result, so the steps after it in a handler can rely on the
// operation. The log text stays in the log, while the message becomes the refusal's.
void ClReplyEnvelope::check(int line, int result, const char* logText, const std::string& message) const
{
    if (!succeeded(result)) {
        error(line, logText);
        refuse(line, message);
    }
}

void ClReplyEnvelope::debug(int line, const std::string& text) const
{
    // The text goes in as an argument, not as the format, because it can hold request JSON whose
    // percent signs would be read as conversions.
    logDebug(m_site.function, m_site.file, lineOf(line), "%s", text.c_str());
}

void ClReplyEnvelope::error(int line, const std::string& text) const
{
    connecter_reader::logAt(m_site, 0, lineOf(line), "%s", text.c_str());
}

void ClReplyEnvelope::warn(int line, const std::string& text) const
{
    connecter_reader::logAt(m_site, 1, lineOf(line), "%s", text.c_str());
}

void answerLate(const stREPLY_PEER_t& peer, const stREPLY_TRAITS_t* traits, ClReplyEnvelope::Connecter connecter,
                const stIPCHEADER_t& record)
{
    if (traits == nullptr) {
        return;
    }
    // Its handler is not called: no "Called" line for a request the hub did not take.
    stREPLY_TRAITS_t late = *traits;
    // Changed on a local copy, since the row in the table also serves the normal calls. The
    // envelope keeps a reference to this copy, which therefore has to outlive the run below.
    late.entryLog = false;
    ClReplyEnvelope envelope(peer, late, CONNECTER_SITE, connecter);
    (void)envelope.run(&record, IPC_MESSAGE_SIZE, [](ClReplyEnvelope&) -> int {
        // Thrown as the work, so the lateness takes the ordinary refusal path: the request must
        // still parse and be addressed to the hub, and the row's gate and detail rule shape the
        // reply.
        throw ClSvcException(kTooLate, -3, __FILE__, "answerLate", __LINE__);
    });
}

int numberOrAction(ClReplyEnvelope& envelope, int line)
{
    const Json& command = envelope.command();
    if (command.is_number()) {
        return am::json::intValue(command);
    }
    if (command != "action") {
        // Does not return, so the -1 below is reached only for the word "action". The number 5
        // gives 5, while true or a missing member ends here.
        envelope.irregular(line);
    }
    return -1;
}

}  // namespace connecter_reply
