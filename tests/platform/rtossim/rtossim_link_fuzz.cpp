// Fuzz target: any bytes as one client's stream on the simulated RTOS's link socket, through a real connection.
#include "rtossim.h"

#include "cmfwk_memory.h"
#include "fuzz_root.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct stWORLD_t {
    std::string root;
    std::string linkPath;
    uv_loop_t* loop = nullptr;
    rtossim::ClRtosSim* sim = nullptr;
};

stWORLD_t& world()
{
    static stWORLD_t w = [] {
        stWORLD_t made;
        setenv("AM_CAMERA_LOG_TARGET", "null", 1);
        std::signal(SIGPIPE, SIG_IGN);
        made.root = am::testkit::makeFuzzRoot("rtossim-link-fuzz", {"/run", "/dev", "/run/sd", "/run/usb"});
        made.linkPath = made.root + cmfwk::kLinkSocket;
        made.loop = uv_default_loop();
        made.sim = new rtossim::ClRtosSim(made.loop);
        if (!made.sim->start(made.linkPath, made.root + cmfwk::kControlSocket, made.root + cmfwk::kMemoryDevice)) {
            std::abort();
        }
        return made;
    }();
    return w;
}

size_t clientCount(stWORLD_t& w)
{
    return w.sim->control({{"op", "clients"}})["clients"].size();
}

// Runs the loop until the client count is as wanted (bounded: the simulator never waits on us).
void runUntilClients(stWORLD_t& w, size_t count)
{
    for (int i = 0; i < 100000 && clientCount(w) != count; ++i) {
        uv_run(w.loop, UV_RUN_NOWAIT);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    stWORLD_t& w = world();
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, w.linkPath.c_str(), sizeof(address.sun_path) - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        std::abort();
    }
    runUntilClients(w, 1);
    // The whole input as one client's stream, then its end.
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    runUntilClients(w, 0);
    close(fd);
    // Nothing the stream set may outlive the input.
    w.sim->control({{"op", "reset"}});
    w.sim->control({{"op", "clear_log"}});
    uv_run(w.loop, UV_RUN_NOWAIT);
    return 0;
}
