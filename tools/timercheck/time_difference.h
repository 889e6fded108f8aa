// Periodic timer test: the time between two expiries as the report prints it.
#pragma once

#include <ctime>

namespace timercheck {

// Seconds and microseconds from prev to now; equal nanoseconds borrow a second as well.
void timeDifference(const timespec& prev, const timespec& now, long* seconds, long* microseconds);

}  // namespace timercheck
