// Fuzz target: a random 512-byte block, random options and a random write list, through all three editors.
#include "tunerw_run.h"
#include "tunerwc_run.h"
#include "tunerwq_run.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlockSize = 512;
constexpr size_t kOptionBytes = 10;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kBlockSize + kOptionBytes) {
        return 0;
    }
    // An exact-size heap block, so an access past its end is caught.
    std::vector<uint8_t> memory(data, data + kBlockSize);
    const uint8_t* o = data + kBlockSize;
    tune::stTUNE_OPTIONS_t options;
    options.write = (o[0] & 1) != 0;
    options.size = kBlockSize;
    options.offsetTable = o[1] * 2;
    options.index = o[2] % 8;
    options.position = o[3] * 2;
    static const int kForms[] = {0, 1, 2, 4, 8, 64, 3};
    options.form = kForms[o[4] % 7];
    options.countWord = (o[5] & 0x80) != 0 ? -1 : o[5];
    options.multiplier = static_cast<int8_t>(o[6]);
    options.ramp = o[7];
    options.wideTable = (o[8] & 1) != 0 ? 0 : -1;
    options.arguments.emplace_back(reinterpret_cast<const char*>(data + kBlockSize + kOptionBytes),
                                   size - kBlockSize - kOptionBytes);
    // The parsers of the numbers the options give.
    uint32_t address = 0;
    uint32_t length = 0;
    tune::parseAddress(options.arguments[0].c_str(), &address, &length);

    tune::ClBlock block(memory.data(), kBlockSize);
    switch (o[9] % 3) {
    case 0:
        tune::runTunerw(options, block);
        break;
    case 1:
        tune::runTunerwq(options, block);
        break;
    default:
        options.index %= 3;
        tune::runTunerwc(options, block);
        break;
    }
    return 0;
}
