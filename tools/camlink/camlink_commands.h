// Command table of camlink and the reading of its command line into one camera-link command.
#pragma once

#include "camlink_exchange.h"

#include <cstddef>
#include <cstdint>

namespace camlinktool {

typedef struct stCAMLINK_COMMAND_ENTRY_s {
    const char* name;
    uint32_t mainCommand;  // getters carry bit 0x80000000
    uint32_t subCommand;
    uint32_t param[4];     // defaults, all 0xFFFFFFFF
} stCAMLINK_COMMAND_ENTRY_t;

extern const stCAMLINK_COMMAND_ENTRY_t kCamlinkCommands[];
extern const size_t kCamlinkCommandCount;

// The row of the name (exact, case-sensitive), or nullptr.
const stCAMLINK_COMMAND_ENTRY_t* findCamlinkCommand(const char* name);

enum eCOMMAND_LINE { COMMAND_LINE_OK, COMMAND_LINE_USAGE, COMMAND_LINE_UNKNOWN_NAME };

// argv[1] the name, argv[2..5] parameters replacing the row's defaults in order.
eCOMMAND_LINE readCamlinkCommandLine(int argc, const char* const* argv, stCOMMAND_t& command);

void printCamlinkUsage();

}  // namespace camlinktool
