#!/usr/bin/env bash
# Wipes the free space of real file systems made on loop images and counts what is left of a
# deleted file in each image: after a plain rm every copy of its marker is in the free blocks;
# after the wipe none may be, except where a snapshot still holds the blocks. On ext4 the
# deletion and the wipe run back to back, with no sync between them. Also: a SIGKILL in the
# middle of the fill leaves the free space as it was and no file, a stop releases the space and
# says so, the refusals exit with 2 and write nothing, a file system without a free inode fails, a
# flush refused once the fill is released fails the pass, an image on copy-on-write storage names
# the outer file system and exits 3, only the wipe's own leftovers are removed, and the notes hold
# for the file system and the user.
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

schema="${BASH_SOURCE%/*}/../../report_json/schema/report-2.schema.json"
checker="${BASH_SOURCE%/*}/../cli/check_report.py"

# check_report REPORT EXIT_STATUS EXPRESSION...: the wipe's report follows the schema, its summary
# agrees with its one target and with the exit status, and each Python expression about it (r: the
# document, t: its targets, f: the free-space target's free_space section) holds.
check_report() {
    python3 -c "import jsonschema" 2>/dev/null || { echo "report not checked: python3 has no jsonschema" >&2; return 0; }
    python3 "$checker" "$schema" "$@"
}

# The blocks in use, as df counts them.
used_blocks() {
    stat -f -c '%b %f' "$1" | awk '{ print $1 - $2 }'
}

wipe() {
    "$cli" --free-space "$@"
}

