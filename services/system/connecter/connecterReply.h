// The reply envelope of the connecters that answer their service: what a request's reply keeps, the success
// and error bodies, the record that fits the data field, and the frame that runs a handler and answers it.
#pragma once

#include "connecterReader.h"

#include <functional>
#include <string>

class clSvcConnection;

namespace connecter_reply {

using Json = am::json::Json;

// The longest reply text the data field takes with its NUL.
constexpr std::size_t kMaxReplyText = sizeof(stIPCHEADER_t::data) - 1;

// What the "error message: %s\njson : %s" line of a caught refusal carries before the request text.
enum class eCAUGHT_TEXT {
    Description,  // the refusal's ClSvcException::what
    ParseError,   // the parse error's text, empty once the request parsed
};

// The service a connecter answers: the "dest" of its replies and the sender the gate lets through
// ("network", "serial"), the member that names the client ("addr", "port"), and its refusals' log line.
struct stREPLY_PEER_t {
    const char* service;
    const char* addressKey;
    eCAUGHT_TEXT caughtText;
};

// What a request's error reply keeps of it.
struct stNOTED_t {
    std::string sender;   // "src" when a string, else empty
    std::string address;  // the address member when a string, else empty
    int requestId = -1;   // "id" as json11's int when a number, else -1
};

stNOTED_t noteRequest(const Json& body, const stREPLY_PEER_t& peer);
// The request with "dest" the peer's service and "src" "system" (added when missing).
Json readyRequest(const Json& body, const stREPLY_PEER_t& peer);
// The readied request with the command member "success" (or the handler's value).
Json successBody(const Json& readied, const std::string& key, const Json& value = "success");
// Exactly six members: dest, src, the address, id, the command member "error" and "info".
Json errorBody(const stREPLY_PEER_t& peer, const stNOTED_t& noted, const std::string& key, int code,
               const std::string& detail);

// A record from 1548 zero bytes: id, the text with its NUL, length the text's bytes, result 0;
// false, the record all zero, when the text does not fit.
bool fillRecord(int id, const std::string& text, stIPCHEADER_t& record);
// The error reply's record. A text that would not fit has its "detail" cut at a UTF-8 character
// boundary first; false when it cannot fit even with an empty detail (an address near the
// field's size), the record all zero.
bool errorRecord(int id, const stREPLY_PEER_t& peer, const stNOTED_t& noted, const std::string& key, int code,
                 const std::string& detail, stIPCHEADER_t& record);
// The success reply's record; one that does not fit goes out as the error reply "reply too long".
bool successRecord(int id, const Json& readied, const stREPLY_PEER_t& peer, const stNOTED_t& noted,
                   const std::string& key, stIPCHEADER_t& record, const Json& value = "success");
constexpr const char* kReplyTooLong = "reply too long";
constexpr const char* kUnknownException = "unknown exception";

// Who of the senders gets the replies.
enum class eREPLY_GATE {
    Always,        // every sender, success and error
    SuccessToOwn,  // the success reply to the peer's own service only, the error reply to every sender
    OwnOnly,       // both to the peer's own service only
    Never,         // no reply at all
};
// A busy refusal for a sender other than the own service.
enum class eBUSY_RULE {
    RefuseAll,   // raised as for the own service (the gate then decides on the reply)
    DropOthers,  // logged, no reply, result -1
};
// The operation results that count as success.
enum class eSUCCESS_TEST { Zero, NonNegative };
// The error reply's "detail": ClSvcException::what, or its message alone.
enum class eDETAIL { What, Message };
// The test of the call before the request is read; a missing message always ends the handler.
enum class eCALL_TEST {
    None,      // no line
    LogOnly,   // "Invalid parameter" for no message or a short length; a short one is served
    Refuse,    // the same line; a short length ends the handler too
};
// Where a reply that cannot be queued is logged "Failed sender".
enum class eSENDER_LOG {
    Both,         // the success and the error reply
    FailureOnly,  // the error reply only
    Never,
};

// The handler's choices within the envelope, one row of a connecter's table.
struct stREPLY_TRAITS_t {
    int id;
    const char* name;  // bare handler name, e.g. "ON_IPC_NETWORK_ZOOM_ACTION"
    const char* key;   // the command member, also the reply's
    bool entryLog;     // "Called <name>" at debug level
    eCALL_TEST callTest;
    eREPLY_GATE gate;
    eBUSY_RULE busy;
    eSUCCESS_TEST success;
    eSENDER_LOG senderLog;
    eDETAIL detail;
};

// The row of an id; null when the table has none.
const stREPLY_TRAITS_t* findTraits(const stREPLY_TRAITS_t* table, std::size_t count, int id);

// One run of a handler in the envelope: entry line and call test, the request read, noted and
// readied, the handler's work, then the reply by the gate. A refusal is a ClSvcException, answered
// with the error reply; any other exception is answered the same with code -1 and its text. No
// exception leaves run, and a request is answered at most once.
class ClReplyEnvelope {
public:
    // The queue of the replies: the peer's connecter, null while there is none.
    using Connecter = clSvcConnection* (*)();
    // The handler's work: its result (the reply queued through succeed, or none).
    using Work = std::function<int(ClReplyEnvelope&)>;

