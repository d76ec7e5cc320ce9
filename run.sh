#!/usr/bin/env bash
# Installs what is missing, builds and starts the tool.
#   ./run.sh            the tool with a simulated module on a virtual port
#   ./run.sh --no-sim   the tool alone, for a real module
set -euo pipefail
cd "$(dirname "$0")"

with_sim=1
case "${1:-}" in
  "") ;;
  --no-sim) with_sim=0 ;;
  *) echo "usage: ./run.sh [--no-sim]" >&2; exit 2 ;;
esac

scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target trm4820 trm4820-sim

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
  echo "Start it from a desktop session, or under a virtual display: xvfb-run ./run.sh" >&2
  exit 1
fi

if [ "$with_sim" = 1 ]; then
  log=$(mktemp)
  build/trm4820-sim --quiet --drift 0.5 </dev/null >"$log" 2>&1 &
  sim_pid=$!
  trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -f "$log"' EXIT
  for _ in $(seq 50); do
    grep -q -- '->' "$log" && break
    sleep 0.1
  done
  if ! grep -q -- '->' "$log"; then
    echo "run.sh: the simulated module did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  port=$(head -n1 "$log" | cut -d' ' -f1)
  echo "A simulated TRM4820R module answers on $port at 9600 baud, station 1 (or 0)."
  echo "The tool starts with $port, 9600 and station 1 chosen: press 打开. Run ./run.sh --no-sim for real hardware."
  build/trm4820 --port "$port" --baud 9600 --station 1
else
  exec build/trm4820
fi
