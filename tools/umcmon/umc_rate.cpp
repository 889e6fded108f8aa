// Memory-controller monitor: the rate control group: RATECONT fields, bandwidths and rate-change requests.
#include "umc_variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Each row gives a field's name, lowest bit and width, and the "end" row closes the table. With
// these rows 0x02000100 holds cyclenum 256 in its low 12 bits and latencynum 512 in the 12 bits
// from bit 16.
const stUmcField RATECONT_FIELDS[] = {{"cyclenum", 0, 12}, {"latencynum", 16, 12}, {"end", 0, 0}};
// The rows leave bits 0 to 11, 15 to 27 and 30 uncovered, so a value built up from 0 with these
// fields writes those bits as zero.
const stUmcField RATECONTSUB_FIELDS[] = {
    {"cyclenum_radix", 12, 3}, {"bw_updwn", 28, 2}, {"force_init", 31, 1}, {"end", 0, 0}};

// Bandwidth in MB/s that corresponds to a cyclenum of 256. The product with 256 is 119296, which
// both conversions below divide by their argument.
constexpr float BANDWIDTH_BASE = 466.0f;
// Distance setBandwidth keeps between the two counts: a cyclenum of 256 is written with a
// latencynum of 512.
constexpr uint32_t LATENCY_OFFSET = 256;
// Upper bound on the reads of one poll. There is no pause between them, so the waiting time
// depends on how long a register read takes.
constexpr int POLL_READS = 100;

// The name must be a row of the table, because the found row is dereferenced directly. Callers
// pass literals or words the dispatcher has already matched.
uint32_t field(const stUmcField* table, const char* name, uint32_t word)
{
    return umc_field_value(word, *umc_field_find(table, name));
}

// Returns the changed word and touches no register, so calls can be nested to build a value before
// a single write. The name must be in the table, as for field.
uint32_t put(const stUmcField* table, const char* name, uint32_t word, uint32_t value)
{
    return umc_field_insert(word, *umc_field_find(table, name), value);
}

// Returns -1 so that the dispatcher can report a bad word and fail in a single return statement.
int illegal(const char* word)
{
    std::fprintf(stderr, "ERROR:%s is an illegal argument.\n", word);
    return -1;
}

// Hundredths truncated toward zero, in single precision, the sign in front.
std::string bandwidthText(float value)
{
    const char* sign = "";
    // The sign is taken off first so that values between -1 and 0 keep it: -0.5 becomes "-0.50".
    // Only a bandwidth typed by the user can be negative here, as bandwidthOf yields zero or more.
    if (value < 0) {
        sign = "-";
        value = -value;
    }
    const float whole = std::trunc(value);
    // Cuts instead of rounding: 119.296 gives 11929 - 11900 = 29 and prints as 119.29. The
    // two-digit format below keeps the leading zero of hundredths under 10.
    const float hundredths = std::trunc(value * 100.0f) - 100.0f * whole;
    char text[96];
    std::snprintf(text, sizeof text, "%s%.0f.%02.0f", sign, static_cast<double>(whole),
                  static_cast<double>(hundredths));
    return text;
}

// Inverse of cyclenumOf: 256 cycles give 466 MB/s and 1000 give 119.296. Zero or a negative count
// yields 0, which avoids the division by zero for a register whose field is still 0.
float bandwidthOf(int cyclenum)
{
    return cyclenum > 0 ? BANDWIDTH_BASE * 256.0f / static_cast<float>(cyclenum) : 0.0f;
}

