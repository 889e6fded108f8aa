// Any bytes a peer sends as a request: read into one record, dispatched, traced and answered without reading past the record.
#include "AbstService.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class NullTrace : public apps_service::ClServiceTrace {
public:
    void open(const char*) override {}
    void write(int, const char* line) override { m_size += std::strlen(line); }
    size_t m_size = 0;
};

// Handlers that read the text as C code does, up to its NUL, and answer with it.
int ON_ECHO(void* message, int length, void* response, int responseLength)
{
    const size_t size = std::strlen(static_cast<const char*>(message));
    std::memcpy(response, message, size < static_cast<size_t>(responseLength) ? size : 0);
    return length;
}

int ON_NO_REPLY(void* message, int, void*, int)
{
    volatile size_t size = std::strlen(static_cast<const char*>(message));
    (void)size;
    return IPC_RESULT_NO_REPLY;
}

class FuzzService : public apps_service::AbstService {
public:
    using AbstService::dispatchRequest;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refused texts are logged; the fuzzer only needs the code paths, not the lines.
    setenv("AM_CAMERA_LOG_TARGET", "null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullTrace trace;
    apps_service::setServiceTrace(&trace);
    static const stMSGHANDLER_t map[] = {
        {IPC_SYSTEM_TO_NETWORK_SOMETHING, ON_NO_REPLY}, {306, ON_ECHO}, {307, nullptr}, {0, ON_ECHO}, {4, ON_NO_REPLY},
    };
    // A service of its own per input: its queue starts empty, so every input costs the same.
    FuzzService service;
    service.registerMsgmap(map, sizeof(map) / sizeof(map[0]));

    // As the loop reads a request: a zeroed record, at most 1548 bytes stored.
    stIPCHEADER_t request;
    std::memset(&request, 0, sizeof(request));
    std::memcpy(&request, data, size < sizeof(request) ? size : sizeof(request));
    service.dispatchRequest(request);
    // The text goes back through the queue, as a whole field when it has no NUL.
    service.pushUniqueMessage(306, request.data, static_cast<int>(strnlen(request.data, IPC_DATA_SIZE)));
    service.pushMessage(request.id, request.data, IPC_DATA_SIZE);
    return 0;
}
