// Memory-controller monitor: the arbiter group: master options (categories), llffail bits, register dumps.
#include "umc_variant.h"

#include <cstdio>
#include <string>

namespace {

// A category letter and the bit it stands for in MASTEROPTION (sub false) or MASTEROPTION_SUB.
struct stCategory {
    char letter;
    bool sub;
    uint32_t bit;
    const char* legend;
};

// In the order the category string is built.
const stCategory CATEGORIES[] = {
    {'r', false, 0, "    r : rate ctrl\n"},        {'b', false, 4, "    b : best effort\n"},
    {'f', true, 1, "    f : fail\n"},             {'p', true, 2, "    p : processor\n"},
    {'o', true, 3, "    o : over rate\n"},        {'e', true, 5, "    e : early\n"},
    {'s', true, 6, "    s : swap\n"},             {'d', true, 7, "    d : round robin\n"},
    {'c', true, 11, "    c : command size rate ctrl\n"},
    {'n', true, 12, "    n : csrc_2d1d_conv\n"}, {'a', true, 8, "    a : allnomask_cat_r\n"},
    {'t', true, 10, "    t : shortcut\n"},         {'v', true, 13, "    v : csrc_read_undiv\n"},
};
// Each letter here must also be in CATEGORIES, because help uses the looked-up entry without a
// null test.
const char* const LEGEND_ORDER = "rbpocedsfnatv";

// Matching is case-sensitive. 'x' is not in the table and gives null, so callers that accept it
// must handle it before calling.
const stCategory* category(char letter)
{
    for (const auto& c : CATEGORIES) {
        if (c.letter == letter) {
            return &c;
        }
    }
    return nullptr;
}

// Returns -1 so that a command branch can report the word and fail in one statement.
int illegal(const char* word)
{
    std::fprintf(stderr, "ERROR:%s is an illegal argument.\n", word);
    return -1;
}

// Reads both option registers and turns their set bits into letters: MASTEROPTION 0x11 with
// MASTEROPTION_SUB 0x6 gives "rbfp". Bits outside the table are ignored, and "x" means that no
// listed bit is set.
std::string letters(const stUmcArbMaster& m, int ch)
{
    const stUmcArbRegs& regs = umc_variant().arb;
    const uint32_t option = umc_read(arbiter_slot_address(regs.masteroption, m, ch));
    const uint32_t sub = umc_read(arbiter_slot_address(regs.masteroptionSub, m, ch));
    std::string text;
    for (const auto& c : CATEGORIES) {
        if ((((c.sub ? sub : option) >> c.bit) & 1u) != 0) {
            text += c.letter;
        }
    }
    return text.empty() ? "x" : text;
}

// The mask of one register from a letters string; false after a bad letter.
bool mask(const char* text, bool sub, uint32_t* out)
{
    uint32_t bits = 0;
    for (const char* c = text; *c != '\0'; c++) {
        // 'x' selects every category bit of the requested register: 0x11 for MASTEROPTION and
        // 0x3DEE for MASTEROPTION_SUB. The scan stops here, so letters after it are neither used
        // nor checked.
        if (*c == 'x') {
            for (const auto& cat : CATEGORIES) {
                if (cat.sub == sub) {
                    bits |= 1u << cat.bit;
                }
            }
            break;
        }
        const stCategory* cat = category(*c);
        if (cat == nullptr) {
            std::fprintf(stderr, "ERROR:category(%c) is illegal.\n", *c);
            return false;
        }
        // A letter of the other register is valid but adds nothing here. "rf" therefore gives 0x1
        // for MASTEROPTION and 0x2 for MASTEROPTION_SUB, and the callers run one pass for each.
        if (cat->sub == sub) {
            bits |= 1u << cat->bit;
        }
    }
    *out = bits;
    return true;
}

bool settingOk(const char* setting)
{
    if (umc_is(setting, "on") || umc_is(setting, "off") || umc_is(setting, "all")) {
        return true;
    }
    std::fprintf(stderr, "ERROR:category setting(%s) is illegal.\n", setting);
    return false;
}

// Expects a setting that settingOk has accepted, since whatever is neither "on" nor "off" is
// treated as "all".
uint32_t applied(uint32_t word, uint32_t bits, const char* setting)
{
    if (umc_is(setting, "on")) {
        return word | bits;
    }
    if (umc_is(setting, "off")) {
        return word & ~bits;
    }
    // "all" replaces the whole word instead of merging. With word 0x11 and bits 0x1, "on" gives
    // 0x11, "off" gives 0x10 and "all" gives 0x1.
    return bits;
}

void setCategoryAll(const char* text, const char* setting, int ch)
{
    if (!umc_olvane()) {
        std::printf("All ch%d masteroptions are setting %s.(category:%s).\n", ch, setting, text);
    }
    if (!umc_channel_check(ch)) {
        return;
    }
    const stUmcVariant& v = umc_variant();
    // Both registers are handled even if the letters concern only one. For the other the mask is
    // 0, so "on" and "off" write back the value just read, while "all" clears it.
    for (bool sub : {false, true}) {
        uint32_t bits = 0;
        // Letters and setting are checked before the first write of a pass. Since mask checks
        // letters of both registers, a bad one stops both passes and nothing is written.
        if (!mask(text, sub, &bits) || !settingOk(setting)) {
            continue;
        }
        for (int i = 0; i < v.arbCount; i++) {
            const stUmcArbMaster& m = v.arbMasters[i];
            const uint32_t at = arbiter_slot_address(sub ? v.arb.masteroptionSub : v.arb.masteroption, m, ch);
            // Read, change and write back, so that "on" and "off" preserve the bits of categories
            // that were not named.
            umc_write(at, applied(umc_read(at), bits, setting));
            if (!umc_olvane()) {
                std::printf("Write %-4s ch%d addr=%08X data=%08X(category %s %s)\n", m.name, ch, at, bits, setting,
                            text);
            }
        }
    }
}

void setCategoryOne(const char* text, const char* setting, const char* name, int ch)
{
    if (!umc_olvane()) {
        std::printf("masteroption(%s-ch%d) is setting.(category:%s).\n", name, ch, text);
    }
    const stUmcArbMaster* m = nullptr;
    // The lookup runs only for a valid channel, so at most one of the two errors is printed, and m
    // is non-null beyond this test.
    if (!umc_channel_check(ch) || (m = arbiter_master_lookup(name)) == nullptr) {
        return;
    }
    const stUmcArbRegs& regs = umc_variant().arb;
    // Same two passes as setCategoryAll, but for the slot of a single master.
    for (bool sub : {false, true}) {
        uint32_t bits = 0;
        if (!mask(text, sub, &bits) || !settingOk(setting)) {
            continue;
        }
        const uint32_t at = arbiter_slot_address(sub ? regs.masteroptionSub : regs.masteroption, *m, ch);
        umc_write(at, applied(umc_read(at), bits, setting));
        if (!umc_olvane()) {
            std::printf("Write %s ch%d addr=%08X data=%08X(category %s)\n", m->name, ch, at, bits, text);
        }
    }
}

void showCategory(const stUmcArbMaster& m, int ch)
{
    const std::string text = letters(m, ch);
    if (umc_olvane()) {
        // This form identifies the master by its table index, the number arbiter_master_list
        // prints, rather than by name.
        std::printf("@olvane:arben:%d:%d:%s\n", arbiter_master_number(&m), ch, text.c_str());
    } else {
        std::printf("%4s ch%d (category %s)\n", m.name, ch, text.c_str());
    }
}

void dumpMaster(const stUmcArbMaster& m, int ch)
{
    const stUmcArbRegs& regs = umc_variant().arb;
    if (umc_olvane()) {
        // The @olvane form has a single line per master, so the raw register words are left out.
        showCategory(m, ch);
        return;
    }
    const uint32_t option = arbiter_slot_address(regs.masteroption, m, ch);
    const uint32_t sub = arbiter_slot_address(regs.masteroptionSub, m, ch);
    std::printf("- [arbiter %s] " UMC_RULE "\n", m.name);
    std::printf("[MASTEROPTION    ](ch%d) addr=0x%08x : data=0x%08x\n", ch, option, umc_read(option));
    std::printf("[MASTEROPTION_SUB](ch%d) addr=0x%08x : data=0x%08x\n", ch, sub, umc_read(sub));
    // letters reads both registers again, so the category comes from a second pair of reads and
    // can differ from the words above if the hardware changed in between.
    std::printf("category = %s\n", letters(m, ch).c_str());
}

void dumpHeader()
{
    if (!umc_olvane()) {
        std::fputs("[masteroption]\n", stdout);
    }
}

// Does not check the channel itself; callers pass a checked number or the fixed 0 and 1.
void dumpChannel(int ch)
{
    const stUmcVariant& v = umc_variant();
    for (int i = 0; i < v.arbCount; i++) {
        dumpMaster(v.arbMasters[i], ch);
    }
}

void help()
{
    std::fputs("\n[help]\n"
               "    umc arbiter\n"
               "    umc arbiter help\n\n"
               "[masteroption]\n"
               "    umc arbiter set category r|b|p|o|c|e|f|d|x on|off|all master ch\n"
               "    umc arbiter get category master ch\n"
               "    umc arbiter set category r|b|p|o|c|e|f|d|x on|off ch\n"
               "    umc arbiter get category ch\n\n"
               "[llffail]\n"
               "    umc arbiter reset llffail ch\n"
               "    umc arbiter get llffail master ch\n\n"
               "[register]\n"
               "    umc arbiter reg\n"
               "    umc arbiter reg ch\n"
               "    umc arbiter reg master ch\n\n",
               stdout);
    for (const char* c = LEGEND_ORDER; *c != '\0'; c++) {
        std::fputs(category(*c)->legend, stdout);
    }
    std::fputs("    x : disable\n", stdout);
    std::fputs("\n", stdout);
    arbiter_master_list();
    std::fputs("\n", stdout);
}

}  // namespace