// The fraction is dropped, so 100 MB/s gives 1192 from 1192.96, and converting back gives slightly
// more than was asked for.
uint32_t cyclenumOf(float bandwidth)
{
    const float cycles = BANDWIDTH_BASE * 256.0f / bandwidth;
    // Converting a float outside the range of uint32_t is undefined in C++, so NaN and negative
    // quotients are turned into 0 before the cast.
    if (std::isnan(cycles) || cycles < 0) {
        return 0;
    }
    // The bound is 2 to the power 32. A bandwidth of 0 divides to infinity in floating point and
    // also ends here, with the largest count.
    if (cycles >= 4294967296.0f) {
        return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(cycles);
}

// Shared by the single-channel and the two-channel request, so a timeout reads the same from both.
const char* const REQUEST_FAILED = "Error:polling rate change register went wrong.\n";

// Starts a request by writing 1 and does not wait. Completion is seen by requestPoll, which must
// be given the same address.
void requestWrite(uint32_t at)
{
    umc_write(at, 1);
    if (!umc_olvane()) {
        std::printf("Write addr=%08X data=%08X\n", at, 1u);
    }
}

// A request counts as done once bit 0 of the register reads 0. Returns false when it is still 1
// after POLL_READS reads, and leaves the error message to the caller.
bool requestPoll(uint32_t at)
{
    for (int i = 0; i < POLL_READS; i++) {
        const uint32_t value = umc_read(at);
        if (!umc_olvane()) {
            std::printf("Polling addr=%08X\n", at);
        }
        if ((value & 1u) == 0) {
            if (!umc_olvane()) {
                // Prints how many reads still saw the request pending: OK(0) means that the first
                // read already found it done.
                std::printf("OK(%d)\n", i);
            }
            return true;
        }
    }
    return false;
}

// Checks the channel itself, before any address is formed, so callers may pass a channel number
// straight from the command line.
bool requestOne(uint32_t base, int ch)
{
    if (!umc_channel_check(ch)) {
        return false;
    }
    const uint32_t at = umc_ch_address(base, ch);
    requestWrite(at);
    if (!requestPoll(at)) {
        std::fputs(REQUEST_FAILED, stderr);
        return false;
    }
    return true;
}

// Writes both channels before polling either, so the two changes are pending together instead of
// one after the other. The channels are fixed, so no check is needed.
bool requestBoth(uint32_t base)
{
    requestWrite(umc_ch_address(base, 0));
    requestWrite(umc_ch_address(base, 1));
    // Both polls are stored before they are tested. Joining the calls with a logical operator
    // would skip the second channel's poll when the first one times out.
    const bool first = requestPoll(umc_ch_address(base, 0));
    const bool second = requestPoll(umc_ch_address(base, 1));
    if (!first || !second) {
        std::fputs(REQUEST_FAILED, stderr);
        return false;
    }
    return true;
}

// Applies what was written to RATECONT. The SUB register has its own request in
// rate_change_update_sub, and using the wrong one would leave the new value unrequested.
bool rate_change_update(int ch)
{
    return requestOne(umc_variant().arb.ratechange, ch);
}

bool rate_change_update_sub(int ch)
{
    return requestOne(umc_variant().arb.ratechangesub, ch);
}

// The stored setting is inverted against the command word: "set mode on" stores 0 and "off" stores
// 1. With 1, the set commands write their register and leave the request to "umc rate update".
bool modeAlways()
{
    return umc_settings().rateMode == 0;
}

// Machine-readable record shared by getBandwidth and the register dump. A reader depends on the
// position of the numbers: master, channel, cyclenum, radix, latencynum, bw_updwn, force_init,
// drawn alternately from the two registers.
void printRatecontLine(const stUmcArbMaster& m, int ch, uint32_t ratecont, uint32_t ratecontsub)
{
    std::printf("@olvane:rate:ratecont:%d:%d:", arbiter_master_number(&m), ch);
    std::printf("%d:", static_cast<int>(field(RATECONT_FIELDS, "cyclenum", ratecont)));
    std::printf("%d:", static_cast<int>(field(RATECONTSUB_FIELDS, "cyclenum_radix", ratecontsub)));
    std::printf("%d:", static_cast<int>(field(RATECONT_FIELDS, "latencynum", ratecont)));
    std::printf("%d:", static_cast<int>(field(RATECONTSUB_FIELDS, "bw_updwn", ratecontsub)));
    std::printf("%d\n", static_cast<int>(field(RATECONTSUB_FIELDS, "force_init", ratecontsub)));
}

// The bandwidth shown is derived from cyclenum alone. The radix is printed beside it and does not
// enter the calculation.
void printFields(uint32_t ratecont, uint32_t ratecontsub)
{
    const int cyclenum = static_cast<int>(field(RATECONT_FIELDS, "cyclenum", ratecont));
    std::printf("cyclenum=%d latencynum=%d radix=%d ", cyclenum,
                static_cast<int>(field(RATECONT_FIELDS, "latencynum", ratecont)),
                static_cast<int>(field(RATECONTSUB_FIELDS, "cyclenum_radix", ratecontsub)));
    std::printf("bandwidth=%s[MB/s]\n", bandwidthText(bandwidthOf(cyclenum)).c_str());
}

// Expects a valid channel and a master of the current variant, since it forms addresses without a
// check.
void rate_dump_master(const stUmcArbMaster& m, int ch)
{
    const stUmcArbRegs& regs = umc_variant().arb;
    // The first two rows must stay RATECONT and RATECONTSUB, because their values are picked by
    // index for the decoded output below. The labels are padded to one width to align the listing.
    struct {
        const char* label;
        uint32_t base;
        uint32_t value;
    } rows[] = {{"RATECONT        ", regs.ratecont, 0},         {"RATECONTSUB     ", regs.ratecontsub, 0},
                {"BEFRATECONTCYCLE", regs.befratecontcycle, 0}, {"BEFRATECONTCOM  ", regs.befratecontcom, 0},
                {"PRIORITCAT      ", regs.prioritcat, 0},       {"PRIORITCATSUB   ", regs.prioritcatsub, 0}};
    // All six registers are read before anything is printed, so console output does not stretch
    // the time between the reads. The olvane record uses only the first two.
    for (auto& row : rows) {
        row.value = umc_read(arbiter_slot_address(row.base, m, ch));
    }
    if (umc_olvane()) {
        printRatecontLine(m, ch, rows[0].value, rows[1].value);
        return;
    }
    std::printf("- [rate %s] " UMC_RULE "\n", m.name);
    for (const auto& row : rows) {
        std::printf("[%s](ch%d) addr=0x%08x : data=0x%08x\n", row.label, ch, arbiter_slot_address(row.base, m, ch),
                    row.value);
    }
    printFields(rows[0].value, rows[1].value);
}

// Walks the master table of the selected variant. The channel must already be checked by the
// caller.
void dumpChannel(int ch)
{
    const stUmcVariant& v = umc_variant();
    for (int i = 0; i < v.arbCount; i++) {
        rate_dump_master(v.arbMasters[i], ch);
    }
}

// Tests the channel before the name, so with both wrong the channel is the one refused. A null
// result means stop, and the callers then return without a message of their own.
const stUmcArbMaster* checked(const char* name, int ch)
{
    if (!umc_channel_check(ch)) {
        return nullptr;
    }
    return arbiter_master_lookup(name);
}

// The two rate registers of one master, read after the console's "is getting" line and the checks.
struct stRateRead {
    const stUmcArbMaster* master;
    uint32_t at;  // RATECONT's address
    uint32_t ratecont;
    uint32_t ratecontsub;
};

// Fills the structure only when the checks pass. On false, master is null and the register values
// must not be used.
bool readRate(const char* name, int ch, stRateRead* read)
{
    read->master = checked(name, ch);
    if (read->master == nullptr) {
        return false;
    }
    const stUmcArbRegs& regs = umc_variant().arb;
    read->at = arbiter_slot_address(regs.ratecont, *read->master, ch);
    read->ratecont = umc_read(read->at);
    // Only the value of this register is kept. The console line quotes the address and data of
    // RATECONT, which is why the structure has a single address.
    read->ratecontsub = umc_read(arbiter_slot_address(regs.ratecontsub, *read->master, ch));
    return true;
}

void getBandwidth(const char* name, int ch)
{
    if (!umc_olvane()) {
        std::printf("ratecont(%s-ch%d) is getting.\n", name, ch);
    }
    stRateRead r{};
    if (!readRate(name, ch, &r)) {
        return;
    }
    if (umc_olvane()) {
        printRatecontLine(*r.master, ch, r.ratecont, r.ratecontsub);
        return;
    }
    std::printf("%4s ch=%d addr=%08X data=%08X ", r.master->name, ch, r.at, r.ratecont);
    printFields(r.ratecont, r.ratecontsub);
}

// The word must be cyclenum, latencynum or radix, as the dispatcher ensures. Another word would
// have no row in the table that field searches.
void getField(const char* word, const char* name, int ch)
{
    if (!umc_olvane()) {
        std::printf("ratecont %s(%s-ch%d) is getting.\n", word, name, ch);
    }
    stRateRead r{};
    if (!readRate(name, ch, &r)) {
        return;
    }
    // The command word radix differs from the row name cyclenum_radix and lives in the other
    // register, so it is mapped by hand. The other two words are row names already.
    const uint32_t value = umc_is(word, "radix") ? field(RATECONTSUB_FIELDS, "cyclenum_radix", r.ratecontsub)
                                                 : field(RATECONT_FIELDS, word, r.ratecont);
    if (umc_olvane()) {
        std::printf("@olvane:rate:%s:%d:%d:%d\n", word, arbiter_master_number(r.master), ch, static_cast<int>(value));
    } else {
        std::printf("%4s ch=%d addr=%08X data=%08X ", r.master->name, ch, r.at, r.ratecont);
        std::printf("%s=%d\n", word, static_cast<int>(value));
    }
}

// Builds the word from 0, so bits outside the two fields are written as zero. cyclenum 256 and
// latencynum 512 give 0x02000100.
uint32_t ratecontValue(uint32_t cyclenum, uint32_t latencynum)
{
    return put(RATECONT_FIELDS, "latencynum", put(RATECONT_FIELDS, "cyclenum", 0, cyclenum), latencynum);
}

// Replaces both counts at once, so a caller changing one must pass the current value of the other.
// The result is false only when the rate-change request was made and failed.
bool ratecont_write(uint32_t at, const char* name, int ch, int latencynum, int cyclenum)
{
    const uint32_t value = ratecontValue(static_cast<uint32_t>(cyclenum), static_cast<uint32_t>(latencynum));
    umc_write(at, value);
    if (!umc_olvane()) {
        std::printf("Write %s ch%d addr=%08X data=%08X\n", name, ch, at, value);
        std::printf("cyclenum=%d latencynum=%d bandwidth=%s[MB/s]\n", cyclenum, latencynum,
                    bandwidthText(bandwidthOf(cyclenum)).c_str());
    }
    return modeAlways() ? rate_change_update(ch) : true;
}

// Read-modify-write of one count. With 0x02000100 in the register, setting cyclenum to 300 keeps
// latencynum 512 and writes 0x0200012C.
void setCount(const char* word, int n, const char* name, int ch)
{
    if (!umc_olvane()) {
        std::printf("ratecont %s(%s-ch%d) is setting.\n", word, name, ch);
    }
    const stUmcArbMaster* m = checked(name, ch);
    if (m == nullptr) {
        return;
    }
    const uint32_t at = arbiter_slot_address(umc_variant().arb.ratecont, *m, ch);
    // The old word is needed because ratecont_write replaces both fields; without this read the
    // count not named by the user would be lost.
    const uint32_t old = umc_read(at);
    const int cyclenum = static_cast<int>(field(RATECONT_FIELDS, "cyclenum", old));
    const int latencynum = static_cast<int>(field(RATECONT_FIELDS, "latencynum", old));
    if (umc_is(word, "cyclenum")) {
        ratecont_write(at, name, ch, latencynum, n);
    } else {
        ratecont_write(at, name, ch, n, cyclenum);
    }
}

// Sets both counts from one number, without reading the register: 466 MB/s gives cyclenum 256 and
// latencynum 512. The echoed bandwidth is the one requested, not the one recomputed from the
// truncated cyclenum.
void setBandwidth(const char* text, const char* name, int ch)
{
    const float bandwidth = static_cast<float>(std::strtod(text, nullptr));
    if (!umc_olvane()) {
        std::printf("ratecont(%s-ch%d) is setting.\n", name, ch);
    }
    const stUmcArbMaster* m = checked(name, ch);
    if (m == nullptr) {
        return;
    }
    const uint32_t cyclenum = cyclenumOf(bandwidth);
    const uint32_t latencynum = cyclenum + LATENCY_OFFSET;
    const uint32_t at = arbiter_slot_address(umc_variant().arb.ratecont, *m, ch);
    const uint32_t value = ratecontValue(cyclenum, latencynum);
    umc_write(at, value);
    if (!umc_olvane()) {
        std::printf("Write %s ch%d addr=%08X data=%08X\n", name, ch, at, value);
        std::printf("cyclenum=%d latencynum=%d bandwidth=%s[MB/s]\n", static_cast<int>(cyclenum),
                    static_cast<int>(latencynum), bandwidthText(bandwidth).c_str());
    }
    if (modeAlways()) {
        rate_change_update(ch);
    }
}

// Changes the radix and carries the other two fields over from the old value. With bw_updwn 1 and
// force_init 0, a new radix of 3 gives 0x10003000.
void setRadix(int radix, const char* name, int ch)
{
    if (!umc_olvane()) {
        std::printf("ratecont radix(%s-ch%d) is setting.\n", name, ch);
    }
    const stUmcArbMaster* m = checked(name, ch);
    if (m == nullptr) {
        return;
    }
    const uint32_t at = arbiter_slot_address(umc_variant().arb.ratecontsub, *m, ch);
    const uint32_t old = umc_read(at);
    uint32_t value = put(RATECONTSUB_FIELDS, "bw_updwn", 0, field(RATECONTSUB_FIELDS, "bw_updwn", old));
    value = put(RATECONTSUB_FIELDS, "force_init", value, field(RATECONTSUB_FIELDS, "force_init", old));
    value = put(RATECONTSUB_FIELDS, "cyclenum_radix", value, static_cast<uint32_t>(radix));
    umc_write(at, value);
    if (!umc_olvane()) {
        std::printf("Write %s ch%d addr=%08X data=%08X\n", name, ch, at, value);
    }
    if (modeAlways()) {
        // The radix sits in RATECONTSUB, so the SUB request is the one that applies it.
        rate_change_update_sub(ch);
    }
}

void help()
{
    std::fputs("[set mode]\n"
               "    umc rate set mode on|off\n"
               "        on  : always change rate\n"
               "        off : do not change rate\n"
               "\n"
               "[get mode]\n"
               "    umc rate get mode\n"
               "\n"
               "[set rate]\n"
               "    umc rate set bandwidth bandwidth(dec) master ch\n"
               "      bandwidth(MB/s)\n"
               "    umc rate set cyclenum cyclenum(dec) master ch\n"
               "    umc rate set latencynum latencynum(dec) master ch\n"
               "    umc rate set radix radix(dec) master ch\n"
               "    umc rate set order f|p|o|b order(dec) master ch\n"
               "    umc rate set earlycycle cyclenum(dec) master ch\n"
               "    umc rate set earlycomnum comnum(dec) master ch\n"
               "\n"
               "[get rate]\n"
               "    umc rate get bandwidth master ch\n"
               "    umc rate get cyclenum master ch\n"
               "    umc rate get latencynum master ch\n"
               "    umc rate get radix master ch\n"
               "    umc rate get order f|p|o|b master ch\n"
               "    umc rate get earlycycle master ch\n"
               "    umc rate get earlycomnum master ch\n"
               "\n"
               "[rate change update]\n"
               "    umc rate update\n"
               "    umc rate update ch\n"
               "\n"
               "[show register]\n"
               "    umc rate reg\n"
               "    umc rate reg ch\n"
               "    umc rate reg master ch\n"
               "\n"
               "[show help]\n"
               "    umc rate\n"
               "    umc rate help\n"
               "\n",
               stdout);
    // The names that may stand for "master" in the usage text come from the master table, not from
    // the text above.
    arbiter_master_list();
}

// Words passed on to rate_early_command, which tells the two apart itself and takes anything other
// than earlycycle as earlycom.
bool isEarly(const char* word)
{
    return umc_is(word, "earlycycle") || umc_is(word, "earlycom");
}

}  // namespace

