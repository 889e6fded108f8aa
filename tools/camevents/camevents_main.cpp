// Camera event script runner camevents: runs the script of each camera event, or the error script when it fails.
#include "camevents_receiver.h"

#include "am_command.h"
#include "cmfwk.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// The script by its device path through the shell, with its numbers as argv: no shell reads the
// frame's words as text.
void runEvent(const stCAMLINK_EVENT_t& event)
{
    const std::vector<std::string> script = camevents::scriptArgv(event);
    std::puts(script[0].c_str());
    std::puts(am::commandText(script).c_str());
    std::fflush(stdout);
    if (am::runCommand(am::shellScriptArgv(script)) == 0) {
        return;
    }
    const std::vector<std::string> error = camevents::errorScriptArgv(event);
    std::puts(am::commandText(error).c_str());
    std::fflush(stdout);
    am::runCommand(am::shellScriptArgv(error));
}

}  // namespace

int main()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    uint8_t handle = CM_ZODO_INVALID_HANDLE;
    if (CM_ZODO_Open(ZODO_CH_CAMLINK_EVENT, &handle) != 0) {
        std::puts("camera_event_rcv_initialize error.");
        return 0;
    }
    camevents::setReceiveHandle(handle);
    if (CM_ZODO_SetReceiverCB(handle, camevents::camera_event_rcv_callback) != 0) {
        CM_ZODO_Close(handle);
        std::puts("camera_event_rcv_initialize error.");
        return 0;
    }
    while (g_stop == 0) {
        stCAMLINK_EVENT_t event;
        if (camevents::takeEvent(event)) {
            std::puts("event_receive");
            runEvent(event);
        }
        ::usleep(100 * 1000);
    }
    CM_ZODO_SetReceiverCB(handle, nullptr);
    CM_ZODO_Close(handle);
    camevents::setReceiveHandle(CM_ZODO_INVALID_HANDLE);
    std::puts("Event recive end.");
    std::puts("");
    return 0;
}
