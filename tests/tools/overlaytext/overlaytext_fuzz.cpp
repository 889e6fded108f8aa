// Fuzz target: overlaytext's argument through the parser and validation, then rendered into a slot.
#include "osd.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string argument(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> fields = osd::splitFields(argument);
    const osd::stOSD_COMMAND_t command = osd::parseCommand(fields);
    if (fields.size() != 8 || !osd::validate(command).empty() || !osd::fitsSlot(command.size, command.text.size())) {
        return 0;
    }
    static std::vector<uint8_t> slot(osd::kSlotSize);
    osd::render(slot.data(), command.text, command.size, osd::colorsOf(command.color, command.background));
    return 0;
}
