// Stream dump tool streamdump: shows or saves what the RTOS streams until SIGINT or SIGTERM.
#include "streamdump.h"

#include "cmfwk.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<int> g_stop{0};

void onSignal(int)
{
    g_stop.store(1);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace streamdump;
    // Lines and frames share standard output: each line leaves before the frames that follow it.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (std::signal(SIGINT, onSignal) == SIG_ERR) {
        std::puts("SIGINT erro");
    }
    if (std::signal(SIGTERM, onSignal) == SIG_ERR) {
        std::puts("SIGTERM erro");
    }
    if (!parseOptions(argc, argv)) {
        return 0;
    }
    applySelection();
    (void)Stream_zodo_ch_init(&g_table, g_settings.simple, g_settings.physical, g_settings.recv_ch,
                              g_settings.send_ch);
    if (g_settings.listing != 0) {
        std::puts("-- Shared address Check --");
        for (int i = 0; i < CM_MM_Get_SharedMemory_Max(); ++i) {
            uintptr_t address = 0;
            size_t size = 0;
            (void)CM_MM_getPhysAddrInfo(i, &address, &size);
            std::printf("addr:0x%08lX ,size:0x%08lX\n", static_cast<unsigned long>(address),
                        static_cast<unsigned long>(size));
        }
    }
    while (g_stop.load() == 0) {
        ::usleep(100 * 1000);
    }
    if (g_settings.meta != 0) {
        (void)Meta_zodo_ch_close();
    }
    (void)Stream_zodo_ch_close();
    closeOpenFile();
    stopRing();
    if (droppedFrames() != 0) {
        std::printf("%lu frames dropped: standard output fell behind\n", droppedFrames());
    }
    return 0;
}
