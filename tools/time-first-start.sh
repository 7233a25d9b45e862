#!/usr/bin/env bash
# Measures a newcomer's first start: the seconds from "./run.sh" in a fresh copy of the sources,
# with nothing built yet, to the first window of the program on the screen.
#
#   time-first-start.sh [REVISION]
#
# Copies REVISION (HEAD unless given) of this repository into a temporary folder, starts Xvfb,
# runs that copy's run.sh there, and prints the time once a window titled "Velloran..." shows.
# The packages that tools/install-deps.sh installs should be there already: their download is
# not what is measured.
set -euo pipefail
revision=${1:-HEAD}
repository=$(cd "$(dirname "$0")/.." && pwd)
readonly limit_seconds=3600

work=$(mktemp -d)
xvfb_pid=
run_pid=
stop() {
    # Stops exactly what this script started, by process id.
    [ -z "$run_pid" ] || kill "$run_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM

git -C "$repository" archive "$revision" | tar -x -C "$work" --one-top-level=source
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

start=$(date +%s.%N)
bash "$work/source/run.sh" >"$work/run.log" 2>&1 &
run_pid=$!
while ! xdotool search --onlyvisible --name '^Velloran' >/dev/null 2>&1; do
    if ! kill -0 "$run_pid" 2>/dev/null; then
        cat "$work/run.log" >&2
        echo "time-first-start: run.sh ended without showing a window" >&2
        exit 1
    fi
    if (($(date +%s) - ${start%.*} > limit_seconds)); then
        echo "time-first-start: no window within ${limit_seconds}s" >&2
        exit 1
    fi
    sleep 0.2
done
end=$(date +%s.%N)
seconds=$(awk "BEGIN { print $end - $start }")
steps=$(grep -c '^\[[0-9]*/[0-9]*\]' "$work/run.log" || true)
printf 'time-first-start: %s: window after %.1f s (%s build steps)\n' \
    "$(git -C "$repository" rev-parse --short "$revision")" "$seconds" "$steps"
