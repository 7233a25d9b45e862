#!/usr/bin/env bash
# Renews resources/screenshots/main_window.png, the picture of the main window that README.md and
# the AppStream file show: builds the window, runs the real-window test (tests/e2e/window_e2e.sh),
# which photographs the window as it first shows, and keeps that photograph. The time stamps that
# ImageMagick writes into a PNG are dropped, so that an unchanged window gives unchanged bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset run >/dev/null
cmake --build --preset run
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
bash tests/e2e/window_e2e.sh build/run/app/velloran "$shots"
mkdir -p resources/screenshots
convert "$shots/main_window.png" -strip resources/screenshots/main_window.png
echo "update-screenshot: resources/screenshots/main_window.png" \
    "($(identify -format '%wx%h' resources/screenshots/main_window.png))"
