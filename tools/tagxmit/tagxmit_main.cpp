// RTP meta sender tagxmit: one meta stream per argument; each meta notice hands the controller the 40-byte
// meta block of region 0.
#include "cmfwk.h"
#include "ethc.h"
#include "framelink.h"
#include "rtp_args.h"

#include <getopt.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace {

// Programs one RTP meta stream per option and then sends on notice until SIGINT or SIGTERM. main
// opens the Ethernet controller, gives each accepted argument the next stream index, and only then
// opens the meta channel with metaCallback in its table. Each notice makes that callback set a
// transmit descriptor through g_fd, so g_fd is opened before the channel and closed after it.
constexpr uint32_t kMetaBlockOffset = 0x50010;
constexpr uint32_t kMetaBlockSize = 40;
constexpr uint32_t kFirstIndex = 29;
constexpr uint32_t kFirstSlot = 32;

int g_fd = -1;
std::atomic<int> g_stop{0};

void onSignal(int)
{
    g_stop.store(1);
}

void printUsage()
{
    static const char* const kLines[] = {
        "Usage: ",
        "   vidxmit <stream ID> <MAC>,<IPv4>,<PORT>,<Format>,<pt>,<0>",
        " <stream ID>: from 1 to 8 with \"-\"(dash)",
        " <MAC>      : Destination Mac address",
        " <IPv4>     : Destination IP  address",
        " <PORT>     : Destination Port Number",
        " <Format>   : You should set \"m\"",
        " <pt>       : Payload type for RTP",
        " <0>        : You should set \"0\"",
        "",
        "Sample1 for H264/HEVC, 1 Stream",
        "   tagxmit -0 00:11:22:33:44:55,192.168.0.10,5200,m,107",
    };
    for (const char* line : kLines) {
        std::puts(line);
    }
    std::puts(__DATE__);
    std::puts(__TIME__);
}

void metaCallback(void* notice)
{
    const stMETA_NOTICE_t* m = static_cast<const stMETA_NOTICE_t*>(notice);
    uintptr_t base = 0;
    size_t size = 0;
    // Without the region's physical base there is no address to send from, so this notice is
    // skipped and the next one looks it up again.
    if (CM_MM_getPhysAddrInfo(CM_MM_REGION_META, &base, &size) != 0) {
        return;
    }
    // Stream word 0 maps to index 29, the index the first accepted argument was programmed with;
    // both sides count from kFirstIndex.
    Ethc_set_meta_Tx_Descriptor(g_fd, static_cast<uint32_t>(base) + kMetaBlockOffset, kMetaBlockSize, 0, 0,
                                m->word[META_NOTICE_WORD_STREAM] + kFirstIndex, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (std::signal(SIGINT, onSignal) == SIG_ERR) {
        std::puts("SIGINT erro");
    }
    if (std::signal(SIGTERM, onSignal) == SIG_ERR) {
        std::puts("SIGTERM erro");
    }
    g_fd = Ethc_open();
    if (g_fd < 0) {
        std::printf("%s does not exist\n", "/dev/ethc0");
        return 0;
    }
    uint32_t b = 0;
    int opt;
    while ((opt = getopt(argc, argv, "0:1:2:3:4:5:6:7:8:9:a:b:c:d:e:f:")) != -1) {
        if (opt == '?') {
            printUsage();
            return -1;
        }
        rtp::stRTP_STREAM_ARG_t e;
        if (!rtp::parseStreamArg(optarg, e)) {
            printUsage();
            return -1;
        }
        if (e.format != 'm') {
            std::puts("Wrong Format");
            return -1;
        }
        // b counts programmed streams, not option letters: "-5" given first still gets index 29.
        // Indices 29 to 31 leave room for three streams, and a fourth valid argument is reported
        // and passed over.
        if (kFirstIndex + b > 31) {
            std::printf("no stream index left for stream %u, not programmed\n", b);
            continue;
        }
        const uint32_t start = static_cast<uint32_t>(std::time(nullptr)) + NTP_UNIX_OFFSET;
        // For the first stream with payload type 107 this packs 32, 29 and 107 into 0x6B1D20,
        // lowest byte first.
        const uint32_t triple = (kFirstSlot + b) | (kFirstIndex + b) << 8 | static_cast<uint32_t>(e.payload) << 16;
        Ethc_setup_Tx_Stream(g_fd, e.port_value, e.port_value, RTP_SSRC_BASE + b, 0, start, e.ip, e.mac, triple, 0, 0,
                             0, 0);
        ++b;
    }
    if (argc < 2) {
        printUsage();
    }
    fnFRAME_CALLBACK table[1] = {metaCallback};
    (void)Meta_zodo_ch_init(table, 0, 1);
    while (g_stop.load() == 0) {
        ::sleep(1);
    }
    (void)Meta_zodo_ch_close();
    Ethc_close(g_fd);
    return 0;
}
