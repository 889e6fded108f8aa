// Test program of libframelink: opens a link or runs one command as the command line says and prints what it sees.
//   framelink_client stream SIMPLE PHYS RECV SEND MASK   (MASK: bit n sets callback n of the table; -1: no table)
//   framelink_client meta SHARED PHYS
//   framelink_client command MAIN SUB TIMEOUT [RUNS]      (runs it RUNS times, default 2)
// A link runs until SIGTERM, then is closed.
#include "framelink.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

void printNotice(const char* name, void* p)
{
    const auto* n = static_cast<const stSTREAM_NOTICE_t*>(p);
    std::printf("%s cmd=0x%x addr=0x%08x size=%u\n", name, n->cmd, n->addr, n->size);
}

void onVideo(void* p) { printNotice("video", p); }
void onAudio(void* p) { printNotice("audio", p); }
void onRaw(void* p) { printNotice("raw", p); }
void onYuv(void* p) { printNotice("yuv", p); }
void onJpeg(void* p) { printNotice("jpeg", p); }
void onMeta(void* p) { printNotice("meta", p); }

// Shows words 5 and 9, then changes words 3 and 6, which the plain answer takes before and after.
void onMetaNotice(void* p)
{
    auto* n = static_cast<stMETA_NOTICE_t*>(p);
    std::printf("meta notice stream=%u addr=0x%08x\n", n->word[5], n->word[9]);
    n->word[3] = 0x333;
    n->word[6] = 0x666;
}

void waitForStop()
{
    while (g_stop == 0) {
        ::usleep(10 * 1000);
    }
}

uint32_t number(const char* text)
{
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGTERM, onSignal);
    if (argc == 7 && std::strcmp(argv[1], "stream") == 0) {
        const long mask = std::strtol(argv[6], nullptr, 0);
        const fnFRAME_CALLBACK all[6] = {onVideo, onAudio, onRaw, onYuv, onJpeg, onMeta};
        fnFRAME_CALLBACK chosen[6] = {};
        for (int i = 0; i < 6; ++i) {
            chosen[i] = (mask & (1L << i)) != 0 ? all[i] : nullptr;
        }
        stSTREAM_CALLBACKS_t table = {chosen[0], chosen[1], chosen[2], chosen[3], chosen[4], chosen[5]};
        const int rc = Stream_zodo_ch_init(mask < 0 ? nullptr : &table, std::atoi(argv[2]), std::atoi(argv[3]),
                                           std::atoi(argv[4]), std::atoi(argv[5]));
        std::printf("init=%d\n", rc);
        if (rc == 0) {
            waitForStop();
            std::printf("close=%d\n", Stream_zodo_ch_close());
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "meta") == 0) {
        fnFRAME_CALLBACK table[1] = {onMetaNotice};
        const int rc = Meta_zodo_ch_init(table, std::atoi(argv[2]), std::atoi(argv[3]));
        std::printf("init=%d\n", rc);
        if (rc == 0) {
            waitForStop();
            std::printf("close=%d\n", Meta_zodo_ch_close());
        }
        return 0;
    }
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "command") == 0) {
        stCAMLINK_COMMAND_ARG_t arg = {number(argv[2]), number(argv[3]), {1, 2, 3, 4}, {0, 0, 0, 0}, number(argv[4])};
        const int runs = argc == 6 ? std::atoi(argv[5]) : 2;
        for (int i = 0; i < runs; ++i) {
            std::printf("result=%d\n", camlink_command(arg));
        }
        return 0;
    }
    std::puts("usage: framelink_client stream|meta|command ...");
    return 2;
}
