#!/usr/bin/env bash
# The "Wipe free space" dialog of the real program on a small screen (1024x600, Xvfb) under a real
# window manager (openbox), driven with key presses to the focused window, without wiping
# anything:
#
#   window_free_space_e2e.sh VELLORAN SCREENSHOT_DIR
#
#   1. Opens the dialog with Alt+F, W and picks "Custom byte value" with the keyboard, so that the
#      custom field is enabled too. Reads the dialog through AT-SPI (atspi_dump.py), as a screen
#      reader would: every field, button and check box has an access key of its own, and the
#      status line is a status bar. The dialog lies wholly on the screen. Saves
#      SCREENSHOT_DIR/free_space_dialog.png.
#   2. As root only (a free-space wipe may only ever reach a loop image): makes a small ext4 image,
#      mounts it, names it in the dialog and presses Wipe free space. The confirmation belongs to
#      the dialog (WM_TRANSIENT_FOR), lies wholly on the screen, centred over the dialog, and has
#      Cancel as its default button; Escape cancels it and nothing is written. Saves
#      SCREENSHOT_DIR/free_space_confirmation.png and the whole screen as
#      SCREENSHOT_DIR/free_space_confirmation_screen.png. Otherwise says why it skips this step.
#
# VELLORAN_E2E_DISPLAY, when set, is the display number for Xvfb; otherwise Xvfb picks a free one.
# Everything started here is stopped on exit, by process id; the image is unmounted and its loop
# device let go.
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
# How far the confirmation's centre may lie from the dialog's: the window manager's title bar
# and rounding, not a placement somewhere else.
readonly centre_slack=40

fail() {
    echo "window_free_space_e2e: FAIL: $*" >&2
    [ ! -s "${work:-/nonexistent}/app.log" ] || { echo "--- program output:" >&2; cat "$work/app.log" >&2; }
    exit 1
}
for tool in Xvfb xdotool xprop xwininfo import identify openbox dbus-daemon; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh installs it)"
done
"$python" -c 'import pyatspi' 2>/dev/null ||
    fail "python3-pyatspi is not installed (tools/install-deps.sh installs it)"

