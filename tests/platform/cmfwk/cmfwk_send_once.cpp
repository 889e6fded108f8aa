// One synchronous camera-link setting on channel 1, sent when a line comes on standard input: prints
// "ready" once the channel is open, then "sent STATUS after MS ms" (MS from the line's arrival); exits
// 0 when the send was taken, 1 when it failed, 2 when the channel did not open.
#include "cmfwk.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

int main()
{
    uint8_t handle = CM_ZODO_INVALID_HANDLE;
    if (CM_ZODO_Open(1, &handle) != 0) {
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const auto asked = std::chrono::steady_clock::now();
    // Magic, version, main and sub command, four parameters: little-endian words.
    const uint32_t words[8] = {0x5555AAAAu, 1u, 0x10300u, 0x100u, 0u, 0u, 0u, 0u};
    std::string request;
    for (const uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            request.push_back(static_cast<char>((word >> shift) & 0xFFu));
        }
    }
    const int status = CM_ZODO_Send(handle, request.data(), static_cast<uint32_t>(request.size()), 1);
    std::printf("sent %d after %lld ms\n", status,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - asked)
                                           .count()));
    return status == 0 ? 0 : 1;
}
