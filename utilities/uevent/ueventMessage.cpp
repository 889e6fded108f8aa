// Uevent messages: header and KEY=VALUE fields of one datagram.
#include "ueventMessage.h"

#include <cstring>

// Takes a uevent datagram apart into action, device path and KEY=VALUE pairs, and builds such a
// datagram from its parts. Parsing resets the message, checks the header and then collects the
// pairs in the order sent. Lookups scan those pairs from the front, so a repeated key yields its
// first value, and the returned pointer holds only while the pairs stay unchanged.
const std::string* stUEVENT_MESSAGE_t::field(const std::string& key) const
{
    for (const auto& entry : fields) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

bool parseUeventMessage(const char* data, size_t length, stUEVENT_MESSAGE_t* message)
{
    if (data == nullptr || message == nullptr) {
        return false;
    }
    *message = stUEVENT_MESSAGE_t{};
    // Each piece ends at a NUL byte or at the end of the data.
    size_t at = 0;
    auto next = [&](std::string* piece) {
        const void* nul = std::memchr(data + at, '\0', length - at);
        const size_t end = nul == nullptr ? length : static_cast<size_t>(static_cast<const char*>(nul) - data);
        piece->assign(data + at, end - at);
        at = nul == nullptr ? length : end + 1;
    };
    std::string header;
    next(&header);
    const size_t sign = header.find('@');
    // The size test comes before header[sign + 1] is read, so "add@" is refused there;
    // "@/devices/x" fails on sign == 0.
    if (sign == std::string::npos || sign == 0 || sign + 1 >= header.size() || header[sign + 1] != '/') {
        return false;
    }
    message->action = header.substr(0, sign);
    message->devpath = header.substr(sign + 1);
    while (at < length) {
        std::string piece;
        next(&piece);
        const size_t equals = piece.find('=');
        // An empty piece between two NULs has no "=" and is skipped, so parsing goes on behind it.
        if (equals == std::string::npos || equals == 0) {
            continue;
        }
        // Only the first "=" splits: "A=b=c" gives "A" and "b=c", and "A=" keeps an empty value.
        message->fields.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
    }
    return true;
}

std::string formatUeventMessage(const std::string& action, const std::string& devpath,
                                const std::vector<std::string>& fields)
{
    std::string datagram = action + "@" + devpath;
    datagram.push_back('\0');
    for (const auto& field : fields) {
        datagram += field;
        datagram.push_back('\0');
    }
    return datagram;
}
