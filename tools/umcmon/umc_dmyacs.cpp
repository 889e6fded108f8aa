// Memory-controller monitor: the dummy-access generator group: halt, clock gating, debug mode, loop, run, stop, issue.
#include "umc_variant.h"

#include <cstdio>

namespace {

// Drives the dummy-access ports of a memory controller from the words of one command.
// umc_dmyacs_command picks a handler by the number of words, the handler checks its keywords and
// finds the master with dmyacs_master_lookup, and reg turns a register base, the master's offset
// and the channel into an address. The sgl, ml1, mi1, mi2 and axi words go to dmyacs_show and
// dmyacs_words_set, which use the lookup defined here in turn. No state is kept between commands
// on this side: the registers hold it, and run and loop share DBGRUN.
constexpr uint32_t PORT_STATUS = 0x28821000;
constexpr uint32_t HALTOFF = 0x28822000;
constexpr uint32_t CGCNT = 0x28822800;
constexpr uint32_t DBGMODE = 0x28823000;
constexpr uint32_t DBGCOMWE = 0x28823400;
constexpr uint32_t DBGRUN = 0x28823500;
constexpr uint32_t DBGEMPFULL = 0x28823600;

// Bits 0, 3, 7, 8 and 9 of HALTOFF_FIELDS: halt_aw, halt_ar, make_w, absb_b and absb_r. The other
// halt bits are written as zero.
constexpr uint32_t HALT_ON = 0x389;
// Bits 0 to 5 and bit 16 of CGCNT_FIELDS; bit 6, dcgon_regif, stays zero even when clk is set to
// on.
constexpr uint32_t CLOCK_ON = 0x1003F;
// Limit shared by both poll loops. It counts register reads, not time, so the real wait depends on
// how long a read takes.
constexpr int POLL_READS = 100000;

// Each row holds a name, its lowest bit and its width. The row named end stops printFields, so it
// must stay last.
const stUmcField HALTOFF_FIELDS[] = {{"halt_aw", 0, 1},    {"halt_w", 1, 1},     {"halt_b", 2, 1},
                                     {"halt_ar", 3, 1},    {"halt_r", 4, 1},     {"halt_abt_w", 5, 1},
                                     {"halt_abt_r", 6, 1}, {"make_w", 7, 1},     {"absb_b", 8, 1},
                                     {"absb_r", 9, 1},     {"end", 0, 0}};
const stUmcField CGCNT_FIELDS[] = {{"dcgon_wcif", 0, 1},  {"dcgon_wdif", 1, 1}, {"dcgon_brif", 2, 1},
                                   {"dcgon_rcif", 3, 1},  {"dcgon_rdif", 4, 1}, {"dcgon_abtif", 5, 1},
                                   {"dcgon_regif", 6, 1}, {"monckon", 16, 1},   {"end", 0, 0}};

// Returns -1 so that a handler can report the bad word and leave in one statement.
int illegal(const char* word)
{
    std::fprintf(stderr, "[UMC DMYACS]ERROR:%s is an illegal argument.\n", word);
    return -1;
}

// The master's offset is added to the base before the channel is applied; the command-word code
// builds its addresses in the same order.
uint32_t reg(uint32_t base, const stUmcDmyMaster& m, int ch)
{
    return umc_ch_address(base + m.offset, ch);
}

// The RB ports keep their clock gating.
bool keepsClock(const stUmcDmyMaster& m)
{
    // Pointer subtraction gives the table position, so m must refer to an element of dmyMasters
    // itself. A copy of the entry would make the result undefined.
    const int position = static_cast<int>(&m - umc_variant().dmyMasters);
    // Both ends count, so positions 18, 19 and 20 match, counted from zero. Reordering the table
    // or inserting a row before them moves the exception to other masters.
    return position >= 18 && position <= 20;
}

// The format has to take a string and then an int, in that order, because it is used unchanged for
// each row.
void printFields(uint32_t word, const stUmcField* fields, const char* format)
{
    for (const stUmcField* f = fields; !umc_is(f->name, "end"); f++) {
        std::printf(format, f->name, static_cast<int>(umc_field_value(word, *f)));
    }
}

void dumpTitled(const stUmcDmyMaster& m, int ch)
{
    // In olvane mode the registers are not even read, since the reads happen inside the block
    // print.
    if (!umc_olvane()) {
        std::printf("- [dmyacs %s] " UMC_RULE "\n", m.name);
        dmyacs_print_block(m, ch, true);
    }
}

void dumpChannel(int ch)
{
    const stUmcVariant& v = umc_variant();
    for (int i = 0; i < v.dmyCount; i++) {
        dumpTitled(v.dmyMasters[i], ch);
    }
}

// Writes the command once and, for ports of kind 2 only, waits until the busy bit clears. Returns
// false only when that wait runs out.
bool dmyacs_issue(const stUmcDmyMaster& m, int ch, int direction)
{
    // Direction 1 is rd and writes 0x1; other values mean wr and write 0x10.
    const uint32_t command = direction == 1 ? 0x1 : 0x10;
    umc_write(reg(DBGCOMWE, m, ch), command);
    if (m.portKind != 2) {
        return true;
    }
    // The busy mask follows the direction: 0x10 for a read, 0x1000 for a write.
    const uint32_t busy = direction == 1 ? 1u << 4 : 1u << 12;
    // The Part waits here without a limit; bounded like the stop's poll.
    for (int reads = 1;; reads++) {
        if ((umc_read(reg(PORT_STATUS, m, ch)) & busy) == 0) {
            return true;
        }
        // Tested after the read and before the rewrite, so the last busy read is not followed by
        // another command write.
        if (reads == POLL_READS) {
            break;
        }
        // The command is written again after each busy read that leaves polls to spare.
        umc_write(reg(DBGCOMWE, m, ch), command);
    }
    std::fputs("Error:polling port status register went wrong.\n", stderr);
    return false;
}

// Stops in two steps: first the loop bit is dropped while run stays as it was, then, once the port
// reports through DBGEMPFULL, run is dropped too. On a timeout the loop bit stays cleared and the
// run bit is left alone.
bool dmyacs_stop(const stUmcDmyMaster& m, int ch)
{
    const uint32_t run = reg(DBGRUN, m, ch);
    // Both later writes are built from this one reading, so the other bits of DBGRUN go back as
    // found. With 0x11 read here, the register gets 0x01 and then 0x00.
    const uint32_t old = umc_read(run);
    umc_write(run, old & ~0x10u);
    for (int reads = 0; reads < POLL_READS; reads++) {
        // Bit 16 has to be set before the run bit may be cleared.
        if ((umc_read(reg(DBGEMPFULL, m, ch)) & (1u << 16)) != 0) {
            umc_write(run, old & ~0x11u);
            return true;
        }
    }
    std::fputs("Error:polling DEBGEMPFULL register went wrong.\n", stderr);
    return false;
}

// Zeroes the whole clock-gating register on channels 0 and 1, monckon included, for the masters
// that keepsClock does not exempt.
void init()
{
    const stUmcVariant& v = umc_variant();
    for (int ch = 0; ch < 2; ch++) {
        for (int i = 0; i < v.dmyCount; i++) {
            if (!keepsClock(v.dmyMasters[i])) {
                umc_write(reg(CGCNT, v.dmyMasters[i], ch), 0);
            }
        }
    }
}

// The argument bit is a mask, not a bit number. Reading first keeps run and loop independent:
// turning on 0x10 when the register holds 0x01 gives 0x11.
void setBit(uint32_t at, uint32_t bit, bool on)
{
    const uint32_t old = umc_read(at);
    umc_write(at, on ? old | bit : old & ~bit);
}

void help()
{
    std::fputs("[show help]\n"
               "  umc dmyacs\n"
               "  umc dmyacs help\n\n"
               "[get register]\n"
               "  umc dmyacs reg \n"
               "  umc dmyacs reg master\n"
               "  umc dmyacs reg master ch\n\n"
               "[init]\n"
               "  umc dmyacs init \n\n"
               "[clock gating]\n"
               "  umc dmyacs set clk on|off [master] [ch] \n"
               "  umc dmyacs get clk [master] [ch] \n\n"
               "[haltoff]\n"
               "  umc dmyacs set halt on|off [master] [ch] \n"
               "  umc dmyacs get halt [master] [ch] \n\n"
               "[set dummy command]\n"
               "  umc dmyacs set dbgcom rd|wr [master] [ch] \n\n"
               "[clear command]\n"
               "  umc dmyacs reset [master] [ch] \n\n"
               "[set command loop]\n"
               "  umc dmyacs set loop on|off [master] [ch] \n\n",
               stdout);
    // Controls the help text only; getCommand accepts loop whatever this flag says.
    if (umc_variant().loopHelp) {
        std::fputs("  umc dmyacs get loop [master] [ch] \n\n", stdout);
    }
    std::fputs("[debug mode]\n"
               "  umc dmyacs set debug on|off [master] [ch] \n"
               "  umc dmyacs get debug [master] [ch] \n\n",
               stdout);
    dmyacs_words_help();
    std::fputs("[get single/multi/axi command]\n"
               "  umc dmyacs get sgl|ml1|mi1|mi2|axi [master] [ch] \n\n"
               "[run/stop]\n"
               "  umc dmyacs run [master] [ch] \n"
               "  umc dmyacs stop [master] [ch] \n\n"
               "*param\n"
               "  master:\n  ",
               stdout);
    const stUmcVariant& v = umc_variant();
    for (int i = 0; i < v.dmyCount; i++) {
        std::printf("%s|", v.dmyMasters[i].name);
        // Breaks the list after the first helpBreak names.
        if (i + 1 == v.helpBreak) {
            std::fputs("\n  ", stdout);
        }
    }
    std::fputs("ALL\n\n", stdout);
}

// Handles a verb followed by master and channel. The verb is checked before the lookup, so an
// unknown verb is reported ahead of a bad master or channel.
int threeWords(const char* verb, const char* name, int ch)
{
    const bool known = umc_is(verb, "reg") || umc_is(verb, "reset") || umc_is(verb, "run") || umc_is(verb, "stop");
    if (!known) {
        return illegal(verb);
    }
    const stUmcDmyMaster* m = dmyacs_master_lookup(name, ch);
    if (m == nullptr) {
        return -1;
    }
    if (umc_is(verb, "reg")) {
        if (!umc_olvane()) {
            std::printf("[dmyacs %s]\n", name);
            dumpTitled(*m, ch);
        }
    } else if (umc_is(verb, "reset")) {
        // Clears the command words only; DBGRUN and the halt and clock settings stay as they are.
        for (uint32_t base : UMC_DBGCOM) {
            umc_write(reg(base, *m, ch), 0);
        }
    } else if (umc_is(verb, "run")) {
        // Only bit 0 is set, so a loop switched on earlier remains in force.
        setBit(reg(DBGRUN, *m, ch), 0x1, true);
    } else {
        return dmyacs_stop(*m, ch) ? 0 : -1;
    }
    return 0;
}

int getCommand(const char* key, const char* name, int ch)
{
    const bool known = umc_is(key, "halt") || umc_is(key, "clk") || umc_is(key, "debug") || umc_is(key, "loop");
    // Layout names leave here first because dmyacs_show does its own master lookup and prints its
    // own errors.
    if (dmyacs_is_kind(key)) {
        return dmyacs_show(key, name, ch) ? 0 : -1;
    }
    if (!known) {
        return illegal(key);
    }
    const stUmcDmyMaster* m = dmyacs_master_lookup(name, ch);
    if (m == nullptr) {
        return -1;
    }
    if (umc_is(key, "halt")) {
        printFields(umc_read(reg(HALTOFF, *m, ch)), HALTOFF_FIELDS, "%-10s:%d\n");
    } else if (umc_is(key, "clk")) {
        printFields(umc_read(reg(CGCNT, *m, ch)), CGCNT_FIELDS, "%-12s:%d\n");
    } else if (umc_is(key, "debug")) {
        const bool on = (umc_read(reg(DBGMODE, *m, ch)) & 1u) != 0;
        // The whole format string is chosen by the state, so both variants must take the same
        // arguments in the same order.
        std::printf(on ? "[%s:ch%d] debug mode : on\n" : "[%s:ch%d] debug mode : off\n", m->name, ch);
    } else {
        // Loop is bit 4 of DBGRUN, the register whose bit 0 is run.
        const bool on = (umc_read(reg(DBGRUN, *m, ch)) & 0x10u) != 0;
        std::printf(on ? "[%s:ch%d] loop : on\n" : "[%s:ch%d] loop : off\n", m->name, ch);
    }
    return 0;
}

int setCommand(const char* key, const char* value, const char* name, int ch)
{
    const bool dbgcom = umc_is(key, "dbgcom");
    const bool known =
        dbgcom || umc_is(key, "halt") || umc_is(key, "clk") || umc_is(key, "debug") || umc_is(key, "loop");
    if (!known) {
        return illegal(key);
    }
    // For dbgcom the pair rd and wr takes the place of on and off, so on means a read in the call
    // to dmyacs_issue below.
    const bool on = dbgcom ? umc_is(value, "rd") : umc_is(value, "on");
    const bool off = dbgcom ? umc_is(value, "wr") : umc_is(value, "off");
    // Key and value are both settled before the lookup and before the first register write.
    if (!on && !off) {
        return illegal(value);
    }
    const stUmcDmyMaster* m = dmyacs_master_lookup(name, ch);
    if (m == nullptr) {
        return -1;
    }
    if (dbgcom) {
        return dmyacs_issue(*m, ch, on ? 1 : 0) ? 0 : -1;
    }
    if (umc_is(key, "halt")) {
        // The full register is replaced, with no read first, so off clears all the halt bits at
        // once.
        umc_write(reg(HALTOFF, *m, ch), on ? HALT_ON : 0);
    } else if (umc_is(key, "clk")) {
        // An exempt master is skipped without a message and the command still returns 0.
        if (!keepsClock(*m)) {
            umc_write(reg(CGCNT, *m, ch), on ? CLOCK_ON : 0);
        }
    } else if (umc_is(key, "debug")) {
        umc_write(reg(DBGMODE, *m, ch), on ? 1 : 0);
    } else {
        setBit(reg(DBGRUN, *m, ch), 0x10, on);
    }
    return 0;
}

}  // namespace

