// Memory-controller monitor: arbitration order numbers and early-issue counts of the rate group.
#include "umc_variant.h"

#include <cstdio>

namespace {

// Limits the early cycle count to 24 bits, on reading as well as on writing.
constexpr uint32_t EARLY_CYCLE_MASK = 0xFFFFFF;
// Limits the early command count to 20 bits, one hexadecimal digit fewer than the cycle count.
constexpr uint32_t EARLY_COM_MASK = 0xFFFFF;

// The order fields of the chosen chip: f, p and o of PRIORITCATSUB, b of PRIORITCAT.
struct stOrderFields {
    // The last element of both arrays is the "end" row that closes the table for umc_field_find,
    // so a new field needs a larger array.
    stUmcField sub[4];
    stUmcField cat[2];
};

// Built on each call because the widths of f and b come from the selected variant. The result is a
// copy, and rows found in it are valid only as long as the caller keeps that copy.
stOrderFields orderFields()
{
    const stUmcVariant& v = umc_variant();
    return {{{"f", 24, v.orderWidthF}, {"p", 16, 3}, {"o", 8, 5}, {"end", 0, 0}}, {{"b", 0, v.orderWidthB}, {"end", 0, 0}}};
}

// Tests the name before the channel and prints its own message for an unknown name. A null result
// tells the caller to stop.
const stUmcArbMaster* orderMaster(const char* name, int ch)
{
    const stUmcArbMaster* m = arbiter_master_find(name);
    if (m == nullptr) {
        std::fprintf(stderr, "[UMC ARBORDER]ERROR:master=%s is illegal.\n", name);
        return nullptr;
    }
    return umc_channel_check(ch) ? m : nullptr;
}

void notFound(const char* word)
{
    std::fprintf(stderr, "ERROR:%s is not found in priorit.\n", word);
}

// Writes the whole register from 0, so all three numbers must be supplied. f 1, p 2 and o 3 give
// 0x01020300.
void prioritcatsub_write(uint32_t at, const char* name, int ch, uint32_t f, uint32_t p, uint32_t o)
{
    const stOrderFields fields = orderFields();
    uint32_t value = umc_field_insert(0, fields.sub[0], f);
    value = umc_field_insert(value, fields.sub[1], p);
    value = umc_field_insert(value, fields.sub[2], o);
    umc_write(at, value);
    if (!umc_olvane()) {
        std::printf("Write %s ch%d addr=%08X data=%08X\n", name, ch, at, value);
    }
}

// Finds the register by searching the field tables for the letter: first PRIORITCAT's, then
// PRIORITCATSUB's. A letter in neither is reported and prints no value.
void getOrder(const char* letter, const char* name, int ch)
{
    const stUmcArbMaster* m = orderMaster(name, ch);
    if (m == nullptr) {
        return;
    }
    const stUmcArbRegs& regs = umc_variant().arb;
    const uint32_t cat = umc_read(arbiter_slot_address(regs.prioritcat, *m, ch));
    const uint32_t sub = umc_read(arbiter_slot_address(regs.prioritcatsub, *m, ch));
    const stOrderFields fields = orderFields();
    uint32_t value = 0;
    // The row points into the local copy of the tables, which therefore has to stay alive until
    // the value is extracted.
    if (const stUmcField* row = umc_field_find(fields.cat, letter)) {
        value = umc_field_value(cat, *row);
    } else if (const stUmcField* subRow = umc_field_find(fields.sub, letter)) {
        value = umc_field_value(sub, *subRow);
    } else {
        notFound(letter);
        return;
    }
    if (umc_olvane()) {
        std::printf("@olvane:rate:order:%s:%d:%d:%d\n", letter, arbiter_master_number(m), ch, static_cast<int>(value));
    } else {
        std::printf("[order:%s %s(ch%d)] %d \n", name, letter, ch, static_cast<int>(value));
    }
}

// Changes one order number. f, p and o share a register, so the two not named are read first and
// written back unchanged.
void setOrder(const char* letter, int n, const char* name, int ch)
{
    const stUmcArbMaster* m = orderMaster(name, ch);
    if (m == nullptr) {
        return;
    }
    const stUmcArbRegs& regs = umc_variant().arb;
    const uint32_t at = arbiter_slot_address(regs.prioritcatsub, *m, ch);
    const uint32_t sub = umc_read(at);
    const stOrderFields fields = orderFields();
    uint32_t f = umc_field_value(sub, fields.sub[0]);
    uint32_t p = umc_field_value(sub, fields.sub[1]);
    uint32_t o = umc_field_value(sub, fields.sub[2]);
    const uint32_t value = static_cast<uint32_t>(n);
    // b is alone in its register, so it is written from 0 without a prior read and PRIORITCATSUB
    // is left as it is.
    if (umc_is(letter, "b")) {
        umc_write(arbiter_slot_address(regs.prioritcat, *m, ch), umc_field_insert(0, fields.cat[0], value));
        return;
    }
    if (umc_is(letter, "o")) {
        o = value;
    } else if (umc_is(letter, "p")) {
        p = value;
    } else if (umc_is(letter, "f")) {
        f = value;
    } else {
        // Returns before the write, so an unknown letter changes no register.
        notFound(letter);
        return;
    }
    prioritcatsub_write(at, name, ch, f, p, o);
}

// Same checks in the same order as orderMaster, with the message prefix of the early commands.
const stUmcArbMaster* earlyMaster(const char* name, int ch)
{
    const stUmcArbMaster* m = arbiter_master_find(name);
    if (m == nullptr) {
        std::fprintf(stderr, "[UMC arbearly]ERROR:master=%s is illegal.\n", name);
        return nullptr;
    }
    return umc_channel_check(ch) ? m : nullptr;
}

}  // namespace

