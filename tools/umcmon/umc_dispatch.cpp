// Memory-controller monitor: the group dispatcher of both chip variants.
#include "umc_variant.h"

#include <cstdio>

namespace {

struct stUmcGroup {
    const char* word;
    int (*command)(int, char**);
};

// In the order the dispatcher compares them.
const stUmcGroup GROUPS[] = {
    {"common", umc_common_command},       {"latency", umc_latency_command}, {"dmyacs", umc_dmyacs_command},
    {"bandwidth", umc_bandwidth_command}, {"regacs", umc_regacs_command},   {"rate", umc_rate_command},
    {"arbiter", umc_arbiter_command},
};

}  // namespace

int umc_dispatch(int count, char** words)
{
    if (count < 2) {
        std::fprintf(stderr, "[UMC]ERROR:There are too few arguments.\n");
        return -1;
    }
    for (const auto& group : GROUPS) {
        if (umc_is(words[1], group.word)) {
            return group.command(count, words);
        }
    }
    std::fprintf(stderr, "[UMC]ERROR:%s is an illegal argument.\n", words[1]);
    return -1;
}
