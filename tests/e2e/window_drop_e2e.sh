#!/usr/bin/env bash
# A folder dropped from a file manager onto the real program: offered as text/uri-list over XDND
# (xdnd_drop.py beside this script is the drag a file manager starts), it lands in the window as
# a folder to overwrite, not as "file:///..." text. A real X server (Xvfb) and window manager
# (openbox); the answers are key presses to the focused window.
#
#   window_drop_e2e.sh VELLORAN SCREENSHOT_DIR
#
# Drops a folder "Q3 Reports" of three files, one of them in a subfolder (its name
# percent-escaped, as file managers send it), and two files beside it; saves
# SCREENSHOT_DIR/dropped_folder.png (the path field shows "1 folder and 2 files: 5 files,
# 1.3 MB"), presses Overwrite File, saves SCREENSHOT_DIR/dropped_confirmation.png and reads the
# confirmation through AT-SPI, as a screen reader would: it names the folder, with its subfolders
# said, and each file by its full path, and counts 5 files and 2 folders. Answers No and checks
# that nothing was written.
#
# Then drops two large files, turns on Options > Finish with a pass of zeros and runs them,
# sampling the window through AT-SPI as it runs (atspi_sample.py): the status names the file
# being worked on and counts the zeros as one more pass ("File 2 of 2: second.bin - Pass 1 of
# 4"), the bar's value never goes back, and Delete file, Open file, Options, Wipe free space...
# and Save report... are disabled; a screen reader is told the bar's value at most once a second
# (atspi_events.py), not at every per cent. Stops the run during the second file (Escape, Alt+Y), saves
# its report through File > Save report..., whose dialog offers a name with today's date, and
# reads the PDF (pdftotext): a stopped job's is titled "Erasure incomplete" and has no line to
# sign. Saves SCREENSHOT_DIR/job_running.png and SCREENSHOT_DIR/job_stopped.png.
#
# VELLORAN_E2E_DISPLAY, when set, is the display number for Xvfb; otherwise Xvfb picks a free
# one. Everything started here is stopped on exit, by process id.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 VELLORAN SCREENSHOT_DIR" >&2
    exit 2
fi
app=$1
shots=$2
readonly wait_seconds=30
readonly window_seconds=240
readonly main_title='^Velloran - Secure File Overwriter/deleter$'
readonly python=/usr/bin/python3
here="$(cd "$(dirname "$0")" && pwd)"

fail() {
    echo "window_drop_e2e: FAIL: $*" >&2
    [ ! -s "${work:-/nonexistent}/app.log" ] || { echo "--- program output:" >&2; cat "$work/app.log" >&2; }
    exit 1
}
for tool in Xvfb xdotool xprop import identify openbox dbus-daemon pdftotext; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh installs it)"
done
"$python" -c 'import pyatspi' 2>/dev/null ||
    fail "python3-pyatspi is not installed (tools/install-deps.sh installs it)"

