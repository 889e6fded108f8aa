// JSON bodies and settings files: nlohmann::json values, written exactly as json11 writes them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace am::json {

using Json = nlohmann::json;

// json11's text: keys sorted, ": " and ", " separators, "{}" and "[]" when empty,
// integers plain, other numbers "%.17g", strings escaped as json11 escapes them.
std::string dump(const Json& value);

// Never throws: text that does not parse gives a discarded value and, when given,
// *error is set to the parser's message. The caller logs it.
Json parse(const std::string& text, std::string* error = nullptr);

// The text of a NUL-terminated field of at most size bytes (reads never pass size).
std::string fieldText(const char* field, std::size_t size);

// Writes text and its NUL into a field of size bytes, zeroing the rest; a text
// that does not fit with its NUL is refused with -1 and nothing is written.
int writeField(char* field, std::size_t size, const std::string& text);

// Readers with json11's accessor rules: a missing member or a wrong type reads as
// null, 0, 0.0, false, "" or empty; a number reads as int by truncation.
const Json& member(const Json& object, const std::string& key);
int intValue(const Json& value);
double numberValue(const Json& value);
bool boolValue(const Json& value);
const std::string& stringValue(const Json& value);
const Json& arrayItems(const Json& value);   // an empty array when not an array
const Json& objectItems(const Json& value);  // an empty object when not an object

}  // namespace am::json
