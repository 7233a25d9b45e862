#!/usr/bin/env bash
# velloran-cli --report through the real command: the report of each kind of job (a table of
# rows) validates against the schema and says what happened to each file; the report is written
# atomically (a name that existed is replaced, never written into, and no temporary file stays)
# and flushed before its rename; one that cannot be written makes the exit status 1 whatever the
# job's own, without hiding the job's own lines. The names a report may not take and the report's
# mode and owner need no process of their own: cli_tests runs them in-process (ReportNameTest,
# ReportModeTest).
#
# Usage: report_test.sh VELLORAN_CLI SCHEMA
# The rows on ext4 and btrfs loop images need root and loop devices; without them they are skipped
# with a reason and the rest still runs.
set -uo pipefail

# strace and LeakSanitizer cannot share a process (ptrace): a traced run checks no leaks.
traced() {
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace "$@"
}

cli=$(realpath "${1:?usage: report_test.sh VELLORAN_CLI SCHEMA}")
schema=$(realpath "${2:?usage: report_test.sh VELLORAN_CLI SCHEMA}")
here=$(cd "$(dirname "$0")" && pwd)
# Debian's interpreter, which has python3-jsonschema; a python3 of another installation earlier on
# the PATH would not.
check=(/usr/bin/python3 "$here/check_report.py" "$schema")

work=$(mktemp -d "${TMPDIR:-/tmp}/velloran-report.XXXXXX")
loops=()
mounts=()
cleanup() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[$i]}" 2>/dev/null; done
    for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# new_image NAME MKFS: a small loop image with that file system, mounted at $work/NAME; fails
# with a reason when it cannot be made.
new_image() {
    local name=$1 mkfs=$2 loop
    if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/loop-control ]; then
        echo "skipped $name: needs root and loop devices"
        return 1
    fi
    command -v "$mkfs" >/dev/null || { echo "skipped $name: $mkfs is not installed"; return 1; }
    truncate -s 160M "$work/$name.img"
    loop=$(losetup -f --show "$work/$name.img") || { echo "skipped $name: no free loop device"; return 1; }
    loops+=("$loop")
    "$mkfs" "$loop" >/dev/null 2>&1 || { echo "skipped $name: $mkfs failed"; return 1; }
    mkdir -p "$work/$name"
    mount "$loop" "$work/$name" 2>/dev/null || { echo "skipped $name: cannot mount it"; return 1; }
    mounts+=("$work/$name")
}

# row NAME EXPECTED_STATUS "CLI ARGS..." EXPRESSION...: runs the command in $work/NAME's folder
# (made by the row's set-up) with --report, checks its exit status and the report.
row() {
    local name=$1 expected=$2 args=$3
    shift 3
    local report="$work/$name.json" status
    (cd "$dir" && eval "\"\$cli\" --report \"\$report\" $args") 2>"$work/$name.err"
    status=$?
    [ "$status" -eq "$expected" ] || fail "$name: exit status $status, expected $expected: $(cat "$work/$name.err")"
    if [ ! -s "$report" ]; then
        fail "$name: no report"
        return
    fi
    local problems
    problems=$("${check[@]}" "$report" "$status" "$@") || fail "$name: $problems"
    [ -n "$problems" ] || echo "ok: $name"
}

big_file() { head -c "$2" /dev/urandom >"$1"; }

# --- The table of jobs -----------------------------------------------------------------------

dir="$work/plain"
mkdir -p "$dir"

if new_image ext4 mkfs.ext4; then
    dir="$work/ext4"
    big_file "$dir/ledger.db" 300000
    row complete_on_ext4 0 "--verify --delete ledger.db" \
        't[0]["outcome"] == "complete"' 't[0]["file_system"] == "ext4"' \
        't[0]["storage"]["answer"] == "in_place"' 'len(t[0]["passes"]) == 3' \
        'all(p["extents"] == "stayed_in_place" for p in t[0]["passes"])' \
        't[0]["read_back"]["result"] == "matched"' 't[0]["deletion"]["removed"]' \
        't[0]["deletion"]["renames"] >= 9' 't[0]["deletion"]["emptied"]' \
        't[0]["nist_800_88"]["category"] == "Clear"' 't[0]["size"] == 300000' \
        't[0]["disk"]["loop_backing_file"].endswith("ext4.img")' 't[0]["disk"]["model"] == "unknown"'
