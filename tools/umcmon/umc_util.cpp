// Memory-controller monitor: field tables and the number conversions of the command words.
#include "umc_variant.h"

#include <cstdlib>
#include <cstring>

const stUmcField* umc_field_find(const stUmcField* table, const char* name)
{
    // The row limit is tested before the name, so a table of 32 rows needs no "end" row.
    for (int row = 0; row < 32 && std::strcmp(table[row].name, "end") != 0; row++) {
        if (std::strcmp(table[row].name, name) == 0) {
            return &table[row];
        }
    }
    return nullptr;
}

static uint32_t fieldMask(uint32_t width)
{
    // Shifting a 32-bit value by 32 is undefined, so full width is a case of its own; width 3
    // gives 7.
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

uint32_t umc_field_value(uint32_t word, const stUmcField& field)
{
    return (word >> field.bit) & fieldMask(field.width);
}

// Value bits beyond the width are dropped: 9 put into a field at bit 4 with width 3 becomes 1,
// turning 0xFF into 0x9F.
uint32_t umc_field_insert(uint32_t word, const stUmcField& field, uint32_t value)
{
    const uint32_t mask = fieldMask(field.width);
    return (word & ~(mask << field.bit)) | ((value & mask) << field.bit);
}

// Text that is no number gives 0, and trailing characters are ignored, so "12ms" gives 12.
int umc_dec(const char* word)
{
    return static_cast<int>(std::strtol(word, nullptr, 10));
}

uint64_t umc_hex64(const char* word)
{
    return std::strtoull(word, nullptr, 16);
}

uint32_t umc_hex(const char* word)
{
    // Keeps the low 32 bits: "123456789" becomes 0x23456789.
    return static_cast<uint32_t>(umc_hex64(word));
}

bool umc_is(const char* word, const char* keyword)
{
    return std::strcmp(word, keyword) == 0;
}
