// JSON bodies and settings files: nlohmann::json values, written exactly as json11 writes them.
#include "am_json.h"

#include "am_log.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace am::json {

namespace {

// json11 refuses deeper texts; the limit also bounds the writer's recursion.
constexpr int MAX_DEPTH = 200;

// Thrown by the callback in parse and caught there. It does not derive from std::exception, so it
// stays apart from nlohmann's own errors.
struct DepthExceeded {
};

void dumpDouble(double value, std::string& out)
{
    // JSON has no form for NaN or the infinities.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // "%.17g" in the C locale, whatever locale the process has chosen.
    char buffer[32];
    // 17 significant digits bring back the same double when read: 0.1 gives 0.10000000000000001
    // and 1.0 gives 1. The longest result, such as -1.7976931348623157e+308, has 24 characters.
    // to_chars writes no NUL, so the end comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    out.append(buffer, result.ptr);
}

void dumpString(const std::string& value, std::string& out)
{
    out += '"';
    const std::size_t size = value.size();
    for (std::size_t i = 0; i < size; i++) {
        // Plain char may be signed; a UTF-8 byte from 0x80 up would then be negative and pass the
        // control character test below.
        const unsigned char ch = static_cast<unsigned char>(value[i]);
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (ch <= 0x1f) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", ch);
                out += buffer;
            } else if (ch == 0xe2 && i + 2 < size && static_cast<unsigned char>(value[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(value[i + 2]) == 0xa8 ||
                        static_cast<unsigned char>(value[i + 2]) == 0xa9)) {
                // Line and paragraph separators break JavaScript readers of the text.
                out += static_cast<unsigned char>(value[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
                // Skips the other two bytes of the sequence; the loop's own step passes the first.
                i += 2;
            } else {
                out += static_cast<char>(ch);
            }
        }
    }
    out += '"';
}

// Appends to the one string shared by all nested calls. Each level of nesting costs a level of
// recursion; parse limits the depth, but a value built in code has only the depth its builder gave
// it.
void dumpValue(const Json& value, std::string& out)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer: {
        const auto number = value.get<Json::number_integer_t>();
        // json11 holds an int; a larger integer is a double there.
        if (number >= INT_MIN && number <= INT_MAX) {
            out += std::to_string(number);
        } else {
            // 2147483648 still comes out as plain digits, but 9223372036854775807 becomes
            // 9.2233720368547758e+18, since only 17 digits are kept.
            dumpDouble(static_cast<double>(number), out);
        }
        break;
    }
    case Json::value_t::number_unsigned: {
        const auto number = value.get<Json::number_unsigned_t>();
        // Only the upper bound needs a test. nlohmann parses integers without a minus sign as
        // unsigned, so most parsed integers come this way.
        if (number <= static_cast<Json::number_unsigned_t>(INT_MAX)) {
            out += std::to_string(number);
        } else {
            dumpDouble(static_cast<double>(number), out);
        }
        break;
    }
    case Json::value_t::number_float:
        dumpDouble(value.get<double>(), out);
        break;
    case Json::value_t::string:
        dumpString(value.get_ref<const std::string&>(), out);
        break;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) {
                out += ", ";
            }
            first = false;
            dumpValue(item, out);
        }
        out += ']';
        break;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        // nlohmann's default object is an ordered map, which is what makes the keys come out
        // sorted.
        for (const auto& [key, item] : value.items()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            dumpString(key, out);
            out += ": ";
            dumpValue(item, out);
        }
        out += '}';
        break;
    }
    default:  // null, discarded, binary
        out += "null";
        break;
    }
}

const Json& nullValue()
{
    // One static value, so that member can return a reference even when there is nothing to refer
    // to.
    static const Json value;
    return value;
}

}  // namespace

std::string dump(const Json& value)
{
    std::string out;
    dumpValue(value, out);
    return out;
}

