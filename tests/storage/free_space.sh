#!/usr/bin/env bash
# Wipes the free space of real file systems made on loop images and counts what is left of a
# deleted file in each image: after a plain rm every copy of its marker is in the free blocks;
# after the wipe none may be, except where a snapshot still holds the blocks. Also: a SIGKILL in
# the middle of the fill leaves the free space as it was and no file, a stop releases the space
# and says so, and the refusals exit with 2 and write nothing.
#
# Usage: free_space.sh VELLORAN_CLI
# Needs root and loop devices (exits 77, which ctest counts as skipped, otherwise). A file system
# whose tool or kernel support is missing is skipped with a reason. Only the images this script
# makes are ever filled.
set -uo pipefail

cli=${1:?usage: free_space.sh VELLORAN_CLI}
# shellcheck source=tests/storage/loop_images.sh
. "${BASH_SOURCE%/*}/loop_images.sh" free-space

stage() {
    echo "== $1 (at ${SECONDS}s)"
}

# The blocks in use, as df counts them.
used_blocks() {
    stat -f -c '%b %f' "$1" | awk '{ print $1 - $2 }'
}

wipe() {
    "$cli" --free-space "$@"
}

# marker_case NAME SIZE MKFS...: marker file, plain rm, wipe, unmount, count.
marker_case() {
    local name=$1 size=$2
    shift 2
    new_image "$name" "$size" "$@" || return 0
    local mount=$mounted image=$image_of_mount err="$work/$name.stderr"
    write_marker_file "$mount/secret.txt"
    local before after_rm after status
    before=$(count_markers "$image")
    rm "$mount/secret.txt" && sync -f "$mount"
    after_rm=$(count_markers "$image")
    local used_before
    used_before=$(used_blocks "$mount")
    wipe "$mount" 2>"$err"
    status=$?
    [ "$(used_blocks "$mount")" -le $((used_before + 64)) ] ||
        fail "$name: the free space did not come back: $(df -h "$mount" | tail -1)"
    [ -z "$(ls -A "$mount" | grep -v lost+found)" ] || fail "$name: files left: $(ls -A "$mount")"
    umount "$mount"
    after=$(count_markers "$image")
    rows+=("$name|$before|$after_rm|$after|$(written_vs_free "$err")|$(seconds_full "$err")")
    [ "$status" -eq 0 ] || fail "$name: exit status $status: $(tail -3 "$err")"
    [ "$before" -eq "$marker_repeats" ] || fail "$name: the marker file holds $before copies"
    [ "$after_rm" -gt 0 ] || fail "$name: rm alone left no copy; the case shows nothing"
    [ "$after" -eq 0 ] || fail "$name: $after copies of the marker left after the wipe"
}

written_vs_free() {
    sed -n 's/^Done\. Wrote \([0-9,]*\) bytes over \([0-9,]*\) bytes of free space (\([0-9]*%\)).*/\1 of \2 (\3)/p' "$1"
}

seconds_full() {
    sed -n 's/.*The disk was full for \([0-9.]*\) s\..*/\1/p' "$1"
}

stage "marker in the free blocks after plain rm"
# XFS refuses file systems under 300 MiB; the images are sparse until filled.
marker_case ext4 128M mkfs.ext4 -q
marker_case xfs 320M mkfs.xfs -q
marker_case btrfs 256M mkfs.btrfs -q

stage "btrfs: velloran-cli --delete leaves the old blocks free; the wipe reaches them"
if new_image btrfs-delete 256M mkfs.btrfs -q; then
    mount=$mounted image=$image_of_mount
    write_marker_file "$mount/secret.txt"
    before=$(count_markers "$image")
    "$cli" --passes 1 --delete "$mount/secret.txt" 2>/dev/null
    sync -f "$mount"
    after_delete=$(count_markers "$image")
    wipe "$mount" 2>"$work/btrfs-delete.stderr"
    status=$?
    umount "$mount"
    after=$(count_markers "$image")
    rows+=("btrfs after --delete|$before|$after_delete|$after|$(written_vs_free "$work/btrfs-delete.stderr")|$(seconds_full "$work/btrfs-delete.stderr")")
    [ "$status" -eq 0 ] || fail "btrfs --delete: exit status $status"
    [ "$after_delete" -gt 0 ] || fail "btrfs --delete: no copy left by --delete; the case shows nothing"
    [ "$after" -eq 0 ] || fail "btrfs --delete: $after copies left after the wipe"
fi