// Dispatches on the number of words first and on the words second; w[2] is the verb because the
// two group words are counted. Unknown words and surplus arguments return -1. The get and set
// helpers of this group return nothing, so a refused master or channel there still yields 0.
int umc_rate_command(int count, char** w)
{
    if (count > 8) {
        std::fprintf(stderr, "ERROR:There are too many arguments.\n");
        return -1;
    }
    const char* verb = count > 2 ? w[2] : "";
    const stUmcArbRegs& regs = umc_variant().arb;
    switch (count) {
    case 2:
        help();
        return 0;
    case 3:
        if (umc_is(verb, "help")) {
            help();
        } else if (umc_is(verb, "reg")) {
            dumpChannel(0);
            dumpChannel(1);
        } else if (umc_is(verb, "update")) {
            // The two requests are independent: the SUB registers are requested even if the first
            // pair timed out.
            requestBoth(regs.ratechange);
            requestBoth(regs.ratechangesub);
        } else {
            return illegal(verb);
        }
        return 0;
    case 4:
        if (umc_is(verb, "get")) {
            if (!umc_is(w[3], "mode")) {
                return illegal(w[3]);
            }
            if (umc_olvane()) {
                std::printf("@olvane:rate:mode:%d\n", umc_settings().rateMode);
            } else {
                std::fputs(modeAlways() ? "rate mode: always rate-change\n"
                                        : "rate mode: do not set rate-change everytime\n",
                           stdout);
            }
        } else if (umc_is(verb, "reg")) {
            // dumpChannel does not check its channel, so it is checked here. The update branch
            // needs no such test because requestOne makes it.
            if (umc_channel_check(umc_dec(w[3]))) {
                dumpChannel(umc_dec(w[3]));
            }
        } else if (umc_is(verb, "update")) {
            rate_change_update(umc_dec(w[3]));
            rate_change_update_sub(umc_dec(w[3]));
        } else {
            return illegal(verb);
        }
        return 0;
    case 5:
        if (umc_is(verb, "reg")) {
            const int ch = umc_dec(w[4]);
            const stUmcArbMaster* m = checked(w[3], ch);
            if (m != nullptr) {
                if (!umc_olvane()) {
                    std::printf("[ratecont %s ch%d]\n", w[3], ch);
                }
                rate_dump_master(*m, ch);
            }
        } else if (umc_is(verb, "set")) {
            if (!umc_is(w[3], "mode")) {
                return illegal(w[3]);
            }
            if (umc_is(w[4], "on")) {
                // Takes effect on later set commands only. Switching the mode does not itself
                // request a change for values already written.
                umc_settings().rateMode = 0;
                std::fputs("always rate-change\n", stdout);
            } else if (umc_is(w[4], "off")) {
                umc_settings().rateMode = 1;
                std::fputs("do not set rate-change everytime\n", stdout);
            } else {
                return illegal(w[4]);
            }
        } else {
            return illegal(verb);
        }
        return 0;
    case 6: {
        if (!umc_is(verb, "get")) {
            return illegal(verb);
        }
        const char* item = w[3];
        const int ch = umc_dec(w[5]);
        if (umc_is(item, "bandwidth")) {
            getBandwidth(w[4], ch);
        } else if (umc_is(item, "cyclenum") || umc_is(item, "latencynum") || umc_is(item, "radix")) {
            getField(item, w[4], ch);
        } else if (isEarly(item)) {
            // The early and order commands take the whole word list and their result is returned,
            // so unlike the helpers above they can make the command fail.
            return rate_early_command(count, w);
        } else {
            return illegal(item);
        }
        return 0;
    }
    // Seven words fit two shapes: "get order", which has an extra letter, and the sets of a single
    // number. A "set order" needs both letter and number and arrives with eight.
    case 7: {
        const char* item = w[3];
        if (umc_is(verb, "get")) {
            if (!umc_is(item, "order")) {
                return illegal(item);
            }
            return rate_order_command(count, w);
        }
        if (!umc_is(verb, "set")) {
            return illegal(verb);
        }
        const int ch = umc_dec(w[6]);
        if (umc_is(item, "bandwidth")) {
            setBandwidth(w[4], w[5], ch);
        } else if (umc_is(item, "cyclenum") || umc_is(item, "latencynum")) {
            setCount(item, umc_dec(w[4]), w[5], ch);
        } else if (umc_is(item, "radix")) {
            setRadix(umc_dec(w[4]), w[5], ch);
        } else if (isEarly(item)) {
            return rate_early_command(count, w);
        } else {
            return illegal(item);
        }
        return 0;
    }
    default:
        if (!umc_is(verb, "set")) {
            return illegal(verb);
        }
        if (!umc_is(w[3], "order")) {
            return illegal(w[3]);
        }
        return rate_order_command(count, w);
    }
}
