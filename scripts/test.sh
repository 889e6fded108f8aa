#!/bin/sh
# Installs what is missing, builds everything with the sanitizers and the fuzz
# targets, and runs every test in parallel. Line tables only: sanitizer reports keep
# file and line, and compiling takes about 40 % less time than with full debug information;
# the tests' own code at -O0 (AM_TEST_CODE_FLAGS) halves its compile time again.
set -e
case "$1" in
-h | --help)
    cat <<'EOF'
Usage: scripts/test.sh [CTEST-ARGUMENT]...
Installs the missing Debian packages, builds everything into build-test and runs the tests
with ctest. Every argument goes to ctest, after the whole build: e.g. -R lanward, -L device,
-LE slow.
  AM_JOBS        build jobs (default: the number of cores)
  AM_TEST_JOBS   tests run at once (default: AM_JOBS + 2)
  AM_TEST_BUILD  the build tree (default: build-test in the checkout)
EOF
    exit 0
    ;;
esac
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/scripts/install-deps.sh"

# The tests drop to an unprivileged user when run as root: that user must reach
# the checkout, or the run moves to a copy it can reach.
if [ "$(id -u)" = 0 ] && [ -z "$AM_TEST_COPY" ] &&
   ! setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$src/CMakeLists.txt" 2>/dev/null; then
    copy=/var/tmp/am-camera-test-src
    rm -rf "$copy"; mkdir -p "$copy"
    (cd "$src" && tar --exclude=./build-test -cf - .) | (cd "$copy" && tar -xf -)
    chmod -R a+rX "$copy"
    AM_TEST_COPY=1 exec "$copy/scripts/test.sh" "$@"
fi

build=${AM_TEST_BUILD:-$src/build-test}
jobs=${AM_JOBS:-$(nproc)}
cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-O1" -DAM_SANITIZE=ON -DAM_FUZZ=ON \
    -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
    -DAM_TEST_CODE_FLAGS=-O0 \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld >/dev/null
cmake --build "$build" -j "$jobs"
chmod -R a+rX "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A test that fails is run again up to twice: timing tests can miss on a loaded machine; a
# real fault fails all three runs.
# Most end-to-end tests spend their time waiting for the programs' timers, so two more tests than
# cores run at once.
# The run's output is kept to name, at its end, each test that passed only on a rerun.
log=$(mktemp)
trap 'rm -f "$log" "$log.rc"' EXIT
{
    rc=0
    ctest --test-dir "$build" -j "${AM_TEST_JOBS:-$((jobs + 2))}" --output-on-failure --repeat until-pass:3 "$@" || rc=$?
    echo "$rc" >"$log.rc"
} | tee "$log"
awk '
    /^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: / {
        name = $0
        sub(/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: /, "", name)
        sub(/ .*/, "", name)
        if ($0 ~ /\*\*\*|Not Run/) {
            failed[name] = 1
        } else if ($0 ~ / Passed +[0-9.]+ sec$/ && (name in failed) && !(name in late)) {
            late[name] = 1
            order[++count] = name
        }
    }
    END {
        if (count == 0) {
            print "No test needed a rerun."
        } else {
            print "Passed only on a rerun (" count "):"
            for (i = 1; i <= count; ++i) {
                print "    " order[i]
            }
        }
    }
' "$log"
exit "$(cat "$log.rc")"