// Adds the error message to umc_channel_valid, so callers only have to stop when it returns false.
bool umc_channel_check(int channel)
{
    if (!umc_channel_valid(channel)) {
        std::fprintf(stderr, "ERROR:ch(%d) is illegal.\n", channel);
        return false;
    }
    return true;
}

// Silent on a miss, for callers that want to try a name without reporting an error;
// arbiter_master_lookup is the variant that prints one.
const stUmcArbMaster* arbiter_master_find(const char* name)
{
    const stUmcVariant& v = umc_variant();
    for (int i = 0; i < v.arbCount; i++) {
        if (umc_is(v.arbMasters[i].name, name)) {
            return &v.arbMasters[i];
        }
    }
    return nullptr;
}

// The result points into the variant's own table, so it must not be freed, and
// arbiter_master_number can turn it back into an index.
const stUmcArbMaster* arbiter_master_lookup(const char* name)
{
    const stUmcArbMaster* master = arbiter_master_find(name);
    if (master == nullptr) {
        std::fprintf(stderr, "ERROR:%s is illegal.\n", name);
    }
    return master;
}

uint32_t arbiter_slot_address(uint32_t base, const stUmcArbMaster& master, int ch)
{
    // Each master has one 32-bit register per option, placed by slot: slot 3 lies 12 bytes after
    // base. The channel is applied afterwards by umc_ch_address.
    return umc_ch_address(base + static_cast<uint32_t>(master.slot) * 4, ch);
}

