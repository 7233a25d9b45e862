#!/usr/bin/env bash
# Start-up cost: velloran-cli against GNU shred on a 4 KiB file in /dev/shm, where the write and
# the flush cost next to nothing and the time is that of starting and ending a process.
#
#   bench/startup.sh                               # builds the release velloran-cli
#   CLI=/path/to/velloran-cli bench/startup.sh     # another build, e.g. one from before a change
#   ROUNDS=9 RUNS=300 bench/startup.sh
#
# Needs hyperfine (Debian package hyperfine). The programs take turns, ROUNDS times RUNS runs
# each, so that a busy spell of a shared machine falls on both; each figure is the median over
# the rounds of hyperfine's median wall time, or of its mean processor time, which a loaded
# machine disturbs less.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${ROUNDS:-5}
runs=${RUNS:-200}
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

if [ -z "${CLI:-}" ]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build "$root/build/release" --target velloran-cli >/dev/null
    CLI=$root/build/release/cli/velloran-cli
fi

file=$(mktemp /dev/shm/velloran-startup.XXXXXX)
json=$(mktemp)
trap 'rm -f "$file" "$json"' EXIT
head -c 4096 /dev/urandom >"$file"

declare -A medians=() cpu=()
commands=("shred -n 1 $file" "$CLI --passes 1 --pattern 0 $file")
for ((round = 0; round < rounds; round++)); do
    for command in "${commands[@]}"; do
        hyperfine -N --warmup 20 --runs "$runs" --export-json "$json" "$command" >/dev/null 2>&1
        medians[$command]+="$(awk -F': ' '/"median"/ { gsub(",", "", $2); print $2 * 1000; exit }' "$json") "
        cpu[$command]+="$(awk -F': ' '/"user"|"system"/ { gsub(",", "", $2); sum += $2 * 1000 }
                                      END { print sum }' "$json") "
    done
done

median_of() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }
shred_ms=$(median_of "${medians[${commands[0]}]}")
cli_ms=$(median_of "${medians[${commands[1]}]}")
shred_cpu=$(median_of "${cpu[${commands[0]}]}")
cli_cpu=$(median_of "${cpu[${commands[1]}]}")
echo "4 KiB file in /dev/shm, one pass; median of $rounds rounds of $runs runs, turns taken"
echo "                wall time     processor time (user + system)"
echo "shred -n 1:    $shred_ms ms      $shred_cpu ms"
echo "velloran-cli:  $cli_ms ms      $cli_cpu ms   ($CLI)"
awk -v c="$cli_ms" -v s="$shred_ms" -v cc="$cli_cpu" -v sc="$shred_cpu" \
    'BEGIN { printf "ratio velloran-cli / shred: %.2f wall, %.2f processor\n", c / s, cc / sc }'
