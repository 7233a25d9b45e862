#!/usr/bin/env bash
# Installs what is missing, builds Velloran with warnings as errors and runs every test: the
# optimised build (the release preset, which the package is made from) with its tests, and then
# the build under AddressSanitizer and UndefinedBehaviorSanitizer with every test again. The tests
# run two at a time; the ones that make loop images (label "loop") or show real windows (label
# "window") run one at a time, and only in the sanitizer build, as running them twice would find
# nothing more.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
for preset in release asan; do
    echo "=== $preset build ==="
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