Json parse(const std::string& text, std::string* error)
{
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
        // The outermost container reports depth 0, so 201 nested levels pass and the next is
        // refused. Returning false would only drop the value and parse on, hence the exception.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth > MAX_DEPTH) {
            throw DepthExceeded{};
        }
        return true;
    };
    // nlohmann stops at a NUL as at the end of the text; json11 refuses the text.
    if (text.find('\0') != std::string::npos) {
        if (error != nullptr) {
            *error = "unexpected NUL in text";
        }
        return Json(Json::value_t::discarded);
    }
    try {
        return Json::parse(text, limitDepth);
    } catch (const DepthExceeded&) {
        if (error != nullptr) {
            *error = "exceeded maximum nesting depth";
        }
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
    }
    return Json(Json::value_t::discarded);
}

std::string fieldText(const char* field, std::size_t size)
{
    if (field == nullptr) {
        return {};
    }
    // A field filled to its last byte without a NUL gives all size bytes.
    return std::string(field, strnlen(field, size));
}

int writeField(char* field, std::size_t size, const std::string& text)
{
    // The >= keeps room for the NUL: a field of 8 bytes takes at most 7 bytes of text, and a field
    // of size 0 takes none.
    if (field == nullptr || text.size() >= size) {
        LOG_ERROR("Text of %zu bytes does not fit a field of %zu bytes", text.size(), size);
        return -1;
    }
    std::memcpy(field, text.data(), text.size());
    // Writes at least one zero, the terminator: 3 bytes of text in a field of 8 are followed by 5
    // zeros.
    std::memset(field + text.size(), 0, size - text.size());
    return 0;
}

const Json& member(const Json& object, const std::string& key)
{
    if (!object.is_object()) {
        return nullValue();
    }
    const auto it = object.find(key);
    // A missing member gives null, so calls can be nested without checks between them. A found
    // member is a reference into object and lives no longer than it does.
    return it == object.end() ? nullValue() : *it;
}

int intValue(const Json& value)
{
    if (value.is_number_float()) {
        // Truncation as json11 does; out-of-range values saturate as on the device's ARM cores.
        const double number = value.get<double>();
        // Tested first, because NaN fails both comparisons below and converting it to int is
        // undefined.
        if (std::isnan(number)) {
            return 0;
        }
        if (number >= 2147483648.0) {
            return INT_MAX;
        }
        // The limit lies one below INT_MIN because the cast drops the fraction: -2147483648.5
        // still becomes -2147483648.
        if (number <= -2147483649.0) {
            return INT_MIN;
        }
        return static_cast<int>(number);
    }
    // Must come before the integer test, which is true for unsigned numbers as well; read as
    // signed, a value above the signed 64-bit range would turn negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<Json::number_unsigned_t>();
        return number > static_cast<Json::number_unsigned_t>(INT_MAX) ? INT_MAX : static_cast<int>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<Json::number_integer_t>();
        if (number > INT_MAX) {
            return INT_MAX;
        }
        if (number < INT_MIN) {
            return INT_MIN;
        }
        return static_cast<int>(number);
    }
    return 0;
}

double numberValue(const Json& value)
{
    return value.is_number() ? value.get<double>() : 0.0;
}

bool boolValue(const Json& value)
{
    // No conversion is made: the number 1 and the string "true" both read as false.
    return value.is_boolean() && value.get<bool>();
}

const std::string& stringValue(const Json& value)
{
    static const std::string empty;
    // Refers either into value or to the static empty string, so value must outlive the result; a
    // temporary must not be passed if the reference is kept.
    return value.is_string() ? value.get_ref<const std::string&>() : empty;
}

const Json& arrayItems(const Json& value)
{
    static const Json empty = Json::array();
    // A value of another type gives an array without items, so a caller can loop over the result
    // without testing the type first.
    return value.is_array() ? value : empty;
}

const Json& objectItems(const Json& value)
{
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

}  // namespace am::json
