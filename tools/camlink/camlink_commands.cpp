// Command table of camlink and the reading of its command line into one camera-link command.
#include "camlink_commands.h"

#include <cstdio>
#include <cstring>

namespace camlinktool {

// The rows come from the .def file, so CAMLINK_ROW must be defined before the include. Every row
// gets 0xFFFFFFFF as the default of all four parameters.
const stCAMLINK_COMMAND_ENTRY_t kCamlinkCommands[] = {
#define CAMLINK_ROW(name, main, sub) {name, main, sub, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
#include "camlink_commands.def"
#undef CAMLINK_ROW
};

const size_t kCamlinkCommandCount = sizeof(kCamlinkCommands) / sizeof(kCamlinkCommands[0]);

// A row added to or taken from the .def file stops the build until this number is changed too.
static_assert(sizeof(kCamlinkCommands) / sizeof(kCamlinkCommands[0]) == 152, "152 commands");

const stCAMLINK_COMMAND_ENTRY_t* findCamlinkCommand(const char* name)
{
    for (size_t i = 0; i < kCamlinkCommandCount; ++i) {
        // Exact and case-sensitive; the first match wins.
        if (std::strcmp(kCamlinkCommands[i].name, name) == 0) {
            return &kCamlinkCommands[i];
        }
    }
    return nullptr;
}

eCOMMAND_LINE readCamlinkCommandLine(int argc, const char* const* argv, stCOMMAND_t& command)
{
    // The tool's name, the command and at most four parameters; command is left untouched on both
    // error returns.
    if (argc < 2 || argc > 6) {
        return COMMAND_LINE_USAGE;
    }
    const stCAMLINK_COMMAND_ENTRY_t* entry = findCamlinkCommand(argv[1]);
    if (entry == nullptr) {
        return COMMAND_LINE_UNKNOWN_NAME;
    }
    command.mainCommand = entry->mainCommand;
    command.subCommand = entry->subCommand;
    for (int i = 0; i < 4; ++i) {
        // "camlink s_i_image_type 1" has argc 3: param[0] is read from argv[2], and param[1] to
        // param[3] keep the table's 0xFFFFFFFF.
        command.param[i] = 2 + i < argc ? parseNumber(argv[2 + i]) : entry->param[i];
    }
    return COMMAND_LINE_OK;
}

void printCamlinkUsage()
{
    static const char* const kUsage[] = {
        "Usage:",
        "camlink <Param1> <Param2> <Param3> <Param4> <Param5>",
        "  Param1: Command strings",
        "  Param2: Command Parameter 1",
        "  Param3: Command Parameter 2",
        "  Param4: Command Parameter 3",
        "  Param5: Command Parameter 4",
        "",
        "  The number of parameters by the command is changed",
        "",
        "Example:",
        "  camlink s_i_image_type 1",
    };
    for (const char* line : kUsage) {
        std::puts(line);
    }
}

}  // namespace camlinktool
