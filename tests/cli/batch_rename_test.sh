#!/usr/bin/env bash
# Deleting many files of one folder: the emptied files are on the device before the first rename,
# every rename is on the device before any name is unlinked, and the folder is flushed once per
# round of renames, not once per rename of each file. Seen through strace: after the files are
# cut (ftruncate), a flush (fsync or syncfs) comes before the first renameat2; after each
# renameat2, a flush comes before the next unlinkat; and far fewer folder flushes than files.
# When that first flush fails (syncfs made to answer EIO), no name is renamed or removed: each
# file stays, emptied, under its own name, and the job fails with the system's reason.
#
#   batch_rename_test.sh VELLORAN_CLI
set -uo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 VELLORAN_CLI" >&2
    exit 2
fi
command -v strace >/dev/null || { echo "batch_rename_test: SKIP: strace is not installed"; exit 77; }
cli=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readonly files=200

mkdir "$work/d"
for i in $(seq $files); do printf 'secret %d' "$i" >"$work/d/file-$i"; done
# Names of three lengths, so that the rounds of falling lengths differ per name.
printf x >"$work/d/a" && printf x >"$work/d/a-much-longer-name-than-the-others"
# LeakSanitizer cannot work under ptrace: a sanitizer build would abort at exit.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -qq -o "$work/trace" -e trace=ftruncate,renameat2,fsync,syncfs,unlinkat,rename,renameat \
    "$cli" -n1 -q -r -u "$work/d" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || { echo "batch_rename_test: FAIL: exit $status: $(cat "$work/err")" >&2; exit 1; }
[ ! -e "$work/d" ] || { echo "batch_rename_test: FAIL: the folder is still there" >&2; exit 1; }

awk -v files=$((files + 2)) '
    /ftruncate\(/ && / = 0/ { emptied = 1; cuts++ }
    /renameat2\(/ && / = 0/ {
        if (emptied) { print "batch_rename_test: FAIL: a rename before the emptied files were flushed: " $0; bad = 1 }
        renames++; pending = 1
    }
    /(^|[^a-z])(fsync|syncfs)\(/ { flushes++; pending = 0; emptied = 0 }
    /unlinkat\(/ && / = 0/ {
        unlinks++
        if (pending) { print "batch_rename_test: FAIL: an unlink before the renames were flushed: " $0; bad = 1 }
    }
    / rename\(| renameat\(/ { print "batch_rename_test: FAIL: a rename that may replace: " $0; bad = 1 }
    END {
        printf "batch_rename_test: %d files, %d renames, %d folder flushes, %d unlinks\n", files, renames, flushes, unlinks
        if (unlinks < files + 1) { print "batch_rename_test: FAIL: not every name was unlinked"; bad = 1 }
        if (renames < files) { print "batch_rename_test: FAIL: names were not renamed"; bad = 1 }
        if (cuts < files) { print "batch_rename_test: FAIL: the files were not emptied"; bad = 1 }
        if (flushes > files / 2) { print "batch_rename_test: FAIL: the folder was flushed per file"; bad = 1 }
        exit bad
    }' "$work/trace" || exit 1

# The first syncfs holds the three small files' pass, which are overwritten together; those after
# it are the deletion's.
mkdir "$work/e"
for name in one two three; do printf 'secret' >"$work/e/$name"; done
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -qq -o "$work/trace2" -e trace=syncfs,renameat2 -e inject=syncfs:error=EIO:when=2+ \
    "$cli" -n1 -r -u "$work/e" 2>"$work/err2"
status=$?
fail() { echo "batch_rename_test: FAIL: after a failed syncfs: $1" >&2; cat "$work/err2" >&2; exit 1; }
grep -q 'syncfs(.*INJECTED' "$work/trace2" || fail "no syncfs was made to fail"
[ "$status" -eq 1 ] || fail "exit $status, not 1"
! grep -q 'renameat2(.* = 0' "$work/trace2" || fail "a name was renamed"
for name in one two three; do
    [ -f "$work/e/$name" ] && [ ! -s "$work/e/$name" ] || fail "$name is not left emptied under its name"
    grep -q "/e/$name: syncfs: Input/output error" "$work/err2" || fail "$name's failure does not say where and why"
done
echo "batch_rename_test: a failed syncfs leaves the emptied files under their names"
