// Memory-controller monitor: the bandwidth monitor group: clock, control fields, filters, counters, dumps.
#include "umc_variant.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Each row holds a field name, its lowest bit and its width, so {"mode", 8, 1} is bit 8 alone. The
// tables are passed as bare pointers without a length, so the "end" row has to stay last. The unit
// and sub control registers share this table, and CONTROLS and the reset command repeat its names,
// so a rename must reach them too.
const stUmcField PFMCTL_FIELDS[] = {{"on", 0, 1},   {"reset", 1, 1}, {"reset_read", 2, 1}, {"read", 3, 1},
                                    {"write", 4, 1}, {"mode", 8, 1},  {"end", 0, 0}};
// mx1fltr, mx2fltr and mx3fltr take four bits each from bit 0 up, while mx5fltr has only bits 12
// and 13. There is no row for 4, in step with mxField.
const stUmcField PORTFLTR_FIELDS[] = {
    {"mx1fltr", 0, 4}, {"mx2fltr", 4, 4}, {"mx3fltr", 8, 4}, {"mx5fltr", 12, 2}, {"end", 0, 0}};
// One byte for each pair of class and direction, with the id in the low bits and the valid flag in
// the top bit: cmn_r fills bits 24 to 31 with its flag at 31. Write ids have 5 bits (0 to 31) and
// read ids 6 (0 to 63). subidField builds these names from parts, so the spelling must follow its
// pattern.
const stUmcField SIDFLTR_FIELDS[] = {{"sidflt_id_core_w", 0, 5},  {"sidflt_vld_core_w", 7, 1},
                                     {"sidflt_id_core_r", 8, 6},  {"sidflt_vld_core_r", 15, 1},
                                     {"sidflt_id_cmn_w", 16, 5},  {"sidflt_vld_cmn_w", 23, 1},
                                     {"sidflt_id_cmn_r", 24, 6},  {"sidflt_vld_cmn_r", 31, 1},
                                     {"end", 0, 0}};

// Returns -1 so that a parser can report the word and fail in a single return statement.
int illegal(const char* word)
{
    std::fprintf(stderr, "[UMC BANDWIDTH]ERROR:%s is an illegal argument.\n", word);
    return -1;
}

// Prints the error itself, so a caller that gets false just stops and adds no second message.
bool channelOk(int ch)
{
    if (!umc_channel_valid(ch)) {
        std::fprintf(stderr, "[UMC BANDWIDTH]ERROR:ch=%d is illegal.\n", ch);
        return false;
    }
    return true;
}

void badParam(const char* word)
{
    std::fprintf(stderr, "[UMC BANDWIDTH]ERROR:param=%s is illegal.\n", word);
}

// On an unknown word *base keeps its old value, so the result must be tested before an address is
// formed from it.
bool unitRegister(const char* unit, uint32_t* base)
{
    const stUmcBwRegs& regs = umc_variant().bw;
    if (umc_is(unit, "unit")) {
        *base = regs.pfmctl;
    } else if (umc_is(unit, "sub")) {
        *base = regs.midpfmctl;
    } else {
        badParam(unit);
        return false;
    }
    return true;
}

// Read, modify, write: the current word is fetched first so that the other fields of the register
// survive. Setting "mode" to 1 in a word of 0x9 gives 0x109. A name that is not in the table
// causes the read but no write.
void fieldWrite(uint32_t at, const stUmcField* table, const char* field, uint32_t value)
{
    const uint32_t word = umc_read(at);
    if (const stUmcField* row = umc_field_find(table, field)) {
        umc_write(at, umc_field_insert(word, *row, value));
    }
}

// *value is left alone when the table has no such field, which is why callers set it to 0
// beforehand.
void fieldRead(uint32_t at, const stUmcField* table, const char* field, uint32_t* value)
{
    const uint32_t word = umc_read(at);
    if (const stUmcField* row = umc_field_find(table, field)) {
        *value = umc_field_value(word, *row);
    }
}

// True means that the channel and the unit were accepted; it does not tell whether the field name
// was found.
bool bandwidth_field_get(const char* unit, const char* field, int ch, uint32_t* value)
{
    uint32_t base = 0;
    // The channel is tested first and a failure ends the test, so a call prints at most one error.
    if (!channelOk(ch) || !unitRegister(unit, &base)) {
        return false;
    }
    fieldRead(umc_ch_address(base, ch), PFMCTL_FIELDS, field, value);
    return true;
}

