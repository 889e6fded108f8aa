// Memory-controller monitor: the latency monitor group: run, stop, reset, filters and counters per master.
#include "umc_variant.h"

#include <cstdio>
#include <string>

namespace {

// Runs the latency monitor of each master and channel from the words of one command.
// umc_latency_command chooses by word count and keyword, forMasters applies the action to one
// master or to the whole table, and fieldRead and fieldWrite check the channel and master before
// touching a register field. The dumps and the sum and com counters read whole registers instead.
// Unknown keywords and wrong word counts return -1, while a bad channel or master is reported on
// stderr and the command still returns 0.
constexpr uint32_t PFM_CMN = 0x28823900;
constexpr uint32_t PFM_TRG = 0x28823B00;
constexpr uint32_t PFM_RES_SUM = 0x28823C00;
constexpr uint32_t PFM_RES_COM = 0x28823D00;

// Run and reset sit at opposite ends of the same register, so a change to one has to preserve the
// other. The end row closes the table.
const stUmcField PFM_CMN_FIELDS[] = {{"run", 0, 1}, {"reset", 31, 1}, {"end", 0, 0}};
const stUmcField PFM_TRG_FIELDS[] = {{"rd", 4, 1}, {"wr", 5, 1}, {"end", 0, 0}};

// Ties a register to its field table, so fieldRead and fieldWrite can work on either one. The
// table name appears only in the message for a field that is not found.
struct stPfmRegister {
    uint32_t base;
    const stUmcField* fields;
    const char* tableName;
};
const stPfmRegister CMN = {PFM_CMN, PFM_CMN_FIELDS, "pfm cmn"};
const stPfmRegister TRG = {PFM_TRG, PFM_TRG_FIELDS, "pfm trg"};

int illegal(const char* word)
{
    std::fprintf(stderr, "[UMC LATENCY]ERROR:%s is an illegal argument.\n", word);
    return -1;
}

// Prints the error itself, so a caller only has to stop when this returns false.
bool channelOk(int ch)
{
    if (!umc_channel_valid(ch)) {
        std::fprintf(stderr, "[UMC LATENCY]ERROR:ch=%d is illegal.\n", ch);
        return false;
    }
    return true;
}

// Returns the position in mainMasters, which is also the number printed in olvane mode, or -1
// after printing an error.
int lookup(const char* name)
{
    const stUmcVariant& v = umc_variant();
    for (int i = 0; i < v.mainCount; i++) {
        if (umc_is(v.mainMasters[i].name, name)) {
            return i;
        }
    }
    std::fprintf(stderr, "[UMC LATENCY]ERROR:master=%s is illegal.\n", name);
    return -1;
}

// The index is not checked here, so it must come from a successful lookup or from a loop over
// mainCount.
uint32_t address(uint32_t base, int master, int ch)
{
    return umc_ch_address(base + umc_variant().mainMasters[master].offset, ch);
}

// Checks the channel and the master, then reads the field; false after a message.
bool fieldRead(const stPfmRegister& reg, const char* name, int ch, const char* field, int* master, uint32_t* value)
{
    // The channel is tested first, and a bad one ends the test, so master is assigned only when
    // the channel is valid.
    if (!channelOk(ch) || (*master = lookup(name)) < 0) {
        return false;
    }
    const uint32_t word = umc_read(address(reg.base, *master, ch));
    const stUmcField* row = umc_field_find(reg.fields, field);
    if (row == nullptr) {
        std::fprintf(stderr, "ERROR:%s is not found in %s.\n", field, reg.tableName);
        *value = 0;
        return true;
    }
    *value = umc_field_value(word, *row);
    return true;
}

// Changes one field and writes the rest of the register back as read. Setting run while the
// register holds 0x80000000 gives 0x80000001, so reset is kept.
bool fieldWrite(const stPfmRegister& reg, const char* name, int ch, const char* field, uint32_t value)
{
    int master = -1;
    if (!channelOk(ch) || (master = lookup(name)) < 0) {
        return false;
    }
    const uint32_t at = address(reg.base, master, ch);
    const uint32_t word = umc_read(at);
    const stUmcField* row = umc_field_find(reg.fields, field);
    // Leaves before the write, so a name that is not in the table cannot alter the register.
    if (row == nullptr) {
        std::fprintf(stderr, "ERROR:%s is not found in %s.\n", field, reg.tableName);
        return false;
    }
    umc_write(at, umc_field_insert(word, *row, value));
    return true;
}

// Runs op for the one master, or for every master of the table for "ALL".
template <typename Op>
void forMasters(const char* name, Op op)
{
    // The name is not checked here; each operation does its own lookup. With ALL, the table's own
    // names are passed in, and a failure for one master does not stop the others because no result
    // is collected.
    if (!umc_is(name, "ALL")) {
        op(name);
        return;
    }
    const stUmcVariant& v = umc_variant();
    for (int i = 0; i < v.mainCount; i++) {
        op(v.mainMasters[i].name);
    }
}

// Writes the same value to reset and then to run: 1 for "run seq", 0 for "stop seq". These are two
// separate register writes, so reset has already taken its new value when run changes.
void sequence(const char* name, int ch, uint32_t value)
{
    // Tested up front so that an unknown master is reported once and not by both writes.
    if (lookup(name) < 0) {
        return;
    }
    fieldWrite(CMN, name, ch, "reset", value);
    fieldWrite(CMN, name, ch, "run", value);
}

// Prints one filter bit of PFM_TRG. The field name is used as typed, both for the table search and
// in the output, so it must match a row of PFM_TRG_FIELDS.
void showFilter(const char* name, const char* field, int ch)
{
    int master = -1;
    uint32_t value = 0;
    if (!fieldRead(TRG, name, ch, field, &master, &value)) {
        return;
    }
    const char* masterName = umc_variant().mainMasters[master].name;
    // The olvane line identifies the master by its table index, the console line by its name.
    if (umc_olvane()) {
        std::printf("@olvane:latency:%s:%d:%d:%d\n", field, master, ch, static_cast<int>(value));
    } else {
        std::printf("[%s]:%s:ch%d:%d\n", masterName, field, ch, static_cast<int>(value));
    }
}

void showChannelField(const char* name, int ch)
{
    int master = -1;
    uint32_t value = 0;
    const std::string field = "ch" + std::to_string(ch);
    if (!fieldRead(TRG, name, ch, field.c_str(), &master, &value)) {
        return;
    }
    if (umc_olvane()) {
        std::printf("@olvane:latency:%d:%d:%d\n", master, ch, static_cast<int>(value));
    } else {
        std::printf("[%s]:ch%d:%d\n", umc_variant().mainMasters[master].name, ch, static_cast<int>(value));
    }
}

// Reads a counter as a full 32-bit register, which is why it bypasses the field tables and prints
// the value unsigned.
void showCounter(const char* name, const char* which, int ch)
{
    int master = -1;
    if (!channelOk(ch) || (master = lookup(name)) < 0) {
        return;
    }
    // Anything other than sum selects the com counter; the command handler lets only these two
    // words through.
    const uint32_t value = umc_read(address(umc_is(which, "sum") ? PFM_RES_SUM : PFM_RES_COM, master, ch));
    if (!umc_olvane()) {
        std::printf("[%s]%s:ch%d:%u\n", umc_variant().mainMasters[master].name, which, ch, value);
    }
}

// Prints four registers for one master, reading each of them once. The index must be valid, as no
// check is made here.
void dumpMaster(int master, int ch)
{
    const uint32_t trg = address(PFM_TRG, master, ch);
    const uint32_t cmn = address(PFM_CMN, master, ch);
    const uint32_t sum = address(PFM_RES_SUM, master, ch);
    const uint32_t com = address(PFM_RES_COM, master, ch);
    // This form gives index, channel and data only; the address appears just in the console form.
    if (umc_olvane()) {
        std::printf("@olvane:latency:trg:%d:%d:0x%08x\n", master, ch, umc_read(trg));
        std::printf("@olvane:latency:cmn:%d:%d:0x%08x\n", master, ch, umc_read(cmn));
        std::printf("@olvane:latency:sum:%d:%d:0x%08x\n", master, ch, umc_read(sum));
        std::printf("@olvane:latency:com:%d:%d:0x%08x\n", master, ch, umc_read(com));
        return;
    }
    std::printf("- [latency %s] " UMC_RULE "\n", umc_variant().mainMasters[master].name);
    std::printf("[PFM_TRG    ](ch%d) addr=0x%08x : data=0x%08x\n", ch, trg, umc_read(trg));
    std::printf("[PFM_CMN    ](ch%d) addr=0x%08x : data=0x%08x\n", ch, cmn, umc_read(cmn));
    std::printf("[PFM_RES_SUM](ch%d) addr=0x%08x : data=0x%08x\n", ch, sum, umc_read(sum));
    std::printf("[PFM_RES_COM](ch%d) addr=0x%08x : data=0x%08x\n", ch, com, umc_read(com));
}

// Printed once before a dump, and left out in olvane mode so that only the tagged lines appear.
void dumpHeader()
{
    if (!umc_olvane()) {
        std::fputs("[latency]\n", stdout);
    }
}

// Relies on the caller for a valid channel, which is a constant or has passed channelOk.
void dumpChannel(int ch)
{
    for (int i = 0; i < umc_variant().mainCount; i++) {
        dumpMaster(i, ch);
    }
}

void help()
{
    std::fputs("[show help]\n"
               "  umc latency\n"
               "  umc latency help\n\n"
               "[set read/write filter]\n"
               "  umc latency set rd|wr on|off master ch\n\n"
               "[get read/write filter]\n"
               "  umc latency get rd|wr master ch\n\n"
               "[reset counter]\n"
               "  umc latency reset master ch\n\n"
               "[monitor run]\n"
               "  umc latency run master ch\n\n"
               "  umc latency run seq master ch\n\n"
               "[monitor stop]\n"
               "  umc latency stop master ch\n\n"
               "  umc latency stop seq master ch\n\n"
               "[get latency sum/com]\n"
               "  umc latency get sum|com master ch\n\n"
               "[get register]\n"
               "  umc latency reg \n"
               "  umc latency reg master\n"
               "  umc latency reg master ch\n\n"
               "*param\n"
               "  master:\n  ",
               stdout);
    // The names come from the active variant, so the list shows what lookup will accept. A line
    // break follows the first helpBreak names.
    const stUmcVariant& v = umc_variant();
    for (int i = 0; i < v.mainCount; i++) {
        std::printf("%s|", v.mainMasters[i].name);
        if (i + 1 == v.helpBreak) {
            std::fputs("\n  ", stdout);
        }
    }
    std::fputs("ALL\n\n", stdout);
    // Tells the user which of the two output forms the other commands will use.
    std::fputs(umc_olvane() ? "olvane mode\n" : "console mode\n", stdout);
}

}  // namespace

