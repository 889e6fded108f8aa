// Memory-controller monitor: the common group: help, version, output mode, function selection, print flags.
#include "umc_variant.h"

#include <cstdio>

namespace {

int illegal(const char* word)
{
    std::fprintf(stderr, "[UMC COMMON]ERROR:%s is an illegal argument.\n", word);
    return -1;
}

void help()
{
    std::fputs("\n[show help]\n"
               "  umc common\n"
               "  umc common help\n\n"
               "[get driver version]\n"
               "  umc common get version\n\n"
               "[set output mode]\n"
               "  umc common set mode console|olvane\n\n"
               "[get output mode]\n"
               "  umc common get mode\n\n"
               "[set funcsel]\n"
               "  umc common set funcsel funcno(dec)\n\n"
               "[get funcsel]\n"
               "  umc common get funcsel\n\n"
               "[set print mode]\n"
               "  umc common set print llffail|latency on|off\n\n"
               "[get print mode]\n"
               "  umc common get print llffail|latency\n\n",
               stdout);
}

void showMode()
{
    std::fputs(umc_olvane() ? "olvane mode\n" : "console mode\n", stdout);
}

// An unknown word returns before showMode, so the stored mode stays and no confirmation is
// printed. On success showMode reports the mode as umc_olvane() now gives it.
void setMode(const char* word)
{
    if (umc_is(word, "console")) {
        umc_settings().outputMode = 0;
    } else if (umc_is(word, "olvane")) {
        umc_settings().outputMode = 1;
    } else {
        std::fprintf(stderr, "ERROR:%s is illegal.\n", word);
        return;
    }
    showMode();
}

// Hands out a pointer into the shared settings, so setPrint and showPrint use one name lookup. For
// an unknown flag the error is printed here, and the null result makes both callers do nothing.
int* printFlag(const char* flag)
{
    if (umc_is(flag, "llffail")) {
        return &umc_settings().llffailPrint;
    }
    if (umc_is(flag, "latency")) {
        return &umc_settings().latencyPrint;
    }
    std::fprintf(stderr, "ERROR:%s is illegal.\n", flag);
    return nullptr;
}

void setPrint(const char* flag, int on)
{
    if (int* value = printFlag(flag)) {
        *value = on;
        std::printf("%s print %s\n", flag, on ? "on" : "off");
    }
}

void showPrint(const char* flag)
{
    if (int* value = printFlag(flag)) {
        if (umc_olvane()) {
            std::printf("@olvane:common:print:%s:%d\n", flag, *value);
        } else {
            std::printf("[%s print mode ] : %d\n", flag, *value);
        }
    }
}

}  // namespace

// Sorted by word count first, with "umc common" included in the count: 2 is bare, 3 is help, 4 and
// 5 are the short get and set forms, and 6 is "set print". Each block returns, so later code can
// rely on the count.
int umc_common_command(int count, char** w)
{
    if (count > 6) {
        std::fprintf(stderr, "[UMC COMMON]ERROR:There are too many arguments.\n");
        return -1;
    }
    if (count == 2) {
        help();
        return 0;
    }
    if (count == 3) {
        if (!umc_is(w[2], "help")) {
            return illegal(w[2]);
        }
        help();
        return 0;
    }
    const bool get = umc_is(w[2], "get");
    const bool set = umc_is(w[2], "set");
    if (count == 4) {
        if (!get) {
            return illegal(w[2]);
        }
        if (umc_is(w[3], "version")) {
            // Both formats take the same two strings, chip name and version, so one argument list
            // serves either mode.
            std::printf(umc_olvane() ? "@olvane:common:version:%s:%s\n" : "[olvane driver version] : %s : %s\n",
                        umc_variant().chipName, "v1.0.0");
        } else if (umc_is(w[3], "mode")) {
            showMode();
        } else if (!umc_is(w[3], "funcsel")) {
            return illegal(w[3]);
        }
        return 0;
    }
    if (count == 5) {
        if (set && umc_is(w[3], "mode")) {
            setMode(w[4]);
        } else if (set && umc_is(w[3], "funcsel")) {
            (void)umc_dec(w[4]);  // accepted and ignored
        } else if (get && umc_is(w[3], "print")) {
            showPrint(w[4]);
        } else {
            // Names the first word that did not fit: "get mode x" reports "mode", but an unknown
            // verb is reported itself.
            return illegal(get || set ? w[3] : w[2]);
        }
        return 0;
    }
    // Since umc_dispatch passes at least two words, count is 6 here and w[5] exists.
    if (!set) {
        return illegal(w[2]);
    }
    if (!umc_is(w[3], "print")) {
        return illegal(w[3]);
    }
    // Checked before setPrint, which gets only a number and would otherwise take a mistyped word
    // as off.
    if (!umc_is(w[5], "on") && !umc_is(w[5], "off")) {
        return illegal(w[5]);
    }
    setPrint(w[4], umc_is(w[5], "on") ? 1 : 0);
    return 0;
}
