#!/usr/bin/env bash
# The memory of a job's report: the peak resident memory of `velloran-cli -n1 -r -u -q --report`
# over a tree of COUNT one-byte files (folders of 1,000), against the same job without --report.
# The report is written as the job goes, so the two should differ by a constant, not by a share
# per file; the goal is a job of 1,000,000 files with --report in at most 64 MiB.
#
#   bench/report_memory.sh                 # 100,000 files, the dev build's velloran-cli
#   bench/report_memory.sh 1000000
#   CLI=/path/to/velloran-cli KEEP=1 bench/report_memory.sh 20000
#   BASELINE=0 bench/report_memory.sh 1000000   # only the run with --report (half the time)
#
# The tree is made in a temporary folder under /dev/shm (memory, no flush per file: the job's own
# costs, not the disk's, are measured; PLACE=folder puts it elsewhere); KEEP=1 leaves out the
# deletion. Needs /usr/bin/time (Debian package time).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-100000}
cli=${CLI:-$root/build/dev/cli/velloran-cli}
[ -x "$cli" ] || { echo "no velloran-cli at $cli (cmake --build --preset dev --target velloran-cli)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
delete=(-u)
[ "${KEEP:-0}" = 1 ] && delete=()

work=$(mktemp -d "${PLACE:-/dev/shm}/velloran-report-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

make_tree() {
    python3 - "$1" "$count" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    if i % 1000 == 0:
        folder = os.path.join(root, "folder-%04d" % (i // 1000))
        os.makedirs(folder)
    with open(os.path.join(folder, "file-%03d" % (i % 1000)), "wb") as f:
        f.write(b"x")
PY
}

# run NAME ARGS...: the job over a fresh tree; prints its peak memory in KiB and its time.
run() {
    local name=$1 status
    shift
    rm -rf "$work/tree" && mkdir "$work/tree" && make_tree "$work/tree"
    status=0
    /usr/bin/time -f "%M %e" -o "$work/$name.time" "$cli" -n1 -r -q "${delete[@]}" "$@" "$work/tree" \
        2>"$work/$name.err" || status=$?
    [ "$status" -eq 0 ] || { echo "$name: exit status $status: $(tail -3 "$work/$name.err")" >&2; exit 1; }
    read -r kib seconds <"$work/$name.time"
    printf '%-16s peak %8.1f MiB  %7.1f s\n' "$name" "$(echo "$kib / 1024" | bc -l)" "$seconds"
    eval "${name//-/_}_kib=$kib"
}

echo "velloran-cli -n1 -r ${delete[*]} over $count one-byte files in $work"
[ "${BASELINE:-1}" = 0 ] || run without-report
run with-report --report "$work/report.json"
printf 'report: %.1f MiB on disk\n' "$(echo "$(stat -c %s "$work/report.json") / 1048576" | bc -l)"
if [ "${BASELINE:-1}" != 0 ]; then
    printf 'memory the report took: %.1f MiB, %.1f bytes per file\n' \
        "$(echo "($with_report_kib - $without_report_kib) / 1024" | bc -l)" \
        "$(echo "($with_report_kib - $without_report_kib) * 1024 / $count" | bc -l)"
fi
goal_kib=$((64 * 1024))
if [ "$with_report_kib" -le "$goal_kib" ]; then
    echo "within the goal of 64 MiB"
else
    echo "over the goal of 64 MiB"
fi
