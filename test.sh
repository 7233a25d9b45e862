#!/usr/bin/env bash
# Installs what is missing, builds Velloran with warnings as errors and runs every test: the build
# under AddressSanitizer and UndefinedBehaviorSanitizer with every test, and the optimised build
# (the release preset, which the package is made from) with its tests. The tests run two at a
# time; the ones that make loop images (label "loop") or show real windows (label "window") run
# one at a time, and only in the sanitizer build, as running them twice would find nothing more.
#
# The sanitizer tests, the real-window ones aside, run while the optimised build compiles: they
# wait on loop images, flushes and strace more than they compute, and the compiler takes the
# cores they leave. The real-window tests run last, alone, as a busy machine can make a window
# late for a key. Their output is shown once they are done.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh

echo "=== asan build ==="
cmake --preset asan
cmake --build --preset asan
log=build/asan/tests-beside-the-release-build.log
echo "=== asan tests (but the real-window ones), beside the release build: $log ==="
ctest --preset asan --label-exclude '^window$' >"$log" 2>&1 &
asan_tests=$!

# A failed release build or test still waits for the sanitizer tests, which clean up their loop
# images as they end.
echo "=== release build ==="
release_status=0
{ cmake --preset release && cmake --build --preset release && ctest --preset release; } ||
    release_status=$?

echo "=== asan tests (but the real-window ones) ==="
asan_status=0
wait "$asan_tests" || asan_status=$?
cat "$log"
[ "$release_status" -eq 0 ] || exit "$release_status"
[ "$asan_status" -eq 0 ] || exit "$asan_status"
echo "=== asan real-window tests ==="
ctest --preset asan --label-regex '^window$'