// Common path of the port and subid filters. The base and the table must belong to the same
// register, because the table alone decides which bits change.
bool filterSet(uint32_t base, const stUmcField* table, const char* field, int ch, uint32_t value)
{
    if (!channelOk(ch)) {
        return false;
    }
    fieldWrite(umc_ch_address(base, ch), table, field, value);
    return true;
}

bool filterGet(uint32_t base, const stUmcField* table, const char* field, int ch, uint32_t* value)
{
    if (!channelOk(ch)) {
        return false;
    }
    fieldRead(umc_ch_address(base, ch), table, field, value);
    return true;
}

bool bandwidth_filter_set(const char* field, int ch, uint32_t value)
{
    return filterSet(umc_variant().bw.portfltr, PORTFLTR_FIELDS, field, ch, value);
}

bool bandwidth_filter_get(const char* field, int ch, uint32_t* value)
{
    return filterGet(umc_variant().bw.portfltr, PORTFLTR_FIELDS, field, ch, value);
}

bool bandwidth_subid_filter_set(const char* field, int ch, uint32_t value)
{
    return filterSet(umc_variant().bw.sidfltr, SIDFLTR_FIELDS, field, ch, value);
}

bool bandwidth_subid_filter_get(const char* field, int ch, uint32_t* value)
{
    return filterGet(umc_variant().bw.sidfltr, SIDFLTR_FIELDS, field, ch, value);
}

// The channel a form names, or none: channel 0 and then 1.
using Channel = std::optional<int>;

// The word is parsed only when given is true, so callers may pass the slot after the last typed
// word together with false.
Channel channelWord(bool given, const char* word)
{
    return given ? Channel(umc_dec(word)) : std::nullopt;
}

// A setter of one control field.
void setField(const char* unit, const char* field, Channel ch, uint32_t value)
{
    // The result is dropped because bandwidth_field_set has already printed any channel or unit
    // error.
    if (ch) {
        bandwidth_field_set(unit, field, *ch, value);
        return;
    }
    bandwidth_field_set(unit, field, 0, value);
    bandwidth_field_set(unit, field, 1, value);
}

// A getter of one control field with its report line.
void getField(const char* unit, const char* field, const char* topic, const char* consoleFormat, Channel ch)
{
    // A named channel becomes a range of one: for channel 1 both ends are 1 and the loop runs
    // once. Without a name it covers 0 and 1.
    const int first = ch ? *ch : 0;
    const int last = ch ? *ch : 1;
    for (int c = first; c <= last; c++) {
        if (!umc_channel_valid(c)) {
            // Called just for its error message. The loop then goes on to the next channel,
            // whereas firstOh gives up at the first bad one.
            channelOk(c);
            continue;
        }
        uint32_t value = 0;
        bandwidth_field_get(unit, field, c, &value);
        if (umc_olvane()) {
            std::printf("@olvane:bandwidth:%s:%d:%s:%d\n", topic, c, unit, static_cast<int>(value));
        } else {
            // The format arrives from CONTROLS at run time and must take an int, a string and an
            // int in this order, or printf misreads its arguments.
            std::printf(consoleFormat, c, unit, static_cast<int>(value));
        }
    }
}

void clock(uint32_t value, Channel ch)
{
    // The clock register is written whole, with no read first, unlike the control fields. Only a
    // typed channel goes through channelOk; the default pair 0 and 1 is written directly.
    if (ch) {
        if (channelOk(*ch)) {
            umc_write(umc_ch_address(umc_variant().bw.clkenmon, *ch), value);
        }
        return;
    }
    umc_write(umc_ch_address(umc_variant().bw.clkenmon, 0), value);
    umc_write(umc_ch_address(umc_variant().bw.clkenmon, 1), value);
}

bool firstOhRegister(const char* which, uint32_t* base)
{
    if (umc_is(which, "nm")) {
        *base = umc_variant().bw.nmfstoh;
    } else if (umc_is(which, "sp")) {
        *base = umc_variant().bw.spfstoh;
    } else {
        badParam(which);
        return false;
    }
    return true;
}

