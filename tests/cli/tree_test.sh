#!/usr/bin/env bash
# velloran-cli on real folder trees, for what only a real process shows: a stop in the middle of a
# job (SIGTERM), races reproduced by holding the process at a system call (strace), a mount point
# inside the tree, folders and files another user may not touch. Each case builds its own small
# tree, runs the command, checks what it printed, its exit status and what is left on disk, and
# adds a row to the table printed at the end (case | what velloran-cli printed | exit). What needs
# no process of its own (links, FIFOs, hard links, names, walk refusals, deep trees, the working
# folder, empty files) is run in-process by cli_tests (RunCommandTest).
#
#   tree_test.sh VELLORAN_CLI
#
# As root the trees live on an ext4 loop image, so that the storage is known, and the mount point
# and other-user cases run; otherwise those cases are skipped and said so.
set -uo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 VELLORAN_CLI" >&2
    exit 2
fi
cli=$(realpath "$1")
failures=0
table=""

work=$(mktemp -d)
root=$work
inner_mount=""
cleanup() {
    [ -n "$inner_mount" ] && umount "$inner_mount" 2>/dev/null
    [ "$root" != "$work" ] && umount "$root" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

is_root=false
if [ "$(id -u)" -eq 0 ] && command -v mkfs.ext4 >/dev/null; then
    truncate -s 64M "$work/ext4.img"
    mkfs.ext4 -q -F "$work/ext4.img"
    mkdir "$work/mnt"
    if mount -o loop "$work/ext4.img" "$work/mnt" 2>/dev/null; then
        root=$work/mnt
        is_root=true
    fi
fi
chmod 755 "$root"

fail() {
    echo "tree_test: FAIL: $case_name: $*" >&2
    failures=$((failures + 1))
}
# A fresh folder for a case, which becomes the working folder of the command.
fresh() {
    case_name=$1
    rm -rf "$root/case"
    mkdir "$root/case"
    cd "$root/case" || exit 1
}
# Runs the command (and any wrapper before it) and records its standard error and exit status.
run() {
    timeout 60 "$@" 2>"$root/err" >/dev/null
    status=$?
    printed=$(cat "$root/err")
    cd "$root/case" 2>/dev/null || cd "$root" || exit 1
}
row() {
    local shown=${printed//$'\n'/<br>}
    table+="| $case_name | \`${shown//|/\\|}\` | $status |"$'\n'
}
expect_exit() { [ "$status" -eq "$1" ] || fail "exit $status, expected $1"; }
expect_line() { grep -qF -- "$1" <<<"$printed" || fail "no line with: $1"; }
expect_no_line() { grep -qF -- "$1" <<<"$printed" && fail "a line with: $1"; }
expect_content() { [ "$(cat "$1" 2>/dev/null)" = "$2" ] || fail "$1 does not hold '$2'"; }
expect_gone() { [ ! -e "$1" ] && [ ! -L "$1" ] || fail "$1 is still there"; }
expect_there() { [ -e "$1" ] || [ -L "$1" ] || fail "$1 is gone"; }
zeros() { [ "$(tr -d '\0' <"$1" | wc -c)" -eq 0 ] && [ -s "$1" ] || fail "$1 is not all zeros"; }

# SIGTERM: a job started with & in a script begins with SIGINT ignored, and a signal ignored at
# the start stays ignored.
fresh "stop in the middle of a job (SIGTERM)"
head -c 4096 /dev/zero | tr '\0' q >a
head -c $((16 << 20)) /dev/zero | tr '\0' q >b
"$cli" -v -n 300 -u a b 2>"$root/err" >/dev/null &
pid=$!
for _ in $(seq 1500); do grep -q "b: Pass 1 of" "$root/err" && break; sleep 0.02; done
kill -TERM $pid
wait $pid
status=$?
printed=$(grep -v ': Pass ' "$root/err")
expect_exit 143
expect_line "velloran-cli: a: File overwritten and deleted."
expect_line "velloran-cli: b: Stopped during pass "
expect_line "1 complete (stopped)."
expect_there b
row

# Races, reproduced by holding the program at one system call with strace while the test changes
# the tree as another program could. A sanitizer build cannot check for leaks under ptrace.
if command -v strace >/dev/null; then
    # Runs the command under strace, which stops it with SIGSTOP as the when-th call of syscall
    # on the name or file in path_filter (strace -P) returns; returns once strace has seen it
    # stopped. It stays stopped, whatever the machine's load, until finish_held lets it go on.
    start_held() {
        local syscall=$1 path_filter=$2 when=$3
        shift 3
        : >"$root/trace"
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            strace -f -qq -o "$root/trace" -P "$path_filter" -e trace="$syscall" \
            -e inject="$syscall:signal=SIGSTOP:when=$when" "$@" 2>"$root/err" >/dev/null &
        tracer=$!
        held=""
        for _ in $(seq 3000); do
            held=$(awk '/--- stopped by SIGSTOP ---/ { print $1; exit }' "$root/trace")
            [ -n "$held" ] && return 0
            kill -0 "$tracer" 2>/dev/null || break
            sleep 0.02
        done
        fail "never held at the $when. $syscall on $path_filter"
    }
    finish_held() {
        [ -n "$held" ] && kill -CONT "$held"
        wait "$tracer"
        status=$?
        printed=$(grep -v '^strace: ' "$root/err")
    }

    # The walk has looked at d/sub and found a folder; before it opens it, d/sub becomes a link
    # to a folder outside the tree. The first look at sub is the count before the job.
    fresh "folder swapped for a link before the walk opens it, -r -u"
    mkdir -p d/sub out && printf secret >d/f && printf secret >d/sub/x && printf keep >out/o
    start_held newfstatat sub 2 "$cli" -n1 -r -u d
    mv d/sub d/sub.old && ln -s ../out d/sub
    finish_held
    expect_exit 1
    expect_line "d/sub: This folder was replaced while it was being walked, so it was left alone."
    expect_content out/o keep
    expect_content d/sub.old/x secret
    expect_gone d/f
    row

    # The same, but the swap is for another real folder: the walk's device and inode check
    # refuses it. The folder looked at has gone out of the tree.
    fresh "folder swapped for another folder before the walk opens it, -r -u"
    mkdir -p d/sub out && printf secret >d/f && printf secret >d/sub/x
    start_held newfstatat sub 2 "$cli" -n1 -r -u d
    mv d/sub out/sub && mkdir d/sub && printf keep >d/sub/y
    finish_held
    expect_exit 1
    expect_line "d/sub: This folder was replaced while it was being walked, so it was left alone."
    expect_content d/sub/y keep
    expect_content out/sub/x secret
    expect_gone d/f
    row

    # The walk has opened d/sub; then d/sub becomes a link to a folder outside the tree. The walk
    # goes on in the folder it opened (now d/sub.old), whose files it reaches through that
    # folder's descriptor, never through the link; the link's name is not the folder walked, so
    # it stays.
    fresh "folder swapped for a link after the walk opened it, -r -u"
    mkdir -p d/sub out && printf secret >d/f && printf secret >d/sub/x && printf keep >out/x
    start_held openat sub 2 "$cli" -n1 -r -u d
    mv d/sub d/sub.old && ln -s ../out d/sub
    finish_held
    expect_exit 1
    expect_line "velloran-cli: d/sub/x: File overwritten and deleted."
    expect_line "velloran-cli: d/sub: The name no longer belongs to the file that was checked"
    expect_content out/x keep
    expect_gone d/sub.old/x
    expect_gone d/f
    row

    # Another program appends to b after the job's first write to it.
    fresh "a file that grows during its pass, in a job of three"
    for name in a b c; do head -c 100000 /dev/zero | tr '\0' q >$name; done
    start_held pwrite64 "$root/case/b" 1 "$cli" -n1 a b c
    printf more >>b
    finish_held
    expect_exit 1
    expect_line "velloran-cli: b: pass 1 of 1: The file changed size while it was"
    expect_line "velloran-cli: 2 complete, 1 failed."
    zeros a
    zeros c
    [ "$(stat -c %s b)" -eq 100004 ] || fail "b is not as the other program left it"
    row
else
    echo "tree_test: strace is not installed: the race cases are skipped"
fi

if $is_root; then
    fresh "mount point inside (ext4 loop image), -r -u"
    mkdir -p d/mnt && printf secret >d/f
    truncate -s 8M "$work/inner.img" && mkfs.ext4 -q -F "$work/inner.img"
    if mount -o loop "$work/inner.img" d/mnt; then
        inner_mount=$root/case/d/mnt
        printf keep >d/mnt/m
        run "$cli" -n1 -r -u d
        expect_exit 1
        expect_content d/mnt/m keep
        expect_gone d/f
        expect_line "d/mnt: This folder is on another file system (a mount point), so it was left alone."
        row
        umount "$inner_mount" && inner_mount=""
    fi

    fresh "bind mount of the same file system inside, -r -u"
    mkdir -p d/bind other && printf secret >d/f && printf keep >other/o
    mount --bind other d/bind && inner_mount=$root/case/d/bind
    run "$cli" -n1 -r -u d
    expect_exit 1
    expect_content other/o keep
    expect_line "d/bind: This folder is on another file system (a mount point)"
    row
    umount "$inner_mount" && inner_mount=""

    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
    fresh "a subfolder without permission (as an ordinary user), -r -u"
    mkdir -p d/locked && printf secret >d/f && printf secret >d/locked/x
    chown -R 65534:65534 "$root/case" && chmod 000 d/locked
    run "${as_user[@]}" "$cli" -n1 -r -u d
    expect_exit 1
    expect_line "d/locked: This folder cannot be opened: Permission denied."
    expect_gone d/f
    chmod 700 d/locked
    expect_content d/locked/x secret
    row

    fresh "a folder without permission named with -r (as an ordinary user)"
    mkdir locked && printf secret >locked/x && chown -R 65534:65534 "$root/case" && chmod 000 locked
    run "${as_user[@]}" "$cli" -n1 -r -u locked
    expect_exit 2
    expect_line "velloran-cli: locked: This folder cannot be opened: Permission denied."
    chmod 700 locked
    expect_content locked/x secret
    row

    fresh "a read-only file of the user's, without -f and with -f"
    printf secret >ro && chmod 444 ro && chown 65534:65534 "$root/case" ro
    run "${as_user[@]}" "$cli" -n1 ro
    expect_exit 1
    expect_content ro secret
    row
    case_name="... with -f"
    run "${as_user[@]}" "$cli" -n1 -f ro
    expect_exit 0
    zeros ro
    row
else
    echo "tree_test: not root: the mount point and other-user cases are skipped"
fi

cd / || exit 1
echo "| case | what velloran-cli printed | exit |"
echo "|---|---|---|"
printf '%s' "$table"
if [ "$failures" -gt 0 ]; then
    echo "tree_test: $failures failure(s)" >&2
    exit 1
fi
echo "tree_test: all cases as expected"
