// Fuzz target: one control line of the simulated RTOS, parsed and carried out without sockets.
#include "rtossim.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static uv_loop_t* loop = [] {
        setenv("AM_CAMERA_LOG_TARGET", "null", 1);
        return uv_default_loop();
    }();
    static rtossim::ClRtosSim* sim = new rtossim::ClRtosSim(loop);
    const nlohmann::json request =
        nlohmann::json::parse(std::string(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (!request.is_discarded() && request.is_object()) {
        const nlohmann::json reply = sim->control(request);
        (void)reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // Nothing delayed may outlive the input.
    sim->cancelTimers();
    sim->control({{"op", "reset"}});
    uv_run(loop, UV_RUN_NOWAIT);
    return 0;
}
