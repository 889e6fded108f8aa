// RTP stream sender vidxmit: programs the Ethernet controller with up to nine streams and turns every frame
// notice into transmit records pointing into the RTOS's frame memory. Detaches; logs to the system log.
#include "cmfwk.h"
#include "ethc.h"
#include "framelink.h"
#include "rtp_args.h"
#include "tooldaemon.h"

#include <getopt.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

using rtp::stRTP_STREAM_ARG_t;

constexpr int kEntries = 9;
// Slots start above 0, which lets placeStream read slot 0 as "no template yet".
constexpr uint8_t RTP_TEMPLATE_FIRST = 14;

// Element 0 stays unused, so the digit of an option is directly its index.
stRTP_STREAM_ARG_t g_table[kEntries + 1];  // 1 to 9
bool g_given[kEntries + 1];
// Streams placed so far, by kind; H264 and HEVC share g_video. The counts supply the stream
// indexes and decide in main which callbacks are installed.
int g_video = 0;
int g_yuv = 0;
int g_audio = 0;
// Only counts up: a slot once given out is not handed out again.
uint8_t g_nextSlot = RTP_TEMPLATE_FIRST;
int g_fd = -1;
// Holds the number of the signal that came, 0 until then.
std::atomic<int> g_signal{0};

#define LOG(priority, ...) tooldaemon::toolSyslog(priority, __VA_ARGS__)

void logLine(const char* line)
{
    // The line goes through "%s", so a percent sign in it is not taken for a format.
    LOG(LOG_ERR, "%s", line);
}

void printUsage()
{
    static const char* const kLines[] = {
        "Usage: ",
        "   vidxmit <stream ID> <MAC>,<IPv4>,<PORT>,<Format>,<pt>,<YUV width>",
        " <stream ID>: from 1 to 8 with \"-\"(dash)",
        " <MAC>      : Destination Mac address",
        " <IPv4>     : Destination IP  address",
        " <PORT>     : Destination Port Number",
        " <Format>   : \"v\" is H264",
        "              \"h\" is HEVC",
        "              \"y\" is UYVY",
        " <pt>       : Payload type for RTP",
        " <YUV width>: If Format set \"v\", you should set \"0\"",
        "            : If Format set \"y\", you should set YUV pixel width",
        "",
        "Sample1 for H264/HEVC, 1 Stream",
        "   vidxmit -1 00:11:22:33:44:55,192.168.0.10,5004,v,96,0",
        "",
        "Sample2 for 1000x750 UYVY, 1 Stream",
        "   vidxmit -1 00:11:22:33:44:55,192.168.0.10,5004,y,96,1000",
        "",
        "Sample3 for HEVC 2 Stream and 1000x750 YVYU 2 Stream",
        "   vidxmit -1 00:11:22:33:44:55,192.168.0.10,5004,v,96,0 \\",
        "           -2 00:11:22:33:44:55,192.168.0.10,6004,v,96,0 \\",
        "           -3 00:11:22:33:44:55,192.168.0.10,7004,y,96,1000 \\",
        "           -4 00:11:22:33:44:55,192.168.0.10,8004,y,96,1000",
    };
    for (const char* line : kLines) {
        std::puts(line);
    }
    std::puts(__DATE__);
    std::puts(__TIME__);
}

// Counts the stream of entry n, gives it its stream index and template slot; false for no stream.
bool placeStream(int n, bool fixedSet)
{
    stRTP_STREAM_ARG_t& e = g_table[n];
    switch (e.format) {
    case 'v':
        // Takes the count before the increment: the first stream gets index 0.
        e.index = static_cast<uint8_t>(g_video++);
        e.width = 0;
        break;
    case 'h':
        // From single options the index is 4 above the streams counted so far: one "v" followed by
        // an "h" gives the "h" index 5. In the fixed set the four "v" streams have already brought
        // g_video to 4, so the "h" streams get 4 to 7 without the addition.
        e.index = static_cast<uint8_t>(fixedSet ? g_video : g_video + 4);
        ++g_video;
        e.width = 0;
        break;
    case 'y':
        e.index = static_cast<uint8_t>(g_yuv++);
        break;
    case 'a':
        // Must stay the number that audioCallback passes to Ethc_submit_aac.
        e.index = 31;
        ++g_audio;
        break;
    default:
        // An unknown format letter changes no count, and main skips the entry when it sets up the
        // streams.
        g_given[n] = false;
        return false;
    }
    // A stream to a receiver and format that already has a template shares it; looked for among the
    // entries before the count of streams so far, in table order, so "-2 ... -1 ..." to one receiver
    // gives entry 2 the first slot and entry 1 the next.
    const int counted = g_video + g_yuv + g_audio;
    // The counts already include this stream, so the first one placed has counted == 1 and skips
    // the search.
    for (int k = 1; k < counted && k <= kEntries; ++k) {
        if (k != n && g_given[k] && g_table[k].format == e.format && std::strcmp(g_table[k].ip, e.ip) == 0 &&
            g_table[k].slot != 0) {
            e.slot = g_table[k].slot;
            g_given[n] = true;
            return true;
        }
    }
    e.slot = g_nextSlot++;
    g_given[n] = true;
    return true;
}

