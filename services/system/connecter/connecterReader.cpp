// Reading what a service sent the hub: the data text, its JSON body, the "dest" test and the refusal texts.
#include "connecterReader.h"

namespace connecter_reader {

// The parser reports a failure through the error text, so isForSystem can log the reason beside
// the raw text.
stMESSAGE_t readMessage(const void* message)
{
    stMESSAGE_t read;
    if (message == nullptr) {
        read.error = "null input";
        return read;
    }
    const auto* record = static_cast<const stIPCHEADER_t*>(message);
    read.id = record->id;
    read.text = am::json::fieldText(record->data, sizeof(record->data));
    read.body = am::json::parse(read.text, &read.error);
    // A failed parse shows as an error text, a discarded value, or both. Either way the result
    // ends with a non-empty error and a null body, so later steps need to test only the error.
    if (!read.error.empty() || read.body.is_discarded()) {
        if (read.error.empty()) {
            read.error = "parse error";
        }
        read.body = Json();
    }
    return read;
}

void logAt(const stLOG_SITE_t& site, int level, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logRunV(site.run, level, site.function, site.file, line, format, args);
    va_end(args);
}

bool isForSystem(const stMESSAGE_t& message, const stLOG_SITE_t& site)
{
    // This test comes first because a failed parse leaves a null body, which would also fail the
    // "dest" test and be logged without the parser's reason.
    if (!message.error.empty()) {
        logAt(site, 0, site.line, "error message: %s\njson : %s", message.error.c_str(), message.text.c_str());
        return false;
    }
    if (!isWord(message.body, "dest", "system")) {
        logAt(site, 0, site.line, "%s", message.text.c_str());
        return false;
    }
    return true;
}

std::string irregularCommand(const Json& body)
{
    return "irregular command : " + am::json::dump(body);
}

void logCaught(const stMESSAGE_t& message, const stLOG_SITE_t& site)
{
    // The parser's text is empty here unless the exception came before the test of it.
    logAt(site, 0, site.line, "error message: %s\njson : %s", message.error.c_str(), message.text.c_str());
}

// The pointer refers to the value inside the object, so it is usable only while that object lives
// unchanged; stringMember has the same rule.
const Json* objectMember(const Json& object, const char* key)
{
    const Json& value = am::json::member(object, key);
    return value.is_object() ? &value : nullptr;
}

const std::string* stringMember(const Json& object, const char* key)
{
    const Json& value = am::json::member(object, key);
    return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
}

std::optional<int> numberMember(const Json& object, const char* key)
{
    const Json& value = am::json::member(object, key);
    if (!value.is_number()) {
        return std::nullopt;
    }
    return am::json::intValue(value);
}

bool isWord(const Json& object, const char* key, const char* word)
{
    const std::string* text = stringMember(object, key);
    return text != nullptr && *text == word;
}

std::optional<stLENS_MOVE_t> zoomMove(const Json& command, const char* autoWord)
{
    if (command.is_string()) {
        return command == "stop" ? std::optional<stLENS_MOVE_t>(stLENS_MOVE_t{-1, "stop"}) : std::nullopt;
    }
    if (!command.is_object()) {
        return std::nullopt;
    }
    // "tele" is tried before "wide", and a member of an unusable type falls through to the next.
    // With autoWord "auto", {"tele": "x", "wide": 3} gives 3 and "wide"; with a null autoWord it
    // gives 15 and "tele".
    for (const char* mode : {"tele", "wide"}) {
        const Json& speed = am::json::member(command, mode);
        if (speed.is_number()) {
            return stLENS_MOVE_t{am::json::intValue(speed), mode};
        }
        if (speed.is_string() && (autoWord == nullptr || speed == autoWord)) {
            return stLENS_MOVE_t{15, mode};
        }
    }
    // Reached only when neither "tele" nor "wide" was usable, so {"tele": 7, "direct": 300} moves
    // by "tele".
    if (const std::optional<int> position = numberMember(command, "direct")) {
        return stLENS_MOVE_t{*position, "direct"};
    }
    return std::nullopt;
}

}  // namespace connecter_reader
