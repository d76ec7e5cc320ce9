#!/usr/bin/env bash
# Installs what is missing, builds and starts the tool.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target trm4820
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
  echo "Start it from a desktop session, or under a virtual display: xvfb-run ./run.sh" >&2
  exit 1
fi
exec build/trm4820