stage "btrfs: a snapshot holds the file's blocks; the wipe says it cannot reach them"
if new_image btrfs-snapshot 256M mkfs.btrfs -q; then
    mount=$mounted image=$image_of_mount
    btrfs -q subvolume create "$mount/home" >/dev/null
    write_marker_file "$mount/home/secret.txt"
    btrfs -q subvolume snapshot -r "$mount/home" "$mount/snap" >/dev/null
    rm "$mount/home/secret.txt" && sync -f "$mount"
    after_rm=$(count_markers "$image")
    wipe "$mount" 2>"$work/btrfs-snapshot.stderr"
    status=$?
    umount "$mount"
    after=$(count_markers "$image")
    rows+=("btrfs with a snapshot|$marker_repeats|$after_rm|$after|$(written_vs_free "$work/btrfs-snapshot.stderr")|$(seconds_full "$work/btrfs-snapshot.stderr")")
    [ "$status" -eq 0 ] || fail "btrfs snapshot: exit status $status"
    grep -q 'has 1 snapshot: blocks that a snapshot holds are not free, and the wipe cannot reach them' \
        "$work/btrfs-snapshot.stderr" || fail "btrfs snapshot: not named: $(cat "$work/btrfs-snapshot.stderr")"
    [ "$after" -gt 0 ] || fail "btrfs snapshot: the snapshot's copies are gone; the case shows nothing"
fi

stage "a file system without O_TMPFILE: a hidden name, and what a killed run left goes first"
if new_image vfat 64M mkfs.vfat; then
    mount=$mounted image=$image_of_mount
    write_marker_file "$mount/secret.txt"
    rm "$mount/secret.txt" && sync -f "$mount"
    : >"$mount/.velloran-free-space-1-1"
    wipe "$mount" 2>"$work/vfat.stderr"
    status=$?
    left=$(ls -A "$mount")
    umount "$mount"
    after=$(count_markers "$image")
    rows+=("vfat (named fill file)|$marker_repeats|-|$after|$(written_vs_free "$work/vfat.stderr")|$(seconds_full "$work/vfat.stderr")")
    [ "$status" -eq 0 ] || fail "vfat: exit status $status: $(tail -2 "$work/vfat.stderr")"
    [ -z "$left" ] || fail "vfat: left in the folder: $left"
    [ "$after" -eq 0 ] || fail "vfat: $after copies left after the wipe"
fi

# stop_case NAME SIGNAL EXPECTED_STATUS: signals the wipe mid-fill and checks what is left.
stop_case() {
    local name=$1 signal=$2 expected=$3
    new_image "$name" 256M mkfs.ext4 -q || return 0
    local mount=$mounted used_before status pid i
    used_before=$(used_blocks "$mount")
    # Random bytes: slow enough to be caught in the middle.
    "$cli" --free-space "$mount" --pattern 2 2>"$work/$name.stderr" &
    pid=$!
    children+=("$pid")
    for ((i = 0; i < 200; i++)); do
        [ "$(used_blocks "$mount")" -gt $((used_before + 8192)) ] && break
        sleep 0.05
    done
    kill "-$signal" "$pid"
    { wait "$pid"; } 2>/dev/null
    status=$?
    # The kernel frees a file without a name once its last descriptor is gone.
    for ((i = 0; i < 50; i++)); do
        [ "$(used_blocks "$mount")" -le $((used_before + 64)) ] && break
        sleep 0.1
    done
    rows+=("$name|-|-|-|used blocks $used_before before, $(used_blocks "$mount") after|exit $status")
    [ "$status" -eq "$expected" ] || fail "$name: exit status $status, expected $expected"
    [ "$(used_blocks "$mount")" -le $((used_before + 64)) ] ||
        fail "$name: the free space did not come back: $(df "$mount" | tail -1)"
    [ -z "$(ls -A "$mount" | grep -v lost+found)" ] || fail "$name: files left: $(ls -A "$mount")"
    if [ "$signal" != KILL ]; then
        grep -q 'Stopped during pass 1 of 1: the free space is only partly wiped' \
            "$work/$name.stderr" || fail "$name: no stop message: $(tail -2 "$work/$name.stderr")"
    fi
}

stage "a disk that answers EIO instead of ENOSPC: a failure, and the space released"
if ! command -v strace >/dev/null; then
    echo "skipped eio: strace is not installed"
