#!/usr/bin/env bash
# Many small files: velloran-cli against GNU shred in the same run, on the same disk, and the time
# per file as a folder grows. Prints figures and the goals beside them; it is no test, and neither
# ctest nor CI runs it.
#
#   bench/many_files.sh                           # builds the release velloran-cli
#   CLI=/path/to/velloran-cli bench/many_files.sh
#   ROUNDS=3 PLACE=/var/tmp bench/many_files.sh    # the defaults
#   SCALES="1000 10000 100000" bench/many_files.sh # the folder sizes of the scaling table
#   FILES=10000 FILES3=2000 bench/many_files.sh    # the files of the 1-pass and 3-pass figures
#   TREE_FILES=1000000 bench/many_files.sh         # also the peak memory of a tree of that many
#
# Everything happens in a folder of its own under PLACE, which must be on a real disk (not tmpfs):
# the flushes are what is measured. Before each timed command the file system is synced, so that
# no run pays for the writes of the one before. Each figure is measured ROUNDS times, the tools
# taking turns, and printed as median (min-max), so that a machine shared with other work shows
# its spread; the ratios are of the medians.
#
#   1. 10,000 files of 4 KiB in one folder, 1 pass, deleted: velloran-cli -n1 -u -r on the folder
#      and shred -n1 -u on the files. Goals: at most 0.1 x shred and at most 0.3 ms per file.
#   2. 2,000 files of 4 KiB, 3 passes, deleted: -n3 against shred -n3 -u. Goal: at most 0.1 x.
#   3. 1,000, 10,000 and 100,000 files of 4 KiB in one folder, 1 pass, deleted: the time per file
#      of each. Goal: 100,000 within 20% of 1,000's per file.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${ROUNDS:-3}
place=${PLACE:-/var/tmp}
scales=${SCALES:-1000 10000 100000}
tree_files=${TREE_FILES:-0}
files=${FILES:-10000}
files3=${FILES3:-2000}

if [ -z "${CLI:-}" ]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build "$root/build/release" --target velloran-cli >/dev/null
    CLI=$root/build/release/cli/velloran-cli
fi
command -v shred >/dev/null || { echo "needs GNU shred (coreutils)" >&2; exit 1; }
case $(stat -f -c %T "$place") in
    tmpfs | ramfs) echo "$place is in memory; PLACE must be on a disk" >&2; exit 1 ;;
esac

work=$(mktemp -d "$place/velloran-many-files.XXXXXX")
trap 'rm -rf "$work"' EXIT

# make_folder FOLDER COUNT SIZE: COUNT files of SIZE random bytes, on the disk.
make_folder() {
    mkdir "$1"
    python3 - "$1" "$2" "$3" <<'PY'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = os.urandom(size)
for i in range(count):
    with open(os.path.join(folder, "file-%07d" % i), "wb") as f:
        f.write(data)
PY
    sync -f "$1"
}
# seconds COMMAND...: the wall time of COMMAND, which must succeed.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
velloran_run() { # FOLDER PASSES
    make_folder "$1" "$3" 4096
    seconds "$CLI" "-n$2" -u -q -r "$1"
    [ ! -e "$1" ] || { echo "velloran-cli left $1" >&2; exit 1; }
}
shred_run() { # FOLDER PASSES COUNT
    make_folder "$1" "$3" 4096
    # shellcheck disable=SC2016 # expanded by the inner shell
    seconds bash -c 'cd "$1" && exec shred "-n$2" -u -- *' _ "$1" "$2"
    [ -z "$(ls -A "$1")" ] || { echo "shred left files in $1" >&2; exit 1; }
    rmdir "$1"
}
# summary VALUES...: "median (min-max)" of the values; median VALUES...: the median alone.
median() {
    local sorted
    mapfile -t sorted < <(printf '%s\n' "$@" | sort -g)
    echo "${sorted[$((${#sorted[@]} / 2))]}"
}
summary() {
    local sorted
    mapfile -t sorted < <(printf '%s\n' "$@" | sort -g)
    printf '%.3f (%.3f-%.3f)' "$(median "$@")" "${sorted[0]}" "${sorted[-1]}"
}
verdict() { # CONDITION-AS-BC
    [ "$(echo "$1" | bc -l)" = 1 ] && echo met || echo "NOT met"
}

# compare COUNT PASSES: velloran-cli and shred taking turns, ROUNDS times each.
compare() {
    local count=$1 passes=$2 v=() s=() i vm
    for ((i = 0; i < rounds; i++)); do
        v+=("$(velloran_run "$work/v$i" "$passes" "$count")")
        s+=("$(shred_run "$work/s$i" "$passes" "$count")")
    done
    printf '%d files of 4 KiB, %d pass(es), deleted, %d rounds (seconds, median (min-max)):\n' \
        "$count" "$passes" "$rounds"
    printf '  velloran-cli -n%d -u -r   %s\n' "$passes" "$(summary "${v[@]}")"
    printf '  shred -n%d -u             %s\n' "$passes" "$(summary "${s[@]}")"
    vm=$(median "${v[@]}")
    ratio=$(echo "$vm / $(median "${s[@]}")" | bc -l)
    per_file=$(echo "$vm * 1000 / $count" | bc -l)
    printf '  ratio velloran / shred   %.3f  (goal <= 0.1: %s)\n' "$ratio" \
        "$(verdict "$ratio <= 0.1")"
    printf '  velloran ms per file     %.3f\n' "$per_file"
}

compare "$files" 1
printf '  goal <= 0.3 ms per file: %s\n' "$(verdict "$per_file <= 0.3")"
compare "$files3" 3

echo "One folder, 1 pass, deleted: time per file as the folder grows (ms, median (min-max)):"
first=
for count in $scales; do
    per=()
    for ((i = 0; i < rounds; i++)); do
        t=$(velloran_run "$work/scale$i" 1 "$count")
        per+=("$(echo "$t * 1000 / $count" | bc -l)")
    done
    last=$(median "${per[@]}")
    [ -n "$first" ] || first=$last
    printf '  %7d files  %s  x%.2f of the first\n' "$count" "$(summary "${per[@]}")" \
        "$(echo "$last / $first" | bc -l)"
done
printf '  goal: the last within 20%% of the first: %s\n' "$(verdict "$last <= $first * 1.2")"

if [ "$tree_files" -gt 0 ]; then
    [ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
    mkdir "$work/tree"
    python3 - "$work/tree" "$tree_files" <<'PY'
import os, sys
top, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    if i % 1000 == 0:
        folder = os.path.join(top, "folder-%05d" % (i // 1000), "inner")
        os.makedirs(folder)
    fd = os.open(os.path.join(folder, "f%07d" % i), os.O_WRONLY | os.O_CREAT, 0o644)
    os.write(fd, b"x")
    os.close(fd)
PY
    sync -f "$work/tree"
    /usr/bin/time -f '%M %e' -o "$work/time" "$CLI" -n1 -u -q -r "$work/tree"
    read -r peak elapsed < <(tail -n1 "$work/time")
    printf '%d one-byte files in a tree, 1 pass: peak memory %.1f MiB, %s s\n' \
        "$tree_files" "$(echo "$peak / 1024" | bc -l)" "$elapsed"
fi
