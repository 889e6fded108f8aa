#!/bin/sh
# Rewrites the screen tests' reference pictures: runs the screenshot tests (a ctest pattern,
# default "screen_ui"), then copies the screenshots they kept over the references in the tree.
# The tests themselves never write into the tree. Look at the new pictures before committing.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=${AM_BUILD:-$src/build-test}
pattern=${1:-screen_ui}
references=$src/tests/services/screen/references
rm -rf "$build/screen-shots/references"
ctest --test-dir "$build" -R "$pattern" --output-on-failure || true
mkdir -p "$references"
found=0
for f in "$build"/screen-shots/references/*.png; do
    [ -f "$f" ] || continue
    cp -f "$f" "$references/"
    echo "reference ${f##*/}"
    found=1
done
[ "$found" = 1 ] || { echo "no screenshots were taken" >&2; exit 1; }
