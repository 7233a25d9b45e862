#!/usr/bin/env bash
# Files that chattr marks immutable or append-only, on a real ext4 loop image: even root may not
# write them, so the run fails (exit 1) and leaves them as they were, and the words name the mark
# and how it comes off instead of the system's bare "Operation not permitted". One file named, the
# same file met in a folder's job, and a file marked immutable while the run writes it (the run
# held after its first write by strace). Root only; skipped with the reason otherwise.
#
#   file_marks_test.sh VELLORAN_CLI
set -uo pipefail

# strace and LeakSanitizer cannot share a process (ptrace): a traced run checks no leaks.
traced() {
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace "$@"
}

cli=${1:?usage: $0 VELLORAN_CLI}
# shellcheck source=tests/storage/loop_images.sh
. "${BASH_SOURCE%/*}/../storage/loop_images.sh" file-marks

command -v chattr >/dev/null || { echo "SKIP: chattr (e2fsprogs) is not installed"; exit $skip; }
new_image ext4 32M mkfs.ext4 -q || { echo "SKIP: no ext4 loop image"; exit $skip; }

# mark (chattr flag) | the words that must name it
cases=(
    "+i|The file is marked as not to be changed (immutable): chattr -i removes the mark"
    "+a|The file is marked as only to be added to (append-only): chattr -a removes the mark"
)
for row in "${cases[@]}"; do
    flag=${row%%|*}
    words=${row#*|}
    folder="$mounted/marked${flag#+}"
    mkdir "$folder"
    printf 'old contents' >"$folder/file"
    chattr "$flag" "$folder/file"
    for how in one job; do
        if [ "$how" = one ]; then
            "$cli" --passes 1 "$folder/file" 2>"$work/err"
        else
            "$cli" --passes 1 -r "$folder" 2>"$work/err"
        fi
        status=$?
        [ "$status" -eq 1 ] || fail "$flag, $how: exit status $status, not 1: $(cat "$work/err")"
        grep -qF "$words" "$work/err" || fail "$flag, $how: the mark is not named: $(cat "$work/err")"
        [ "$(cat "$folder/file")" = "old contents" ] || fail "$flag, $how: the file was changed"
        rows+=("$flag $how: exit $status; $(grep -F "$words" "$work/err" | head -n1)")
    done

    # Marked immutable between two writes of one pass: the first write is held until the mark is
    # on. (Append-only is judged when the file is opened: a writer that has it open goes on.)
    [ "$flag" = +i ] || continue
    if command -v strace >/dev/null; then
        chattr "${flag/+/-}" "$folder/file"
        head -c 300000 /dev/zero | tr '\0' q >"$folder/file"
        traced -f -qq -o /dev/null -e trace=pwrite64 \
            -e inject=pwrite64:delay_exit=2000000:when=1 \
            "$cli" --passes 1 "$folder/file" 2>"$work/err" &
        children+=($!)
        for _ in $(seq 3000); do
            [ "$(head -c 1 "$folder/file" | od -An -c | tr -d ' ')" = '\0' ] && break
            sleep 0.01
        done
        chattr "$flag" "$folder/file"
        wait "${children[-1]}"
        status=$?
        [ "$status" -eq 1 ] || fail "$flag, during: exit status $status, not 1: $(cat "$work/err")"
        grep -qF "$words" "$work/err" || fail "$flag, during: the mark is not named: $(cat "$work/err")"
        rows+=("$flag during the run: exit $status; $(grep -F "$words" "$work/err" | head -n1)")
    else
        rows+=("$flag during the run: skipped, strace is not installed")
    fi
done

finish "chattr mark, and where it met the run: what the command said"
