// Fuzz target: the outside texts and notices of the Ethernet-controller tools: MAC texts, the comma arguments
// of vidxmit and tagxmit, ethprime's profile, and stream notices through the NAL split and the AAC prefix.
#include "ethc.h"
#include "ethprime_profile.h"
#include "rtp_args.h"

#include "fuzz_root.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

void noWrite(int, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

}  // namespace

// A sandbox root of its own: the mapping reaches no memory of the machine.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    am::testkit::makeFuzzRoot("ethc-fuzz");
    am::testkit::quietStandardOutput();  // the parameter loader prints every word it reads
    return 0;
}

// Byte 0 selects the input kind; the rest is the input. No memory is mapped, so notices end at the mapping.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: {
        uint16_t high;
        uint32_t low;
        Ethc_parse_mac(text.c_str(), &high, &low);
        break;
    }
    case 1: {
        rtp::stRTP_STREAM_ARG_t entry;
        (void)rtp::parseStreamArg(text, entry);
        break;
    }
    case 2: {
        uint8_t mac[6] = {};
        std::string error;
        (void)ethprime::macFromProfile(text, mac, error);
        break;
    }
    default: {
        stSTREAM_NOTICE_t notice{};
        std::memcpy(&notice, text.data(), std::min(text.size(), sizeof notice));
        (void)Ethc_submit_video(-1, &notice, noWrite, "%08X\n");
        (void)Ethc_submit_aac(-1, &notice, 31, noWrite, "%08X\n");
        break;
    }
    }
    return 0;
}