work=$(mktemp -d)
pids=()
stop() {
    local index
    for ((index = ${#pids[@]} - 1; index >= 0; index--)); do
        kill "${pids[index]}" 2>/dev/null || true
        wait "${pids[index]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM

wait_for_file() {
    for _ in $(seq $((wait_seconds * 10))); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "$2"
}

if [ -n "${VELLORAN_E2E_DISPLAY:-}" ]; then
    Xvfb ":$VELLORAN_E2E_DISPLAY" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp \
        >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq $((wait_seconds * 10))); do
        xdpyinfo -display ":$VELLORAN_E2E_DISPLAY" >/dev/null 2>&1 && break
        sleep 0.1
    done
    echo "$VELLORAN_E2E_DISPLAY" >"$work/display"
else
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    pids+=($!)
fi
wait_for_file "$work/display" "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
wait_for_file "$work/bus" "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq $((wait_seconds * 10))); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$shots"

# shellcheck source=tests/e2e/window_wait.sh
. "${BASH_SOURCE%/*}/window_wait.sh"

folder="$work/Q3 Reports"
mkdir -p "$folder/old"
head -c 600000 /dev/urandom >"$folder/summary.pdf"
head -c 500000 /dev/urandom >"$folder/figures.xlsx"
head -c 100000 /dev/urandom >"$folder/old/draft.txt"
head -c 20000 /dev/urandom >"$work/notes one.txt"
head -c 80000 /dev/urandom >"$work/plan.odt"
mkdir "$work/as it was"
cp -r "$folder" "$work/as it was/"
cp "$work/notes one.txt" "$work/plan.odt" "$work/as it was/"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
main=$(window_named "$main_title")
# The names as a file manager puts them into the list: file URIs with their blanks escaped.
uris=()
for name in "$folder" "$work/notes one.txt" "$work/plan.odt"; do
    uris+=("file://$("$python" -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$name")")
done
eval "$(xdotool getwindowgeometry --shell "$main")"
"$python" "$here/xdnd_drop.py" "$main" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) "${uris[@]}" ||
    fail "the window did not take the drop"

shot="$shots/dropped_folder.png"
for _ in $(seq $((wait_seconds * 10))); do
    import -window "$main" "$shot" 2>/dev/null && [ "$(identify -format %k "$shot")" -gt 8 ] && break
    sleep 0.1
done
[ -s "$shot" ] || fail "no screenshot of the window"
echo "window_drop_e2e: the window after the drop: $shot"

# Overwrite File is four tab stops on from the path field, which has the focus.
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers Tab Tab Tab Tab Return
confirm=$(window_named '^Confirm overwrite$')
shot="$shots/dropped_confirmation.png"
for _ in $(seq $((wait_seconds * 10))); do
    import -window "$confirm" "$shot" 2>/dev/null && [ "$(identify -format %k "$shot")" -gt 8 ] && break
    sleep 0.1
done
[ -s "$shot" ] || fail "no screenshot of the confirmation"
echo "window_drop_e2e: the confirmation: $shot"
"$python" "$here/atspi_dump.py" Velloran "Confirm overwrite" >"$work/confirm.txt" ||
    fail "no accessibility tree of the confirmation"
# The box may break its lines with zero width spaces (U+200B), which are not part of the names.
sed -i 's/\xe2\x80\x8b//g' "$work/confirm.txt"
for said in "$folder (folder and everything in it, including subfolders)" "$work/notes one.txt" \
    "$work/plan.odt" "In all: 5 files and 2 folders, 1.3 MB."; do
    grep -qF "$said" "$work/confirm.txt" ||
        fail "the confirmation does not say \"$said\": $(cat "$work/confirm.txt")"
done
xdotool windowfocus --sync "$confirm"
xdotool key --clearmodifiers Escape
for _ in $(seq $((wait_seconds * 10))); do
    xdotool search --onlyvisible --name '^Confirm overwrite$' >/dev/null 2>&1 || break
    sleep 0.1
done
diff -r "$folder" "$work/as it was/Q3 Reports" >/dev/null || fail "the folder changed after No"
for name in "notes one.txt" plan.odt; do
    cmp -s "$work/$name" "$work/as it was/$name" || fail "$name changed after No"
done
echo "window_drop_e2e: PASS: the confirmation names the dropped folder and files (5 files and 2 folders)"

# --- Two large files with a last pass of zeros, sampled as they run, stopped, their report ------
# The second file is large enough that the run is still on it when the stop comes.
head -c $((256 * 1024 * 1024)) /dev/zero >"$work/first.bin"
head -c $((1024 * 1024 * 1024)) /dev/zero >"$work/second.bin"
uris=("file://$work/first.bin" "file://$work/second.bin")
"$python" "$here/xdnd_drop.py" "$main" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) "${uris[@]}" ||
    fail "the window did not take the drop of two files"
xdotool windowfocus --sync "$main"
# Options > Finish with a pass of zeros, by its access key.
xdotool key --clearmodifiers alt+o z
commands=("Delete file" "Open file" "Options" "Wipe free space..." "Save report...")
"$python" "$here/atspi_sample.py" Velloran "Velloran - Secure File Overwriter/deleter" \
    "$work/samples.txt" "${commands[@]}" 2>"$work/sampler.log" &
sampler=$!
pids+=("$sampler")
for _ in $(seq $((wait_seconds * 10))); do
    grep -q '^ready$' "$work/samples.txt" 2>/dev/null && break
    kill -0 "$sampler" 2>/dev/null || fail "the AT-SPI sampler ended: $(cat "$work/sampler.log")"
    sleep 0.1
done
grep -q '^ready$' "$work/samples.txt" || fail "the AT-SPI sampler did not start"
"$python" "$here/atspi_events.py" Velloran "$work/events.txt" &
events=$!
pids+=("$events")
for _ in $(seq $((wait_seconds * 10))); do
    grep -q '^ready$' "$work/events.txt" 2>/dev/null && break
    sleep 0.1
done
grep -q '^ready$' "$work/events.txt" || fail "the AT-SPI listener did not start"
run_began=$SECONDS
# Overw&rite File.
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers alt+r
confirm=$(window_named '^Confirm overwrite$')
xdotool windowfocus --sync "$confirm"
xdotool key --clearmodifiers Return
for _ in $(seq $((wait_seconds * 10))); do
    grep -q 'status=File 2 of 2: ' "$work/samples.txt" && break
    sleep 0.1
done
grep -q 'status=File 2 of 2: ' "$work/samples.txt" ||
    fail "the run never said it was on the second file: $(tail -n 3 "$work/samples.txt")"
import -window "$main" "$shots/job_running.png" 2>/dev/null || true
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers Escape
question=$(window_named '^Velloran$')
xdotool windowfocus --sync "$question"
xdotool key --clearmodifiers alt+y
for _ in $(seq $((wait_seconds * 10))); do
    grep -q 'status=Stopped' "$work/samples.txt" && break
    sleep 0.1
done
run_seconds=$((SECONDS - run_began))
sleep 1.5
for pid in "$sampler" "$events"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
cp "$work/samples.txt" "$shots/job_samples.txt"
cp "$work/events.txt" "$shots/job_events.txt"
grep -q 'status=Stopped' "$work/samples.txt" ||
    fail "the status line does not say the job stopped: $(tail -n 3 "$work/samples.txt")"
import -window "$main" "$shots/job_stopped.png" 2>/dev/null || true
echo "window_drop_e2e: the run as sampled: $shots/job_samples.txt"

# The samples taken while the job ran: its status names the file ("File N of 2: ").
running=$(grep -E '^value=[0-9]+ \| .* \| status=File [12] of 2: ' "$work/samples.txt") ||
    fail "no sample while the job ran: see $shots/job_samples.txt"
for file in "File 1 of 2: first.bin - Pass 4 of 4" "File 2 of 2: second.bin - Pass 1 of 4"; do
    grep -qF "status=$file" <<<"$running" ||
        fail "the status never read \"$file\": see $shots/job_samples.txt"
done
if grep -Ev 'status=File [12] of 2: (first|second)\.bin - Pass [1-4] of 4 - ' <<<"$running" |
    grep -q .; then
    fail "a status while the job ran does not count its passes with the zeros: see $shots/job_samples.txt"
fi
previous=0
while read -r value; do
    ((value >= previous)) || fail "the bar went back from $previous to $value: see $shots/job_samples.txt"
    previous=$value
done < <(sed -n 's/^value=\([0-9]*\) .*/\1/p' <<<"$running")
all_off=$(IFS=,; echo "${commands[*]}")
if grep -vF "| off=$all_off | on= |" <<<"$running" | grep -q .; then
    fail "a command was enabled while the job ran: $(grep -vF "| off=$all_off | on= |" <<<"$running" | head -n 1)"
fi
echo "window_drop_e2e: PASS: $(wc -l <<<"$running") samples of the run: the file named, the zeros counted, the bar never back, the commands off"
# Once a second over the run's whole seconds, the first at once and the last after it.
told=$(grep -c '^object:property-change:accessible-value | progress bar' "$work/events.txt" || true)
((told >= 2 && told <= run_seconds + 3)) ||
    fail "the bar's value was told $told times in a run of about $run_seconds s: see $shots/job_events.txt"
echo "window_drop_e2e: PASS: the bar's value told $told times in a run of about $run_seconds s"

# File > Save report...: the dialog offers a dated name; the PDF of the stopped job is no
# certificate.
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers alt+f r
save=$(window_named '^Save report$')
"$python" "$here/atspi_dump.py" Velloran "Save report" >"$work/save.txt" ||
    fail "no accessibility tree of the save dialog"
today=$(date +%Y-%m-%d)
grep -Eq "\"velloran-report-$today-[0-9]{4}\.json\"" "$work/save.txt" ||
    fail "the save dialog does not offer a name with today's date ($today): $(grep -E 'text|entry' "$work/save.txt")"
xdotool windowfocus --sync "$save"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 2 "$work/stopped report"
xdotool key --clearmodifiers Return
for _ in $(seq $((wait_seconds * 10))); do
    [ -s "$work/stopped report.pdf" ] && break
    sleep 0.1
done
[ -s "$work/stopped report.pdf" ] || fail "no report saved as $work/stopped report.pdf"
pdftotext -layout "$work/stopped report.pdf" "$work/report.txt"
cp "$work/report.txt" "$shots/stopped_report.txt"
grep -q 'Erasure incomplete' "$work/report.txt" ||
    fail "the stopped job's PDF is not titled as incomplete: see $shots/stopped_report.txt"
if grep -Eqi 'certificate of (file )?erasure|signature' "$work/report.txt"; then
    fail "the stopped job's PDF calls itself a certificate or asks to be signed: see $shots/stopped_report.txt"
fi
echo "window_drop_e2e: PASS: the report offered as velloran-report-$today-....json; its PDF says \"Erasure incomplete\""
