// Command-line words of chantest: direction, mode, shared-memory address, channel id, file and repeat count.
#pragma once

#include <cstdint>
#include <string>

namespace chantest {

enum eDIRECTION { DIRECTION_NONE, DIRECTION_SEND, DIRECTION_RECV };

constexpr size_t kPathMax = 255;

struct stOPTIONS_t {
    eDIRECTION direction = DIRECTION_NONE;
    int sync = 1;
    uint32_t shm = 0;  // 0: not shared
    long id = -1;      // -1: not given
    std::string path;
    long num = 1;
    bool wrong = false;  // an unknown word, or a path longer than kPathMax
};

stOPTIONS_t parseWords(int argc, const char* const* argv);

// Whether the words name a run: a direction, a channel id of 0 or more, a path and no wrong word.
bool runnable(const stOPTIONS_t& options);

void printUsage();

}  // namespace chantest
