// Readers of the network service's setting requests whose values need more than a type test: the
// time-setting text and the image-mask object. Plain functions, so the fuzz target reaches them.
#pragma once

#include "am_json.h"

#include <optional>
#include <string>

namespace network_setting {

using Json = am::json::Json;

// A date and time as the clock command takes them: "yyyyMMdd" and "hhmmss".
struct stDATE_TIME_t {
    std::string date;
    std::string time;
};

// An ISO 8601 date and time (QDateTime's Qt::ISODate) as its digits as written: a zone suffix does not
// shift them, fractions of a second are dropped. Nothing for a text that is no valid date and time.
std::optional<stDATE_TIME_t> readDateTime(const std::string& text);

// The image mask: the rectangle and the drawing word "on" or "off".
struct stMASK_t {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string draw;
};

// "image mask": an object with "draw" exactly "on" or "off" and "position" an array of exactly four
// elements, each as json11's int (a non-number counts as 0). Nothing for any other value.
std::optional<stMASK_t> readImageMask(const Json& command);

// The drawing word of "image mask state": 0 "off", 1 "on", nothing for another number.
const char* maskWord(int state);

}  // namespace network_setting