// Set and get share the register choice and the channel range. On a get, cycles is unused and
// getCommand passes 0.
void firstOh(bool set, const char* which, uint32_t cycles, Channel ch)
{
    uint32_t base = 0;
    // Resolved before the loop so that a bad word is reported once and not for each channel.
    if (!firstOhRegister(which, &base)) {
        return;
    }
    const int first = ch ? *ch : 0;
    const int last = ch ? *ch : 1;
    for (int c = first; c <= last; c++) {
        if (!channelOk(c)) {
            return;
        }
        const uint32_t at = umc_ch_address(base, c);
        if (set) {
            // Only the low byte is stored: 300 is 0x12C, so 0x2C or 44 is written, and the upper
            // bits become 0. The reads below apply the same mask.
            umc_write(at, cycles & 0xFF);
        } else if (umc_olvane()) {
            std::printf("@olvane:bandwidth:firstohcyc:%d:%s:%d\n", c, which, static_cast<int>(umc_read(at) & 0xFF));
        } else {
            std::printf("bandwidth ch%d first oh cycle(%s): %d.\n", c, which, static_cast<int>(umc_read(at) & 0xFF));
        }
    }
}

// The names must match PORTFLTR_FIELDS. A null result means that the error is already printed, so
// callers simply stop.
const char* mxField(int n)
{
    switch (n) {
    case 1:
        return "mx1fltr";
    case 2:
        return "mx2fltr";
    case 3:
        return "mx3fltr";
    case 5:
        return "mx5fltr";
    default:
        std::fprintf(stderr, "[UMC BANDWIDTH]ERROR:mx=%d is illegal.\n", n);
        return nullptr;
    }
}

void setMx(int n, const char* filter, int ch)
{
    if (const char* field = mxField(n)) {
        // The filter is typed in binary: "1010" becomes 10. strtoul stops at the first character
        // that is not a binary digit, so "12" gives 1 and a word without such digits gives 0.
        bandwidth_filter_set(field, ch, static_cast<uint32_t>(std::strtoul(filter, nullptr, 2)));
    }
}

void getMx(int n, int ch)
{
    const char* field = mxField(n);
    uint32_t value = 0;
    // The null test has to come first, as it keeps a missing name out of the table lookup.
    if (field == nullptr || !bandwidth_filter_get(field, ch, &value)) {
        return;
    }
    // The same value appears in two bases: a filter set as 1010 is shown as 10 in the olvane line
    // and as 0xa on the console.
    if (umc_olvane()) {
        std::printf("@olvane:bandwidth:mx:%d:%d:%d\n", ch, n, static_cast<int>(value));
    } else {
        std::printf("bandwidth mx%d filter[ch%d] : 0x%x\n", n, ch, value);
    }
}

// "sidflt_vld_core_w" and the like, from the class and direction words.
std::string subidField(const char* kind, const char* klass, const char* direction)
{
    // "vld", "noncore" and "rd" give "sidflt_vld_cmn_r". A direction other than wr or rd is used
    // as typed, and a class other than "core" counts as cmn, so the command parsers check the
    // class word beforehand.
    const char* dir = umc_is(direction, "wr") ? "w" : umc_is(direction, "rd") ? "r" : direction;
    return std::string("sidflt_") + kind + "_" + (umc_is(klass, "core") ? "core" : "cmn") + "_" + dir;
}

void setSubid(const char* klass, const char* direction, bool on, int subid, int ch)
{
    if (!umc_is(direction, "rd") && !umc_is(direction, "wr")) {
        return;
    }
    // The valid flag goes first, and the id follows only when the filter is switched on. Switching
    // off clears just the flag and leaves the old id in the register. If the channel is bad, this
    // call reports it and the second write is skipped, so the message is not doubled.
    if (!bandwidth_subid_filter_set(subidField("vld", klass, direction).c_str(), ch, on ? 1 : 0) || !on) {
        return;
    }
    bandwidth_subid_filter_set(subidField("id", klass, direction).c_str(), ch, static_cast<uint32_t>(subid));
}

