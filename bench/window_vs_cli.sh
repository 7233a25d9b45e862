#!/usr/bin/env bash
# How much the main window adds to an overwrite: one run of 3 passes of zeros over the same 256 MiB
# file in /dev/shm, through the window (velloran-headless-run: the real window on Qt's offscreen
# platform, pressed and answered by a program) and through velloran-cli, best and median of RUNS
# each, taken in turns. The window's time runs from the confirmation to the completion question;
# the command line's is its whole process. Prints the ratio of the best times; the target is 1.1 at
# most.
#
#   bench/window_vs_cli.sh [RUNS]
#   PATTERN=3 bench/window_vs_cli.sh     # another pattern (0-4), e.g. one filled on a second thread
#
# Builds both programs with the bench preset (build/bench), unless BUILD_DIR names a build
# that has them already.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
pattern=${PATTERN:-0}
readonly size=$((256 * 1024 * 1024))

if [ -z "${BUILD_DIR:-}" ]; then
    BUILD_DIR="$root/build/bench"
    (cd "$root" && cmake --preset bench >/dev/null &&
        cmake --build --preset bench --target velloran-cli velloran-headless-run >/dev/null)
fi
cli="$BUILD_DIR/cli/velloran-cli"
window="$BUILD_DIR/bench/velloran-headless-run"
for program in "$cli" "$window"; do
    [ -x "$program" ] || { echo "missing $program" >&2; exit 1; }
done

file=$(mktemp /dev/shm/velloran-bench.XXXXXX)
trap 'rm -f "$file"' EXIT
head -c "$size" /dev/urandom >"$file"

now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.4f", ns / 1e9 }'; }

# One untimed run of each, so that both find the file's pages in memory alike.
"$cli" --passes 3 --pattern "$pattern" "$file" 2>/dev/null
QT_QPA_PLATFORM=offscreen "$window" --passes 3 --pattern "$pattern" "$file" >/dev/null 2>&1

cli_times=()
window_times=()
for _ in $(seq "$runs"); do
    start=$(now)
    "$cli" --passes 3 --pattern "$pattern" "$file" 2>/dev/null
    cli_times+=("$(seconds $(($(now) - start)))")
    window_times+=("$(QT_QPA_PLATFORM=offscreen "$window" --passes 3 --pattern "$pattern" "$file" 2>/dev/null)")
done

best() { printf '%s\n' "$@" | sort -g | head -n1; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cli_best=$(best "${cli_times[@]}")
window_best=$(best "${window_times[@]}")
echo "file: $((size / 1024 / 1024)) MiB in /dev/shm, 3 passes, pattern $pattern, $runs runs each"
echo "velloran-cli (whole process):          best $cli_best s, median $(median "${cli_times[@]}") s"
echo "window (confirmation to completion):   best $window_best s, median $(median "${window_times[@]}") s"
awk -v w="$window_best" -v c="$cli_best" \
    'BEGIN { printf "ratio window / cli: %.2f (target: 1.10 or less)\n", w / c }'
