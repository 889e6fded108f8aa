// Memory-controller monitor: the command words of the dummy-access port: five layouts, their encodings, show.
#include "umc_variant.h"

#include <cstdio>
#include <cstdlib>

namespace {


// A row of a command-word layout; a second row of one name with a shift holds the value's high bits.
struct stWordField {
    // Matched against the typed field name. The name end closes a layout and must be its last row.
    const char* name;
    // Lowest bit of the field inside its 32-bit word.
    uint32_t bit;
    uint32_t width;
    // Index into UMC_DBGCOM, 0 to 2.
    uint32_t word;
    // Number of low value bits that this row leaves to another row. dmyacs_show prints a field at
    // its row with shift 0, so a split field needs one such row.
    uint32_t shift;
};

// wsz and rsz occupy the same bits, so setting one replaces the other and show prints the same
// number for both.
const stWordField SGL[] = {
    {"adr", 0, 32, 0, 0}, {"dir", 0, 1, 1, 0}, {"wsz", 1, 7, 1, 0}, {"rsz", 1, 7, 1, 0}, {"end", 0, 0, 0, 0}};
// Sizes are split: five bits at bit 4 and a sixth at bit 25. An encoded 40 is stored as 8 in the
// low row and 1 in the high row.
const stWordField ML1[] = {{"done", 2, 1, 0, 0}, {"rsz", 4, 5, 0, 0}, {"rsz", 25, 1, 0, 5}, {"wsz", 4, 5, 0, 0},
                           {"wsz", 25, 1, 0, 5}, {"cid", 30, 2, 0, 0}, {"adr", 0, 29, 1, 0}, {"dir", 27, 1, 2, 0},
                           {"ch", 28, 1, 2, 0},  {"type", 29, 3, 2, 0}, {"end", 0, 0, 0, 0}};
// The high part of ofy comes before its low part, which is fine because rows are matched by name.
// An ofy of 0x5234 puts 0x1234 at bit 6 and 1 at bit 0 of word 2.
const stWordField MI1[] = {{"done", 2, 1, 0, 0},  {"rsz", 4, 5, 0, 0},   {"wsz", 4, 5, 0, 0},  {"ofx", 9, 16, 0, 0},
                           {"cid", 30, 2, 0, 0},  {"badr", 0, 20, 1, 0}, {"ofy", 0, 1, 2, 14}, {"frame", 1, 1, 2, 7},
                           {"ofy", 6, 14, 2, 0},  {"frame", 20, 7, 2, 0}, {"dir", 27, 1, 2, 0}, {"ch", 28, 1, 2, 0},
                           {"type", 29, 3, 2, 0}, {"end", 0, 0, 0, 0}};
// A split field may also span two words: line keeps four bits in word 2 and its fifth in bit 24 of
// word 1. A line count of 20 is stored as 4 and 1.
const stWordField MI2[] = {{"yc", 0, 1, 0, 0},     {"lmd", 1, 1, 0, 0},    {"done", 2, 1, 0, 0},  {"pair", 3, 1, 0, 0},
                           {"pxl", 4, 5, 0, 0},    {"ofx", 9, 16, 0, 0},   {"bpp", 26, 2, 0, 0},  {"pxl", 29, 1, 0, 5},
                           {"cid", 30, 2, 0, 0},   {"badr", 0, 20, 1, 0},  {"line", 24, 1, 1, 4}, {"st10", 27, 1, 1, 0},
                           {"ofy", 0, 1, 2, 14},   {"frame", 1, 1, 2, 7},  {"line", 2, 4, 2, 0},  {"ofy", 6, 14, 2, 0},
                           {"frame", 20, 7, 2, 0}, {"dir", 27, 1, 2, 0},   {"ch", 28, 1, 2, 0},   {"type", 29, 3, 2, 0},
                           {"end", 0, 0, 0, 0}};
// No field is split here. Its type is a keyword typed by the user, unlike the type of the ml1, mi1
// and mi2 layouts, which carries the kind code.
const stWordField AXI[] = {{"id", 0, 32, 0, 0},   {"adr", 0, 32, 1, 0},  {"len", 1, 8, 2, 0},   {"sz", 9, 3, 2, 0},
                           {"type", 12, 2, 2, 0}, {"lock", 14, 2, 2, 0}, {"user", 20, 1, 2, 0}, {"end", 0, 0, 0, 0}};

struct stKind {
    const char* word;
    // Also serves as the identity of the kind: the code compares this pointer with SGL and AXI, so
    // two kinds sharing one layout would be treated alike.
    const stWordField* rows;
    int code;  // the kind code kept in "type", -1 for none
};
const stKind KINDS[] = {{"sgl", SGL, -1}, {"ml1", ML1, 0}, {"mi1", MI1, 1}, {"mi2", MI2, 2}, {"axi", AXI, -1}};

// Keyword values of some fields: word -> number, in the order show prints them.
struct stKeyword {
    const char* field;
    // Limits the keywords to the axi layout. Without it, the kind code in the type field of the
    // other layouts would be shown as fixed, incr or wrap.
    bool axiOnly;
    // The position of a word is the number stored, so the order must not change. The longest list
    // has six words, and the seventh slot holds the closing nullptr.
    const char* words[7];
};
const stKeyword KEYWORDS[] = {
    {"dir", false, {"wr", "rd", nullptr}},  // shown as write and read
    {"lock", false, {"nolock", "excl", "lock", nullptr}},
    {"sz", false, {"byte", "half", "word", "dword", "qword", "oword", nullptr}},
    {"type", true, {"fixed", "incr", "wrap", nullptr}},
};

// Null means the field has no keywords under this layout and is read and printed as a number.
const stKeyword* keywordsOf(const char* field, bool axi)
{
    for (const auto& k : KEYWORDS) {
        if (umc_is(field, k.field) && (axi || !k.axiOnly)) {
            return &k;
        }
    }
    return nullptr;
}

// Decides both how a value is typed and how it is printed, so input and output stay in the same
// base.
bool isHexField(const char* field)
{
    return umc_is(field, "adr") || umc_is(field, "badr") || umc_is(field, "ofx") || umc_is(field, "ofy");
}

const stKind* kindOf(const char* word)
{
    for (const auto& k : KINDS) {
        if (umc_is(word, k.word)) {
            return &k;
        }
    }
    return nullptr;
}

// Like kindOf, but prints the error itself, so callers only have to test for null.
const stKind* checkedKind(const char* word)
{
    const stKind* kind = kindOf(word);
    if (kind == nullptr) {
        std::fprintf(stderr, "[UMC DMYACS]ERROR:type=%s is illegal command type.\n", word);
    }
    return kind;
}

// A shift by 64 would be undefined in C++, hence the separate case. A width of 7 gives 0x7f.
uint64_t rowMask(const stWordField& row)
{
    return row.width >= 64 ? ~0ull : (1ull << row.width) - 1;
}

// Such a row fills the register, so there are no neighbouring bits to preserve.
bool wholeWord(const stWordField& row)
{
    return row.bit == 0 && row.width == 32;
}

// The encodings the port expects for sizes and counts; false when the master cannot take that direction.
bool encode(const stKind& kind, const stUmcDmyMaster& m, const char* field, uint64_t value, uint64_t* out)
{
    *out = value;
    if (umc_is(field, "wsz") || umc_is(field, "rsz")) {
        const bool write = umc_is(field, "wsz");
        // Width divided by 8 is the size of one beat. A port of width 64 gives 8, and the typed
        // size is then counted in units of 8.
        const uint64_t beat = (write ? m.writeWidth : m.readWidth) / 8;
        // A width of zero marks a direction the master does not have. Leaving here also avoids a
        // division by zero below.
        if (beat == 0) {
            std::fprintf(stderr, write ? "[UMC DMYACS]ERROR: %s write access is illegal.\n"
                                       : "[UMC DMYACS]ERROR: %s read access is illegal.\n",
                         m.name);
            return false;
        }
        // The full transfer, two to the power sizeExponent beats, is stored as 0. With a beat of 8
        // and an exponent of 4, a size of 128 becomes 0 and a size of 64 becomes 8.
        if (kind.rows == SGL) {
            *out = value == (1ull << m.sizeExponent) * beat ? 0 : value / beat;
        } else {
            // Thirty-two beats are stored as 0 and sixty-four as 32. With a beat of 8, a size of
            // 256 gives 0, while 512 gives 32, which in ml1 sets only the high bit. The division
            // drops any remainder, so 20 counts as 2 beats.
            const uint64_t q = value / beat;
            *out = q == 32 ? 0 : q == 64 ? 32 : q;
        }
    } else if (umc_is(field, "line")) {
        *out = value == 16 ? 0 : value == 32 ? 16 : value;
    } else if (umc_is(field, "pxl")) {
        *out = value == 32 ? 0 : value == 64 ? 32 : value;
    } else if (umc_is(field, "frame")) {
        *out = value == 32768 ? 0 : value == 65536 ? 32768 : value;
    }
    return true;
}

// Encodes the value once, then stores it through each row that bears the field's name. The master
// and the encoding are checked first, so a refused direction writes nothing.
bool dmyacs_field_set(const stKind* kind, const char* kindWord, const char* master, int ch, const char* field,
                      uint64_t value)
{
    const stUmcDmyMaster* m = dmyacs_master_lookup(master, ch);
    if (m == nullptr || (kind == nullptr && (kind = checkedKind(kindWord)) == nullptr)) {
        return false;
    }
    uint64_t encoded = 0;
    if (!encode(*kind, *m, field, value, &encoded)) {
        return false;
    }
    // The search goes on after a match because a split field has a second row. The bound of 32 is
    // a backstop; the end row is what normally stops the loop.
    for (int i = 0; i < 32 && !umc_is(kind->rows[i].name, "end"); i++) {
        const stWordField& row = kind->rows[i];
        if (!umc_is(row.name, field)) {
            continue;
        }
        const uint32_t at = umc_ch_address(UMC_DBGCOM[row.word] + m->offset, ch);
        // Read again for each row on purpose: when both halves lie in one word, as with rsz in
        // ml1, the second pass must see what the first one wrote.
        const uint32_t old = umc_read(at);
        uint32_t word = static_cast<uint32_t>(encoded);
        if (!wholeWord(row)) {
            const uint64_t mask = rowMask(row);
            // Clears the row's bits and puts in its share of the value. For an encoded 40 in ml1,
            // the low row adds 8 at bit 4 (0x80) and the high row adds 1 at bit 25 (0x2000000).
            // Bits beyond the mask are dropped.
            word = static_cast<uint32_t>((old & ~(mask << row.bit)) | (((encoded >> row.shift) & mask) << row.bit));
        }
        umc_write(at, word);
    }
    return true;
}

// The typed value of a field: hexadecimal, a keyword or decimal; false after an unknown keyword.
bool parseValue(const stKind& kind, const char* field, const char* text, uint64_t* value)
{
    if (isHexField(field)) {
        *value = umc_hex64(text);
        return true;
    }
    // The axi flag makes type a keyword for axi words and a plain decimal for the rest.
    if (const stKeyword* k = keywordsOf(field, kind.rows == AXI)) {
        for (int i = 0; k->words[i] != nullptr; i++) {
            if (umc_is(text, k->words[i])) {
                *value = static_cast<uint64_t>(i);
                return true;
            }
        }
        std::fprintf(stderr, "[UMC DMYACS]ERROR:%s is an illegal argument.\n", text);
        return false;
    }
    *value = std::strtoull(text, nullptr, 10);
    return true;
}

// Extracts one row's bits without applying its shift; the caller moves a high part into place.
uint64_t rowValue(const stWordField& row, const uint32_t words[3])
{
    if (wholeWord(row)) {
        return words[row.word];
    }
    return (static_cast<uint64_t>(words[row.word]) >> row.bit) & rowMask(row);
}

// Prints the number as the register holds it, without undoing encode. A size of 64 on a port with
// a beat of 8 is shown as 8, and a pxl of 32 is shown as 0.
void showField(const stKind& kind, const char* name, uint64_t value)
{
    if (isHexField(name)) {
        std::printf("  %-6s:0x%llx\n", name, static_cast<unsigned long long>(value));
        return;
    }
    // Comes before the keyword search because dir is typed as rd or wr but printed as read or
    // write.
    if (umc_is(name, "dir")) {
        // The first two formats use only the name; printf ignores the surplus argument.
        std::printf(value == 1 ? "  %-6s:read\n" : value == 0 ? "  %-6s:write\n" : "  %-6s:%llu\n", name,
                    static_cast<unsigned long long>(value));
        return;
    }
    // Prints the word whose position equals the value; a value past the end of the list prints no
    // line.
    if (const stKeyword* k = keywordsOf(name, kind.rows == AXI)) {
        for (uint64_t i = 0; k->words[i] != nullptr; i++) {
            if (i == value) {
                std::printf("  %-6s:%s\n", name, k->words[i]);
            }
        }
        return;
    }
    std::printf("  %-6s:%llu\n", name, static_cast<unsigned long long>(value));
}

// The list must end with nullptr, which is the only thing that stops the loop.
void helpBlock(const char* heading, const char* const* lines)
{
    std::fputs(heading, stdout);
    for (; *lines != nullptr; lines++) {
        std::printf("  %s\n", *lines);
    }
    std::fputs("\n", stdout);
}

}  // namespace

