#!/bin/sh
# The full LAN load run against lanward: 64 clients x 1000 requests, in a private network namespace.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${AM_TEST_BUILD:-$src/build-test}
cmake --build "$build" -j "${AM_JOBS:-3}" -t lanward_test
AM_BUILD_DIR=$build AM_SOURCE_DIR=$src LANWARD_LOAD_CLIENTS=64 LANWARD_LOAD_REQUESTS=1000 \
    "$src/tests/testkit/ns-run" "$build/tests/services/network/lanward/lanward_test" --gtest_filter='*Load*'