fi

if new_image btrfs mkfs.btrfs; then
    dir="$work/btrfs"
    big_file "$dir/notes.txt" 200000
    row may_survive_on_btrfs 3 "--passes 1 notes.txt" \
        't[0]["outcome"] == "may_survive"' 't[0]["file_system"] == "btrfs"' \
        't[0]["storage"]["answer"] == "not_in_place"' 't[0]["storage"]["reason"] == "copy_on_write"' \
        't[0]["nist_800_88"]["category"] == "None"' 't[0]["deletion"]["asked"] is False' \
        't[0]["disk"]["name"].startswith("loop")'
fi

dir="$work/plain"
big_file "$dir/kept" 1000
mkfifo "$dir/pipe"
row refused 1 "--passes 1 kept pipe" \
    't[1]["outcome"] == "refused"' 't[1]["path"] == "pipe"' 't[1]["message"] != ""' \
    't[1]["storage"] is None and t[1]["device"] is None' 't[0]["outcome"] in ("complete", "may_survive")'

: >"$dir/empty"
row failed 1 "empty" \
    't[0]["outcome"] == "failed"' 't[0]["message"] == "File is empty - nothing to overwrite."' \
    't[0]["nist_800_88"]["category"] == "None"' 'r["summary"]["failed"] == 1'

big_file "$dir/$(printf 'caf\xe9 \033[31m')" 2000
row non_utf8_name 0 "--delete --pattern 2 \$'caf\\xe9 \\033[31m'" \
    't[0]["path"] == "caf\\xe9 \\x1b[31m"' 'b64(t[0]["path_base64"]) == b"caf\xe9 \x1b[31m"' \
    't[0]["deletion"]["removed"]' 'r["method"]["pattern"]["number"] == 2' \
    'r["summary"]["exit_status"] == 0' || true

big_file "$dir/shared" 5000
ln "$dir/shared" "$dir/shared-too"
row hard_link 0 "--delete --custom 0xAA --pattern 5 shared" \
    't[0]["deletion"]["removed"]' 't[0]["deletion"]["other_names_left"] == 1' \
    't[0]["deletion"]["emptied"] is False' 'r["method"]["pattern"]["custom_hex"] == "AA"'
[ "$(head -c 1 "$dir/shared-too" | od -An -tx1 | tr -d ' ')" = aa ] ||
    fail "hard_link: the other name does not show the overwritten contents"

# A tree deleted as the job goes: each file's record is written once its name is gone, with what
# the deletion did, and none is lost or written twice.
mkdir -p "$dir/tree/a" "$dir/tree/b"
for i in $(seq 20); do big_file "$dir/tree/a/$i" 10 && big_file "$dir/tree/b/$i" 10; done
row tree_deleted 0 "-r --delete --passes 1 tree" \
    'len(t) == 40' 'len(set(x["path"] for x in t)) == 40' \
    'all(x["outcome"] == "complete" and x["deletion"]["removed"] for x in t)'

# A stop: the command is stopped once its first pass has begun.
big_file "$dir/long" $((64 * 1024 * 1024))
(cd "$dir" && exec "$cli" --verbose --passes 500 --report "$work/stopped.json" long) 2>"$work/stopped.err" &
pid=$!
for _ in $(seq 100); do grep -q "Pass 1" "$work/stopped.err" && break; sleep 0.1; done
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 143 ] || fail "stopped: exit status $status, expected 143"
problems=$("${check[@]}" "$work/stopped.json" "$status" \
    't[0]["outcome"] == "stopped"' 't[0]["passes_complete"] < 500' 'r["summary"]["stopped"]' \
    'r["summary"]["stopped_path"] == "long"' 't[0]["nist_800_88"]["category"] == "None"') &&
    echo "ok: stopped" || fail "stopped: $problems"

# --- Where the report goes --------------------------------------------------------------------

# The standard output carries the document and nothing else; the job's lines stay on stderr.
big_file "$dir/out" 100
(cd "$dir" && "$cli" --passes 1 --report - out >"$work/stdout.json" 2>"$work/stdout.err")
status=$?
problems=$("${check[@]}" "$work/stdout.json" "$status" 't[0]["path"] == "out"') &&
    echo "ok: standard output" || fail "standard output: $problems"
grep -q "^Done\." "$work/stdout.err" || fail "standard output: the job's line is not on stderr"