elif new_image eio 128M mkfs.ext4 -q; then
    mount=$mounted
    used_before=$(used_blocks "$mount")
    # LeakSanitizer cannot work under ptrace: a sanitizer build would abort at exit.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -o /dev/null -e trace=pwrite64 -e inject=pwrite64:error=EIO:when=40 \
        "$cli" --free-space "$mount" 2>"$work/eio.stderr"
    status=$?
    rows+=("eio|-|-|-|used blocks $used_before before, $(used_blocks "$mount") after|exit $status")
    [ "$status" -eq 1 ] || fail "eio: exit status $status, expected 1"
    grep -q '^Could not wipe the free space: Could not write the fill file at byte [0-9]*: Input/output error. The fill files are gone.$' \
        "$work/eio.stderr" || fail "eio: message: $(tail -2 "$work/eio.stderr")"
    [ "$(used_blocks "$mount")" -le $((used_before + 64)) ] || fail "eio: the space was not released"
    [ -z "$(ls -A "$mount" | grep -v lost+found)" ] || fail "eio: files left: $(ls -A "$mount")"
fi

stage "another program frees space during the fill: the fill goes on into it"
if command -v strace >/dev/null && new_image freed 128M mkfs.ext4 -q; then
    mount=$mounted
    head -c 40M /dev/urandom >"$mount/other" && sync -f "$mount"
    used_before=$(used_blocks "$mount")
    # Each write held back 10 ms: the fill takes seconds, and the other file goes half way.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -o /dev/null -e trace=pwrite64 -e inject=pwrite64:delay_exit=10000 \
        "$cli" --free-space "$mount" 2>"$work/freed.stderr" &
    pid=$!
    children+=("$pid")
    for ((i = 0; i < 400; i++)); do
        [ "$(used_blocks "$mount")" -gt $((used_before + 20000)) ] && break
        sleep 0.05
    done
    rm "$mount/other"
    wait "$pid"
    status=$?
    percent=$(sed -n 's/^Done\. Wrote .* of free space (\([0-9]*\)%).*/\1/p' "$work/freed.stderr")
    rows+=("freed meanwhile (writes slowed)|-|-|-|$(written_vs_free "$work/freed.stderr")|$(seconds_full "$work/freed.stderr")")
    [ "$status" -eq 0 ] || fail "freed: exit status $status: $(tail -2 "$work/freed.stderr")"
    [ "${percent:-0}" -gt 120 ] || fail "freed: the fill did not go on into the freed space"
fi

stage "signals in the middle of the fill"
stop_case sigkill KILL 137
stop_case sigterm TERM 143

stage "refusals: exit 2 and nothing written"
mkdir -p "$work/tmpfs" "$work/plain"
mount -t tmpfs -o size=16M tmpfs "$work/tmpfs" && mounts+=("$work/tmpfs")
readonly_ok=no
if new_image readonly 64M mkfs.ext4 -q; then
    mount -o remount,ro "$mounted" && readonly_ok=yes
fi
: >"$work/plain/file"
# name | arguments | what the message must say
refusals=(
    "tmpfs|$work/tmpfs|has no free blocks to wipe"
    "proc|/proc|made up by the kernel"
    "sysfs|/sys|made up by the kernel"
    "missing folder|$work/missing|No such file or directory"
    "a file, not a folder|$work/plain/file|is not a folder"
    "empty path||no folder was given"
    "bad passes|$work/plain --passes 0|number of passes"
    "bad pattern|$work/plain --pattern 9|pattern must be"
    "no custom byte|$work/plain --pattern 5|--custom must be a byte"
    "a file as well|$work/plain $work/plain/file|not both"
)
[ "$readonly_ok" = yes ] && refusals+=("read-only mount|$work/readonly|mounted read-only")
for row in "${refusals[@]}"; do
    IFS='|' read -r name args expect <<<"$row"
    # shellcheck disable=SC2086 # the arguments are words
    if [ -n "$args" ]; then
        "$cli" --free-space $args 2>"$work/refusal.stderr" >/dev/null
    else
        "$cli" --free-space "" 2>"$work/refusal.stderr" >/dev/null
    fi
    status=$?
    [ "$status" -eq 2 ] || fail "refusal '$name': exit status $status, expected 2"
    grep -qF -- "$expect" "$work/refusal.stderr" ||
        fail "refusal '$name': message: $(cat "$work/refusal.stderr")"
    rows+=("refused: $name|-|-|-|$(head -c 70 "$work/refusal.stderr" | head -1)|exit $status")
done
[ "$(ls -A "$work/tmpfs")" = "" ] || fail "tmpfs: something was written"

finish "file system | copies before | after plain rm | after the wipe | bytes written vs free | seconds full"
