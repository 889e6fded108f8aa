// Answers of the simulated RTOS to camera-link queries for which no setting was stored.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtossim {

struct stCAMLINK_DEFAULT_t {
    uint32_t mainCommand;  // with the query bit 0x80000000
    uint32_t subCommand;
    uint32_t result[4];
    const char* what;
};

extern const stCAMLINK_DEFAULT_t kCamlinkDefaults[];
extern const size_t kCamlinkDefaultCount;

// The default answer of a query, or null (then all four results are 0).
const stCAMLINK_DEFAULT_t* findCamlinkDefault(uint32_t mainCommand, uint32_t subCommand);

}  // namespace rtossim
