// Readers of the screen service's message bodies and the records of the screen handlers' own answers.
#include "screenReaders.h"

#include "connecterReply.h"
#include "hubMessageIds.h"
#include "streamReaders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace screen_reader {

using namespace connecter_reader;

stREADING_t<int> readNumber(const Json& body, const char* member)
{
    // The test is on the optional, not on the number, so a member of 0 is accepted.
    if (auto value = numberMember(body, member)) {
        return stREADING_t<int>::accept(*value);
    }
    return stREADING_t<int>::irregular(body);
}

stREADING_t<int> readAutoFocusMode(const Json& body)
{
    // A missing "focus" object and a missing or non-numeric mode end in the same irregular
    // reading.
    if (const Json* focus = objectMember(body, "focus")) {
        if (auto value = numberMember(*focus, "autofocus mode")) {
            return stREADING_t<int>::accept(*value);
        }
    }
    return stREADING_t<int>::irregular(body);
}

stREADING_t<std::string> readWord(const Json& body, const char* member)
{
    if (const std::string* word = stringMember(body, member)) {
        return stREADING_t<std::string>::accept(*word);
    }
    return stREADING_t<std::string>::irregular(body);
}

stREADING_t<bool> readExactWord(const Json& body, const char* member, const char* word)
{
    // The reading carries true merely to mark a match. A mismatch has no value at all, never
    // false.
    if (isWord(body, member, word)) {
        return stREADING_t<bool>::accept(true);
    }
    return stREADING_t<bool>::irregular(body);
}

stREADING_t<bool> readBoolean(const Json& body, const char* member)
{
    const Json& value = am::json::member(body, member);
    // Tested for type first, so 0, 1 or the text "true" is irregular and not converted.
    if (value.is_boolean()) {
        return stREADING_t<bool>::accept(value.get<bool>());
    }
    return stREADING_t<bool>::irregular(body);
}

stREADING_t<int> readNumberOrWord(const Json& body, const char* member, const char* word)
{
    // The number is tried first. A numeric -1 gives the same reading as the word, so the two are
    // one request from here on.
    if (auto value = numberMember(body, member)) {
        return stREADING_t<int>::accept(*value);
    }
    if (isWord(body, member, word)) {
        return stREADING_t<int>::accept(-1);
    }
    return stREADING_t<int>::irregular(body);
}

stREADING_t<stCAPTURE_t> readCapture(const Json& body)
{
    // A number under "still capture" wins even when "play media" is present too.
    if (auto value = numberMember(body, "still capture")) {
        return stREADING_t<stCAPTURE_t>::accept({false, *value});
    }
    if (isWord(body, "play media", "memory still")) {
        // No number was read on this path, so destination is just filled with 0.
        return stREADING_t<stCAPTURE_t>::accept({true, 0});
    }
    return stREADING_t<stCAPTURE_t>::irregular(body);
}

stREADING_t<std::array<int, 4>> readImageMask(const Json& body)
{
    const Json& mask = am::json::member(body, "image mask");
    if (!mask.is_array()) {
        return stREADING_t<std::array<int, 4>>::irregular(body);
    }
    std::array<int, 4> values{0, 0, 0, 0};
    // Bounded by both sizes: a short array leaves the remaining zeros and elements past the fourth
    // are ignored. For example [7, "x", 3] gives {7, 0, 3, 0}.
    for (std::size_t i = 0; i < values.size() && i < mask.size(); ++i) {
        if (mask[i].is_number()) {
            values[i] = am::json::intValue(mask[i]);
        }
    }
    return stREADING_t<std::array<int, 4>>::accept(values);
}

namespace {
// Missing, of another type and empty all come out as an empty string, so a caller cannot tell them
// apart.
std::string stringOr(const Json& object, const char* key)
{
    const std::string* text = stringMember(object, key);
    return text != nullptr ? *text : std::string();
}
}  // namespace

stREADING_t<stPLAY_PARAM_t> readPlayParam(const Json& body)
{
    const Json* param = objectMember(body, "play param");
    if (param == nullptr) {
        return stREADING_t<stPLAY_PARAM_t>::irregular(body);
    }
    // The braces fill the struct by position, so the order here must follow its fields: media,
    // path, number, type.
    return stREADING_t<stPLAY_PARAM_t>::accept({stringOr(*param, "media"), stringOr(*param, "file path"),
                                                stringOr(*param, "file number"), stringOr(*param, "playback type")});
}

std::optional<int> sdFileNumber(const std::string& text)
{
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // An unmoved end means no digit was found. The INT limits matter where long is 64 bits, ERANGE
    // where it is 32. So " 12ab" gives 12, while "ab" and "3000000000" give nothing.
    if (end == text.c_str() || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(parsed);
}

stREADING_t<stCOMPARE_PARAM_t> readCompareParam(const Json& body)
{
    const Json* param = objectMember(body, "compare param");
    if (param == nullptr) {
        return stREADING_t<stCOMPARE_PARAM_t>::irregular(body);
    }
    // Filled by position: "file path1" lands at index 0 of paths, so area n is index n - 1. An
    // absent entry stays as an empty string in its place.
    return stREADING_t<stCOMPARE_PARAM_t>::accept(
        {stringOr(*param, "media"),
         {stringOr(*param, "file path1"), stringOr(*param, "file path2"), stringOr(*param, "file path3"),
          stringOr(*param, "file path4")}});
}

stREADING_t<std::string> readCompareNotice(const Json& body)
{
    if (const std::string* word = stringMember(body, "compare picture state notify")) {
        // Other words are refused here, so the act receives one of these three spellings exactly.
        if (*word == "off" || *word == "compare select media" || *word == "compare thumbnail") {
            return stREADING_t<std::string>::accept(*word);
        }
    }
    return stREADING_t<std::string>::irregular(body);
}

stREADING_t<stZOOM_t> readZoom(const Json& body)
{
    // The stream service's zoom rows less the UVC lens position, which the menu does not send.
    const auto lens = stream_reader::readZoom(body);
    // The action is looked at only after args is known to hold a reading.
    if (!lens.args || lens.args->action == "zoom direct uvc") {
        return stREADING_t<stZOOM_t>::irregular(body);
    }
    return stREADING_t<stZOOM_t>::accept({lens.args->value, lens.args->action});
}

bool aspectRatioComplete(stIPCHEADER_t& record)
{
    const Json body{{"aspect ratio", "complete"}, {"dest", "screen"}, {"src", "system"}};
    return connecter_reply::fillRecord(IPC_SYSTEM_SCREEN_ASPECT_RATIO_COMPLETE_NOTIFY, am::json::dump(body), record);
}

bool usbFormatResult(bool formatted, stIPCHEADER_t& record)
{
    // Success carries the status alone; a failure also names the step that failed, "format".
    const Json status = formatted ? Json{{"status", "ok"}} : Json{{"result", "format"}, {"status", "ng"}};
    const Json body{{"dest", "screen"}, {"src", "system"}, {"usb format", status}};
    return connecter_reply::fillRecord(IPC_SYSTEM_SCREEN_STATUS_NOTIFY, am::json::dump(body), record);
}

}  // namespace screen_reader