int arbiter_master_number(const stUmcArbMaster* master)
{
    // Pointer difference, so master must point into the current variant's arbMasters; a copy of
    // the entry would give a meaningless number. The index is the position in the table and need
    // not equal the slot.
    return static_cast<int>(master - umc_variant().arbMasters);
}

// number is the table index, not the slot, and must be below arbCount because it is used
// unchecked.
int arbiter_llffail_bit(int channel, int number)
{
    const uint32_t slot = static_cast<uint32_t>(umc_variant().arbMasters[number].slot);
    // The bits are packed 32 to a word by slot: slot 37 is found in the second word, 4 bytes on,
    // at bit 5.
    const uint32_t word = umc_read(umc_ch_address(umc_variant().arb.llffail + (slot / 32) * 4, channel));
    return static_cast<int>((word >> (slot % 32)) & 1u);
}

void arbiter_llffail_reset(int channel)
{
    // One word covers up to 32 masters; a variant with more needs the second word cleared too.
    const int words = umc_variant().arbCount > 32 ? 2 : 1;
    for (int i = 0; i < words; i++) {
        umc_write(umc_ch_address(umc_variant().arb.llffail + static_cast<uint32_t>(i) * 4, channel), 0);
    }
}

void arbiter_master_list()
{
    std::fputs("[master list]\n", stdout);
    const stUmcVariant& v = umc_variant();
    for (int i = 0; i < v.arbCount; i++) {
        // The number shown is the one used in the @olvane output and expected by
        // arbiter_llffail_bit.
        std::printf("    %2d %s\n", i, v.arbMasters[i].name);
    }
}

