// Memory-controller monitor: the one periodic timer, delivering SIGRTMIN.
#include "umc.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

timer_t g_timer{};

}  // namespace

// Takes the interval in microseconds and returns 0, or -1, -2 or -3 for the step that failed. The
// handler goes in before the timer exists, because an unhandled SIGRTMIN ends the process.
int umc_timer_start(umc_signal_handler handler, uint32_t interval)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGRTMIN, &action, nullptr) != 0) {
        std::perror("sigaction");
        return -1;
    }
    struct sigevent event;
    std::memset(&event, 0, sizeof event);
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGRTMIN;
    event.sigev_value.sival_ptr = &g_timer;
    if (timer_create(CLOCK_REALTIME, &event, &g_timer) != 0) {
        std::perror("timer_create");
        return -2;
    }
    const uint32_t seconds = interval / 1000000u;
    // The remainder is below 1000000, so this stays under the one second that tv_nsec allows:
    // 1500000 gives 1 s and 500000000 ns.
    const uint32_t nanoseconds = (interval % 1000000u) * 1000u;
    std::printf("interval sec:%d,nsec:%d\n", static_cast<int>(seconds), static_cast<int>(nanoseconds));
    struct itimerspec spec;
    std::memset(&spec, 0, sizeof spec);
    spec.it_value.tv_sec = seconds;
    spec.it_value.tv_nsec = nanoseconds;
    // The first expiry comes after one full interval and then repeats. An interval of 0 leaves the
    // timer disarmed, still with result 0.
    spec.it_interval = spec.it_value;
    if (timer_settime(g_timer, 0, &spec, nullptr) != 0) {
        std::perror("timer_settime");
        return -3;
    }
    return 0;
}

// Deletes the timer only; the SIGRTMIN handler stays installed.
int umc_timer_stop()
{
    return timer_delete(g_timer) == 0 ? 0 : -1;
}

long umc_timer_id()
{
    return reinterpret_cast<long>(g_timer);
}