    ClReplyEnvelope(const stREPLY_PEER_t& peer, const stREPLY_TRAITS_t& traits,
                    const connecter_reader::stLOG_SITE_t& site, Connecter connecter);

    int run(const void* message, int length, const Work& work);

    // --- For the work ---
    const Json& request() const { return m_received.body; }
    // The command member as received (null when absent).
    const Json& command() const;
    // The readied request as json11 writes it, the command member still as received.
    const std::string& requestText() const;
    // The sender is the peer's own service.
    bool fromOwnService() const { return m_noted.sender == m_peer.service; }
    const stREPLY_TRAITS_t& traits() const { return m_traits; }

    // The line a handler's lines and refusals are placed at: kHandlerLine places them at the handler's
    // own line (the site's), for steps shared by handlers whose code lies in another file than theirs.
    static constexpr int kHandlerLine = 0;

    // Raises the refusal: a ClSvcException of code -1 with the handler's name and the line.
    [[noreturn]] void refuse(int line, const std::string& message) const;
    // "irregular command : " and the request text.
    std::string irregularText() const;
    // That text, logged and raised.
    [[noreturn]] void irregular(int line);
    // A refusal only the own service hears: logged; raised for it, else the result -1 at once.
    int refuseOwnOnly(int line, const std::string& message);
    // "busy : " and the request text, by the handler's busy rule.
    int busy(int line);
    // A result that fails the handler's success test: the log text, then the refusal.
    void check(int line, int result, const char* logText, const std::string& message) const;
    bool succeeded(int result) const;
    // The success reply, as the gate lets it go: 0, or -1 when it cannot be queued.
    int succeed();
    // Told the command word of each success reply to the peer's own service (from there the service
    // waits for a verdict of that word, if it is one); set once at the hub's start, none by default.
    static void setSuccessHook(void (*hook)(const char* word));
    // A value in place of "success" under the command member (a query's results).
    void answerWith(Json value) { m_successValue = std::move(value); }

    // The handler's own log lines, under its name.
    void debug(int line, const std::string& text) const;
    void error(int line, const std::string& text) const;
    void warn(int line, const std::string& text) const;

private:
    // "error message: %s\njson : %s" with the given text and the data text.
    void logCaught(const char* description) const;
    int lineOf(int line) const { return line == kHandlerLine ? m_site.line : line; }
    int answerFailure(int code, const std::string& detail);
    int queue(stIPCHEADER_t& record, bool success);
    bool goesOut(bool success) const;

    const stREPLY_PEER_t& m_peer;
    const stREPLY_TRAITS_t& m_traits;
    connecter_reader::stLOG_SITE_t m_site;
    Connecter m_connecter;
    connecter_reader::stMESSAGE_t m_received;
    stNOTED_t m_noted;
    Json m_readied;
    Json m_successValue = "success";
    mutable std::string m_readiedText;  // the dump of m_readied, made on first use
    mutable bool m_bReadiedText = false;
    bool m_bAnswered = false;
};

// A request that reached the hub past its start deadline (clSvcConnection::setLateAnswer): answered
// with the error reply -3, not carried out, as the handler of its id would answer a refusal. A
// record of an id without traits (no request) gets nothing.
void answerLate(const stREPLY_PEER_t& peer, const stREPLY_TRAITS_t* traits, ClReplyEnvelope::Connecter connecter,
                const stIPCHEADER_t& record);
constexpr const char* kTooLate = "too late to be served in its answer time";

// A command member that is a number gives its int, the word "action" -1 (toggle or step); anything
// else is raised as an irregular command.
int numberOrAction(ClReplyEnvelope& envelope, int line);

}  // namespace connecter_reply
