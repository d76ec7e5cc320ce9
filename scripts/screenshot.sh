#!/usr/bin/env bash
# Takes a picture of the running main window under a virtual display.
#   scripts/screenshot.sh [build-dir] [out.png]
set -euo pipefail
build=${1:-build}
out=${2:-/tmp/trm4820-window.png}
export TRM_SCREENSHOT_OUT=$out
xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
  "'"$build"'/trm4820" & app=$!
  sleep 4
  # Dismiss the "no port" message box if one is up, then let the window settle.
  xdotool key Return 2>/dev/null || true
  sleep 1
  import -window root "$TRM_SCREENSHOT_OUT"
  kill $app'
echo "$out"