void getSubid(const char* klass, const char* direction, int ch)
{
    uint32_t valid = 0;
    uint32_t id = 0;
    // This first read also vouches for the channel, so the id read below needs no test of its own.
    if (!bandwidth_subid_filter_get(subidField("vld", klass, direction).c_str(), ch, &valid)) {
        return;
    }
    bandwidth_subid_filter_get(subidField("id", klass, direction).c_str(), ch, &id);
    const char* state = valid == 1 ? "on" : "off";
    if (umc_olvane()) {
        std::printf("@olvane:bandwidth:subfilter:%s:%d:%s:%s:%d\n", direction, ch, klass, state, static_cast<int>(id));
    } else {
        std::printf("bandwidth filter %s ch%d %s %s subid:%d\n", direction, ch, klass, state, static_cast<int>(id));
    }
}

// The result is a position in the given table, or -1. For main masters it is the number that help
// prints beside the name.
int findMaster(const stUmcMaster* table, int count, const char* name)
{
    for (int i = 0; i < count; i++) {
        if (umc_is(table[i].name, name)) {
            return i;
        }
    }
    return -1;
}

// The register is kept as a member pointer, not as an address, so one table works with the
// register set of whichever variant umc_variant() returns.
struct stCycleCounter {
    const char* word;
    uint32_t stUmcBwRegs::*reg;
};
// The row order must equal that of eUmcCycle: getCommand turns a row position into the enum and
// bandwidth_cycle_count uses the enum as an index. "refcycle" is row 2, for example, so moving or
// inserting a row means changing the enum as well.
const stCycleCounter CYCLES[] = {{"transcycle", &stUmcBwRegs::transtime},
                                 {"idlecycle", &stUmcBwRegs::idletime},
                                 {"refcycle", &stUmcBwRegs::refleshtime},
                                 {"pdcycle", &stUmcBwRegs::pwrdwntime},
                                 {"zqccycle", &stUmcBwRegs::zqctime}};

// Returns a pointer into CYCLES itself, not a copy, since getCommand subtracts the start of the
// array to get the row number.
const stCycleCounter* cycleCounter(const char* word)
{
    for (const auto& c : CYCLES) {
        if (umc_is(word, c.word)) {
            return &c;
        }
    }
    return nullptr;
}

void dumpLine(const char* label, int ch, uint32_t at)
{
    std::printf("  [%s](ch%d) addr=0x%08x : data=0x%08x\n", label, ch, at, umc_read(at));
}

// Takes the channel as already checked. Master counters are addressed as a base register plus the
// offset of the master, with the same offsets for the valid and the invalid block.
void bandwidth_dump(int ch)
{
    const stUmcVariant& v = umc_variant();
    const stUmcBwRegs& r = v.bw;
    std::fputs("- [bandwidth(main)] " UMC_RULE "\n", stdout);
    dumpLine("CLKENMON         ", ch, umc_ch_address(r.clkenmon, ch));
    dumpLine("UMCPFMCTL        ", ch, umc_ch_address(r.pfmctl, ch));
    dumpLine("UMCPFMNMFSTOH    ", ch, umc_ch_address(r.nmfstoh, ch));
    dumpLine("UMCPFMSPFSTOH    ", ch, umc_ch_address(r.spfstoh, ch));
    // A padded master label such as "UMCPFMSTINV(" plus four characters and ")" is 17 characters
    // long, so it fits with its terminator. snprintf cuts a longer name instead of overrunning the
    // buffer.
    char label[32];
    for (int i = 0; i < v.mainCount; i++) {
        std::snprintf(label, sizeof label, "UMCPFMST(%-4s)   ", v.mainMasters[i].name);
        dumpLine(label, ch, umc_ch_address(r.pfmst + v.mainMasters[i].offset, ch));
    }
    for (int i = 0; i < v.mainCount; i++) {
        std::snprintf(label, sizeof label, "UMCPFMSTINV(%-4s)", v.mainMasters[i].name);
        dumpLine(label, ch, umc_ch_address(r.pfmstinv + v.mainMasters[i].offset, ch));
    }
    dumpLine("UMCPFMSTTRANSTIME  ", ch, umc_ch_address(r.transtime, ch));
    dumpLine("UMCPFMSTIDLETIME   ", ch, umc_ch_address(r.idletime, ch));
    dumpLine("UMCPFMSTREFLESHTIME", ch, umc_ch_address(r.refleshtime, ch));
    dumpLine("UMCPFMSTPWRDWNTIME ", ch, umc_ch_address(r.pwrdwntime, ch));
    dumpLine("UMCPFMSTZQCTIME    ", ch, umc_ch_address(r.zqctime, ch));
    std::fputs("- [bandwidth(sub)] " UMC_RULE "\n", stdout);
    dumpLine("UMCMIDPFMCTL      ", ch, umc_ch_address(r.midpfmctl, ch));
    for (int i = 0; i < v.subCount; i++) {
        // Sub names are padded to five characters, not four, which gives 18 in all and lines up
        // with the fixed labels of this section.
        std::snprintf(label, sizeof label, "UMCMIDPFMST(%-5s)", v.subMasters[i].name);
        dumpLine(label, ch, umc_ch_address(r.midpfmst + v.subMasters[i].offset, ch));
    }
    dumpLine("UMC_CMON_PORTFLTR ", ch, umc_ch_address(r.portfltr, ch));
    dumpLine("UMC_CMON_SIDFLTR  ", ch, umc_ch_address(r.sidfltr, ch));
}