work=$(mktemp -d)
pids=()
loop=
stop() {
    local index
    for ((index = ${#pids[@]} - 1; index >= 0; index--)); do
        kill "${pids[index]}" 2>/dev/null || true
        wait "${pids[index]}" 2>/dev/null || true
    done
    if mountpoint -q "$work/disk" 2>/dev/null; then
        umount "$work/disk" || true
    fi
    [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null || true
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

readonly screen_width=1024 screen_height=600
if [ -n "${VELLORAN_E2E_DISPLAY:-}" ]; then
    Xvfb ":$VELLORAN_E2E_DISPLAY" -screen 0 ${screen_width}x${screen_height}x24 -dpi 96 \
        -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq $((wait_seconds * 10))); do
        xdpyinfo -display ":$VELLORAN_E2E_DISPLAY" >/dev/null 2>&1 && break
        sleep 0.1
    done
    echo "$VELLORAN_E2E_DISPLAY" >"$work/display"
else
    Xvfb -displayfd 3 -screen 0 ${screen_width}x${screen_height}x24 -dpi 96 -nolisten tcp \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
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

# The frame of window $1 as "X Y WIDTH HEIGHT" on the root window, its title bar included.
frame_of() {
    local info frame=
    # The window manager tells the frame's extents once it has framed the window.
    for _ in $(seq $((wait_seconds * 10))); do
        frame=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
        [ -n "$frame" ] && break
        sleep 0.1
    done
    [ -n "$frame" ] || fail "the window manager did not frame window $1"
    info=$(xwininfo -id "$1")
    local left=${frame%%,*} rest=${frame#*,}
    local right=${rest%%,*} rest2=${rest#*,}
    local top=${rest2%%,*} bottom=${rest2#*,}
    local x y w h
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
    echo "$((x - ${left:-0})) $((y - ${top:-0})) $((w + ${left:-0} + ${right:-0})) $((h + ${top:-0} + ${bottom:-0}))"
}

# The frame of window $1 once the window manager has placed it: the same in two looks a moment
# apart.
settled_frame_of() {
    local before now
    before=$(frame_of "$1")
    for _ in $(seq $((wait_seconds * 5))); do
        sleep 0.2
        now=$(frame_of "$1")
        [ "$now" = "$before" ] && break
        before=$now
    done
    echo "$now"
}

# Fails unless the frame "$2" (of $1) lies wholly on the screen.
on_screen() {
    local what=$1 x y w h
    read -r x y w h <<<"$2"
    ((x >= 0 && y >= 0 && x + w <= screen_width && y + h <= screen_height)) ||
        fail "$what does not lie wholly on the ${screen_width}x${screen_height} screen: frame at $x,$y, ${w}x$h"
}

screenshot() {
    local id=$1 shot=$2
    for _ in $(seq $((wait_seconds * 10))); do
        import -window "$id" "$shot" 2>/dev/null && [ "$(identify -format %k "$shot")" -gt 8 ] && return 0
        sleep 0.1
    done
    fail "no screenshot of window $id in $shot"
}

# --- 1. The dialog's access keys and status line ------------------------------------------------
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
main=$(window_named "$main_title")
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers alt+f w
dialog=$(window_named '^Wipe free space$')
# Overwrite wit&h, then the list's last entry but one: the custom byte, whose field is enabled.
xdotool windowfocus --sync "$dialog"
xdotool key --clearmodifiers alt+h End Up
screenshot "$dialog" "$shots/free_space_dialog.png"
"$python" "$here/atspi_dump.py" Velloran "Wipe free space" >"$work/dialog.txt" ||
    fail "no accessibility tree of the dialog"
cp "$work/dialog.txt" "$shots/atspi_free_space_dialog.txt"
grep -q '^  combo box "Custom byte value"' "$work/dialog.txt" ||
    fail "the keys did not pick the custom byte: $(grep 'combo box' "$work/dialog.txt")"
# The controls a user reaches, each one line below the dialog's.
controls=$(grep -E '^  (text|push button|combo box|check box) ' "$work/dialog.txt")
[ "$(wc -l <<<"$controls")" -ge 8 ] || fail "the dialog has fewer controls than it should: $controls"
if grep -v ' keys=Alt+' <<<"$controls" | grep -q .; then
    fail "a control of the dialog has no access key: $(grep -v ' keys=Alt+' <<<"$controls" | head -n 1)"
fi
repeated=$(sed -n 's/.* keys=\(Alt+[^ ]*\).*/\1/p' <<<"$controls" | tr '[:lower:]' '[:upper:]' |
    sort | uniq -d)
[ -z "$repeated" ] || fail "access keys used twice in the dialog: $repeated"
grep -q '^  status bar "Ready."' "$work/dialog.txt" ||
    fail "the dialog's status line is not a status bar: $(grep -i 'ready' "$work/dialog.txt")"
dialog_frame=$(settled_frame_of "$dialog")
on_screen "the dialog" "$dialog_frame"
echo "window_free_space_e2e: PASS: $(wc -l <<<"$controls") controls with access keys of their own, the status line a status bar, the dialog on the screen ($dialog_frame)"

# --- 2. The confirmation, on a loop image only --------------------------------------------------
if [ "$(id -u)" -ne 0 ] || ! command -v losetup >/dev/null || [ ! -e /dev/loop-control ] ||
    ! command -v mkfs.ext4 >/dev/null; then
    echo "window_free_space_e2e: SKIP: the confirmation needs a loop image to name, which only root with loop devices and mkfs.ext4 can make"
    echo "window_free_space_e2e: PASS"
    exit 0
fi
truncate -s 64M "$work/disk.img"
mkfs.ext4 -q "$work/disk.img"
loop=$(losetup -f --show "$work/disk.img")
mkdir "$work/disk"
mount "$loop" "$work/disk"
before=$(ls -A "$work/disk")

# The folder field by its access key, then Wipe free space by its own.
xdotool windowfocus --sync "$dialog"
xdotool key --clearmodifiers alt+f ctrl+a
xdotool type --delay 2 "$work/disk"
# Back to the zeros, which need no custom value.
xdotool key --clearmodifiers alt+h Home alt+w
confirm=$(window_named '^Confirm wipe$')
screenshot "$confirm" "$shots/free_space_confirmation.png"
transient=$(xprop -id "$confirm" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
[ "$((transient))" = "$((dialog))" ] ||
    fail "the confirmation belongs to window '$transient', not to the dialog ($dialog)"
confirm_frame=$(settled_frame_of "$confirm")
# The whole screen, to see where the confirmation went should it be misplaced.
import -window root "$shots/free_space_confirmation_screen.png" 2>/dev/null || true
on_screen "the confirmation" "$confirm_frame"
read -r dx dy dw dh <<<"$dialog_frame"
read -r cx cy cw ch <<<"$confirm_frame"
off_x=$(((cx + cw / 2) - (dx + dw / 2)))
off_y=$(((cy + ch / 2) - (dy + dh / 2)))
((${off_x#-} <= centre_slack && ${off_y#-} <= centre_slack)) ||
    fail "the confirmation ($confirm_frame) is not centred over the dialog ($dialog_frame): off by $off_x,$off_y"
"$python" "$here/atspi_dump.py" Velloran "Confirm wipe" >"$work/confirm.txt" ||
    fail "no accessibility tree of the confirmation"
cp "$work/confirm.txt" "$shots/atspi_free_space_confirmation.txt"
grep -q 'push button "Cancel".* default' "$work/confirm.txt" ||
    fail "Cancel is not the confirmation's default: $(grep 'push button' "$work/confirm.txt")"
xdotool windowfocus --sync "$confirm"
xdotool key --clearmodifiers Escape
for _ in $(seq $((wait_seconds * 10))); do
    xdotool search --onlyvisible --name '^Confirm wipe$' >/dev/null 2>&1 || break
    sleep 0.1
done
sync
[ "$(ls -A "$work/disk")" = "$before" ] || fail "the image holds new files after Cancel: $(ls -A "$work/disk")"
"$python" "$here/atspi_dump.py" Velloran "Wipe free space" >"$work/after.txt" ||
    fail "no accessibility tree of the dialog after Cancel"
grep -q '^  status bar "Ready."' "$work/after.txt" ||
    fail "the dialog's status changed after Cancel: $(grep 'status bar' "$work/after.txt")"
echo "window_free_space_e2e: PASS: the confirmation centred over the dialog (off by $off_x,$off_y), Cancel its default; Escape wrote nothing"
echo "window_free_space_e2e: PASS"
