// Waiting in tests: polls a condition until it holds or the time is up, never a fixed sleep.
#pragma once

#include <chrono>
#include <functional>

namespace am::testkit {

// The time-out the kit's waits use unless a test gives its own: an upper bound for what is
// expected to happen, generous because sanitized processes start slowly on a loaded machine
// (a wait that must see nothing gives its own, short time).
constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{20000};

// How late a functional test lets a timer of the program under test fire: generous, so that two busy
// cores meet it many times over (unloaded a timer is late by milliseconds); how punctual a timer is
// is a benchmark's figure. That a timer does not fire early is checked exactly.
constexpr std::chrono::milliseconds TIMER_LATENESS{5000};

// True as soon as condition() holds; false when it still fails after timeout.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT,
               std::chrono::milliseconds interval = std::chrono::milliseconds(5));

}  // namespace am::testkit
