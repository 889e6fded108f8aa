// Camera-link command tool by numbers camlinkraw: sends main and sub command given as numbers, prints the results.
#include "camlink_exchange.h"

#include <cstdio>
#include <string>

namespace {

void printUsage()
{
    static const char* const kUsage[] = {
        "Usage:",
        "camlinkraw <Param1> <Param2> <Param3> <Param4> <Param5> <Param6>",
        "  Param1: Command",
        "  Param2: Sub Command",
        "  Param3: Parameter 1",
        "  Param4: Parameter 2",
        "  Param5: Parameter 3",
        "  Param6: Parameter 4",
        "",
        "  The number of parameters by the command is changed",
        "",
        "Example:",
        "  camlinkraw 0x10100 0x100 0x09",
    };
    for (const char* line : kUsage) {
        std::puts(line);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace camlinktool;
    installSignalHandlers();
    // Two command numbers are required and up to four parameters may follow, so argc runs from 3
    // to 7.
    if (argc < 3 || argc > 7) {
        printUsage();
        return 0;
    }
    // Parameters left off the command line stay 0: "0x10100 0x100 0x09" sends param {9, 0, 0, 0}.
    stCOMMAND_t command{};
    command.mainCommand = parseNumber(argv[1]);
    command.subCommand = parseNumber(argv[2]);
    for (int i = 0; i < 4 && 3 + i < argc; ++i) {
        command.param[i] = parseNumber(argv[3 + i]);
    }
    // Two 32-bit numbers in hexadecimal take at most 21 characters with their prefixes and the
    // colon, so the label fits.
    char label[32];
    std::snprintf(label, sizeof label, "0x%x:0x%x", command.mainCommand, command.subCommand);
    // The result is not passed on: the exit status is 0 either way and only the printed lines tell
    // the outcome.
    runExchange(command, label);
    return 0;
}