// Checks the channel before the name, so if both are wrong only the channel is reported. The
// result points into the variant's own table, which keepsClock depends on, and the caller must not
// free it.
const stUmcDmyMaster* dmyacs_master_lookup(const char* name, int ch)
{
    if (!umc_channel_valid(ch)) {
        std::fprintf(stderr, "[UMC DMYACS]ERROR:ch=%d is illegal.\n", ch);
        return nullptr;
    }
    const stUmcVariant& v = umc_variant();
    for (int i = 0; i < v.dmyCount; i++) {
        if (umc_is(v.dmyMasters[i].name, name)) {
            return &v.dmyMasters[i];
        }
    }
    std::fprintf(stderr, "[UMC DMYACS]ERROR:master=%s is illegal.\n", name);
    return nullptr;
}

void dmyacs_print_block(const stUmcDmyMaster& m, int ch, bool withChannel)
{
    // Labels are padded to ten characters to line up with the DBGCOM rows printed below.
    struct {
        const char* label;
        uint32_t base;
    } const rows[] = {{"HALTOFF   ", HALTOFF}, {"CGCNT     ", CGCNT},  {"DBGMODE   ", DBGMODE},
                      {"DBGCOMWE  ", DBGCOMWE}, {"DBGRUN    ", DBGRUN}, {"DBGEMPFULL", DBGEMPFULL}};
    // Stays empty without withChannel, so the same format strings serve both callers.
    char channel[16] = "";
    if (withChannel) {
        std::snprintf(channel, sizeof channel, "(ch%d)", ch);
    }
    for (const auto& row : rows) {
        const uint32_t at = reg(row.base, m, ch);
        std::printf("  [%s]%s addr=0x%08x : data=0x%08x\n", row.label, channel, at, umc_read(at));
    }
    for (int i = 0; i < 3; i++) {
        const uint32_t at = reg(UMC_DBGCOM[i], m, ch);
        std::printf("  [DBGCOM%d   ]%s addr=0x%08x : data=0x%08x\n", i, channel, at, umc_read(at));
    }
    if (withChannel) {
        std::fputs("\n", stdout);
    }
}