// -z: nine streams to one receiver.
bool fillAll(const char* argument)
{
    // Read in step with kPorts: entry n takes position n - 1 of both, so entry 5 is "h" on port
    // 5104 and entry 9 is "a" on port 5100.
    static const char kFormats[] = "vvvvhhhha";
    static const int kPorts[] = {5004, 6004, 7004, 8004, 5104, 6104, 7104, 8104, 5100};
    const std::string text = argument;
    const size_t comma = text.find(',');
    const std::string mac = text.substr(0, comma);
    // The text between the first and second comma: with commas at 17 and 30 the length is 30 - 17
    // - 1 = 12. Without a second comma the length becomes huge and substr stops at the end of the
    // text.
    const std::string ip = comma == std::string::npos ? "" : text.substr(comma + 1, text.find(',', comma + 1) - comma - 1);
    if (mac.size() >= rtp::kTextField || ip.size() >= rtp::kTextField) {
        return false;
    }
    for (bool& given : g_given) {
        given = false;
    }
    for (int n = 1; n <= kEntries; ++n) {
        stRTP_STREAM_ARG_t& e = g_table[n];
        e = stRTP_STREAM_ARG_t{};
        std::memcpy(e.mac, mac.c_str(), mac.size() + 1);
        std::memcpy(e.ip, ip.c_str(), ip.size() + 1);
        e.format = kFormats[n - 1];
        e.port_value = kPorts[n - 1];
        e.port = static_cast<uint16_t>(kPorts[n - 1]);
        e.payload = 96;
        // With one receiver, streams of the same format share a template: if nothing was placed
        // before, "v" gets slot 14, "h" slot 15 and "a" slot 16.
        placeStream(n, true);
    }
    return true;
}

void videoCallback(void* notice)
{
    (void)Ethc_submit_video(g_fd, static_cast<const stSTREAM_NOTICE_t*>(notice), Ethc_set_video_Tx_Descriptor,
                            "Invalid address received 0x%08X\n");
}

void yuvCallback(void* notice)
{
    const stSTREAM_NOTICE_t* n = static_cast<const stSTREAM_NOTICE_t*>(notice);
    // The mapping is only a test that the address is valid; the descriptor below gets the physical
    // address itself, so the frame is not copied here.
    if (CM_MM_phys_to_virt(n->addr) == CM_MM_INVALID_ADDR) {
        std::printf("Invalid address received 0x%08X\n", n->addr);
        return;
    }
    Ethc_set_video_Tx_Descriptor(g_fd, n->addr, n->size, n->pts[1], ETHC_FLAG_YUV, n->buf[2], 0);
}

void audioCallback(void* notice)
{
    (void)Ethc_submit_aac(g_fd, static_cast<const stSTREAM_NOTICE_t*>(notice), 31, Ethc_set_audio_Tx_Descriptor,
                          "Invalid address received 0x%08X\n");
}

// Just stores the number; logging and shutdown are left to main, outside signal context.
void onSignal(int sig)
{
    g_signal.store(sig);
}

}  // namespace

