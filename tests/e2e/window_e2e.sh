#!/usr/bin/env bash
# The real program in a real X server under a real window manager, driven the way a person would
# drive it: with key presses sent to the focused window.
#
#   window_e2e.sh VELLORAN SCREENSHOT_DIR
#
# Starts Xvfb on a free display, a session bus (for the accessibility bus that screen readers
# use) and openbox. Then:
#   1. Starts VELLORAN with a temporary file on its command line, answers the "File to shred: ..."
#      box with Enter, and checks what the window manager was told: the box and the main window
#      cannot be resized or maximised (WM_NORMAL_HINTS, _MOTIF_WM_HINTS, and openbox's
#      _NET_WM_ALLOWED_ACTIONS). Saves SCREENSHOT_DIR/main_window.png and, through AT-SPI, the
#      main window as a screen reader sees it (SCREENSHOT_DIR/atspi_main_window.txt), failing
#      when a control has no name or the progress bar no value.
#   2. Tabs to "Overwrite File", presses Enter, answers Yes and No, and checks that the file holds
#      zeros and kept its length.
#   3. Starts a long run over a second file, presses Escape in the middle of it, answers Yes to
#      "Stop overwriting? ...", and checks that no completion question came, the status line says
#      how far the run got ("Stopped during pass ..."), a screen reader is told so through a
#      notification, and the file kept its length with its start overwritten. Saves
#      SCREENSHOT_DIR/stop_question.png and SCREENSHOT_DIR/stopped.png.
#   4. Opens Help > About with F10 and the arrow keys, saves SCREENSHOT_DIR/about_dialog.png,
#      closes it with Escape, and ends the program with Alt+F, X.
#   5. For a desktop font of 8, 12 and 16 points and for a dark colour scheme (set as a KDE desktop
#      sets them, in kdeglobals), starts the program again and saves main_window_LOOK.png and
#      about_dialog_LOOK.png for a person to look at.
# Every wait has a time limit; everything started here is stopped on exit, by process id.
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
readonly main_name='Velloran - Secure File Overwriter/deleter'
readonly python=/usr/bin/python3
atspi_dump="$(cd "$(dirname "$0")" && pwd)/atspi_dump.py"
atspi_events="$(cd "$(dirname "$0")" && pwd)/atspi_events.py"

fail() {
    echo "window_e2e: FAIL: $*" >&2
    if [ -s "${work:-/nonexistent}/app.log" ]; then
        echo "--- program output:" >&2
        cat "$work/app.log" >&2
    fi
    exit 1
}

for tool in Xvfb xdotool xprop import identify cmp openbox dbus-daemon; do
    command -v "$tool" >/dev/null ||
        fail "$tool is not installed (tools/install-deps.sh installs it)"
done
"$python" -c 'import pyatspi' 2>/dev/null ||
    fail "python3-pyatspi is not installed (tools/install-deps.sh installs it)"
[ -x "$app" ] || fail "no program at $app"

work=$(mktemp -d)
xvfb_pid=
bus_pid=
wm_pid=
app_pid=
events_pid=
stop() {
    # Stops exactly what this script started, by process id, the program first.
    for pid in "$app_pid" "$events_pid" "$wm_pid" "$bus_pid" "$xvfb_pid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM

# Waits until the file $1 has something in it, or fails with $2.
wait_for_file() {
    for _ in $(seq $((wait_seconds * 10))); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "$2"
}

# Xvfb picks a free display itself and writes its number once it takes connections, unless
# VELLORAN_E2E_DISPLAY names the display to use.
if [ -n "${VELLORAN_E2E_DISPLAY:-}" ]; then
    Xvfb ":$VELLORAN_E2E_DISPLAY" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq $((wait_seconds * 10))); do
        xdpyinfo -display ":$VELLORAN_E2E_DISPLAY" >/dev/null 2>&1 && break
        sleep 0.1
    done
    echo "$VELLORAN_E2E_DISPLAY" >"$work/display"
else
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
fi
wait_for_file "$work/display" "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

# A session bus of our own; the accessibility bus is started on it when the program asks for it.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
bus_pid=$!
wait_for_file "$work/bus" "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq $((wait_seconds * 10))); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox stopped: $(cat "$work/openbox.log")"
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

export QT_QPA_PLATFORM=xcb
# Qt registers with the accessibility bus only when a screen reader is running, unless told to.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$shots"

# shellcheck source=tests/e2e/window_wait.sh
. "${BASH_SOURCE%/*}/window_wait.sh"

app_running() {
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
}

# Gives the window titled $1 the keyboard, presses the keys that follow, and waits until the
# window has gone.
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

# Presses keys in the window with id $1.
keys_to() {
    local id=$1
    shift
    xdotool windowfocus --sync "$id"
    xdotool key --clearmodifiers "$@"
}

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

