// Reading what a service sent the hub: the data text, its JSON body, the "dest" test, the refusal texts
// and the frame of reader and act that the connecter handlers share.
#pragma once

#include "am_json.h"
#include "am_log.h"
#include "ipc_header.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace connecter_reader {

using Json = am::json::Json;

// Where a handler's log lines come from, so the shared steps log under the handler's name.
// The handler's refusals and failures are lines a service's requests can repeat without end: they are
// the logger's runs of the handler (its LogRun); a site without one writes plain lines.
struct stLOG_SITE_t {
    const char* function;
    const char* file;
    int line;
    LogRun* run = nullptr;
};
#define CONNECTER_SITE                                                               \
    (connecter_reader::stLOG_SITE_t{__PRETTY_FUNCTION__, __FILE__, __LINE__, &[]() -> LogRun& { \
        static LogRun run;                                                           \
        return run;                                                                  \
    }()})

// An error (level 0) or warning (1) line of the site, from the given line of its function.
void logAt(const stLOG_SITE_t& site, int level, int line, const char* format, ...) AM_LOG_PRINTF(4, 5);

// A received message as the handlers read it.
struct stMESSAGE_t {
    int id = 0;
    std::string text;   // the data field up to its NUL, never more than its 1536 bytes
    Json body;          // the parsed text; null without a message or when it did not parse
    std::string error;  // the parser's text ("null input" without a message); empty when it parsed
};

// The message's text and body; never throws, never reads past the record.
stMESSAGE_t readMessage(const void* message);

// The body is the hub's to act on: it parsed ("error message: %s\njson : %s" with the parser's
// text and the data text otherwise) and its "dest" is the string "system" ("%s" with the data
// text otherwise). Both refusals are logged at error level.
bool isForSystem(const stMESSAGE_t& message, const stLOG_SITE_t& site);

// "irregular command : " and the body as json11 writes it.
std::string irregularCommand(const Json& body);

// The line of an exception caught in a handler: "error message: %s\njson : %s" with the parser's
// text (empty once the body parsed) and the data text.
void logCaught(const stMESSAGE_t& message, const stLOG_SITE_t& site);

// Members by json11's rules: a member of another type counts as absent.
const Json* objectMember(const Json& object, const char* key);
const std::string* stringMember(const Json& object, const char* key);
// A number as json11's int (a fraction cut towards zero); nothing for a member that is no number.
std::optional<int> numberMember(const Json& object, const char* key);
// The member is the string word.
bool isWord(const Json& object, const char* key, const char* word);

// A lens action as its operation takes it: the value and the mode word.
using stLENS_MOVE_t = std::pair<int, std::string>;
// "zoom": "stop", or an object whose first member of a usable type among "tele", "wide" (a number the
// speed; a word the automatic speed 15) and "direct" (a number, the position) decides. autoWord: the one
// word that means the automatic speed, others counting as the wrong type; null: every word.
std::optional<stLENS_MOVE_t> zoomMove(const Json& command, const char* autoWord);

// What a reader made of a body: the handler's arguments, or the text it is refused with.
template <typename T>
struct stREADING_t {
    std::optional<T> args;
    std::string refusal;

    static stREADING_t accept(T value) { return stREADING_t{std::move(value), std::string()}; }
    static stREADING_t refuse(std::string text) { return stREADING_t{std::nullopt, std::move(text)}; }
    static stREADING_t irregular(const Json& body) { return refuse(irregularCommand(body)); }
};

// The frame of a hub handler: the entry line "Called <name>" (none for a null name), the
// message read and tested for the hub, the reader on its body (a refusal logged at error level,
// -1), then the act with the arguments, whose result is the handler's. An exception anywhere is
// caught and logged as logCaught does, -1.
template <typename Reader, typename Act>
int handle(const void* message, const stLOG_SITE_t& site, const char* entryName, Reader reader, Act act)
{
    if (entryName != nullptr) {
        logDebug(site.function, site.file, site.line, "Called %s", entryName);
    }
    stMESSAGE_t received;
    try {
        received = readMessage(message);
        if (!isForSystem(received, site)) {
            return -1;
        }
        auto reading = reader(received.body);
        if (!reading.args) {
            logAt(site, 0, site.line, "%s", reading.refusal.c_str());
            return -1;
        }
        return act(*reading.args);
    } catch (const std::exception&) {
        logCaught(received, site);
        return -1;
    }
}

}  // namespace connecter_reader