# marker_case NAME SIZE MKFS...: marker file, plain rm, wipe, unmount, count. With
# back_to_back=yes the wipe follows the rm at once, with no sync and no look at the image between
# them, as a user would run them; with flash=yes the loop device says it is not rotational.
marker_case() {
    local name=$1 size=$2
    shift 2
    new_image "$name" "$size" "$@" || return 0
    local mount=$mounted image=$image_of_mount err="$work/$name.stderr"
    local device
    device=$(findmnt -n -o SOURCE "$mount")
    if [ "${flash:-}" = yes ]; then
        # Taken for flash, ext4 leaves the small free fragments for last; its clusters kept back
        # from every writer then hold a file deleted a moment ago.
        umount "$mount" && echo 0 >"/sys/block/${device##*/}/queue/rotational" && mount "$device" "$mount" ||
            fail "$name: the loop device cannot be made to look like flash"
    fi
    local reserve=/sys/fs/ext4/${device##*/}/reserved_clusters reserve_before=
    [ -r "$reserve" ] && reserve_before=$(cat "$reserve")
    write_marker_file "$mount/secret.txt"
    local before after_rm=- after status used_before
    before=$(count_markers "$image")
    used_before=$(used_blocks "$mount")
    if [ "${back_to_back:-}" = yes ]; then
        rm "$mount/secret.txt" && wipe "$mount" 2>"$err"
        status=$?
    else
        rm "$mount/secret.txt" && sync -f "$mount"
        after_rm=$(count_markers "$image")
        used_before=$(used_blocks "$mount")
        wipe "$mount" 2>"$err"
        status=$?
    fi
    [ "$(used_blocks "$mount")" -le $((used_before + 64)) ] ||
        fail "$name: the free space did not come back: $(df -h "$mount" | tail -1)"
    [ -z "$(ls -A "$mount" | grep -v lost+found)" ] || fail "$name: files left: $(ls -A "$mount")"
    [ -z "$reserve_before" ] || [ "$(cat "$reserve")" = "$reserve_before" ] ||
        fail "$name: ext4's reserved clusters were $reserve_before, now $(cat "$reserve")"
    umount "$mount"
    after=$(count_markers "$image")
    rows+=("$name|$before|$after_rm|$after|$(written_vs_free "$err")|$(seconds_full "$err")")
    [ "$status" -eq 0 ] || fail "$name: exit status $status: $(tail -3 "$err")"
    [ "$before" -eq "$marker_repeats" ] || fail "$name: the marker file holds $before copies"
    [ "$after_rm" = - ] || [ "$after_rm" -gt 0 ] || fail "$name: rm alone left no copy; the case shows nothing"
    [ "$after" -eq 0 ] || fail "$name: $after copies of the marker left after the wipe"
    # Not a terminal: the outcome, not a line per per cent. Nothing else ran: nothing came free.
    ! grep -q 'Wiping free space' "$err" || fail "$name: progress lines in a log: $(grep -c 'Wiping free space' "$err")"
    ! grep -q 'came free during the wipe' "$err" || fail "$name: says space came free: $(grep 'came free' "$err")"
    [ "$(percent_written "$err")" -le 100 ] || fail "$name: more than 100% written: $(written_vs_free "$err")"
}

percent_written() {
    sed -n 's/^Done\. Wrote .* of free space (\([0-9]*\)%).*/\1/p' "$1"
}

written_vs_free() {
    sed -n 's/^Done\. Wrote \([0-9,]*\) bytes over \([0-9,]*\) bytes of free space (\([0-9]*%\)).*/\1 of \2 (\3)/p' "$1"
}

seconds_full() {
    sed -n 's/.*The disk was full for \([0-9.]*\) s\..*/\1/p' "$1"
}

stage "marker in the free blocks after plain rm"
# XFS refuses file systems under 300 MiB; the images are sparse until filled.
back_to_back=yes flash=yes marker_case ext4 128M mkfs.ext4 -q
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

stage "a file system without O_TMPFILE: the fill file has a hidden name for a moment"
if new_image vfat 64M mkfs.vfat; then
    mount=$mounted image=$image_of_mount
    write_marker_file "$mount/secret.txt"
    rm "$mount/secret.txt" && sync -f "$mount"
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

stage "a wipe killed while its fill file has a name: the next wipe removes that file and no other"
if ! command -v strace >/dev/null; then
    echo "skipped leftovers: strace is not installed"
elif new_image leftovers 64M mkfs.ext4 -q; then
    mount=$mounted
    # O_TMPFILE refused, as FAT refuses it, and a SIGKILL as the fill file's name is removed:
    # the one moment that leaves a file behind. The opens in the folder are the folder itself,
    # the folder again to list an earlier wipe's leftovers, and then the fill file.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -o /dev/null -P "$mount" -e trace=openat,unlinkat \
        -e inject=openat:error=EOPNOTSUPP:when=3 -e inject=unlinkat:error=EPERM:signal=KILL:when=1 \
        "$cli" --free-space "$mount" >/dev/null 2>&1
    leftover=$(cd "$mount" && ls -A | grep '^\.velloran-free-space-')
    if [ -z "$leftover" ]; then
        fail "leftovers: the killed wipe left no fill file; the case shows nothing"
    else
        # Files of the same name that the wipe did not make, each kept: empty, a copy of the
        # leftover under another name, one of another user, one that others may write.
        : >"$mount/.velloran-free-space-1-1"
        cp "$mount/$leftover" "$mount/.velloran-free-space-2-1"
        printf 'velloran free-space fill file .velloran-free-space-3-1\n' >"$mount/.velloran-free-space-3-1"
        chmod 0600 "$mount/.velloran-free-space-3-1" && chown nobody: "$mount/.velloran-free-space-3-1"
        printf 'velloran free-space fill file .velloran-free-space-4-1\n' >"$mount/.velloran-free-space-4-1"
        chmod 0666 "$mount/.velloran-free-space-4-1"
        wipe "$mount" 2>"$work/leftovers.stderr"
        status=$?
        left=$(cd "$mount" && ls -A | grep -v lost+found | tr '\n' ' ')
        rows+=("leftovers|-|-|-|left: $left|exit $status")
        [ "$status" -eq 0 ] || fail "leftovers: exit status $status: $(tail -2 "$work/leftovers.stderr")"
        [ "$left" = ".velloran-free-space-1-1 .velloran-free-space-2-1 .velloran-free-space-3-1 .velloran-free-space-4-1 " ] ||
            fail "leftovers: left in the folder: $left"
        grep -q '^note: Removed 1 fill file that an earlier wipe, ended at the wrong moment, had left\.$' \
            "$work/leftovers.stderr" || fail "leftovers: the removal is not told: $(cat "$work/leftovers.stderr")"
    fi
fi

stage "no free inode: the fill file cannot be made, and the wipe fails saying why"
if new_image no-inode 64M mkfs.ext4 -q -N 16; then
    mount=$mounted
    for ((i = 0; i < 64; i++)); do : >"$mount/f$i" 2>/dev/null || break; done
    used_before=$(used_blocks "$mount")
    wipe "$mount" --report "$work/no-inode.json" 2>"$work/no-inode.stderr"
    status=$?
    rows+=("no free inode|-|-|-|$(tail -1 "$work/no-inode.stderr" | head -c 70)|exit $status")
    [ "$status" -eq 1 ] || fail "no inode: exit status $status, expected 1: $(tail -2 "$work/no-inode.stderr")"
    grep -q '^Could not wipe the free space: Could not make the fill file: the file system has no free inode left' \
        "$work/no-inode.stderr" || fail "no inode: message: $(tail -2 "$work/no-inode.stderr")"
    ! grep -q '^Done' "$work/no-inode.stderr" || fail "no inode: says Done"
    [ "$(used_blocks "$mount")" -le $((used_before + 64)) ] || fail "no inode: blocks left in use"
    problems=$(check_report "$work/no-inode.json" 1 't[0]["kind"] == "free_space"' \
        't[0]["outcome"] == "failed"' 'r["summary"]["failed"] == 1' 'f["written"] == 0' \
        '"no free inode" in t[0]["message"]' 'f["failed_step"] == "no_free_inode"' \
        't[0]["operation"] == "openat" and t[0]["errno_name"] == "ENOSPC"') ||
        fail "no inode: report: $problems"
fi

stage "a report of the wipe, and no progress lines when quiet"
if command -v python3 >/dev/null && python3 -c 'import jsonschema' 2>/dev/null &&
    new_image report 64M mkfs.ext4 -q; then
    mount=$mounted
    wipe "$mount" -q --report "$work/wipe.json" 2>"$work/report.stderr"
    status=$?
    rows+=("report of the wipe|-|-|-|$(wc -l <"$work/report.stderr") lines with -q|exit $status")
    [ "$status" -eq 0 ] || fail "report: exit status $status: $(tail -2 "$work/report.stderr")"
    # The notes only: no headline, no per cent, no closing line.
    ! grep -qv '^note: ' "$work/report.stderr" || fail "report: -q printed: $(grep -v '^note: ' "$work/report.stderr")"
    problems=$(check_report "$work/wipe.json" 0 't[0]["kind"] == "free_space"' \
        't[0]["outcome"] == "complete"' "t[0]['path'] == '$mount'" "t[0]['mount_point'] == '$mount'" \
        't[0]["file_system"] == "ext4"' 'f["written"] >= f["free_before"] * 0.99' \
        'f["percent_written"] == 100' 't[0]["passes_complete"] == 1' 'f["outer_storage"] is None' \
        't[0]["message"].startswith("Done. Wrote ")' 't[0]["errno"] is None' \
        'any("Other programs that write" in n for n in f["notes"])' \
        'r["method"]["passes"] == 1 and not r["method"]["delete"]') ||
        fail "report: $problems"
else
    echo "skipped report: python3 with jsonschema is not installed, or no image"
fi

stage "ext4 in an image file on btrfs: the outer copies remain, the outer file system is named"
if new_image cow-host 384M mkfs.btrfs -q; then
    host=$mounted host_image=$image_of_mount
    truncate -s 128M "$host/inner.img"
    if loop=$(losetup -f --show "$host/inner.img"); then
        inner_loops+=("$loop")
        if mkfs.ext4 -q "$loop" && mkdir -p "$work/inner" && mount "$loop" "$work/inner"; then
            mounts+=("$work/inner")
            write_marker_file "$work/inner/secret.txt"
            sync -f "$host"
            rm "$work/inner/secret.txt"
            wipe "$work/inner" --report "$work/cow.json" 2>"$work/cow.stderr"
            status=$?
            umount "$work/inner"
            sync -f "$host"
            inner=$(count_markers "$host/inner.img")
            outer=$(count_markers "$host_image")
            rows+=("ext4 image on btrfs|$marker_repeats|-|inner $inner, outer $outer|$(written_vs_free "$work/cow.stderr")|exit $status")
            [ "$status" -eq 3 ] || fail "image on btrfs: exit status $status, expected 3: $(tail -2 "$work/cow.stderr")"
            grep -q "^note: This file system lies in an image file, $host/inner.img, on $host (btrfs), .*Wipe the free space of $host (btrfs) as well\.$" \
                "$work/cow.stderr" || fail "image on btrfs: the outer file system is not named: $(cat "$work/cow.stderr")"
            [ "$inner" -eq 0 ] || fail "image on btrfs: $inner copies left inside the image"
            [ "$outer" -gt 0 ] || fail "image on btrfs: no copy in the outer storage; the case shows nothing"
            problems=$(check_report "$work/cow.json" 3 't[0]["outcome"] == "may_survive"' \
                'r["summary"]["may_survive"] == 1' "f['outer_storage']['mount_point'] == '$host'" \
                'f["outer_storage"]["file_system"] == "btrfs"') || fail "image on btrfs: report: $problems"
        fi
    fi
fi

stage "the notes hold for the user and the file system"
# as_nobody_case NAME EXPECT_RESERVE SIZE MKFS...: an ordinary user wipes a folder of its own on
# the image; the note on blocks kept for root is there only where they are kept from that user.
as_nobody_case() {
    local name=$1 expect=$2 size=$3
    shift 3
    new_image "$name" "$size" "$@" || return 0
    local mount=$mounted status
    mkdir "$mount/nobody" && chown nobody: "$mount/nobody"
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$cli" --free-space "$mount/nobody" \
        2>"$work/$name.stderr"
    status=$?
    local said=no
    grep -q 'kept for root' "$work/$name.stderr" && said=yes
    rows+=("$name as nobody|-|-|-|reserve named: $said, $(written_vs_free "$work/$name.stderr")|exit $status")
    [ "$status" -eq 0 ] || fail "$name: exit status $status: $(tail -2 "$work/$name.stderr")"
    [ "$said" = "$expect" ] || fail "$name: blocks kept for root named: $said, expected $expect: $(cat "$work/$name.stderr")"
}
# The ordinary user reaches its folders through the work folder.
chmod o+x "$work"
as_nobody_case ext4-user yes 128M mkfs.ext4 -q
mount_options=resuid=65534 as_nobody_case ext4-resuid no 128M mkfs.ext4 -q
as_nobody_case btrfs-user no 256M mkfs.btrfs -q

if new_image btrfs-qgroup 256M mkfs.btrfs -q; then
    mount=$mounted
    if btrfs quota enable "$mount" 2>/dev/null && btrfs qgroup limit 48M "$mount" 2>/dev/null; then
        wipe "$mount" 2>"$work/qgroup.stderr"
        status=$?
        rows+=("btrfs quota group, as root|-|-|-|$(written_vs_free "$work/qgroup.stderr")|exit $status")
        [ "$status" -eq 0 ] || fail "qgroup: exit status $status: $(tail -2 "$work/qgroup.stderr")"
        grep -q "^note: A btrfs quota group's limit ended the fill before the disk was full; the limit binds root as well" \
            "$work/qgroup.stderr" || fail "qgroup: the limit is not named: $(cat "$work/qgroup.stderr")"
    else
        echo "skipped btrfs quota group: quotas cannot be enabled here"
    fi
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

stage "the file system cannot be flushed after the release: the pass fails, and says so"
if ! command -v strace >/dev/null; then
    echo "skipped release-flush: strace is not installed"
elif new_image release-flush 64M mkfs.ext4 -q; then
    mount=$mounted
    # A wipe that goes well counts its syncfs calls: the last is the one made once the fill files
    # are released (the others come before the pass and after the fill).
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -o "$work/release-flush.trace" -e trace=syncfs \
        "$cli" --free-space "$mount" --passes 1 >/dev/null 2>&1
    last=$(grep -c 'syncfs(' "$work/release-flush.trace")
    used_before=$(used_blocks "$mount")
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -o /dev/null -e trace=syncfs -e inject=syncfs:error=EIO:when="$last" \
        "$cli" --free-space "$mount" --passes 1 2>"$work/release-flush.stderr"
    status=$?
    rows+=("release-flush|-|-|-|syncfs $last of $last refused; used blocks $used_before before, $(used_blocks "$mount") after|exit $status")
    [ "$status" -eq 1 ] || fail "release-flush: exit status $status, expected 1"
    grep -q "^Could not wipe the free space: Could not write the file system's pending changes: Input/output error. The fill files are gone.$" \
        "$work/release-flush.stderr" || fail "release-flush: message: $(tail -2 "$work/release-flush.stderr")"
    [ "$(used_blocks "$mount")" -le $((used_before + 64)) ] ||
        fail "release-flush: the space was not released"
    [ -z "$(ls -A "$mount" | grep -v lost+found)" ] ||
        fail "release-flush: files left: $(ls -A "$mount")"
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
    written=$(sed -n 's/^Done\. Wrote \([0-9,]*\) bytes over \([0-9,]*\) bytes.*/\1 \2/p' "$work/freed.stderr" | tr -d ,)
    rows+=("freed meanwhile (writes slowed)|-|-|-|$(written_vs_free "$work/freed.stderr")|$(seconds_full "$work/freed.stderr")")
    [ "$status" -eq 0 ] || fail "freed: exit status $status: $(tail -2 "$work/freed.stderr")"
    # The space freed meanwhile is filled too: more is written than was free at the start.
    read -r wrote free <<<"${written:-0 1}"
    [ "$wrote" -gt $((free * 6 / 5)) ] || fail "freed: the fill did not go on into the freed space"
fi

stage "signals in the middle of the fill"
stop_case sigkill KILL 137
stop_case sigterm TERM 143

stage "refusals: exit 2 and nothing written"
mkdir -p "$work/tmpfs"
mount -t tmpfs -o size=16M tmpfs "$work/tmpfs" && mounts+=("$work/tmpfs")
readonly_ok=no
if new_image readonly 64M mkfs.ext4 -q; then
    mount -o remount,ro "$mounted" && readonly_ok=yes
fi
# The options of the file job are refused on a file system that could be wiped: a wipe there
# would show.
options_image=
if new_image options 64M mkfs.ext4 -q; then
    options_image=$mounted
fi
# The rows that must be refused for their arguments point at a folder on that image too, never at
# the machine's own disk: were the refusal ever lost, the wipe would fill only the image.
plain=$options_image/plain
if [ -n "$options_image" ]; then
    mkdir -p "$plain"
    : >"$plain/file"
    sync -f "$options_image"
    options_used=$(used_blocks "$options_image")
fi
# name | arguments | what the message must say
refusals=(
    "tmpfs|$work/tmpfs|has no free blocks to wipe"
    "proc|/proc|made up by the kernel"
    "sysfs|/sys|made up by the kernel"
    "missing folder|$work/missing|No such file or directory"
    "a file, not a folder|$plain/file|is not a folder"
    "empty path||no folder was given"
    "bad passes|$plain --passes 0|number of passes"
    "bad pattern|$plain --pattern 9|Choose what to overwrite"
    "no custom byte|$plain --pattern 5|Enter a byte value in hex"
    "a file as well|$plain $plain/file|not both"
    "--verify|$options_image --verify|--verify belongs to the overwrite of files"
    "--refuse-unsafe|$options_image --refuse-unsafe|--refuse-unsafe belongs to the overwrite"
    "--delete|$options_image --delete|--delete belongs to the overwrite"
    "-r|$options_image -r|--recursive belongs to the overwrite"
    "-z|$options_image -z|--zero belongs to the overwrite"
    "-f|$options_image -f|--force belongs to the overwrite"
)
[ "$readonly_ok" = yes ] && refusals+=("read-only mount|$work/readonly|mounted read-only")
if [ -z "$options_image" ]; then
    for ((i = ${#refusals[@]} - 1; i >= 0; i--)); do
        [[ ${refusals[$i]} == *"|$plain"* || ${refusals[$i]} == *belongs* ]] && unset 'refusals[i]'
    done
fi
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
[ -z "$options_image" ] || [ "$(used_blocks "$options_image")" -le $((options_used + 64)) ] ||
    fail "refusals on an ext4 image: the free space was written"

finish "file system | copies before | after plain rm | after the wipe | bytes written vs free | seconds full"