# The window manager was told that window $1 ($2 in messages) keeps its size: minimum and maximum
# size alike, and no resize or maximise function. openbox then offers neither.
check_fixed_frame() {
    local id=$1 what=$2 hints motif actions
    hints=$(xprop -id "$id" WM_NORMAL_HINTS)
    motif=$(xprop -id "$id" _MOTIF_WM_HINTS)
    local min max
    min=$(sed -n 's/.*minimum size: //p' <<<"$hints")
    max=$(sed -n 's/.*maximum size: //p' <<<"$hints")
    [ -n "$min" ] && [ "$min" = "$max" ] ||
        fail "$what: minimum size '$min' and maximum size '$max' differ: $hints"
    # _MOTIF_WM_HINTS: flags, functions, decorations, ...; functions 0x8 minimise, 0x10 maximise.
    local functions
    functions=$(sed -n 's/.*= *[^,]*, *\([^,]*\),.*/\1/p' <<<"$motif")
    [ -n "$functions" ] && (((functions & 0x18) == 0)) ||
        fail "$what: _MOTIF_WM_HINTS offers minimise or maximise: $motif"
    for _ in $(seq 20); do
        actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
        grep -q ACTION_CLOSE <<<"$actions" && break
        sleep 0.1
    done
    if grep -Eq 'ACTION_(RESIZE|MAXIMIZE)' <<<"$actions"; then
        fail "$what: the window manager still allows resizing or maximising: $actions"
    fi
    echo "window_e2e: $what: size $min fixed; $motif"
}

# --- 1. Start-up, frames, the screen reader's view --------------------------------------------
target="$work/old notes.bin"
head -c 300000 /dev/urandom >"$target"
length=$(stat -c %s "$target")

"$app" "$target" >"$work/app.log" 2>&1 &
app_pid=$!

# The command line is announced before the main window shows.
box=$(window_named '^Velloran$')
if xdotool search --onlyvisible --name "$main_title" >/dev/null 2>&1; then
    fail "the main window showed before the command-line message was answered"
fi
check_fixed_frame "$box" "message box"
answer '^Velloran$' Return

main=$(window_named "$main_title")
screenshot "$main" "$shots/main_window.png"
echo "window_e2e: screenshot of the main window at start-up: $shots/main_window.png"
check_fixed_frame "$main" "main window"
"$python" "$atspi_dump" Velloran "$main_name" --check >"$shots/atspi_main_window.txt" ||
    fail "the main window's accessibility tree: see $shots/atspi_main_window.txt"
echo "window_e2e: PASS: every control has a name: $shots/atspi_main_window.txt"

# --- 2. An overwrite with the keyboard --------------------------------------------------------
# The focus starts in the path field; "Overwrite File" is four tab stops on, and Enter presses it.
keys_to "$main" Tab Tab Tab Tab Return
answer '^Confirm overwrite$' Return
answer '^Shred complete$' Escape
app_running
[ "$(stat -c %s "$target")" = "$length" ] ||
    fail "the file's length changed from $length to $(stat -c %s "$target")"
cmp -s -n "$length" "$target" /dev/zero || fail "the file does not hold zeros only"
echo "window_e2e: PASS: $length bytes overwritten with zeros through the window"

# --- 2b. What a screen reader hears -----------------------------------------------------------
# AT-SPI events from here to the end of step 3: the pattern box as it gets the focus and changes,
# the status line as the run goes through its stages.
"$python" "$atspi_events" Velloran "$work/events.txt" &
events_pid=$!
for _ in $(seq $((wait_seconds * 10))); do
    grep -q '^ready$' "$work/events.txt" 2>/dev/null && break
    sleep 0.1
done
grep -q '^ready$' "$work/events.txt" || fail "the AT-SPI listener did not start"
# From "Overwrite File" back to the path field, on to the pattern box; Down picks the ones, Up the
# zeros again, Tab goes on to "Overwrite File" (the custom field is disabled).
keys_to "$main" shift+Tab shift+Tab shift+Tab shift+Tab Tab Tab Tab
xdotool key --clearmodifiers Down Up Tab

# --- 3. Stop in the middle of a long run ------------------------------------------------------
# Three passes over 1 GiB give the run seconds; the stop comes a fraction of one after it begins.
big="$work/big file.bin"
# yes ends on the broken pipe once head has enough; that is no failure.
{ yes 'not yet overwritten' || true; } | head -c $((1024 * 1024 * 1024)) >"$big"
big_length=$(stat -c %s "$big")
# From "Overwrite File" back to the path field, then the passes, then the button again.
keys_to "$main" shift+Tab shift+Tab shift+Tab shift+Tab ctrl+a
xdotool type --delay 2 "$big"
xdotool key --clearmodifiers Tab Tab ctrl+a 3 Tab Tab Return
answer '^Confirm overwrite$' Return
keys_to "$main" Escape
question=$(window_named '^Velloran$')
screenshot "$question" "$shots/stop_question.png"
check_fixed_frame "$question" "stop question"
# No is the default; Alt+Y answers Yes.
answer '^Velloran$' alt+y
for _ in $(seq 20); do
    if xdotool search --onlyvisible --name '^Shred complete$' >/dev/null 2>&1; then
        fail "the run asked the completion question after it was stopped"
    fi
    sleep 0.1
