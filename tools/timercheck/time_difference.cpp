// Periodic timer test: the time between two expiries as the report prints it.
#include "time_difference.h"

namespace timercheck {

void timeDifference(const timespec& prev, const timespec& now, long* seconds, long* microseconds)
{
    if (now.tv_nsec > prev.tv_nsec) {
        *seconds = now.tv_sec - prev.tv_sec;
        *microseconds = (now.tv_nsec - prev.tv_nsec) / 1000;
    } else {
        *seconds = now.tv_sec - prev.tv_sec - 1;
        *microseconds = (now.tv_nsec - prev.tv_nsec + 1000000000L) / 1000;
    }
}

}  // namespace timercheck