int main(int argc, char** argv)
{
    tooldaemon::openToolLog("main", LOG_PID | LOG_NDELAY, LOG_DAEMON);
    LOG(LOG_NOTICE, "%s[%d] Start\n", "main", 309);
    // Ignoring SIGCHLD with SA_NOCLDWAIT lets ended children vanish without a wait, so none stays
    // as a zombie.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ignore.sa_flags = SA_NOCLDWAIT;
    sigaction(SIGCHLD, &ignore, nullptr);

    if (argc < 2) {
        printUsage();
        LOG(LOG_NOTICE, "%s[%d] terminate\n", "main", 591);
        return 0;
    }
    int opt;
    // Options are handled in the order given, and that order, not the digit, decides stream
    // indexes and new template slots.
    while ((opt = getopt(argc, argv, "1:2:3:4:5:6:7:8:9:z:")) != -1) {
        if (opt >= '1' && opt <= '9') {
            const int n = opt - '0';
            if (g_given[n]) {
                // Given again: the earlier stream no longer counts.
                const char f = g_table[n].format;
                // Takes back the count made by placeStream: "-1" with "v" and then "-1" with "y"
                // ends with g_video 0 and g_yuv 1. Without this a callback would be installed for
                // a stream that no longer exists.
                if (f == 'v' || f == 'h') {
                    --g_video;
                } else if (f == 'y') {
                    --g_yuv;
                } else if (f == 'a') {
                    --g_audio;
                }
                g_given[n] = false;
            }
            // Has to come after the counts were corrected, since a successful parse overwrites the
            // old format.
            if (!rtp::parseStreamArg(optarg, g_table[n])) {
                printUsage();
                return 0;
            }
            placeStream(n, false);
        } else if (opt == 'z') {
            // fillAll relies on counts of 0: one "v" left over from an earlier option would shift
            // the fixed indexes, 0 to 3 becoming 1 to 4.
            g_video = g_yuv = g_audio = 0;
            if (!fillAll(optarg)) {
                printUsage();
                return 0;
            }
        } else {
            printUsage();
            return 0;
        }
    }

    // Detaches only after the options are read, so that usage text still reaches the terminal.
    tooldaemon::bg_daemon("vidxmit");
    Ethc_set_printer(logLine);
    struct sigaction handler {};
    handler.sa_handler = onSignal;
    // SA_RESTART resumes interrupted calls that can be restarted. sleep is not one of them: it
    // returns early, and the loop below sees the signal at once.
    handler.sa_flags = SA_RESTART;
    sigaction(SIGINT, &handler, nullptr);
    sigaction(SIGTERM, &handler, nullptr);

    g_fd = Ethc_open();
    if (g_fd < 0) {
        LOG(LOG_ERR, "%s[%d] ethc open error\n", "main", 558);
    } else {
        // Unix time moved to the NTP epoch, in seconds. Read once before the loop, so all streams
        // are given the same start.
        const uint32_t start = static_cast<uint32_t>(std::time(nullptr)) + NTP_UNIX_OFFSET;
        for (int n = 1; n <= kEntries; ++n) {
            if (!g_given[n]) {
                continue;
            }
            const stRTP_STREAM_ARG_t& e = g_table[n];
            // Template slot in bits 0 to 7, stream index in 8 to 15, payload type in 16 to 23:
            // slot 14, index 0 and type 96 give 0x0060000E. Each field is 8 bits wide and cannot
            // spill into the next.
            const uint32_t triple = e.slot | static_cast<uint32_t>(e.index) << 8 | static_cast<uint32_t>(e.payload) << 16;
            // The SSRC follows the entry number, so streams that share a template slot still have
            // different ones.
            Ethc_setup_Tx_Stream(g_fd, e.port_value, e.port_value, RTP_SSRC_BASE + n - 1, e.width, start, e.ip, e.mac,
                                 triple, 0, 0, 0, 0);
        }
    }
    stSTREAM_CALLBACKS_t table{};
    // Also true for HEVC alone, as "h" streams count in g_video. A kind without streams keeps a
    // null callback.
    if (g_video > 0) {
        table.video = videoCallback;
    }
    if (g_audio > 0) {
        table.audio = audioCallback;
    }
    if (g_yuv > 0) {
        table.yuv = yuvCallback;
    }
    (void)Stream_zodo_ch_init(&table, 0, 1, 6, 7);
    while (g_signal.load() == 0) {
        ::sleep(1);
    }
    // The stored number tells which of the two signals ended the loop; only the log line depends
    // on it.
    if (g_signal.load() == SIGINT) {
        LOG(LOG_NOTICE, "%s[%d]\n", "signal_handler", 42);
    } else {
        LOG(LOG_NOTICE, "%s[%d]\n", "sigterm_handler", 48);
    }
    (void)Stream_zodo_ch_close();
    // Comes after the channel is closed, because the callbacks submit through g_fd.
    Ethc_close(g_fd);
    LOG(LOG_NOTICE, "%s[%d] terminate\n", "main", 591);
    return 0;
}
