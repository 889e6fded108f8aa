// timercheck: arms a periodic interval or POSIX timer and prints the time between its expiries.
#include "time_difference.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Measures how evenly a periodic timer fires. main picks clockMode, which uses setitimer and
// SIGALRM, or eventMode, which uses timer_create and SIGRTMIN; both convert the period, arm the
// timer and sleep while the signal handler calls report. g_previous links the expiries: each mode
// sets it before arming, so the first line gives the time from there to the first expiry, and
// report then moves it on.
timespec g_previous{};

// Runs in the signal handler: formats into a buffer and writes it whole.
void report()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long seconds = 0;
    long microseconds = 0;
    timercheck::timeDifference(g_previous, now, &seconds, &microseconds);
    g_previous = now;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "Time difference: %ld sec %ld usec\n", seconds, microseconds);
    if (n > 0) {
        (void)::write(STDOUT_FILENO, line, static_cast<size_t>(n));
    }
}

void onAlarm(int)
{
    report();
}

void onTimer(int, siginfo_t*, void*)
{
    report();
}

enum eUNIT { UNIT_S, UNIT_MS, UNIT_US, UNIT_NONE };

eUNIT unitOf(const char* text)
{
    return std::strcmp(text, "s") == 0 ? UNIT_S : std::strcmp(text, "ms") == 0 ? UNIT_MS
                                        : std::strcmp(text, "us") == 0 ? UNIT_US
                                                                        : UNIT_NONE;
}

// The period in microseconds or nanoseconds by the unit.
long long scaled(eUNIT unit, long long period, long long perMs, long long perUs)
{
    // 5 ms gives 5000 with the microsecond factors (1000, 1) and 5000000 with the nanosecond ones
    // (1000000, 1000). The largest period, 1000000000 s, gives 10^18 ns, which still fits.
    // UNIT_NONE would be scaled as microseconds, so callers turn it away first.
    return unit == UNIT_S ? period * perMs * 1000 : unit == UNIT_MS ? period * perMs : period * perUs;
}

void sleepTenSeconds()
{
    // The loop counts sleeps, not seconds: with a 250 ms period each expiry ends one, and the run
    // is over after about 2.5 s.
    for (int i = 0; i < 10; ++i) {
        ::sleep(1);  // an expiry cuts it short
    }
}

int clockMode(eUNIT unit, long long period)
{
    clock_gettime(CLOCK_MONOTONIC, &g_previous);
    if (unit == UNIT_NONE) {
        std::perror("argument error\n");
        return -4;
    }
    const long long us = scaled(unit, period, 1000, 1);
    std::signal(SIGALRM, onAlarm);
    itimerval timer{};
    // 1500 ms is 1500000 us, split into 1 s and 500000 us, as tv_usec must stay below a million. A
    // period of 0 leaves the timer disarmed, so no differences are printed.
    timer.it_value.tv_sec = static_cast<time_t>(us / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(us % 1000000);
    timer.it_interval = timer.it_value;
    setitimer(ITIMER_REAL, &timer, nullptr);
    sleepTenSeconds();
    return 0;
}

int eventMode(eUNIT unit, long long period)
{
    struct sigaction action{};
    action.sa_sigaction = onTimer;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGRTMIN, &action, nullptr) != 0) {
        std::perror("sigaction");
        return -1;
    }
    timer_t timer{};
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGRTMIN;
    event.sigev_value.sival_ptr = &timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        std::perror("timer_create");
        return -2;
    }
    std::printf("timer ID is 0x%lx\n", reinterpret_cast<unsigned long>(timer));
    std::fflush(stdout);
    clock_gettime(CLOCK_MONOTONIC, &g_previous);
    // The timer already exists here, so this exit and the next have to delete it.
    if (unit == UNIT_NONE) {
        std::perror("argument error\n");
        timer_delete(timer);
        return -4;
    }
    const long long ns = scaled(unit, period, 1000000, 1000);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    spec.it_interval = spec.it_value;
    if (timer_settime(timer, 0, &spec, nullptr) != 0) {
        std::perror("timer_settime");
        timer_delete(timer);
        return -3;
    }
    static const char* const kUnits[] = {"s", "ms", "us"};
    std::printf("Sleeping 10 times for %d%s\n", static_cast<int>(period), kUnits[unit]);
    // The handler writes past stdio, so buffered text has to leave first to stay ahead of its
    // lines.
    std::fflush(stdout);
    sleepTenSeconds();
    timer_delete(timer);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::printf("usage: timercheck clock|event s|ms|us PERIOD\n");
        return 1;
    }
    const eUNIT unit = unitOf(argv[2]);
    // Decimal, clamped so that the scaling cannot overflow.
    long long period = std::strtoll(argv[3], nullptr, 10);
    period = period < 0 ? 0 : period > 1000000000LL ? 1000000000LL : period;
    if (std::strcmp(argv[1], "clock") == 0) {
        return clockMode(unit, period);
    }
    if (std::strcmp(argv[1], "event") == 0) {
        return eventMode(unit, period);
    }
    std::printf("argument error!");
    return 0;
}