void dump(Channel ch)
{
    // Comes before the output mode test, so a bad channel is reported in olvane mode too, where no
    // dump is printed.
    if (ch && !channelOk(*ch)) {
        return;
    }
    if (umc_olvane()) {
        return;
    }
    if (ch) {
        bandwidth_dump(*ch);
        return;
    }
    bandwidth_dump(0);
    bandwidth_dump(1);
}

void help()
{
    std::fputs("[show help]\n"
               "  umc bandwidth\n"
               "  umc bandwidth help\n\n"
               "[monitor on/off]\n"
               "  umc bandwidth on [ch]\n"
               "  umc bandwidth off [ch]\n\n"
               "[counter reset]\n"
               "  umc bandwidth reset unit|sub [ch]\n\n"
               "[bandwidth run/stop]\n"
               "  umc bandwidth run [realtime] \n"
               "  umc bandwidth stop [realtime] \n\n"
               "[auto reset]\n"
               "  umc bandwidth set autorst unit|sub on|off [ch] \n"
               "  umc bandwidth get autorst unit|sub [ch] \n\n"
               "[ch]\n"
               "  umc bandwidth set ch on|off [ch]\n"
               "  umc bandwidth get ch [ch]\n\n"
               "[rd/wr]\n"
               "  umc bandwidth set rd|wr unit|sub on|off [ch] \n"
               "  umc bandwidth get rd|wr unit|sub [ch] \n\n"
               "[mode]\n"
               "  umc bandwidth set mode unit|sub mode(0|1) [ch] \n"
               "  umc bandwidth get mode unit|sub [ch] \n\n"
               "[first O.H. cycle]\n"
               "  umc bandwidth set firstohcyc nm|sp cycle(dec) [ch] \n"
               "  umc bandwidth get firstohcyc nm|sp [ch] \n\n"
               "[mx filter]\n"
               "  umc bandwidth set mx 1|2|3|5 filter(bin) [ch]\n"
               "  umc bandwidth get mx 1|2|3|5 [ch] \n"
               "  umc bandwidth set core|noncore rd|wr on subid(dec) [ch] \n"
               "  umc bandwidth set core|noncore rd|wr off [ch] \n"
               "  umc bandwidth get core|noncore rd|wr [ch] \n\n"
               "[interval]\n",
               stdout);
    // The interval usage depends on the chip variant, which is why the fixed text is split in two
    // around this line.
    std::printf("  %s\n", umc_variant().intervalHelp);
    std::fputs("  umc bandwidth set interval m|u interval(dec)\n"
               "  umc bandwidth get interval <usec>\n\n"
               "[get data]\n"
               "  umc bandwidth get validdata unit|sub master ch \n"
               "  umc bandwidth get invaliddata master ch \n"
               "  umc bandwidth get transcycle ch\n"
               "  umc bandwidth get idlecycle ch\n"
               "  umc bandwidth get refcycle ch\n"
               "  umc bandwidth get pdcycle ch\n"
               "  umc bandwidth get zqccycle ch\n\n"
               "[get bufsize]\n"
               "  umc bandwidth get bufsize \n\n"
               "[get register]\n"
               "  umc bandwidth reg [ch] \n\n"
               "[master list]\n",
               stdout);
    const stUmcVariant& v = umc_variant();
    for (int i = 0; i < v.mainCount; i++) {
        std::printf("    %2d %s\n", i, v.mainMasters[i].name);
    }
    std::fputs("\n", stdout);
}

