#!/usr/bin/env bash
# Times velloran-cli against its peers on the same file, in memory (/dev/shm) and on the working
# disk, and prints each one's throughput and the ratios.
#
#   bench/compare_tools.sh            # 512 MiB files, best of 3 rounds
#   SIZE_MIB=1024 ROUNDS=5 bench/compare_tools.sh
#
# Peers: GNU shred -n 3 (three random passes, each flushed) and one pass of
# dd if=/dev/zero conv=notrunc bs=64K (plus conv=fdatasync on disk, so that it also waits for the
# device). velloran-cli runs 3 passes of patterns 0, 2 and 6, each flushed to the device.
# Throughput is bytes written per second over all passes, so one pass of dd compares with three
# of the others.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${SIZE_MIB:-512}
rounds=${ROUNDS:-3}
bytes=$((size_mib * 1024 * 1024))

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target velloran-cli >/dev/null
cli=$root/build/release/cli/velloran-cli

disk_dir=$root/build/bench-files
mkdir -p "$disk_dir"
shm_file=/dev/shm/velloran-bench-$$.bin
disk_file=$disk_dir/velloran-bench-$$.bin
trap 'rm -f "$shm_file" "$disk_file"' EXIT

# Best wall time of $rounds runs, in nanoseconds.
best_time() {
    local best=0 start end elapsed
    for ((round = 0; round < rounds; round++)); do
        sync
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        elapsed=$((end - start))
        if ((best == 0 || elapsed < best)); then best=$elapsed; fi
    done
    echo "$best"
}

report() {  # location name passes nanoseconds shred_rate dd_rate
    awk -v where="$1" -v name="$2" -v passes="$3" -v ns="$4" -v shred="$5" -v dd="$6" -v bytes="$bytes" '
        BEGIN {
            rate = bytes * passes / (ns / 1e9) / 1e6
            line = sprintf("%-9s %-26s %8.3f s %9.0f MB/s", where, name, ns / 1e9, rate)
            if (shred > 0) line = line sprintf("   %5.2f x shred", rate / shred)
            if (dd > 0) line = line sprintf("   %5.2f x dd", rate / dd)
            print line
        }'
}

rate_of() {  # passes nanoseconds
    awk -v passes="$1" -v ns="$2" -v bytes="$bytes" 'BEGIN { printf "%.3f", bytes * passes / (ns / 1e9) / 1e6 }'
}

echo "File size ${size_mib} MiB, best of ${rounds} rounds. $(nproc) cores, $(uname -r)."
for location in shm disk; do
    if [ "$location" = shm ]; then file=$shm_file; where=/dev/shm; sync_flag=; else
        file=$disk_file; where=disk; sync_flag=conv=fdatasync,notrunc; fi
    dd if=/dev/zero of="$file" bs=1M count="$size_mib" status=none conv=fsync

    dd_ns=$(best_time dd if=/dev/zero of="$file" bs=64K count=$((bytes / 65536)) ${sync_flag:-conv=notrunc})
    shred_ns=$(best_time shred -n 3 "$file")
    dd_rate=$(rate_of 1 "$dd_ns")
    shred_rate=$(rate_of 3 "$shred_ns")
    report "$where" "dd bs=64K (1 pass)" 1 "$dd_ns" 0 0
    report "$where" "shred -n 3" 3 "$shred_ns" 0 "$dd_rate"
    for pattern in 0 2 6; do
        ns=$(best_time "$cli" --passes 3 --pattern "$pattern" --custom "Velloran was here. " "$file")
        report "$where" "velloran-cli --pattern $pattern" 3 "$ns" "$shred_rate" "$dd_rate"
    done
    rm -f "$file"
done
