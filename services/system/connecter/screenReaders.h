// Readers of the screen service's message bodies, one per shape of member, and the records of the two
// answers the screen handlers send themselves (aspect ratio done, USB memory format result).
#pragma once

#include "connecterReader.h"

#include <array>
#include <optional>
#include <string>

namespace screen_reader {

using connecter_reader::Json;
using connecter_reader::stREADING_t;

// The member is a number: its int (a fraction cut towards zero).
stREADING_t<int> readNumber(const Json& body, const char* member);
// "autofocus mode" of the object under "focus", a number.
stREADING_t<int> readAutoFocusMode(const Json& body);
// The member is a string, any word.
stREADING_t<std::string> readWord(const Json& body, const char* member);
// The member is the string word and nothing else.
stREADING_t<bool> readExactWord(const Json& body, const char* member, const char* word);
// The member is true or false.
stREADING_t<bool> readBoolean(const Json& body, const char* member);
// A number gives its int, the string word -1 (a toggle or a step).
stREADING_t<int> readNumberOrWord(const Json& body, const char* member, const char* word);

// 130: "still capture" as a number, else "play media" "memory still".
struct stCAPTURE_t {
    bool memoryStill;
    int destination;
};
stREADING_t<stCAPTURE_t> readCapture(const Json& body);

// 125: "image mask" an array; elements 0 to 3 as ints, 0 for one missing or no number.
stREADING_t<std::array<int, 4>> readImageMask(const Json& body);

// 136: the object "play param"; each member a string, empty when missing or of another type.
struct stPLAY_PARAM_t {
    std::string media;
    std::string path;
    std::string number;
    std::string type;
};
stREADING_t<stPLAY_PARAM_t> readPlayParam(const Json& body);
// An SD file number as a decimal int: leading space, one sign, digits up to the first other
// character; nothing without a digit or outside 32 bits.
std::optional<int> sdFileNumber(const std::string& text);

// 162: the object "compare param": the media and the entries of areas 1 to 4.
struct stCOMPARE_PARAM_t {
    std::string media;
    std::array<std::string, 4> paths;
};
stREADING_t<stCOMPARE_PARAM_t> readCompareParam(const Json& body);

// 160: "off", "compare select media" or "compare thumbnail".
stREADING_t<std::string> readCompareNotice(const Json& body);

// 118: the date text cuts into its six fields only from 17 characters on.
constexpr std::size_t kDateTimeMinimum = 17;

// 171: the zoom pair of the menu (tele, wide, direct, stop).
struct stZOOM_t {
    int value;
    std::string action;
};
stREADING_t<stZOOM_t> readZoom(const Json& body);

// The hub's answers: message 9 {"aspect ratio": "complete"} and message 6 with the format's
// "usb format" status; false when the record cannot be made.
bool aspectRatioComplete(stIPCHEADER_t& record);
bool usbFormatResult(bool formatted, stIPCHEADER_t& record);

}  // namespace screen_reader
