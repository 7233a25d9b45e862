#!/usr/bin/env bash
# The real program in a real X server, driven the way a person would drive it.
#
#   window_e2e.sh VELLORAN SCREENSHOT_DIR
#
# Starts Xvfb on a free display, starts VELLORAN with a temporary file on its command line,
# answers the "File to shred: ..." box with Enter, saves a screenshot of the main window as it
# first shows (SCREENSHOT_DIR/main_window.png), tabs to "Overwrite File" and presses it, answers
# Yes to the confirmation and No to the deletion, and checks that the file now holds only zeros and
# has kept its length. Then opens Help > About with the mouse and the arrow keys (the menus have no
# access keys), saves a screenshot of the dialog (SCREENSHOT_DIR/about_dialog.png) and closes it
# with Escape. Every wait has a time limit; everything started here is stopped on exit.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 VELLORAN SCREENSHOT_DIR" >&2
    exit 2
fi
app=$1
shots=$2
readonly wait_seconds=30
readonly main_title='^Velloran - Secure File Overwriter/deleter$'

fail() {
    echo "window_e2e: FAIL: $*" >&2
    if [ -s "${work:-/nonexistent}/app.log" ]; then
        echo "--- program output:" >&2
        cat "$work/app.log" >&2
    fi
    exit 1
}

for tool in Xvfb xdotool import identify cmp; do
    command -v "$tool" >/dev/null ||
        fail "$tool is not installed (tools/install-deps.sh installs xvfb, xdotool and imagemagick)"
done
[ -x "$app" ] || fail "no program at $app"

work=$(mktemp -d)
xvfb_pid=
app_pid=
stop() {
    # Stops exactly what this script started, by process id.
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM

# Xvfb picks a free display itself and writes its number once it takes connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq $((wait_seconds * 10))); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb stopped: $(cat "$work/xvfb.log")"
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start within ${wait_seconds}s"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

# The id of the first visible window whose title matches, once there is one.
window_named() {
    local ids
    ids=$(timeout "$wait_seconds" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null) ||
        fail "no window titled /$1/ within ${wait_seconds}s"
    echo "${ids%%$'\n'*}"
}

app_running() {
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
}

# Gives the window titled $1 the keyboard (there is no window manager to do it), types the keys
# that follow, and waits until the window has gone.
answer() {
    local title=$1 id
    shift
    id=$(window_named "$title")
    xdotool windowfocus --sync "$id"
    xdotool key --clearmodifiers "$@"
    for _ in $(seq $((wait_seconds * 10))); do
        xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || return 0
        app_running
        sleep 0.1
    done
    fail "the window titled /$title/ did not close after $*"
}

target="$work/old notes.bin"
head -c 300000 /dev/urandom >"$target"
length=$(stat -c %s "$target")

"$app" "$target" >"$work/app.log" 2>&1 &
app_pid=$!

# The command line is announced before the main window shows.
window_named '^Velloran$' >/dev/null
if xdotool search --onlyvisible --name "$main_title" >/dev/null 2>&1; then
    fail "the main window showed before the command-line message was answered"
fi
answer '^Velloran$' Return

# Saves a screenshot of window $1 in $2 once the window has painted.
screenshot() {
    local id=$1 shot=$2
    rm -f "$shot"
    for _ in $(seq $((wait_seconds * 10))); do
        # A window that has painted shows more than one or two flat colours.
        if import -window "$id" "$shot" 2>/dev/null &&
            [ "$(identify -format %k "$shot")" -gt 8 ]; then
            return 0
        fi
        sleep 0.1
    done
    fail "no screenshot of window $id in $shot"
}

main=$(window_named "$main_title")
mkdir -p "$shots"
screenshot "$main" "$shots/main_window.png"
echo "window_e2e: screenshot of the main window at start-up: $shots/main_window.png"

# The focus starts in the path field; "Overwrite File" is four tab stops on.
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers Tab Tab Tab Tab space
answer '^Confirm overwrite$' Return
answer '^Shred complete$' Escape
app_running

[ "$(stat -c %s "$target")" = "$length" ] ||
    fail "the file's length changed from $length to $(stat -c %s "$target")"
cmp -s -n "$length" "$target" /dev/zero || fail "the file does not hold zeros only"
echo "window_e2e: PASS: $length bytes overwritten with zeros through the window"

# Help > About: a click on "File" at the left end of the menu bar opens that menu, Right twice moves
# on past "Options" to "Help" with its first item lit, Down lights "About".
xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 12 8 click 1
xdotool key --clearmodifiers Right Right Down Return
about=$(window_named '^About Velloran$')
screenshot "$about" "$shots/about_dialog.png"
echo "window_e2e: screenshot of the About dialog: $shots/about_dialog.png"
answer '^About Velloran$' Escape
app_running
echo "window_e2e: PASS: the About dialog opened from the Help menu and closed with Escape"
