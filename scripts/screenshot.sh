#!/usr/bin/env bash
# Takes a picture of the running main window under a virtual display.
#   scripts/screenshot.sh [build-dir] [out.png]          the window as it starts
#   scripts/screenshot.sh build-dir out.png SCENE [LANG]  the window in LANG (zh,
#                                                         the default, en or ru)
#                                                         on a simulated module,
#                                                         after:
#     badcrc        reading CH1 from a module whose answers fail their CRC, with
#                   the times on the monitor's lines
#     sensor-error  reading all channels of a module whose CH3 sensor failed
#     readings      reading all channels, the hardware ID, the sensor type of
#                   model TRM4820R and the baud rate
# A scene runs with settings of its own, in a scratch folder: the user's are
# neither read nor changed.
set -euo pipefail
build=${1:-build}
out=${2:-/tmp/trm4820-window.png}
scene=${3:-}
lang=${4:-zh}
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

# Places in the window, in pixels from its top left corner: the centres of
# the buttons a scene clicks, the CH3 box whose tool tip a scene shows, and
# a bare spot for the pointer. Each language has its own, since the layout
# stretches to the longer translated captions; the window's size in that
# language tells whether the places still hold.
case "$lang" in
  zh) size=657x718
      open_port="131 106"   # 打开
      read_ch1="159 171"    # 读取CH1
      read_all="159 413"    # 读取所有 (实时温度)
      ch3_box="67 231"      # CH3
      read_id="164 492"     # ID 读取
      read_type="616 168"   # 传感器类型设置 读取
      read_baud="616 300"   # 波特率 读取
      aside="600 20" ;;
  en) size=848x718
      open_port="168 107"   # Open
      read_ch1="205 171"    # Read CH1
      read_all="205 413"    # Read all (Temperature)
      ch3_box="86 231"      # CH3
      read_id="211 492"     # ID Read
      read_type="795 168"   # Sensor type Read
      read_baud="795 300"   # Baud rate Read
      aside="740 20" ;;
  ru) size=1083x718
      open_port="215 107"   # Открыть
      read_ch1="262 171"    # Чтение CH1
      read_all="262 413"    # Читать все (Температура)
      ch3_box="110 231"     # CH3
      read_id="269 492"     # ID Чтение
      read_type="1015 168"  # Тип датчика Чтение
      read_baud="1015 300"  # Скорость Чтение
      aside="850 20" ;;
  *) echo "screenshot.sh: no language $lang (zh, en, ru)" >&2; exit 2 ;;
esac
case "$scene" in
  badcrc) sim_args="--fault badcrc"; clicks="$open_port|$read_ch1"; rest=$aside; time_on=1
          model="" ;;
  sensor-error) sim_args="--sensor-error 3"; clicks="$open_port|$read_all"; rest=$ch3_box
                time_on=0; model="" ;;
  # The sensor type is told by its name in the model's list, so the window
  # starts with TRM4820R (model 0) chosen.
  readings) sim_args=""; clicks="$open_port|$read_all|$read_id|$read_type|$read_baud"
            rest=$aside; time_on=0; model="Model=0\n" ;;
  *) echo "screenshot.sh: no scene $scene (badcrc, sensor-error, readings)" >&2; exit 2 ;;
esac
XDG_CONFIG_HOME=$(mktemp -d)
# The pointer rests at the end where it shows a tool tip, or out of the way.
export XDG_CONFIG_HOME TRM_SIM_ARGS=$sim_args TRM_CLICKS=$clicks TRM_REST=$rest TRM_SIZE=$size
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
mkdir -p "$XDG_CONFIG_HOME/trm4820"
printf '[Config]\nLanguage=%s\n%bMonitorTime=%s\n' "$lang" "$model" "$time_on" \
  >"$XDG_CONFIG_HOME/trm4820/trm4820.conf"

# The screen is wide enough for the Russian window, the widest: on a narrower
# one it gets scroll bars and the places move.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  log=$(mktemp)
  # shellcheck disable=SC2086
  "$TRM_BUILD/trm4820-sim" --quiet $TRM_SIM_ARGS </dev/null >"$log" 2>&1 & sim=$!
  for _ in $(seq 50); do grep -q -- "->" "$log" && break; sleep 0.1; done
  port=$(head -n1 "$log" | cut -d" " -f1)
  "$TRM_BUILD/trm4820" --port "$port" --baud 9600 --station 1 & app=$!
  sleep 4
  win=$(xdotool search --name "TRM4820R" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$win")"
  if [ "${WIDTH}x${HEIGHT}" != "$TRM_SIZE" ]; then
    echo "screenshot.sh: the window is ${WIDTH}x${HEIGHT}, not $TRM_SIZE: its layout" \
      "changed, the click places may be off; check the picture" >&2
  fi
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
