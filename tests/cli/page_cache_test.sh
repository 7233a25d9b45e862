#!/usr/bin/env bash
# On a real ext4 file system, a run leaves (almost) none of the file in the page cache: each pass
# is flushed and then dropped from it, for a pattern filled once, a random one and the text.
#
#   page_cache_test.sh VELLORAN_CLI
#
# Needs root and a loop device for the ext4 image; otherwise it skips (exit 77) and says why.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 VELLORAN_CLI" >&2
    exit 2
fi
cli=$1
readonly size=$((32 * 1024 * 1024))
# fincore counts whole pages; a few may be read back by the length checks between passes.
readonly limit=$((size / 100))

skip() {
    echo "page_cache_test: SKIP: $*"
    exit 77
}
fail() {
    echo "page_cache_test: FAIL: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || skip "not root, so no loop image can be mounted"
for tool in mkfs.ext4 mount umount fincore; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
cleanup() {
    umount "$work/mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
truncate -s 96M "$work/ext4.img"
mkfs.ext4 -q -F "$work/ext4.img"
mkdir "$work/mnt"
mount -o loop "$work/ext4.img" "$work/mnt" 2>/dev/null || skip "no loop device could be attached"

file=$work/mnt/data.bin
cached() { fincore --bytes --noheadings --output RES "$file" | tr -d ' '; }
for pattern in 0 2 6; do
    head -c "$size" /dev/urandom >"$file"
    sync
    # Without this the test could not tell a clean run from a cache that happens to be empty.
    (($(cached) > limit)) || fail "the freshly written file is not in the page cache to begin with"
    # --custom only where the pattern takes one: the others refuse it.
    custom=()
    [ "$pattern" -eq 6 ] && custom=(--custom "cache ")
    "$cli" --passes 2 --pattern "$pattern" "${custom[@]}" "$file" 2>/dev/null ||
        fail "velloran-cli failed on pattern $pattern"
    left=$(cached)
    ((left <= limit)) || fail "pattern $pattern left $left of $size bytes in the page cache"
    [ "$(stat -c %s "$file")" -eq "$size" ] || fail "pattern $pattern changed the length"
done
echo "page_cache_test: PASS"