bool isOnOff(const char* word)
{
    return umc_is(word, "on") || umc_is(word, "off");
}

// The getters and setters of the control fields: word after set/get -> field and report.
struct stControlWord {
    // word is what the user types and field is the row in PFMCTL_FIELDS. topic goes into the
    // olvane line, and console is used as a printf format.
    const char* word;
    const char* field;
    const char* topic;
    const char* console;
};
// "autorst" drives the reset_read bit, not the reset bit that the reset command sets.
const stControlWord CONTROLS[] = {
    {"autorst", "reset_read", "autorst", "bandwidth ch%d autorst(%s): %d.\n"},
    {"rd", "read", "read", "bandwidth ch%d read(%s) : %d.\n"},
    {"wr", "write", "write", "bandwidth ch%d write(%s): %d.\n"},
    {"mode", "mode", "mode", "bandwidth ch%d mode(%s): %d.\n"},
};

const stControlWord* control(const char* word)
{
    for (const auto& c : CONTROLS) {
        if (umc_is(word, c.word)) {
            return &c;
        }
    }
    return nullptr;
}

// k counts the words after "umc bandwidth", so the key is w[3] and w[4] exists only from k = 3. In
// "get rd unit 1" k is 4, the unit is w[4] and the channel w[5]. Each branch checks k before it
// uses further words. The return value covers the form of the command; errors found deeper down
// are printed there.
int getCommand(int k, char** w)
{
    const char* key = w[3];
    if (const stControlWord* c = control(key)) {
        if (k != 3 && k != 4) {
            return illegal(key);
        }
        getField(w[4], c->field, c->topic, c->console, channelWord(k == 4, w[5]));
    } else if (umc_is(key, "firstohcyc")) {
        if (k != 3 && k != 4) {
            return illegal(key);
        }
        firstOh(false, w[4], 0, channelWord(k == 4, w[5]));
    } else if (umc_is(key, "mx")) {
        if (k != 4) {
            return illegal(key);
        }
        getMx(umc_dec(w[4]), umc_dec(w[5]));
    } else if (umc_is(key, "core") || umc_is(key, "noncore")) {
        if (k != 4) {
            return illegal(key);
        }
        getSubid(key, w[4], umc_dec(w[5]));
    } else if (umc_is(key, "validdata")) {
        if (k != 5) {
            return illegal(key);
        }
        uint32_t value = 0;
        bandwidth_valid_count(w[4], w[5], umc_dec(w[6]), &value);
    } else if (umc_is(key, "invaliddata")) {
        if (k != 4) {
            return illegal(key);
        }
        uint32_t value = 0;
        bandwidth_invalid_count(w[4], umc_dec(w[5]), &value);
    } else if (const stCycleCounter* counter = cycleCounter(key)) {
        if (k != 3) {
            return illegal(key);
        }
        uint32_t value = 0;
        // The distance from the start of CYCLES is the enum value: "idlecycle" is row 1 and
        // becomes eUmcCycle 1. The count is printed by the callee on the console, so value merely
        // satisfies the signature.
        bandwidth_cycle_count(static_cast<eUmcCycle>(counter - CYCLES), umc_dec(w[4]), &value);
    } else if (umc_is(key, "ch")) {
        if (k != 2 && k != 3) {
            return illegal(key);
        }
        bandwidth_get_ch(channelWord(k == 3, w[4]));
    } else if (umc_is(key, "interval") && k == 2) {
        bandwidth_get_interval();
    } else if (umc_is(key, "bufsize") && k == 2) {
        bandwidth_get_bufsize();
    } else {
        // Also reached by "interval" or "bufsize" with extra words, because k == 2 is part of
        // their tests.
        return illegal(key);
    }
    return 0;
}

