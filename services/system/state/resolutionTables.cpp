// The resolution tables: rows indexed by code, a default for every code outside them.
#include "resolutionTables.h"

#include <cstddef>

namespace resolution_tables {

namespace {

constexpr int32_t kAuto = 0;
constexpr int32_t kAuto2 = 9;

// Codes 0 to 9.
const uint32_t kDisplaySizes[] = {0, 3, 1, 4, 2, 5, 0, 0, 0, 7};
// A null marks a code inside the table that has no word. Both arrays need an entry for each code
// from 0 to 9, since inTable() is the only bounds check before they are indexed.
const char* const kWords[] = {"auto", "hd", "uhd", "uxga", "fhd", "xga", nullptr, nullptr, nullptr, "auto2"};

struct stCAPTURE_ROW_t {
    int32_t key;
    uint32_t normal;
    uint32_t full;
};
// By fixed resolution (1 to 5).
const stCAPTURE_ROW_t kByResolution[] = {{1, 2, 5}, {2, 0, 3}, {3, 7, 7}, {4, 1, 4}, {5, 8, 8}};
// By monitor code, for "auto" and "auto2"; any other monitor code: the last row.
const stCAPTURE_ROW_t kByMonitor[] = {{1, 2, 5}, {2, 0, 3}, {4, 1, 4}, {5, 8, 8}, {8, 8, 8}};
// Its key is never compared, as the row is in neither table; it is what a failed search returns.
constexpr stCAPTURE_ROW_t kOtherRow{0, 1, 4};

// Returns a reference into the table or to kOtherRow, so the rows must outlive the call, as these
// constants do. The size is deduced, so a row can be added without changing the search.
template <size_t N>
const stCAPTURE_ROW_t& rowOf(const stCAPTURE_ROW_t (&rows)[N], int32_t key)
{
    for (const auto& row : rows) {
        if (row.key == key) {
            return row;
        }
    }
    return kOtherRow;
}

bool inTable(int32_t code)
{
    return code >= 0 && code <= 9;
}

bool isFixed(int32_t resolution)
{
    return resolution >= 1 && resolution <= 5;
}

}  // namespace

// A result of 0 does not show an unknown code, because "auto" (0) has the entry 0 as well.
uint32_t displaySizeOf(int32_t resolution)
{
    return inTable(resolution) ? kDisplaySizes[resolution] : 0;
}

// Resolution 0 with output 2 and aspect 1 finds the monitor row {2, 0, 3} and gives code 3.
// Resolution 4 ignores output and gives 1 with aspect 0. An unknown monitor under "auto" still
// counts as valid; only the resolution decides that.
stCAPTURE_CODE_t captureCodeOf(int32_t resolution, int32_t output, int32_t aspect)
{
    const bool automatic = resolution == kAuto || resolution == kAuto2;
    const bool valid = automatic || isFixed(resolution);
    const stCAPTURE_ROW_t& row = automatic ? rowOf(kByMonitor, output)
                                 : valid   ? rowOf(kByResolution, resolution)
                                           : kOtherRow;
    return {aspect == 0 ? row.normal : row.full, valid};
}

stIO_LEVELS_t ioLevelsOf(int32_t resolution)
{
    return isFixed(resolution) ? stIO_LEVELS_t{0, 1} : stIO_LEVELS_t{1, 0};
}

const char* resolutionWordOf(int32_t resolution)
{
    // Two cases end in "auto": a code outside 0 to 9, which must not index the array, and codes 6
    // to 8, whose entries are null.
    const char* word = inTable(resolution) ? kWords[resolution] : nullptr;
    return word != nullptr ? word : "auto";
}

}  // namespace resolution_tables
