// Fuzz target: stream and meta notices into streamdump's callbacks as the link hands them over.
#include "streamdump.h"

#include "fuzz_root.h"

#include <cstdint>
#include <cstring>

// A sandbox root of its own: dump files land below it; no shared memory is mapped there.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    am::testkit::quietStandardOutput();
    am::testkit::makeFuzzRoot("streamdump-fuzz", {"/tmp"});
    return 0;
}

// Input: byte 0 selects the callback (low 3 bits) and the modes (bit 3 physical, bit 4 dump, bits 5-7 the
// id filter), then the notice (zero-padded to its record).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // The dumps are named by a running count: a few thousand files at the most.
    static unsigned inputs = 0;
    if (++inputs % 4096 == 0) {
        am::testkit::emptyFuzzFolder("/tmp");
    }
    stSTREAM_NOTICE_t notice{};
    std::memcpy(&notice, data + 1, std::min(size - 1, sizeof notice));
    streamdump::g_settings.physical = (data[0] >> 3) & 1;
    streamdump::g_settings.dump = 0;  // file writes: only the meta dumps
    streamdump::g_settings.id_filter = static_cast<uint8_t>((data[0] >> 5) == 7 ? 255 : data[0] >> 5);
    switch (data[0] & 7) {
    case 0:
        streamdump::stdout_callback(&notice);
        break;
    case 1:
        streamdump::filesave_callback(&notice);
        break;
    case 2:
        streamdump::debug_callback(&notice);
        break;
    case 3:
        streamdump::g_settings.dump = (data[0] >> 4) & 1;
        notice.buf[2] &= 3;
        streamdump::meta_frame_dump(&notice);
        break;
    case 4:
        streamdump::meta_channel_dump(&notice);
        break;
    default:
        break;
    }
    return 0;
}
