// The one skeleton of the screen handlers and the table of what differs between them: entry line, length
// check, one- or two-line refusal, what counts as success, the failure text and the exception after it.
#pragma once

#include "clsvcconnection.h"
#include "connecterReader.h"

#include <climits>
#include <cstddef>

namespace screen_handler {

// A refused member: its "irregular command : %s" line alone, or the line raised and caught (two lines).
enum class eREFUSAL { Logged, Raised };
// The operation results that count as success.
enum class eSUCCESS { NonNegative, Zero };

struct stSCREEN_TRAITS_t {
    int id;
    const char* name;     // the handler's name, e.g. "ON_IPC_SCREEN_FLICKERMODE_SET"
    const char* member;   // the member it reads
    const char* entry;    // logged at debug level on entry; null: none
    bool lengthCheck;     // "Invalid parameter" for a length below a whole record (handled all the same)
    eREFUSAL refusal;
    eSUCCESS success;
    const char* failure;  // logged when the result fails the test; null: the handler logs its own
    const char* raised;   // then raised and caught; null: -1 at once
};

extern const stSCREEN_TRAITS_t kTraits[];
extern const std::size_t kTraitsCount;
// The row of an id; null when the map has no such id.
const stSCREEN_TRAITS_t* traitsOf(int id);

// An act's result when it has logged its own failure: the handler gives -1 and adds no line.
constexpr int kLoggedFailure = INT_MIN;

// Raises the handler's refusal: a ClSvcException of code -1 with its name and the line.
[[noreturn]] void raise(const stSCREEN_TRAITS_t& traits, const connecter_reader::stLOG_SITE_t& site,
                        const std::string& text);

// The skeleton, the shared frame with the row's differences: entry line and length check, the
// message read and tested for the hub, the reader on the body (a refusal raised as the row says),
// then the act with the arguments and its result judged by the row. Every exception is caught:
// "error message: %s\njson : %s", -1.
template <typename Reader, typename Act>
int run(const stSCREEN_TRAITS_t& traits, const void* message, int length, const connecter_reader::stLOG_SITE_t& site,
        Reader reader, Act act)
{
    if (traits.entry != nullptr) {
        logDebug(site.function, site.file, site.line, "%s", traits.entry);
    }
    if (traits.lengthCheck && length < static_cast<int>(sizeof(stIPCHEADER_t))) {
        logError(site.function, site.file, site.line, "Invalid parameter");
    }
    const auto refusing = [&traits, &site, &reader](const connecter_reader::Json& body) {
        auto reading = reader(body);
        if (!reading.args && traits.refusal == eREFUSAL::Raised) {
            logError(site.function, site.file, site.line, "%s", reading.refusal.c_str());
            raise(traits, site, reading.refusal);
        }
        return reading;
    };
    const auto judged = [&traits, &site, &act](const auto& args) {
        const int result = act(args);
        if (result == kLoggedFailure) {
            return -1;
        }
        if (traits.success == eSUCCESS::Zero ? result == 0 : result >= 0) {
            return 0;
        }
        if (traits.failure != nullptr) {
            logError(site.function, site.file, site.line, "%s", traits.failure);
        }
        if (traits.raised != nullptr) {
            raise(traits, site, traits.raised);
        }
        return -1;
    };
    return connecter_reader::handle(message, site, nullptr, refusing, judged);
}

}  // namespace screen_handler
