#!/usr/bin/env bash
# Filling a file system's free space: velloran-cli --free-space against
# dd if=/dev/zero of=F bs=1M oflag=direct filling the same free space of the same loop image.
#
# Usage: bench/free_space_fill.sh [VELLORAN_CLI]   (root; the default is the release build)
# FS=ext4|xfs|btrfs picks the file system (ext4), SIZE the image (1G), ROUNDS the rounds taken
# in turns (3; the median is printed). Prints each tool's throughput, velloran's against dd for
# zeros and for random bytes, velloran's peak memory and how long the disk stayed full (from the
# first "no space" to the release). Only the image this script makes is filled.
set -uo pipefail

cli=${1:-build/release/cli/velloran-cli}
fs=${FS:-ext4}
size=${SIZE:-1G}
rounds=${ROUNDS:-3}

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root to make and mount a loop image"
    exit 77
fi
[ -x "$cli" ] || { echo "no velloran-cli at $cli (cmake --preset release && cmake --build --preset release)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velloran-fill-bench.XXXXXX")
loop=""
cleanup() {
    mountpoint -q "$work/m" && umount "$work/m"
    [ -n "$loop" ] && losetup -d "$loop"
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

truncate -s "$size" "$work/image"
loop=$(losetup -f --show "$work/image")
"mkfs.$fs" -q "$loop" >/dev/null 2>&1 || "mkfs.$fs" "$loop" >/dev/null
mkdir "$work/m"
mount "$loop" "$work/m"

# Each fill starts from the same state: nothing of the last one in the page cache.
settle() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
}

# dd: seconds and bytes for one fill, its file removed afterwards.
run_dd() {
    settle
    local start end bytes
    start=$(date +%s.%N)
    dd if=/dev/zero of="$work/m/F" bs=1M oflag=direct status=none 2>/dev/null
    sync "$work/m/F"
    end=$(date +%s.%N)
    bytes=$(stat -c %s "$work/m/F")
    rm "$work/m/F"
    echo "$(echo "$end - $start" | bc) $bytes"
}

# velloran: seconds, bytes, peak memory (KiB) and seconds full for one fill with pattern $1.
run_velloran() {
    settle
    local out="$work/velloran.err" bytes full
    /usr/bin/time -f '%e %M' -o "$work/time" "$cli" --free-space "$work/m" --pattern "$1" 2>"$out"
    bytes=$(sed -n 's/^Done\. Wrote \([0-9,]*\) bytes.*/\1/p' "$out" | tr -d ',')
    full=$(sed -n 's/.*The disk was full for \([0-9.]*\) s\..*/\1/p' "$out")
    read -r seconds memory <"$work/time"
    echo "$seconds $bytes $memory $full"
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

declare -a dd_rate zero_rate random_rate memory full
for ((r = 1; r <= rounds; r++)); do
    read -r s b < <(run_dd)
    dd_rate+=("$(echo "$b / $s / 1048576" | bc -l)")
    read -r s b m f < <(run_velloran 0)
    zero_rate+=("$(echo "$b / $s / 1048576" | bc -l)")
    memory+=("$m") full+=("$f")
    read -r s b m f < <(run_velloran 2)
    random_rate+=("$(echo "$b / $s / 1048576" | bc -l)")
    memory+=("$m") full+=("$f")
done

dd_mid=$(printf '%s\n' "${dd_rate[@]}" | median)
zero_mid=$(printf '%s\n' "${zero_rate[@]}" | median)
random_mid=$(printf '%s\n' "${random_rate[@]}" | median)
echo "file system $fs, image $size, $rounds rounds (medians)"
printf 'dd bs=1M oflag=direct (zeros)  %8.1f MiB/s\n' "$dd_mid"
printf 'velloran zeros                  %8.1f MiB/s  %.2f x dd\n' "$zero_mid" "$(echo "$zero_mid / $dd_mid" | bc -l)"
printf 'velloran random bytes           %8.1f MiB/s  %.2f x dd\n' "$random_mid" "$(echo "$random_mid / $dd_mid" | bc -l)"
printf 'velloran peak memory            %8.1f MiB (largest)\n' "$(printf '%s\n' "${memory[@]}" | sort -g | tail -1 | awk '{ print $1 / 1024 }')"
printf 'seconds the disk stayed full    %8s s (largest: %s s)\n' "$(printf '%s\n' "${full[@]}" | median)" "$(printf '%s\n' "${full[@]}" | sort -g | tail -1)"
