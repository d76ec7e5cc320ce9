#!/usr/bin/env bash
# Wall time to commission one module from factory settings at 9600 baud with
# a typical profile (sensor type, two channels off, eight offsets, a new
# station and rate, then the restart and the module found at its new line),
# by one "profile apply" against the same settings one command at a time.
# Each run gets a fresh simulated module.
#   bench/commission.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
cli="$build/trm4820-cli"

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work XDG_DATA_HOME=$work/data
sim=
trap 'kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT

cat >"$work/profile.json" <<'JSON'
{"format": "trm4820-profile", "version": 1, "model": "TRM4820K",
 "sensor_type": {"code": 17}, "backlight": "on",
 "channel_enables": ["on", "on", "off", "on", "off", "on", "on", "on"],
 "offsets": [0.3, -0.2, 0.5, 0.1, -0.4, 0.2, 0.6, -0.1],
 "parity": "none", "stop_bits": 1, "baud_rate": 19200, "station": 7}
JSON

fresh_module() {  # starts a factory-set module; sets $device
  [ -n "$sim" ] && { kill "$sim"; wait "$sim" 2>/dev/null || true; }
  : >"$work/sim.out"
  "$build/trm4820-sim" --quiet --model K </dev/null >"$work/sim.out" 2>&1 &
  sim=$!
  for _ in $(seq 50); do grep -q -- '->' "$work/sim.out" && break; sleep 0.1; done
  device=$(head -n1 "$work/sim.out" | awk '{print $3}')
}

one_at_a_time() {
  local at=(--port "$device")
  "$cli" "${at[@]}" --model K write sensor J型热电偶
  "$cli" "${at[@]}" write enable 3 off
  "$cli" "${at[@]}" write enable 5 off
  local ch=1
  for v in 0.3 -0.2 0.5 0.1 -0.4 0.2 0.6 -0.1; do
    "$cli" "${at[@]}" write offset $ch $v
    ch=$((ch + 1))
  done
  "$cli" "${at[@]}" write baud 19200
  "$cli" "${at[@]}" write addr 7
  "$cli" "${at[@]}" write restart
  "$cli" --port "$device" --baud 19200 --addr 7 read id
}

profile_apply() {
  "$cli" --port "$device" profile apply "$work/profile.json"
}

ms_of() {  # wall milliseconds of "$@" on a fresh module
  fresh_module
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

report() {  # name, then the figures
  local name=$1; shift
  local sum=0 min=
  for v in "$@"; do sum=$((sum + v)); [ -z "$min" ] || [ "$v" -lt "$min" ] && min=$v; done
  printf '  %-34s mean %5d ms, best %5d ms (%s)\n' "$name" $((sum / $#)) "$min" "$*"
}

apply_ms=() single_ms=()
for _ in $(seq "$runs"); do
  apply_ms+=("$(ms_of profile_apply)")
  single_ms+=("$(ms_of one_at_a_time)")
done
echo "commission one module from factory settings at 9600 baud, $runs runs each:"
report "profile apply (one command)" "${apply_ms[@]}"
report "the same, one command a setting" "${single_ms[@]}"
