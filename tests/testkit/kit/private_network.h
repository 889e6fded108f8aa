// The private network namespace tests with fixed ports run in (am_add_gtest ... NAMESPACE).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace am::testkit {

// True when the process's network has the loopback interface only, as in the
// namespace ns-run makes; the machine's own network always has more.
bool inPrivateNetwork();

// True when 127.0.0.1:port can be bound now (the port is free).
bool canBindLoopback(int port);

// A link of the test's own in the private network: one end of a veth pair (the
// peer is named name + "-peer"), up, with the IPv4 address cidr ("192.0.2.10/24")
// or none for "". Refused outside the private network, so the machine's stays as it is.
bool addTestLink(const std::string& name, const std::string& cidr);
// Replaces the link's IPv4 addresses by cidr (none for "").
bool setTestLinkAddress(const std::string& name, const std::string& cidr);
// One more IPv4 address on the link (another machine of the LAN, say), beside those it has.
bool addTestLinkAddress(const std::string& name, const std::string& cidr);
bool removeTestLink(const std::string& name);

}  // namespace am::testkit

// Skips a test that binds the system's fixed ports outside the private namespace,
// where it could collide with other tests or the machine's own services.
#define AM_REQUIRE_PRIVATE_NETWORK()                                                              \
    do {                                                                                          \
        if (!am::testkit::inPrivateNetwork()) {                                                   \
            GTEST_SKIP() << "needs the private network namespace (am_add_gtest ... NAMESPACE)"; \
        }                                                                                         \
    } while (0)
