// tunerwq: one parameter of a block with a 16-bit (or 32-bit) offset table, as 16/32/64-bit values or ramp bytes.
#include "tunerwq_run.h"

#include <cinttypes>
#include <cstdio>

namespace tune {

namespace {

// Reads or writes one parameter found through a table of 16-bit or 32-bit offsets. runTunerwq
// works out where the data starts and how many elements it has, then takes one of five paths: a
// single value, a list write of fixed width, a byte write with ramp, a list read, or a byte read
// with ramp. Each path checks its range before it touches the data. The ramp is added on writing
// and subtracted on reading, so the block holds the sums while the user sees the plain values.
constexpr int kForm16 = 2;
constexpr int kForm32 = 4;
constexpr int kForm64 = 8;
constexpr int kFormFixedByte = 1;
constexpr size_t kRampValuesMax = 64;

int widthOf(int form)
{
    return form == kForm16 ? 2 : form == kForm32 ? 4 : form == kForm64 ? 8 : 1;
}

// The width must be 2, 4 or 8, since anything else is stored as 8 bytes. The casts keep the low
// bits: -1 at width 2 is stored as 0xffff.
void putElement(ClBlock& block, int64_t offset, int width, int64_t value)
{
    switch (width) {
    case 2:
        block.put<uint16_t>(offset, static_cast<uint16_t>(value));
        break;
    case 4:
        block.put<uint32_t>(offset, static_cast<uint32_t>(value));
        break;
    default:
        block.put<int64_t>(offset, value);
        break;
    }
}

// One operand is 64 bits wide, so the product is too: element 3 with a ramp of 4 gives 12.
int64_t rampStep(int64_t k, int ramp)
{
    return k * ramp;
}

}  // namespace

int runTunerwq(const stTUNE_OPTIONS_t& o, ClBlock& block)
{
    const bool wide = o.wideTable != -1;
    // Index 3 is 6 bytes into a table of 16-bit offsets and 12 bytes into one of 32-bit offsets.
    const int64_t entry = static_cast<int64_t>(o.offsetTable) + (wide ? 4 : 2) * static_cast<int64_t>(o.index);
    if (!block.check(entry, wide ? 4 : 2)) {
        return 1;
    }
    const int64_t record = wide ? static_cast<int64_t>(block.get<uint32_t>(entry)) : block.get<uint16_t>(entry);
    const int64_t data = record + o.position;
    int64_t count = 1;
    // The count word is addressed in bytes from the record itself, so -p moves the data but not
    // the count. Without -s the count stays 1.
    if (o.countWord >= 0) {
        if (!block.check(record + o.countWord, 4)) {
            return 1;
        }
        count = block.get<int32_t>(record + o.countWord);
    }
    // Both factors are 32-bit values, so the 64-bit product cannot overflow. It can be negative,
    // which the paths that loop over elements refuse.
    const int64_t elements = count * o.multiplier;

    // A count word that holds 1 leads here too, so the same parameter is then printed without
    // brackets and written from a single value instead of a list.
    if (count == 1 && o.multiplier == 1) {
        // A single value: 16 or 32 bits, else one byte (with -f 1 scaled as 16.16).
        const int width = o.form == kForm16 ? 2 : o.form == kForm32 ? 4 : 1;
        if (!block.check(data, width)) {
            return 1;
        }
        if (o.write) {
            const std::string text = singleValue(o.arguments[0]);
            // With -f 1 only the low 8 bits of the 16.16 word are kept, which covers reals from 0
            // to just under 256/65536. For example, 0.001 becomes 65 and reads back as 0.000992.
            const int64_t value = o.form == kFormFixedByte ? toFixed(real(text)) : decimal(text);
            if (width == 2) {
                block.put<uint16_t>(data, static_cast<uint16_t>(value));
                std::printf("%d", block.get<uint16_t>(data));
            } else if (width == 4) {
                block.put<int32_t>(data, static_cast<int32_t>(value));
                std::printf("%d", block.get<int32_t>(data));
            } else {
                block.put<uint8_t>(data, static_cast<uint8_t>(value));
                std::printf("%d", block.get<uint8_t>(data));
            }
        } else if (width == 2) {
            std::printf("%d", block.get<int16_t>(data));
        } else if (width == 4) {
            std::printf("%d", block.get<int32_t>(data));
        } else if (o.form == kFormFixedByte) {
            std::printf("%f", fromFixed(block.get<uint8_t>(data)));
        } else {
            std::printf("%d", block.get<uint8_t>(data));
        }
        return 0;
    }

    if (o.write && (o.form == kForm16 || o.form == kForm32 || o.form == kForm64)) {
        std::vector<std::string> values = valueLines(o.arguments[0]);
        // A write takes at most -n values, starting at the first element, whatever the count word
        // says. A shorter list leaves the elements after it unchanged, and an -n of 0 or less
        // writes nothing.
        if (static_cast<int64_t>(values.size()) > o.multiplier) {
            values.resize(o.multiplier > 0 ? static_cast<size_t>(o.multiplier) : 0);
        }
        const int width = widthOf(o.form);
        // The whole range is checked before the first element is stored, so the list is written
        // completely or not at all.
        if (!block.check(data, width * static_cast<int64_t>(values.size()))) {
            return 1;
        }
        for (size_t i = 0; i < values.size(); ++i) {
            std::printf("i=%d, %s\n", static_cast<int>(i), values[i].c_str());
            putElement(block, data + width * static_cast<int64_t>(i), width, decimal(values[i]));
        }
        return 0;
    }

    if (o.write) {
        std::vector<std::string> values = valueLines(o.arguments[0]);
        // Values after the 64th are dropped without a message.
        if (values.size() > kRampValuesMax) {
            values.resize(kRampValuesMax);
        }
        // What is shown first (the bytes and those A further on) and what is written.
        if (elements < 0 || !block.check(data, elements + o.ramp) ||
            !block.check(data, static_cast<int64_t>(values.size()))) {
            return 1;
        }
        // The bytes are shown as they are before the write. With 8 elements and A = 4 this loop
        // prints indexes 0 to 7 and the next one 4 to 11, which is why the check above covers
        // elements + A bytes.
        for (int64_t k = 0; k < elements; ++k) {
            std::printf("%d: %d\n", static_cast<int>(k), block.get<uint8_t>(data + k));
        }
        for (int64_t k = 0; k < elements; ++k) {
            std::printf("%d: %d\n", static_cast<int>(o.ramp + k), block.get<uint8_t>(data + o.ramp + k));
        }
        for (size_t i = 0; i < values.size(); ++i) {
            std::printf("i=%d, %s\n", static_cast<int>(i), values[i].c_str());
        }
        // With A = 4, the values 10, 10, 10 are stored as 10, 14, 18. A sum past 255 wraps: 250 at
        // i = 2 gives 258, stored as 2.
        for (size_t i = 0; i < values.size(); ++i) {
            // The byte is the low 8 bits of the sum; added unsigned so a huge value cannot overflow.
            const auto stored = static_cast<uint8_t>(static_cast<uint64_t>(decimal(values[i])) +
                                                     static_cast<uint64_t>(rampStep(static_cast<int64_t>(i), o.ramp)));
            block.put<uint8_t>(data + static_cast<int64_t>(i), stored);
            std::printf("i=%d, %d\n", static_cast<int>(i), stored);
        }
        return 0;
    }

    if (o.form == kForm16 || o.form == kForm32) {
        const int width = widthOf(o.form);
        if (elements < 0 || !block.check(data, elements * width)) {
            return 1;
        }
        std::printf("[");
        // Both widths are read as signed numbers, and a count of 0 prints "[]".
        for (int64_t k = 0; k < elements; ++k) {
            const int value = width == 2 ? block.get<int16_t>(data + 2 * k) : block.get<int32_t>(data + 4 * k);
            std::printf("%s%d", k == 0 ? "" : ",", value);
        }
        std::printf("]\n");
        return 0;
    }
    // The byte form, -f 8 included: each byte less its ramp step.
    if (elements < 0 || !block.check(data, elements)) {
        return 1;
    }
    std::printf("[");
    // With A = 4, the stored bytes 10, 14, 18 print as 10, 10, 10. The difference is not wrapped
    // to 8 bits, so a byte smaller than its step prints as a negative number.
    for (int64_t k = 0; k < elements; ++k) {
        std::printf("%s%d", k == 0 ? "" : ",",
                    static_cast<int>(block.get<uint8_t>(data + k) - rampStep(k, o.ramp)));
    }
    std::printf("]\n");
    return 0;
}

}  // namespace tune