# An existing report is replaced by a new file, never written into: a second name of the old one
# keeps the old bytes; no temporary file stays in the folder.
mkdir "$work/reports"
echo "old report" >"$work/reports/existing.json"
ln "$work/reports/existing.json" "$work/reports/old-name"
big_file "$dir/again" 100
(cd "$dir" && "$cli" --passes 1 --report "$work/reports/existing.json" again 2>/dev/null)
[ "$(cat "$work/reports/old-name")" = "old report" ] || fail "atomic: the old report was written into"
"${check[@]}" "$work/reports/existing.json" 0 >/dev/null || fail "atomic: the new report is not whole"
[ "$(ls -A "$work/reports" | wc -l)" -eq 2 ] || fail "atomic: something was left: $(ls -A "$work/reports")"

names="$work/names"
mkdir -p "$names"
big_file "$dir/kept-mode" 100

# The report reaches the disk before its name does: the temporary file is flushed before the
# rename (a crash in between must not leave an empty report under the name).
if command -v strace >/dev/null; then
    (cd "$dir" && traced -f -qq -o "$work/flush.trace" -e trace=openat,fsync,fdatasync,renameat,renameat2,rename \
        "$cli" --passes 1 --report "$names/flushed.json" kept-mode 2>/dev/null)
    fd=$(grep -o 'openat([0-9]*, "\.flushed\.json\.tmp[0-9]*", [^)]*) = [0-9]*' "$work/flush.trace" | grep -o '[0-9]*$')
    flushed=$(grep -n -E "f(data)?sync\($fd\) +=" "$work/flush.trace" | head -1 | cut -d: -f1)
    renamed=$(grep -n 'rename.*flushed\.json"' "$work/flush.trace" | head -1 | cut -d: -f1)
    [ -n "$fd" ] && [ -n "$flushed" ] && [ -n "$renamed" ] && [ "$flushed" -lt "$renamed" ] &&
        echo "ok: flushed before the rename" ||
        fail "flush: the report file (fd ${fd:-?}) was not flushed before its rename: $(grep -E "tmp|sync|rename" "$work/flush.trace")"
else
    echo "skipped flush: strace is not installed"
fi

# A report that cannot be written at the end (its rename fails) makes the exit status 1, whatever
# the job's own status, keeps the job's own lines and leaves no temporary file.
# Rows: NAME|ARGS|what the job alone ends with|WORDS of the job's own line
if command -v strace >/dev/null; then
    : >"$dir/empty-too"
    unwritable=(
        "complete|--passes 1 kept-mode|0|Done. Overwrote 100 bytes"
        "failed|empty-too|1|File is empty"
        "every_target_refused|--passes 1 no-such-file no-such-either|2|0 complete, 2 refused"
        "stopped|--passes 3 kept-mode|143|Stopped during pass"
    )
    for row in "${unwritable[@]}"; do
        IFS='|' read -r name args alone words <<<"$row"
        # The stop: SIGTERM at the first pass's flush.
        stop=()
        [ "$name" = stopped ] && stop=(-e inject=fdatasync:signal=SIGTERM:when=1)
        out=$(cd "$dir" && traced -f -qq -o /dev/null "${stop[@]}" "$cli" --report "$names/alone-$name.json" $args 2>&1)
        status=$?
        [ "$status" -eq "$alone" ] ||
            fail "unwritable $name: without a failing report the job ends with $status, not $alone: $out"
        rm -f "$names/alone-$name.json"
        listing_before=$(ls -A "$names")
        out=$(cd "$dir" && traced -f -qq -o /dev/null "${stop[@]}" -e inject=renameat,renameat2,rename:error=EIO \
            "$cli" --report "$names/lost-$name.json" $args 2>&1)
        status=$?
        [ "$status" -eq 1 ] || fail "unwritable $name: exit status $status, expected 1: $out"
        [[ $out == *"$words"* ]] || fail "unwritable $name: the job's line is missing: $out"
        [[ $out == *"report not written to $names/lost-$name.json: Input/output error"* ]] ||
            fail "unwritable $name: the reason is missing: $out"
        [ "$(ls -A "$names")" = "$listing_before" ] || fail "unwritable $name: left: $(ls -A "$names")"
        [ "$status" -eq 1 ] && echo "ok: unwritable $name"
    done
else
    echo "skipped unwritable: strace is not installed"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "PASS"
