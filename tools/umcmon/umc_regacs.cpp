// Memory-controller monitor: the register access group: any register by its physical address.
#include "umc_variant.h"

#include <cstdio>

namespace {

// Returns -1 so that the dispatcher can report and fail in one statement.
int illegal(const char* word)
{
    std::fprintf(stderr, "[UMC COMMON]ERROR:%s is an illegal argument.\n", word);
    return -1;
}

void help()
{
    std::fputs("[show help]\n"
               "  umc regacs\n"
               "  umc regacs help\n\n"
               "[register write]\n"
               "  umc regacs wr address(hex) data(hex)\n\n"
               "[register read]\n"
               "  umc regacs rd address(hex)\n\n"
               "[set register record mode]\n"
               "  umc regacs set mode on|off\n\n",
               stdout);
}

void registerRead(uint32_t address)
{
    const uint32_t value = umc_read(address);
    // Both formats take address and value in the same order, so they can share one argument list.
    // Keep that when changing either.
    std::printf(umc_olvane() ? "@olvane:regacs:read:0x%08x:0x%08x\n" : "regacs read addr:0x%08x data:0x%08x\n",
                address, value);
}

// The line printed afterwards echoes the requested value; the register is not read back.
void registerWrite(uint32_t address, uint32_t value)
{
    umc_write(address, value);
    std::printf(umc_olvane() ? "@olvane:regacs:write:0x%08x:0x%-8x\n" : "regacs write addr:0x%08x data:0x%08x\n",
                address, value);
}

// Any word other than on or off is reported and leaves the setting alone. The command still
// returns 0 in that case.
void recordSetting(const char* word)
{
    if (umc_is(word, "on")) {
        umc_settings().regacsRecord = true;
        std::fputs("register record on\n", stdout);
    } else if (umc_is(word, "off")) {
        umc_settings().regacsRecord = false;
        std::fputs("register record off\n", stdout);
    } else {
        std::fprintf(stderr, "ERROR:%s is illegal.\n", word);
    }
}

}  // namespace

// The count includes the two group words, so w[2] is the verb. It must be at least 2, because the
// default branch is meant for exactly five words and reads up to w[4].
int umc_regacs_command(int count, char** w)
{
    if (count > 5) {
        std::fprintf(stderr, "[UMC COMMON]ERROR:There are too many arguments.\n");
        return -1;
    }
    switch (count) {
    case 2:
        help();
        return 0;
    case 3:
        if (!umc_is(w[2], "help")) {
            return illegal(w[2]);
        }
        help();
        return 0;
    case 4:
        if (!umc_is(w[2], "rd")) {
            return illegal(w[2]);
        }
        // The address goes to the read as typed, in hexadecimal, and is not limited to the
        // controller's own registers.
        registerRead(umc_hex(w[3]));
        return 0;
    default:
        if (umc_is(w[2], "wr")) {
            registerWrite(umc_hex(w[3]), umc_hex(w[4]));
        } else if (umc_is(w[2], "set")) {
            if (!umc_is(w[3], "mode")) {
                return illegal(w[3]);
            }
            recordSetting(w[4]);
        } else {
            return illegal(w[2]);
        }
        return 0;
    }
}