bool dmyacs_is_kind(const char* word)
{
    return kindOf(word) != nullptr;
}

// umc dmyacs set kind field value master ch
bool dmyacs_words_set(int count, char** w)
{
    // These indexes need all eight words of the command; umc_dmyacs_command calls this only with
    // that count.
    const char* kindWord = w[3];
    const char* field = w[4];
    const char* master = w[6];
    const int ch = umc_dec(w[7]);
    const stKind* kind = kindOf(kindWord);
    uint64_t value = 0;
    if (kind == nullptr || !parseValue(*kind, field, w[5], &value)) {
        return false;
    }
    // The result of this write alone decides the return value.
    const bool set = dmyacs_field_set(kind, kindWord, master, ch, field, value);
    // Stores the kind code after the field, so the word agrees with the layout it was filled by.
    // For mi2, code 2 at bit 29 of word 2 is 0x40000000. Because it comes last, it also overrides
    // a type typed for one of these kinds.
    if (kind->code >= 0) {
        dmyacs_field_set(kind, kindWord, master, ch, "type", static_cast<uint64_t>(kind->code));
    }
    return set;
}

// Prints the port's registers and then the fields of its command words, read through the named
// layout. The words carry no check that they were written with that layout.
bool dmyacs_show(const char* kindWord, const char* master, int ch)
{
    const stUmcDmyMaster* m = dmyacs_master_lookup(master, ch);
    if (m == nullptr) {
        return false;
    }
    std::printf("[%s ch%d]\n\n", m->name, ch);
    std::printf("<register %s>\n", m->name);
    dmyacs_print_block(*m, ch, false);
    std::printf("\n<command %s>\n", m->name);
    const stKind* kind = checkedKind(kindWord);
    if (kind == nullptr) {
        return false;
    }
    // The three words are read once, so all the fields below are decoded from the same readings.
    uint32_t words[3];
    for (int i = 0; i < 3; i++) {
        words[i] = umc_read(umc_ch_address(UMC_DBGCOM[i] + m->offset, ch));
    }
    for (int i = 0; i < 32 && !umc_is(kind->rows[i].name, "end"); i++) {
        const stWordField& row = kind->rows[i];
        // A high part is not printed alone; it is merged when the loop reaches the row with shift
        // 0, whichever of the two comes first.
        if (row.shift != 0) {
            continue;
        }
        uint64_t value = rowValue(row, words);
        for (int j = 0; j < 32 && !umc_is(kind->rows[j].name, "end"); j++) {
            if (j != i && umc_is(kind->rows[j].name, row.name)) {
                // Reassembles a split value: in ml1, 8 at bit 4 together with 1 at bit 25 gives 8
                // | 1 << 5, which is 40.
                value |= rowValue(kind->rows[j], words) << kind->rows[j].shift;
            }
        }
        showField(*kind, row.name, value);
    }
    return true;
}

