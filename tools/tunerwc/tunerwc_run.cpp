// tunerwc: the three white-balance parameters, a speed value and two tables of unsigned 16.16 values.
#include "tunerwc_run.h"

#include <cstdio>

namespace tune {

namespace {

// Reads or writes one of three parameters of a mapped block. runTunerwc follows an entry of the
// offset table to a record and passes it to speed, or to readTable or writeTable together with a
// stTABLE_t that describes the table's layout. Record positions are in bytes while the layouts
// count 4-byte words, hence the factors of 4. Writes parse their text and check their ranges
// before the first put, so a refused write leaves the block as it was.
constexpr int kIndexSpeed = 0;
constexpr int kIndexTemperatures = 1;
constexpr int kFormFixed = 1;

// Table 1: count in word 1, rows of six words from word 6: 10000/T, T and four values.
constexpr int64_t kTemperatureRowsMax = 16;
// Table 2: count in word 0, rows of four words from word 4, two values each (48 rows of buffer).
constexpr int64_t kPairRowsMax = 48;

// Row k starts at byte 4 * (firstWord + rowWords * k) of the record: row 2 of kTemperatures is at
// word 6 + 6 * 2 = 18, byte 72. The field values also tells the two row layouts apart in the read
// and write code, so a further table with the same number would be handled as the existing one.
struct stTABLE_t {
    int64_t countWord;  // word index of the row count
    int64_t firstWord;  // word index of row 0
    int64_t rowWords;   // words per row
    int64_t values;     // value lines per row in a write
    // Limits writes only; a read goes by the count stored in the block.
    int64_t rowsMax;
};

// Five values fill six words because word 0 of a row is computed from the first value.
constexpr stTABLE_t kTemperatures = {1, 6, 6, 5, kTemperatureRowsMax};
constexpr stTABLE_t kPairs = {0, 4, 4, 2, kPairRowsMax};

// The value is an integer unless -f 1 is given: "1.5" is stored as 98304 with it and as 1 without
// it. The line printed after a write shows the stored word, not the real number.
int speed(const stTUNE_OPTIONS_t& o, ClBlock& block, int64_t record)
{
    if (!block.check(record, 4)) {
        return 1;
    }
    if (o.write) {
        const std::string text = singleValue(o.arguments[0]);
        const int32_t value = o.form == kFormFixed ? toFixed(real(text)) : static_cast<int32_t>(decimal(text));
        block.put<int32_t>(record, value);
        std::printf("awb_speed=%d\n", value);
    } else if (o.form == kFormFixed) {
        std::printf("%f", fromFixed(block.get<int32_t>(record)));
    } else {
        std::printf("%d", block.get<int32_t>(record));
    }
    return 0;
}

// The rows of a written table: an opening line, the values, a closing line each.
std::vector<std::vector<std::string>> rowsOf(const std::string& argument, const stTABLE_t& table)
{
    const std::vector<std::string> lines = listLines(argument);
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    // Rows beyond rowsMax are ignored without a message. A row's bracket lines are skipped by
    // position and not examined, so each bracket and each value needs its own line.
    while (static_cast<int64_t>(rows.size()) < table.rowsMax && at < lines.size() && lines[at][0] != ']') {
        ++at;  // the row's "["
        std::vector<std::string> row;
        for (int64_t v = 0; v < table.values && at < lines.size(); ++v) {
            row.push_back(lines[at++]);
        }
        // An incomplete last row is dropped, while the complete rows before it are kept.
        if (static_cast<int64_t>(row.size()) < table.values) {
            break;  // the list ended inside the row
        }
        ++at;  // the row's "]"
        rows.push_back(row);
    }
    return rows;
}

// The table is replaced from row 0 and its count set to the number of rows parsed. An empty list
// stores a count of 0, and rows past the new count keep their old words.
int writeTable(ClBlock& block, int64_t record, const stTABLE_t& table, const std::string& argument)
{
    const auto rows = rowsOf(argument, table);
    const int64_t count = static_cast<int64_t>(rows.size());
    if (!block.check(record + 4 * table.countWord, 4) ||
        !block.check(record + 4 * table.firstWord, 4 * table.rowWords * count)) {
        return 1;
    }
    for (int64_t k = 0; k < count; ++k) {
        for (const auto& line : rows[static_cast<size_t>(k)]) {
            std::printf("i=%d, %s\n", static_cast<int>(k), line.c_str());
        }
    }
    block.put<uint32_t>(record + 4 * table.countWord, static_cast<uint32_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        const auto& row = rows[static_cast<size_t>(k)];
        const int64_t at = record + 4 * (table.firstWord + table.rowWords * k);
        if (table.values == kTemperatures.values) {
            const auto t = static_cast<int32_t>(decimal(row[0]));
            // T = 5000 gives 2.0, stored as 131072. A T of 0 would divide by zero and stores 0
            // instead; a negative T also ends as 0, through toUnsignedFixed.
            const float derived = t == 0 ? 0.0f : 10000.0f / static_cast<float>(t);
            block.put<uint32_t>(at, toUnsignedFixed(derived));
            block.put<int32_t>(at + 4, t);
            for (int v = 0; v < 4; ++v) {
                block.put<uint32_t>(at + 8 + 4 * v, toUnsignedFixed(static_cast<float>(real(row[1 + v]))));
            }
        } else {
            // Only the first two words of a pair row are written; the other two keep what they
            // held.
            for (int v = 0; v < 2; ++v) {
                block.put<uint32_t>(at + 4 * v, toUnsignedFixed(static_cast<float>(real(row[v]))));
            }
        }
    }
    return 0;
}

int readTable(ClBlock& block, int64_t record, const stTABLE_t& table)
{
    if (!block.check(record + 4 * table.countWord, 4)) {
        return 1;
    }
    // The unsigned count is widened to 64 bits, so the byte length computed from it cannot
    // overflow, and a count too large for the block is refused before anything of the table is
    // printed.
    const int64_t count = block.get<uint32_t>(record + 4 * table.countWord);
    if (!block.check(record + 4 * table.firstWord, 4 * table.rowWords * count)) {
        return 1;
    }
    std::printf("[");
    for (int64_t k = 0; k < count; ++k) {
        const int64_t at = record + 4 * (table.firstWord + table.rowWords * k);
        // The computed word 0 of a temperature row is not printed, so the output has the same five
        // values that a write takes.
        if (table.values == kTemperatures.values) {
            std::printf("%s[%d,%f,%f,%f,%f]", k == 0 ? "" : ",", block.get<int32_t>(at + 4),
                        fromUnsignedFixed(block.get<uint32_t>(at + 8)), fromUnsignedFixed(block.get<uint32_t>(at + 12)),
                        fromUnsignedFixed(block.get<uint32_t>(at + 16)),
                        fromUnsignedFixed(block.get<uint32_t>(at + 20)));
        } else {
            std::printf("%s[%f,%f]", k == 0 ? "" : ",", fromUnsignedFixed(block.get<uint32_t>(at)),
                        fromUnsignedFixed(block.get<uint32_t>(at + 4)));
        }
    }
    std::printf("]");
    return 0;
}

}  // namespace

int runTunerwc(const stTUNE_OPTIONS_t& o, ClBlock& block)
{
    // Entries lie 8 bytes apart and only their first 4 bytes are used: index 2 is read 16 bytes
    // after the table's start.
    const int64_t entry = static_cast<int64_t>(o.offsetTable) + 8 * static_cast<int64_t>(o.index);
    if (!block.check(entry, 4)) {
        return 1;
    }
    // The stored offset is signed and the position is added in bytes, so the sum can fall outside
    // the block; the function that receives the record checks it.
    const int64_t record = static_cast<int64_t>(block.get<int32_t>(entry)) + o.position;
    if (o.index == kIndexSpeed) {
        return speed(o, block, record);
    }
    // parseOptions lets only 0, 1 and 2 through for this tool, so what remains here is 2.
    const stTABLE_t& table = o.index == kIndexTemperatures ? kTemperatures : kPairs;
    return o.write ? writeTable(block, record, table, o.arguments[0]) : readTable(block, record, table);
}

}  // namespace tune
