// The private network namespace tests with fixed ports run in (am_add_gtest ... NAMESPACE).
#pragma once

#include <gtest/gtest.h>

namespace am::testkit {

// True when the process's network has the loopback interface only, as in the
// namespace ns-run makes; the machine's own network always has more.
bool inPrivateNetwork();

// True when 127.0.0.1:port can be bound now (the port is free).
bool canBindLoopback(int port);

}  // namespace am::testkit

// Skips a test that binds the system's fixed ports outside the private namespace,
// where it could collide with other tests or the machine's own services.
#define AM_REQUIRE_PRIVATE_NETWORK()                                                              \
    do {                                                                                          \
        if (!am::testkit::inPrivateNetwork()) {                                                   \
            GTEST_SKIP() << "needs the private network namespace (am_add_gtest ... NAMESPACE)"; \
        }                                                                                         \
    } while (0)