void dmyacs_words_help()
{
    // Each list ends with nullptr for helpBlock. The texts are separate from the layout tables, so
    // a change to a field there has to be repeated here by hand.
    static const char* const SGL_HELP[] = {"umc dmyacs set sgl adr address(hex) [master] [ch] ",
                                           "umc dmyacs set sgl dir rd|wr [master] [ch] ",
                                           "umc dmyacs set sgl wsz|rsz size(dec) [master] [ch] ", nullptr};
    static const char* const ML1_HELP[] = {"umc dmyacs set ml1 adr addr(hex) [master] [ch] ",
                                           "umc dmyacs set ml1 ch [ch] [master] [ch] ",
                                           "umc dmyacs set ml1 dir rd|wr [master] [ch] ",
                                           "umc dmyacs set ml1 wsz|rsz size(dec) [master] [ch] ",
                                           "umc dmyacs set ml1 done done(0|1) [master] [ch] ",
                                           "umc dmyacs set ml1 cid comid(dec) [master] [ch] ", nullptr};
    static const char* const MI1_HELP[] = {"umc dmyacs set mi1 badr baseaddr(hex) [master] [ch] ",
                                           "umc dmyacs set mi1 ch [ch] [master] [ch] ",
                                           "umc dmyacs set mi1 dir rd|wr [master] [ch] ",
                                           "umc dmyacs set mi1 frame frame(dec) [master] [ch] ",
                                           "umc dmyacs set mi1 ofx offsex(hex) [master] [ch] ",
                                           "umc dmyacs set mi1 ofy offsey(hex) [master] [ch] ",
                                           "umc dmyacs set mi1 wsz|rsz size(dec) [master] [ch] ",
                                           "umc dmyacs set mi1 done done(0|1) [master] [ch] ",
                                           "umc dmyacs set mi1 cid comid(dec) [master] [ch] ", nullptr};
    static const char* const MI2_HELP[] = {"umc dmyacs set mi2 badr baseaddr(hex) [master] [ch] ",
                                           "umc dmyacs set mi2 ch [ch] [master] [ch] ",
                                           "umc dmyacs set mi2 dir rd|wr [master] [ch] ",
                                           "umc dmyacs set mi2 frame frame(dec) [master] [ch] ",
                                           "umc dmyacs set mi2 ofx offsex(hex) [master] [ch] ",
                                           "umc dmyacs set mi2 ofy offsey(hex) [master] [ch] ",
                                           "umc dmyacs set mi2 pxl pixel(dec) [master] [ch] ",
                                           "umc dmyacs set mi2 line line(dec) [master] [ch] ",
                                           "umc dmyacs set mi2 dhalf dechalf(0|1) [master] [ch] ",
                                           "umc dmyacs set mi2 dquart decquarter(0|1) [master] [ch] ",
                                           "umc dmyacs set mi2 st10 stream10(0|1) [master] [ch] ",
                                           "umc dmyacs set mi2 bpp bitperpixel(0|1) [master] [ch] ",
                                           "umc dmyacs set mi2 done done(0|1) [master] [ch] ",
                                           "umc dmyacs set mi2 cid comid(dec) [master] [ch] ",
                                           "umc dmyacs set mi2 pair pair(0|1) [master] [ch] ",
                                           "umc dmyacs set mi2 yc yc(0|1) [master] [ch] ",
                                           "umc dmyacs set mi2 lmd linemd(0|1) [master] [ch] ", nullptr};
    static const char* const AXI_HELP[] = {"umc dmyacs set axi adr addr(hex) [master] [ch] ",
                                           "umc dmyacs set axi lock nolock|lock|excl [master] [ch] ",
                                           "umc dmyacs set axi type fixed|incr|wrap [master] [ch] ",
                                           "umc dmyacs set axi len len(dec) [master] [ch] ",
                                           "umc dmyacs set axi sz byte|half|word|dword|qword|oword [master] [ch] ",
                                           "umc dmyacs set axi id id(dec) [master] [ch] ",
                                           "umc dmyacs set axi user user(0|1) [master] [ch] ", nullptr};
    helpBlock("[set single cycle command]\n", SGL_HELP);
    helpBlock("[set multi cycle command(log1)]\n", ML1_HELP);
    helpBlock("[set multi cycle command(img1)]\n", MI1_HELP);
    helpBlock("[set multi cycle command(img2)]\n", MI2_HELP);
    helpBlock("[set axi command]\n", AXI_HELP);
}