int setCommand(int k, char** w)
{
    const char* key = w[3];
    if (const stControlWord* c = control(key)) {
        if (k != 4 && k != 5) {
            return illegal(key);
        }
        const bool mode = umc_is(key, "mode");
        const char* value = w[5];
        // Mode takes only 0 or 1 and the other controls only on or off, so "set rd unit 1" is
        // refused here. The call below can then fold both spellings into 1 or 0.
        if (mode ? !umc_is(value, "1") && !umc_is(value, "0") : !isOnOff(value)) {
            return illegal(value);
        }
        setField(w[4], c->field, channelWord(k == 5, w[6]), umc_is(value, "on") || umc_is(value, "1") ? 1 : 0);
    } else if (umc_is(key, "firstohcyc")) {
        if (k != 4 && k != 5) {
            return illegal(key);
        }
        firstOh(true, w[4], static_cast<uint32_t>(umc_dec(w[5])), channelWord(k == 5, w[6]));
    } else if (umc_is(key, "mx")) {
        if (k != 5) {
            return illegal(key);
        }
        setMx(umc_dec(w[4]), w[5], umc_dec(w[6]));
    } else if (umc_is(key, "core") || umc_is(key, "noncore")) {
        if (k < 5) {
            return illegal(key);
        }
        const char* onOff = w[5];
        // The channel moves with the form: "on 5 0" has the subid in w[6] and the channel in w[7],
        // while "off 0" has the channel in w[6]. Both need the channel, so "on 5" alone has k = 5
        // and is refused.
        if (k == 6 && umc_is(onOff, "on")) {
            setSubid(key, w[4], true, umc_dec(w[6]), umc_dec(w[7]));
        } else if (k == 5 && umc_is(onOff, "off")) {
            setSubid(key, w[4], false, 0, umc_dec(w[6]));
        } else {
            return illegal(onOff);
        }
    } else if (umc_is(key, "ch")) {
        if (k != 3 && k != 4) {
            return illegal(key);
        }
        if (!isOnOff(w[4])) {
            return illegal(w[4]);
        }
        bandwidth_set_ch(umc_is(w[4], "on"), channelWord(k == 4, w[5]));
    } else if (umc_is(key, "interval")) {
        // A single word is an interval without a unit, passed on as a null unit. With two words
        // the unit comes first.
        if (k == 3) {
            bandwidth_set_interval(nullptr, w[4]);
        } else if (k == 4) {
            bandwidth_set_interval(w[4], w[5]);
        } else {
            return illegal(key);
        }
    } else {
        return illegal(key);
    }
    return 0;
}

}  // namespace

// Used above its definition and placed outside the anonymous namespace, so its declaration comes
// from the header. With a bad channel or unit nothing is written.
bool bandwidth_field_set(const char* unit, const char* field, int ch, uint32_t value)
{
    uint32_t base = 0;
    if (!channelOk(ch) || !unitRegister(unit, &base)) {
        return false;
    }
    fieldWrite(umc_ch_address(base, ch), PFMCTL_FIELDS, field, value);
    return true;
}

// Neither index nor ch is checked here, so the caller must pass an index below the count of the
// chosen table. sub selects the table and the base register together, since an offset is
// meaningful only with its own block.
uint32_t bandwidth_count_master(bool sub, int index, int ch)
{
    const stUmcVariant& v = umc_variant();
    const stUmcMaster& m = sub ? v.subMasters[index] : v.mainMasters[index];
    const uint32_t value = umc_read(umc_ch_address((sub ? v.bw.midpfmst : v.bw.pfmst) + m.offset, ch));
    if (!umc_olvane()) {
        std::printf("bandwidth ch%d master(%s) value(%s): %u.\n", ch, m.name, sub ? "sub" : "unit", value);
    }
    return value;
}

// Invalid counts use the main master table only. As above, the index must be in range already.
uint32_t bandwidth_count_invalid(int index, int ch)
{
    const stUmcVariant& v = umc_variant();
    const stUmcMaster& m = v.mainMasters[index];
    const uint32_t value = umc_read(umc_ch_address(v.bw.pfmstinv + m.offset, ch));
    if (!umc_olvane()) {
        std::printf("bandwidth ch%d master(%s) value: %u.\n", ch, m.name, value);
    }
    return value;
}

