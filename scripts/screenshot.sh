#!/usr/bin/env bash
# Takes a picture of the running main window under a virtual display.
#   scripts/screenshot.sh [build-dir] [out.png]          the window as it starts
#   scripts/screenshot.sh build-dir out.png SCENE         the Chinese window on a
#                                                         simulated module, after:
#     badcrc        reading CH1 from a module whose answers fail their CRC, with
#                   the times on the monitor's lines
#     sensor-error  reading all channels of a module whose CH3 sensor failed
# A scene runs with settings of its own, in a scratch folder: the user's are
# neither read nor changed.
set -euo pipefail
build=${1:-build}
out=${2:-/tmp/trm4820-window.png}
scene=${3:-}
export TRM_SCREENSHOT_OUT=$out TRM_BUILD=$build

if [ -z "$scene" ]; then
  xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
    "$TRM_BUILD/trm4820" & app=$!
    sleep 4
    # Dismiss the "no port" message box if one is up, then let the window settle.
    xdotool key Return 2>/dev/null || true
    sleep 1
    import -window root "$TRM_SCREENSHOT_OUT"
    kill $app'
  echo "$out"
  exit 0
fi

# Places of the Chinese window's table, in pixels (15 twips to one): the
# centres of the buttons a scene clicks.
open_port="131 106"  # 打开
read_ch1="159 171"   # 读取CH1
read_all="159 413"   # 读取所有
ch3_box="67 231"     # CH3
case "$scene" in
  badcrc) sim_args="--fault badcrc"; clicks="$open_port|$read_ch1"; rest="600 20"; time_on=1 ;;
  sensor-error) sim_args="--sensor-error 3"; clicks="$open_port|$read_all"; rest=$ch3_box; time_on=0 ;;
  *) echo "screenshot.sh: no scene $scene (badcrc, sensor-error)" >&2; exit 2 ;;
esac
XDG_CONFIG_HOME=$(mktemp -d)
# The pointer rests at the end where it shows a tool tip, or out of the way.
export XDG_CONFIG_HOME TRM_SIM_ARGS=$sim_args TRM_CLICKS=$clicks TRM_REST=$rest
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
mkdir -p "$XDG_CONFIG_HOME/trm4820"
printf '[Config]\nLanguage=zh\nMonitorTime=%s\n' "$time_on" >"$XDG_CONFIG_HOME/trm4820/trm4820.conf"

xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
  log=$(mktemp)
  # shellcheck disable=SC2086
  "$TRM_BUILD/trm4820-sim" --quiet $TRM_SIM_ARGS </dev/null >"$log" 2>&1 & sim=$!
  for _ in $(seq 50); do grep -q -- "->" "$log" && break; sleep 0.1; done
  port=$(head -n1 "$log" | cut -d" " -f1)
  "$TRM_BUILD/trm4820" --port "$port" --baud 9600 --station 1 & app=$!
  sleep 4
  win=$(xdotool search --name "TRM4820R" | head -1)
  IFS="|" read -ra steps <<<"$TRM_CLICKS"
  for step in "${steps[@]}"; do
    # shellcheck disable=SC2086
    xdotool mousemove --window "$win" $step click 1
    sleep 1.5
  done
  # shellcheck disable=SC2086
  xdotool mousemove --window "$win" $TRM_REST
  sleep 2
  # The screen, cut to the window: a tool tip is a window of its own.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$TRM_SCREENSHOT_OUT"
  kill $app $sim
  rm -f "$log"'
echo "$out"
