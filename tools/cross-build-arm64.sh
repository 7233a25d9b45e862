#!/usr/bin/env bash
# Builds the engine, velloran-cli and the engine tests for 64-bit Arm with Debian's cross compiler
# (the arm64 preset), then runs the engine tests under qemu-user. CI runs it after the tests;
# it installs what is missing. The window is not built: its Qt would have to come for arm64 too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh --arm64
cmake --preset arm64
cmake --build --preset arm64
readelf -h build/arm64/cli/velloran-cli | grep 'Machine: *AArch64' >/dev/null || {
    echo "cross-build-arm64: FAIL: velloran-cli is not an arm64 program" >&2
    exit 1
}
# qemu-user shares this machine's kernel, so the tests run as they would natively, except that
# qemu keeps a thread of its own in the process and a joined thread stays in /proc/self/task a
# moment longer: the three tests that count the process's threads are left to the native run.
# The arm64 loader is started by name rather than with qemu's -L: -L also redirects absolute
# paths such as "/" into the arm64 library folder, which a walk from the root folder would follow.
qemu-aarch64 /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 --library-path /usr/aarch64-linux-gnu/lib \
    build/arm64/tests/engine/engine_tests --gtest_brief=1 \
    --gtest_filter='-*ThreadFillingChunkByChunk*:*EndsTheFillingThreadBeforeAnythingElse*:*TheFillingThreadTakesNoSignals*'

echo "cross-build-arm64: PASS"