int umc_latency_command(int count, char** w)
{
    // Seven words at most, so w[6] is the highest index used and the default case below means
    // exactly seven.
    if (count > 7) {
        std::fprintf(stderr, "[UMC LATENCY]ERROR:There are too many arguments.\n");
        return -1;
    }
    if (count < 2) {
        std::fprintf(stderr, "[UMC LATENCY]ERROR:There are too few arguments.\n");
        return -1;
    }
    // With only two words there is no w[2] to read, so the verb falls back to an empty string.
    const char* verb = count > 2 ? w[2] : "";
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
    case 4: {
        if (!umc_is(verb, "reg")) {
            return illegal(verb);
        }
        const int ch = umc_dec(w[3]);
        if (channelOk(ch)) {
            dumpHeader();
            dumpChannel(ch);
        }
        return 0;
    }
    case 5: {
        const char* name = w[3];
        const int ch = umc_dec(w[4]);
        if (umc_is(verb, "run")) {
            // Only the run bit changes here; the form with seq writes the reset bit as well.
            forMasters(name, [ch](const char* m) { fieldWrite(CMN, m, ch, "run", 1); });
        } else if (umc_is(verb, "stop")) {
            forMasters(name, [ch](const char* m) { fieldWrite(CMN, m, ch, "run", 0); });
        } else if (umc_is(verb, "reset")) {
            // Sets the reset bit to 1 and leaves run as it is. Of the commands here, only "stop
            // seq" writes the bit back to 0.
            forMasters(name, [ch](const char* m) { fieldWrite(CMN, m, ch, "reset", 1); });
        } else if (umc_is(verb, "reg")) {
            int master = -1;
            // The lookup runs only after the channel has passed, so at most one error is printed
            // and the header appears only when a dump follows.
            if (channelOk(ch) && (master = lookup(name)) >= 0) {
                dumpHeader();
                dumpMaster(master, ch);
            }
        } else {
            return illegal(verb);
        }
        return 0;
    }
    case 6: {
        const char* item = w[3];
        const char* name = w[4];
        const int ch = umc_dec(w[5]);
        if (umc_is(verb, "run") || umc_is(verb, "stop")) {
            if (!umc_is(item, "seq")) {
                return illegal(item);
            }
            // One number serves both bits in sequence, so run sets reset and run while stop clears
            // both.
            const uint32_t value = umc_is(verb, "run") ? 1 : 0;
            forMasters(name, [ch, value](const char* m) { sequence(m, ch, value); });
        } else if (umc_is(verb, "get")) {
            if (umc_is(item, "rd") || umc_is(item, "wr")) {
                forMasters(name, [ch, item](const char* m) { showFilter(m, item, ch); });
            } else if (umc_is(item, "sum") || umc_is(item, "com")) {
                forMasters(name, [ch, item](const char* m) { showCounter(m, item, ch); });
            } else if (umc_is(item, "ch")) {
                forMasters(name, [ch](const char* m) { showChannelField(m, ch); });
            } else {
                return illegal(item);
            }
        } else {
            return illegal(verb);
        }
        return 0;
    }
    default: {
        const char* item = w[3];
        const char* onOff = w[4];
        const char* name = w[5];
        const int ch = umc_dec(w[6]);
        // Verb, item and on or off are all checked before the first write. The channel and master
        // are checked later, inside fieldWrite, once for each master.
        if (!umc_is(verb, "set")) {
            return illegal(verb);
        }
        if (!umc_is(item, "rd") && !umc_is(item, "wr") && !umc_is(item, "ch")) {
            return illegal(item);
        }
        if (!umc_is(onOff, "on") && !umc_is(onOff, "off")) {
            return illegal(onOff);
        }
        const uint32_t value = umc_is(onOff, "on") ? 1 : 0;
        if (umc_is(item, "ch")) {
            forMasters(name, [ch, value](const char* m) {
                const std::string field = "ch" + std::to_string(ch);
                fieldWrite(TRG, m, ch, field.c_str(), value);
            });
        } else {
            // The typed item doubles as the field name: "set rd on" sets bit 4 of PFM_TRG and
            // leaves the wr bit alone.
            forMasters(name, [ch, item, value](const char* m) { fieldWrite(TRG, m, ch, item, value); });
        }
        return 0;
    }
    }
}
