#!/usr/bin/env bash
# Times velloran-cli against its peers on the same file, in memory (/dev/shm) and on the working
# disk, and prints a table of time ratios to dd (lower is better), how much of the file each tool
# leaves in the page cache on disk, and velloran-cli's peak memory.
#
#   bench/compare_tools.sh                       # 512 MiB files, median of 5 rounds
#   SIZE_MIB=1024 ROUNDS=7 bench/compare_tools.sh
#   CLI=/path/to/velloran-cli bench/compare_tools.sh   # measure another build, skip building
#   BASELINE=/path/to/old/velloran-cli bench/compare_tools.sh   # and an older build beside it
#
# Every figure is a whole process. The programs take turns within each round, so that a slow
# spell of a shared machine falls on all of them alike, and each figure is the median of the
# rounds. The reference is one pass of dd if=/dev/zero bs=64K conv=notrunc, times three; on disk
# dd also gets conv=fdatasync, so that it waits for the device as the others do. velloran-cli runs
# 3 passes of each of its seven patterns; GNU shred runs -n 3. On disk the page cache is dropped
# before every run when the script may (as root), so that no run inherits another's dirty pages.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${SIZE_MIB:-512}
rounds=${ROUNDS:-5}
bytes=$((size_mib * 1024 * 1024))
readonly passes=3
readonly custom_text="Velloran was here. "

cd "$root"
if [ -z "${CLI:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release --target velloran-cli >/dev/null
    CLI=$root/build/release/cli/velloran-cli
fi

disk_dir=$root/build/bench-files
mkdir -p "$disk_dir"
shm_file=/dev/shm/velloran-bench-$$.bin
disk_file=$disk_dir/velloran-bench-$$.bin
results=$(mktemp)
trap 'rm -f "$shm_file" "$disk_file" "$results"' EXIT

can_drop_caches=0
if [ -w /proc/sys/vm/drop_caches ]; then can_drop_caches=1; fi

tool_names=(dd shred p0 p1 p2 p3 p4 p5 p6)
declare -A label=(
    [dd]="dd bs=64K (x3)" [shred]="shred -n 3"
    [p0]="zeros" [p1]="ones" [p2]="random bytes" [p3]="random letters & numbers"
    [p4]="random digits" [p5]="custom byte" [p6]="custom text"
)
if [ -n "${BASELINE:-}" ]; then
    for pattern in 0 1 2 3 4 5 6; do
        tool_names+=("b$pattern")
        label[b$pattern]="baseline: ${label[p$pattern]}"
    done
fi

run_tool() {  # tool file location
    local tool=$1 file=$2 location=$3
    case $tool in
        dd)
            local flags=conv=notrunc
            if [ "$location" = disk ]; then flags=conv=notrunc,fdatasync; fi
            dd if=/dev/zero of="$file" bs=64K count=$((bytes / 65536)) "$flags" status=none
            ;;
        shred) shred -n "$passes" "$file" ;;
        p5) "$CLI" --passes "$passes" --pattern 5 --custom AA "$file" ;;
        p*) "$CLI" --passes "$passes" --pattern "${tool#p}" --custom "$custom_text" "$file" ;;
        b5) "$BASELINE" --passes "$passes" --pattern 5 --custom AA "$file" ;;
        b*) "$BASELINE" --passes "$passes" --pattern "${tool#b}" --custom "$custom_text" "$file" ;;
    esac
}

# Appends "location tool nanoseconds cached_bytes" to the results for one timed run.
time_tool() {  # tool file location
    local tool=$1 file=$2 location=$3 start end cached=0
    sync
    if [ "$location" = disk ] && ((can_drop_caches)); then echo 3 >/proc/sys/vm/drop_caches; fi
    start=$(date +%s%N)
    run_tool "$tool" "$file" "$location" >/dev/null 2>&1
    end=$(date +%s%N)
    if [ "$location" = disk ]; then
        cached=$(fincore --bytes --noheadings --output RES "$file" | tr -d ' ')
    fi
    echo "$location $tool $((end - start)) $cached" >>"$results"
}

echo "File size $size_mib MiB, $passes passes, median of $rounds rounds, turns taken in each round."
echo "$(nproc) cores, $(uname -r); velloran-cli: $CLI${BASELINE:+; baseline: $BASELINE}"
if ((!can_drop_caches)); then echo "(not root: the page cache is not dropped between disk runs)"; fi

for location in shm disk; do
    if [ "$location" = shm ]; then file=$shm_file; else file=$disk_file; fi
    dd if=/dev/zero of="$file" bs=1M count="$size_mib" status=none conv=fsync
    for ((round = 0; round < rounds; round++)); do
        for tool in "${tool_names[@]}"; do
            time_tool "$tool" "$file" "$location"
        done
    done
    rm -f "$file"
done

median() {  # location tool column
    awk -v where="$1" -v tool="$2" -v column="$3" '$1 == where && $2 == tool { print $column }' \
        "$results" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
largest() {  # location tool column
    awk -v where="$1" -v tool="$2" -v column="$3" '$1 == where && $2 == tool { print $column }' \
        "$results" | sort -g | tail -n1
}

echo
printf '%-36s %10s %10s %12s %14s %16s\n' "" "disk / dd" "tmpfs / dd" "shred/tmpfs" "disk seconds" "left in cache"
disk_dd=$(median disk dd 3)
shm_dd=$(median shm dd 3)
shm_shred=$(median shm shred 3)
for tool in "${tool_names[@]}"; do
    disk_ns=$(median disk "$tool" 3)
    shm_ns=$(median shm "$tool" 3)
    cached=$(largest disk "$tool" 4)
    awk -v name="${label[$tool]}" -v tool="$tool" -v disk="$disk_ns" -v shm="$shm_ns" \
        -v disk_dd="$disk_dd" -v shm_dd="$shm_dd" -v shred="$shm_shred" -v cached="$cached" \
        -v bytes="$bytes" '
        BEGIN {
            # dd writes one pass, the others three.
            reference = (tool == "dd") ? 1 : 3
            versus = sprintf("%.2fx faster", shred / shm)
            if (shm > shred) versus = sprintf("%.2fx slower", shm / shred)
            if (tool == "dd" || tool == "shred") versus = ""
            printf "%-36s %10.2f %10.2f %12s %14.3f %9.1f MiB %3.0f%%\n", name,
                   disk / (disk_dd * reference), shm / (shm_dd * reference), versus, disk / 1e9,
                   cached / 1048576, 100 * cached / bytes
        }'
done
echo "(ratios: median time over 3 x dd's median; shred/tmpfs: how velloran-cli compares with"
echo " shred -n 3 in /dev/shm; left in cache: the most of the file fincore found after a disk run)"

if [ -x /usr/bin/time ]; then
    head -c "$bytes" /dev/zero >"$shm_file"
    /usr/bin/time -f %M -o "$results" "$CLI" --passes 1 --pattern 3 "$shm_file" >/dev/null 2>&1
    peak=$(tail -n1 "$results")
    echo "velloran-cli peak memory (random letters & numbers, 1 pass): $((peak / 1024)).$(((peak % 1024) * 10 / 1024)) MiB"
fi
