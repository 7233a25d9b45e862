#!/usr/bin/env bash
# Deep and long trees: the memory velloran-cli takes for a chain of folders DEPTH deep, and
# whether it removes what `rm -r` removes.
#
#   bench/deep_tree.sh                          # builds the release velloran-cli
#   CLI=/path/to/velloran-cli DEPTH=20000 bench/deep_tree.sh
#
# Needs root: the trees live in a memory file system (tmpfs, without swap an in-place storage)
# mounted for the run, so that the benchmark measures the walk and not the disk's flushes, and
# nothing of this machine's is touched. First: a chain of DEPTH folders with a small file in
# each, overwritten with one pass and removed by `velloran-cli -n1 -u -r -q`, its peak memory
# (maximum resident set) from /usr/bin/time, its time and exit status, against `rm -r` on the same
# chain. The goal is at most 64 MiB for a chain 20,000 deep. Then: 17 levels of 252-byte names
# (a path of over 4,300 bytes, longer than PATH_MAX), removed by both.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
depth=${DEPTH:-20000}
[ "$(id -u)" -eq 0 ] || { echo "needs root for the memory file system" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

if [ -z "${CLI:-}" ]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build "$root/build/release" --target velloran-cli >/dev/null
    CLI=$root/build/release/cli/velloran-cli
fi

work=$(mktemp -d)
cleanup() {
    cd /
    umount "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mount -t tmpfs -o size=1G,nr_inodes=0 tmpfs "$work"
cd "$work"

# A chain of depth folders named d, a file f in each (its contents: "secret"); or levels named
# by a repeated letter of 252 bytes with one file at the bottom (long = 1).
make_tree() {
    python3 - "$1" "$2" "$3" <<'PY'
import os, sys
top, depth, long_names = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
os.mkdir(top)
fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
for level in range(depth):
    if not long_names or level == depth - 1:
        f = os.open("f", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(f, b"secret")
        os.close(f)
    if level == depth - 1:
        break
    name = chr(ord("a") + level % 26) * 252 if long_names else "d"
    os.mkdir(name, dir_fd=fd)
    below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = below
os.close(fd)
PY
}

# Runs a command on the tree, prints its peak memory, time and exit status, and whether the tree
# is gone.
measure() {
    local label=$1
    shift
    local status=0
    /usr/bin/time -f "%M %e" -o "$work/time" "$@" 2>"$work/err" >/dev/null || status=$?
    read -r kib seconds <"$work/time"
    local left=gone
    [ -e tree ] && left="NOT removed"
    printf '%-34s %8.1f MiB %9.2f s  exit %-3s %s\n' "$label" "$(bc -l <<<"$kib/1024")" \
        "$seconds" "$status" "$left"
    [ "$status" -eq 0 ] || tail -n 3 "$work/err"
    rm -rf tree 2>/dev/null || true
}

echo "chain of $depth folders, a file in each ($CLI)"
make_tree tree "$depth" 0
measure "velloran-cli -n1 -u -r -q" "$CLI" -n1 -u -r -q tree
make_tree tree "$depth" 0
measure "rm -r" rm -r tree

echo "17 levels of 252-byte names, a file at the bottom"
make_tree tree 17 1
measure "velloran-cli -n1 -u -r -q" "$CLI" -n1 -u -r -q tree
make_tree tree 17 1
measure "rm -r" rm -r tree
