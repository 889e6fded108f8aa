// Entry point of the simulated camera RTOS: the memory file, the link and control sockets, one loop.
#include "rtossim.h"

#include "ClDualBootChecker.h"
#include "am_log.h"
#include "am_path.h"
#include "cmfwk_memory.h"
#include "raw_zodo_wire.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

rtossim::ClRtosSim* g_sim = nullptr;
uv_signal_t g_signals[2];  // SIGINT, SIGTERM

void onSignal(uv_signal_t* handle, int signum)
{
    LOG_NOTICE("signal %d: stopping", signum);
    g_sim->stop();
    g_sim->cancelTimers();
    uv_close(reinterpret_cast<uv_handle_t*>(&g_signals[0]), nullptr);
    uv_close(reinterpret_cast<uv_handle_t*>(&g_signals[1]), nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        std::fprintf(stderr,
                     "usage: rtossim\n"
                     "Simulated camera RTOS. Serves %s (ZODO channels of libcmfwk) and %s (control, JSON lines),\n"
                     "keeps physical memory in %s; all below $AM_CAMERA_ROOT.\n",
                     cmfwk::kLinkSocket, cmfwk::kControlSocket, cmfwk::kMemoryDevice);
        return std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    setLogLevel("info");
    setLogTarget("stderr");
    std::signal(SIGPIPE, SIG_IGN);  // a client that went away is seen as a write error
    // One simulator per root, in "/run/rtossim.pid" as every program of the device.
    if (ClDualBootChecker::ensureSingleInstance() != 0) {
        return 1;
    }

    uv_loop_t* loop = uv_default_loop();
    rtossim::ClRtosSim sim(loop);
    g_sim = &sim;
    if (!sim.start(am::devicePath(cmfwk::kLinkSocket), am::devicePath(cmfwk::kControlSocket),
                   am::devicePath(cmfwk::kMemoryDevice)) ||
        !sim.startRawZodo(am::devicePath(rawzodo::kSendDevice), am::devicePath(rawzodo::kReceiveDevice),
                          am::devicePath(cmfwk::kMemoryDevice))) {
        return 1;
    }
    uv_signal_init(loop, &g_signals[0]);
    uv_signal_init(loop, &g_signals[1]);
    uv_signal_start(&g_signals[0], onSignal, SIGINT);
    uv_signal_start(&g_signals[1], onSignal, SIGTERM);
    uv_run(loop, UV_RUN_DEFAULT);
    uv_loop_close(loop);
    return 0;
}