bool bandwidth_valid_count(const char* unit, const char* master, int ch, uint32_t* value)
{
    if (!channelOk(ch)) {
        return false;
    }
    const stUmcVariant& v = umc_variant();
    const bool sub = umc_is(unit, "sub");
    const bool main = umc_is(unit, "unit");
    if (umc_is(master, "ALL")) {
        if (main) {
            for (int i = 0; i < v.mainCount; i++) {
                *value = umc_read(umc_ch_address(v.bw.pfmst + v.mainMasters[i].offset, ch));
            }
        } else if (sub) {
            for (int i = 0; i < v.subCount; i++) {
                *value = bandwidth_count_master(true, i, ch);
            }
        }
        return true;
    }
    // An unknown master and a unit that is neither word both give -1, so the array is not indexed
    // and no counter is read.
    const int index = main ? findMaster(v.mainMasters, v.mainCount, master)
                           : sub ? findMaster(v.subMasters, v.subCount, master) : -1;
    if (index < 0) {
        std::fprintf(stderr, "[UMC BANDWIDTH]ERROR:master=%s is illegal.\n", master);
        return false;
    }
    *value = bandwidth_count_master(sub, index, ch);
    return true;
}

bool bandwidth_invalid_count(const char* master, int ch, uint32_t* value)
{
    if (!channelOk(ch)) {
        return false;
    }
    const stUmcVariant& v = umc_variant();
    if (umc_is(master, "ALL")) {
        // Each pass overwrites *value, so after "ALL" it holds the count of the last master, not a
        // sum.
        for (int i = 0; i < v.mainCount; i++) {
            *value = bandwidth_count_invalid(i, ch);
        }
        return true;
    }
    const int index = findMaster(v.mainMasters, v.mainCount, master);
    if (index < 0) {
        std::fprintf(stderr, "[UMC BANDWIDTH]ERROR:master=%s is illegal.\n", master);
        return false;
    }
    *value = bandwidth_count_invalid(index, ch);
    return true;
}

bool bandwidth_cycle_count(eUmcCycle kind, int ch, uint32_t* value)
{
    if (!channelOk(ch)) {
        return false;
    }
    // kind is used as an index without a check, so it must be one of the rows 0 to 4.
    const stCycleCounter& counter = CYCLES[kind];
    *value = umc_read(umc_ch_address(umc_variant().bw.*counter.reg, ch));
    if (!umc_olvane()) {
        std::printf("bandwidth ch%d %s: %u.\n", ch, counter.word, *value);
    }
    return true;
}

int umc_bandwidth_command(int count, char** w)
{
    // The longest form, "umc bandwidth set core rd on 5 0", has exactly 8 words.
    if (count > 8) {
        std::fprintf(stderr, "[UMC BANDWIDTH]ERROR:There are too many arguments.\n");
        return -1;
    }
    const int k = count - 2;  // words after "umc bandwidth"
    // k cannot be negative when the call comes through umc_dispatch, which turns away fewer than
    // two words.
    if (k == 0) {
        help();
        return 0;
    }
    const char* verb = w[2];
    if (umc_is(verb, "help") && k == 1) {
        help();
    } else if ((umc_is(verb, "on") || umc_is(verb, "off")) && k <= 2) {
        clock(umc_is(verb, "on") ? 1 : 0, channelWord(k == 2, w[3]));
    } else if (umc_is(verb, "reset") && (k == 2 || k == 3)) {
        setField(w[3], "reset", channelWord(k == 3, w[4]), 1);
    } else if (umc_is(verb, "reg") && k <= 2) {
        dump(channelWord(k == 2, w[3]));
    } else if ((umc_is(verb, "run") || umc_is(verb, "stop")) && k <= 2) {
        if (k == 2) {
            return umc_is(w[3], "realtime") ? 0 : illegal(w[3]);
        }
        return (umc_is(verb, "run") ? bandwidth_run() : bandwidth_stop()) ? 0 : -1;
    } else if (umc_is(verb, "get") && k >= 2) {
        // The minimum counts here and for set make sure that w[3] exists before the parser reads
        // it as its key.
        return getCommand(k, w);
    } else if (umc_is(verb, "set") && k >= 3) {
        return setCommand(k, w);
    } else {
        // Known verbs with a wrong number of words end here too: "on 0 1" has k = 3 and reports
        // "on".
        return illegal(verb);
    }
    return 0;
}