// Chooses the form by word count first and by verb second. The count includes the two leading
// words, "umc arbiter", so the verb is w[2] and the channel, where given, is the last word.
int umc_arbiter_command(int count, char** w)
{
    if (count > 8) {
        std::fprintf(stderr, "ERROR:There are too many arguments.\n");
        return -1;
    }
    // With only two words there is no w[2] to read, so the verb needs a substitute before the
    // switch.
    const char* verb = count > 2 ? w[2] : "";
    const stUmcVariant& v = umc_variant();
    switch (count) {
    case 2:
        help();
        return 0;
    case 3:
        if (umc_is(verb, "help")) {
            help();
        } else if (umc_is(verb, "reg")) {
            dumpHeader();
            dumpChannel(0);
            dumpChannel(1);
        } else {
            return illegal(verb);
        }
        return 0;
    case 4:
        if (!umc_is(verb, "reg")) {
            return illegal(verb);
        }
        if (umc_channel_check(umc_dec(w[3]))) {
            dumpHeader();
            dumpChannel(umc_dec(w[3]));
        }
        return 0;
    case 5: {
        const int ch = umc_dec(w[4]);
        if (umc_is(verb, "reg")) {
            const stUmcArbMaster* m = nullptr;
            // m is assigned inside the condition, after the channel check, so dumpMaster only runs
            // with a valid channel and a known master.
            if (umc_channel_check(ch) && (m = arbiter_master_lookup(w[3])) != nullptr) {
                dumpHeader();
                dumpMaster(*m, ch);
            }
        } else if (umc_is(verb, "get")) {
            if (!umc_is(w[3], "category")) {
                return illegal(w[3]);
            }
            // The form without a master lists the category of each master in table order.
            if (umc_channel_check(ch)) {
                for (int i = 0; i < v.arbCount; i++) {
                    showCategory(v.arbMasters[i], ch);
                }
            }
        } else if (umc_is(verb, "reset")) {
            if (!umc_is(w[3], "llffail")) {
                return illegal(w[3]);
            }
            if (umc_channel_check(ch)) {
                arbiter_llffail_reset(ch);
            }
        } else {
            return illegal(verb);
        }
        return 0;
    }
    case 6: {
        if (!umc_is(verb, "get")) {
            return illegal(verb);
        }
        const bool isCategory = umc_is(w[3], "category");
        // Both accepted items are checked before the channel and the master, so a wrong item is
        // the first error reported.
        if (!isCategory && !umc_is(w[3], "llffail")) {
            return illegal(w[3]);
        }
        const int ch = umc_dec(w[5]);
        const stUmcArbMaster* m = nullptr;
        // A bad channel or master makes this form return -1, whereas the shorter forms print the
        // error and still return 0.
        if (!umc_channel_check(ch) || (m = arbiter_master_lookup(w[4])) == nullptr) {
            return -1;
        }
        if (isCategory) {
            showCategory(*m, ch);
        } else {
            const int bit = arbiter_llffail_bit(ch, arbiter_master_number(m));
            if (umc_olvane()) {
                std::printf("@olvane:llffail:%d:%d:%d\n", arbiter_master_number(m), ch, bit);
            }
        }
        return 0;
    }
    // Seven and eight words land here, longer lines having been refused above; "set" is the only
    // verb with that many.
    default:
        if (!umc_is(verb, "set")) {
            return illegal(verb);
        }
        if (!umc_is(w[3], "category")) {
            return illegal(w[3]);
        }
        // Seven words name no master and change them all; the eighth puts a master name before the
        // channel, which moves the channel from w[6] to w[7].
        if (count == 7) {
            setCategoryAll(w[4], w[5], umc_dec(w[6]));
        } else {
            setCategoryOne(w[4], w[5], w[6], umc_dec(w[7]));
        }
        return 0;
    }
}