done
app_running
"$python" "$atspi_dump" Velloran "$main_name" >"$work/after_stop.txt" ||
    fail "no accessibility tree after the stop"
grep -Eq '(label|status bar) "Stopped (during|after) pass' "$work/after_stop.txt" ||
    fail "the status line does not say how far the run got: $(grep label "$work/after_stop.txt")"
[ "$(stat -c %s "$big")" = "$big_length" ] || fail "the stopped run changed the file's length"
cmp -s -n 65536 "$big" /dev/zero || fail "the stopped run did not overwrite the file's start"
screenshot "$main" "$shots/stopped.png"
echo "window_e2e: PASS: Escape in the middle of a run, Yes: stopped, no completion question"
sleep 0.5
kill "$events_pid" 2>/dev/null || true
wait "$events_pid" 2>/dev/null || true
events_pid=
cp "$work/events.txt" "$shots/atspi_events.txt"
# The pattern box: a combo box labelled "Overwrite with:" whose name is its item (Qt on Linux, as
# GTK, names a list by its entry), heard as it gets the focus and as the item changes; the status
# line: a status bar whose stages are heard once each, not every per cent; the outcome: a
# notification.
heard() {
    grep -Eq "$1" "$work/events.txt" || fail "$2 is not heard: see $shots/atspi_events.txt"
}
heard '^object:state-changed:focused \| combo box \| Zeros \(0x00\) \| labelled-by=Overwrite with:' \
    "the pattern box's label and item on focus"
heard '^object:(selection-changed|property-change:accessible-name) \| combo box \| Ones \(0xFF\) \| labelled-by=Overwrite with:' \
    "the pattern box's change"
# Arrow keys on the closed box: the new entry takes the focus for the screen reader.
heard '^object:state-changed:focused \| list item \| Ones \(0xFF\)' "the pattern box's new entry"
heard '^object:state-changed:focused \| list item \| Zeros \(0x00\)' "the pattern box's entry back"
heard '^object:property-change:accessible-name \| status bar \| Pass 1 of 3' "the status line's 'Pass 1 of 3'"
heard '^object:property-change:accessible-name \| status bar \| Stopped (during|after) pass' \
    "the status line's stop"
# The outcome is read out wherever the focus is: a notification that shows with its text.
heard '^object:state-changed:showing \| notification \| Stopped (during|after) pass' \
    "the stop as a notification"
[ "$(grep -c '^object:property-change:accessible-name | status bar | Pass 1 of 3' "$work/events.txt")" -le 2 ] ||
    fail "the status line is heard at every per cent: see $shots/atspi_events.txt"
echo "window_e2e: PASS: the pattern box and the status line are heard: $shots/atspi_events.txt"
rm -f "$big"

# --- 4. Help > About from the keyboard, then File > Exit --------------------------------------
# F10 opens File, Right twice moves past Options to Help with its first item lit, Down lights
# About.
keys_to "$main" F10 Right Right Down Return
about=$(window_named '^About Velloran$')
screenshot "$about" "$shots/about_dialog.png"
check_fixed_frame "$about" "About dialog"
echo "window_e2e: screenshot of the About dialog: $shots/about_dialog.png"
answer '^About Velloran$' Escape
app_running
keys_to "$main" alt+f x
for _ in $(seq $((wait_seconds * 10))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Alt+F, X did not end the program"
wait "$app_pid" || fail "the program ended with status $? after Alt+F, X"
app_pid=
echo "window_e2e: PASS: F10 and the access keys reach About and Exit"

# --- 5. The desktop's font size and a dark colour scheme --------------------------------------
# kdeglobals as a KDE desktop writes it; Qt reads it when the desktop says it is KDE.
write_look() {
    local points=$1 dark=$2 config="$work/config"
    mkdir -p "$config"
    printf '[General]\nfont=DejaVu Sans,%s,-1,5,50,0,0,0,0,0\n' "$points" >"$config/kdeglobals"
    if [ "$dark" = dark ]; then
        cat >>"$config/kdeglobals" <<'EOF'

[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241
ForegroundLink=29,153,243

[Colors:Button]
BackgroundNormal=59,64,69
ForegroundNormal=239,240,241

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252

[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
EOF
    fi
}

for look in 8pt 12pt 16pt dark; do
    case "$look" in
        dark) write_look 10 dark ;;
        *) write_look "${look%pt}" light ;;
    esac
    XDG_CONFIG_HOME="$work/config" XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 \
        "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    main=$(window_named "$main_title")
    screenshot "$main" "$shots/main_window_$look.png"
    keys_to "$main" F10 Right Right Down Return
    about=$(window_named '^About Velloran$')
    screenshot "$about" "$shots/about_dialog_$look.png"
    answer '^About Velloran$' Escape
    keys_to "$main" alt+f x
    for _ in $(seq $((wait_seconds * 10))); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    wait "$app_pid" || fail "the program ended with status $? ($look)"
    app_pid=
    echo "window_e2e: screenshots at $look: $shots/main_window_$look.png, $shots/about_dialog_$look.png"
done
echo "window_e2e: PASS"
