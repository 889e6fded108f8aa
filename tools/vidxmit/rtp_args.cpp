/*
 * Splits one stream argument at its commas and converts the pieces by position, with missing
 * pieces reading as empty text or 0.
 */
#include "rtp_args.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace rtp {

bool parseStreamArg(const std::string& argument, stRTP_STREAM_ARG_t& entry)
{
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t comma = argument.find(',', at);
        fields.push_back(argument.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) {
            break;
        }
        at = comma + 1;
    }
    // Exactly six fields from here on: missing ones become empty and later read as 0, extra ones
    // are dropped.
    fields.resize(6);
    // A text of 64 characters is refused too, since the NUL needs the last byte. The entry is
    // still untouched at this point.
    if (fields[0].size() >= kTextField || fields[1].size() >= kTextField) {
        return false;
    }
    entry = stRTP_STREAM_ARG_t{};
    std::memcpy(entry.mac, fields[0].c_str(), fields[0].size() + 1);
    std::memcpy(entry.ip, fields[1].c_str(), fields[1].size() + 1);
    entry.port_value = static_cast<int>(std::strtol(fields[2].c_str(), nullptr, 10));
    entry.port = static_cast<uint16_t>(entry.port_value);
    entry.format = fields[3].empty() ? 0 : fields[3][0];
    entry.payload = static_cast<uint8_t>(std::strtol(fields[4].c_str(), nullptr, 10));
    entry.width = static_cast<uint32_t>(std::strtoul(fields[5].c_str(), nullptr, 10));
    return true;
}

}  // namespace rtp
