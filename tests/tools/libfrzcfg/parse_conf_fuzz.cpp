// Fuzz target: any bytes as one configuration line, stripped and parsed as the reader does.
#include "frzcfg.h"
#include "fuzz_root.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// What the code prints per input goes nowhere.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    am::testkit::quietStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char raw[FRZ_CONF_TEXT_MAX] = {};
    std::memcpy(raw, data, size < sizeof raw - 1 ? size : sizeof raw - 1);
    char line[FRZ_CONF_TEXT_MAX];
    frz_helper_debug = size > 0 && (data[0] & 1) != 0;
    if (delete_space(line, raw) > 0) {
        parse_conf(line, 1);
    }
    // The values must stay terminated texts.
    if (std::memchr(frz_ipc_key, 0, sizeof frz_ipc_key) == nullptr ||
        std::memchr(frz_script, 0, sizeof frz_script) == nullptr) {
        __builtin_trap();
    }
    return 0;
}
