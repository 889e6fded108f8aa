// Fuzz target: any bytes as one uevent datagram for the message parser.
#include "ueventMessage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    stUEVENT_MESSAGE_t message;
    if (parseUeventMessage(reinterpret_cast<const char*>(data), size, &message)) {
        // What the parser gives never reaches past the datagram.
        size_t total = message.action.size() + 1 + message.devpath.size();
        for (const auto& field : message.fields) {
            total += field.first.size() + 1 + field.second.size() + 1;
        }
        if (total > size + 1 || message.action.empty() || message.devpath.empty() || message.devpath[0] != '/') {
            std::abort();
        }
    }
    return 0;
}
