// Twin probe: a program's start sequence, then a stay of at most 30 s; "ignore" makes it deaf to SIGINT;
// AMLOG_TWIN_AT (CLOCK_MONOTONIC nanoseconds) holds the start until then, so that several start at once.
#include "ClDualBootChecker.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <ctime>

int main(int argc, char** argv)
{
    const int waitMs = argc > 1 ? atoi(argv[1]) : ClDualBootChecker::kTwinWaitMs;
    if (argc > 2 && std::strcmp(argv[2], "ignore") == 0) {
        signal(SIGINT, SIG_IGN);
    }
    if (const char* at = std::getenv("AMLOG_TWIN_AT")) {
        const long long ns = std::atoll(at);
        const struct timespec until = {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
        }
    }
    if (ClDualBootChecker::ensureSingleInstance(waitMs) != 0) {
        return 1;
    }
    printf("running\n");
    fflush(stdout);
    // Bounded, so a probe that a failed test leaves behind still goes away.
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
}
