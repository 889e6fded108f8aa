// Fuzz target: any 1536-byte data field, terminated or not, through every handler of the service's map.
#include "lanward_fuzz_support.h"

#include "ipc_header.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lanward_fuzz::engine();
    char field[IPC_DATA_SIZE];
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, data, size < sizeof(field) ? size : sizeof(field));
    char response[IPC_DATA_SIZE];
    for (std::size_t i = 0; i < apps_service::lanward::kMsgmapCount; ++i) {
        std::memset(response, 0, sizeof(response));
        const int length = size < sizeof(field) ? static_cast<int>(size) : IPC_DATA_SIZE;
        apps_service::lanward::kMsgmap[i].handler(field, length, response, IPC_DATA_SIZE);
    }
    return 0;
}