int umc_dmyacs_command(int count, char** w)
{
    // Eight words at most, so w[7] is the highest index used and the default case below means
    // exactly six words after the first two.
    if (count > 8) {
        std::fprintf(stderr, "[UMC DMYACS]ERROR:There are too many arguments.\n");
        return -1;
    }
    if (count < 2) {
        std::fprintf(stderr, "[UMC DMYACS]ERROR:There are too few arguments.\n");
        return -1;
    }
    // Words after the two leading ones: "umc dmyacs run master ch" has a count of 5 and k is 3.
    const int k = count - 2;
    if (k == 0) {
        help();
        return 0;
    }
    const char* verb = w[2];
    switch (k) {
    case 1:
        if (umc_is(verb, "help")) {
            help();
        } else if (umc_is(verb, "reg")) {
            dumpChannel(0);
            dumpChannel(1);
        } else if (umc_is(verb, "init")) {
            init();
        } else if (!umc_is(verb, "reset")) {
            return illegal(verb);
        }
        return 0;
    case 2: {
        if (!umc_is(verb, "reg")) {
            return illegal(verb);
        }
        const int ch = umc_dec(w[3]);
        if (!umc_channel_valid(ch)) {
            std::fprintf(stderr, "[UMC DMYACS]ERROR:ch=%d is illegal.\n", ch);
            return -1;
        }
        dumpChannel(ch);
        return 0;
    }
    case 3:
        return threeWords(verb, w[3], umc_dec(w[4]));
    case 4:
        if (!umc_is(verb, "get")) {
            return illegal(verb);
        }
        return getCommand(w[3], w[4], umc_dec(w[5]));
    case 5:
        if (!umc_is(verb, "set")) {
            return illegal(verb);
        }
        return setCommand(w[3], w[4], w[5], umc_dec(w[6]));
    default:
        if (!umc_is(verb, "set")) {
            return illegal(verb);
        }
        // Checked here because dmyacs_words_set returns false for an unknown layout without
        // printing anything.
        if (!dmyacs_is_kind(w[3])) {
            return illegal(w[3]);
        }
        return dmyacs_words_set(count, w) ? 0 : -1;
    }
}
