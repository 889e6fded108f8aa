// Fuzzes the reading of a 1536-byte record body: field text, parse, readers, dump and write back.
#include "am_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::size_t FIELD_SIZE = 1536;

void readAll(const am::json::Json& value, int depth)
{
    using namespace am::json;
    (void)intValue(value);
    (void)numberValue(value);
    (void)boolValue(value);
    (void)stringValue(value).size();
    (void)member(value, "dest");
    (void)stringValue(member(value, "src"));
    if (depth > 8) {
        return;
    }
    for (const auto& item : arrayItems(value)) {
        readAll(item, depth + 1);
    }
    for (const auto& item : objectItems(value)) {
        readAll(item, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Exactly the field's bytes on the heap, so a read past them is caught.
    const std::size_t used = size < FIELD_SIZE ? size : FIELD_SIZE;
    auto field = std::make_unique<char[]>(FIELD_SIZE);
    std::memset(field.get(), 0, FIELD_SIZE);
    std::memcpy(field.get(), data, used);

    const std::string text = am::json::fieldText(field.get(), FIELD_SIZE);
    if (text.size() > FIELD_SIZE) {
        std::abort();
    }
    const am::json::Json value = am::json::parse(text);
    if (value.is_discarded()) {
        return 0;
    }
    readAll(value, 0);

    // The written text reads back, and writing it again gives the same text.
    const std::string once = am::json::dump(value);
    const am::json::Json again = am::json::parse(once);
    if (again.is_discarded()) {
        std::abort();
    }
    const std::string twice = am::json::dump(again);
    if (am::json::dump(am::json::parse(twice)) != twice) {
        std::abort();
    }

    auto out = std::make_unique<char[]>(FIELD_SIZE);
    const int written = am::json::writeField(out.get(), FIELD_SIZE, once);
    if ((written == 0) != (once.size() < FIELD_SIZE)) {
        std::abort();
    }
    if (written == 0 && am::json::fieldText(out.get(), FIELD_SIZE) != once) {
        std::abort();
    }
    return 0;
}