// umc rate get order letter master ch / umc rate set order letter n master ch
int rate_order_command(int count, char** w)
{
    // Relies on the dispatcher, which sends seven words for a get and eight for a set. The number
    // to store moves master and channel one place to the right.
    if (count == 7) {
        getOrder(w[4], w[5], umc_dec(w[6]));
    } else {
        setOrder(w[4], umc_dec(w[5]), w[6], umc_dec(w[7]));
    }
    return 0;
}

// umc rate get earlycycle|earlycom master ch / umc rate set earlycycle|earlycom n master ch
int rate_early_command(int count, char** w)
{
    const bool cycle = umc_is(w[3], "earlycycle");
    // A get has six words and a set has seven, with the number in w[4]. Master and channel
    // therefore sit one place later in a set.
    const bool get = count == 6;
    const char* name = get ? w[4] : w[5];
    const int ch = umc_dec(get ? w[5] : w[6]);
    const stUmcArbMaster* m = earlyMaster(name, ch);
    if (m == nullptr) {
        // A refused master or channel fails the command here, whereas rate_order_command returns 0
        // in that case.
        return -1;
    }
    const stUmcArbRegs& regs = umc_variant().arb;
    const uint32_t at = arbiter_slot_address(cycle ? regs.befratecontcycle : regs.befratecontcom, *m, ch);
    const uint32_t mask = cycle ? EARLY_CYCLE_MASK : EARLY_COM_MASK;
    if (!get) {
        // Surplus high bits are cut, not refused: for earlycycle 16777217 is stored as 1. The
        // other bits of the register are written as zero.
        umc_write(at, static_cast<uint32_t>(umc_dec(w[4])) & mask);
        return 0;
    }
    // With at most 24 bits left after masking, the value fits an int and cannot turn negative.
    const int value = static_cast<int>(umc_read(at) & mask);
    if (umc_olvane()) {
        std::printf("@olvane:rate:%s:%d:%d:%d\n", w[3], arbiter_master_number(m), ch, value);
    } else {
        std::printf("[%s:%s(ch%d)] %d \n", w[3], name, ch, value);
    }
    return 0;
}
