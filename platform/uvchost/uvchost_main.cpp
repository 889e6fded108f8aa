// uvchost: serves the sandbox's "/dev/video0" as the USB host of the camera's UVC gadget until SIGTERM or SIGINT.
#include "uvchost.h"

#include "ClDualBootChecker.h"

#include <csignal>

namespace {
uvchost::ClUvcHost* g_host = nullptr;

void onSignal(int)
{
    if (g_host != nullptr) {
        g_host->stop();
    }
}
}  // namespace

int main()
{
    // One host per root, in "/run/uvchost.pid" as every program of the device.
    if (ClDualBootChecker::ensureSingleInstance() != 0) {
        return 1;
    }
    uvchost::ClUvcHost host;
    if (!host.open()) {
        return 1;
    }
    g_host = &host;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    host.run();
    return 0;
}
