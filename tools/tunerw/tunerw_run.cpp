// tunerw: one parameter of a block with an 8-byte offset table, as words, 16.16 values, bytes or nibble pairs.
#include "tunerw_run.h"

#include <cstdio>

namespace tune {

namespace {

// Finds one parameter in a block through its offset table, then prints it or writes new values
// over it. runTunerw reads the record's offset from the table entry, takes an optional element
// count from the record, and goes on to one of three paths: a single word, a list write or a list
// print. Each range is checked before it is touched, and a failed check returns 1.
constexpr int kFormFixed = 64;
constexpr int kFormBytes = 1;
constexpr int kFormNibbles = 2;
constexpr size_t kNibbleValuesMax = 1024;

int32_t elementValue(int form, const std::string& line)
{
    return form == kFormFixed ? toFixed(real(line)) : static_cast<int32_t>(decimal(line));
}

}  // namespace

int runTunerw(const stTUNE_OPTIONS_t& o, ClBlock& block)
{
    // Entries are 8 bytes apart and the first 4 hold the record's offset: index 3 of a table at
    // 0x100 reads 0x118.
    const int64_t entry = static_cast<int64_t>(o.offsetTable) + 8 * static_cast<int64_t>(o.index);
    if (!block.check(entry, 4)) {
        return 1;
    }
    const int64_t record = block.get<int32_t>(entry);
    const int64_t data = record + o.position;
    // A negative countWord means the record stores no count, and one group of multiplier elements
    // is assumed.
    const bool counted = o.countWord >= 0;
    int64_t count = 1;
    if (counted) {
        if (!block.check(record + o.countWord, 4)) {
            return 1;
        }
        count = block.get<int32_t>(record + o.countWord);
    }
    const int64_t elements = count * o.multiplier;

    // A lone element is a 32-bit word here whatever the form, and a write leaves the stored count
    // alone.
    if (count == 1 && o.multiplier == 1) {
        if (!block.check(data, 4)) {
            return 1;
        }
        if (o.write) {
            const int32_t value = elementValue(o.form, singleValue(o.arguments[0]));
            std::printf("%d", value);
            block.put<int32_t>(data, value);
        } else if (o.form == kFormFixed) {
            std::printf("%f", fromFixed(block.get<int32_t>(data)));
        } else {
            std::printf("%d", block.get<int32_t>(data));
        }
        return 0;
    }

    if (o.write) {
        std::vector<std::string> values = valueLines(o.arguments[0]);
        if (o.form == kFormNibbles && values.size() > kNibbleValuesMax) {
            values.resize(kNibbleValuesMax);
        }
        const int64_t count64 = static_cast<int64_t>(values.size());
        // Two nibble values share a byte, so 5 values cover 2 bytes and the fifth is not stored.
        const int64_t bytes = o.form == kFormBytes ? count64 : o.form == kFormNibbles ? count64 / 2 : 4 * count64;
        if (!block.check(data, bytes)) {
            return 1;
        }
        for (size_t i = 0; i < values.size(); ++i) {
            std::printf("i=%d, %s\n", static_cast<int>(i), values[i].c_str());
        }
        if (o.form == kFormBytes) {
            for (size_t i = 0; i < values.size(); ++i) {
                block.put<uint8_t>(data + static_cast<int64_t>(i), static_cast<uint8_t>(decimal(values[i])));
            }
            return 0;
        }
        // The count is kept in groups: 12 values with multiplier 3 store 4. Byte writes have
        // already returned, so their count stays as it was.
        if (counted && o.multiplier != 0) {
            block.put<int32_t>(record + o.countWord, static_cast<int32_t>(count64 / o.multiplier));
        }
        if (o.form == kFormNibbles) {
            for (int64_t k = 0; k < count64 / 2; ++k) {
                const int64_t high = decimal(values[2 * k]);
                const int64_t low = decimal(values[2 * k + 1]);
                // High 10 and low 3 make 0xA3; the cast drops what a larger high value shifts past
                // bit 7.
                block.put<uint8_t>(data + k, static_cast<uint8_t>((static_cast<uint64_t>(high) << 4) | (low & 0xF)));
            }
            return 0;
        }
        for (size_t i = 0; i < values.size(); ++i) {
            block.put<int32_t>(data + 4 * static_cast<int64_t>(i), static_cast<int32_t>(decimal(values[i])));
        }
        return 0;
    }

    if (o.form == kFormNibbles) {
        if (!block.check(data, elements / 2)) {
            return 1;
        }
        std::printf("[");
        for (int64_t k = 0; k < elements / 2; ++k) {
            const uint8_t b = block.get<uint8_t>(data + k);
            std::printf("%s%d,%d", k == 0 ? "" : ",", b >> 4, b & 0xF);
        }
        std::printf("]\n");
        return 0;
    }
    const int64_t width = o.form == kFormBytes ? 1 : 4;
    // A negative total is refused before it can become a size.
    if (elements < 0 || !block.check(data, elements * width)) {
        return 1;
    }
    std::printf("[");
    for (int64_t k = 0; k < elements; ++k) {
        const int value = width == 1 ? block.get<uint8_t>(data + k) : block.get<int32_t>(data + 4 * k);
        std::printf("%s%d", k == 0 ? "" : ",", value);
    }
    std::printf("]\n");
    return 0;
}

}  // namespace tune
