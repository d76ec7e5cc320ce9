#!/usr/bin/env bash
# Wall time of reading the eight temperatures once, by trm4820-cli and by
# mbpoll, against the simulator at 9600 baud, side by side.
#   bench/cli_vs_mbpoll.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-30}
command -v mbpoll >/dev/null || { echo "needs mbpoll: scripts/deps.sh build" >&2; exit 1; }

export XDG_RUNTIME_DIR=$(mktemp -d)
out=$(mktemp)
"$build/trm4820-sim" --quiet </dev/null >"$out" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR" "$out"' EXIT
for _ in $(seq 50); do grep -q -- '->' "$out" && break; sleep 0.1; done
device=$(head -n1 "$out" | awk '{print $3}')

time_runs() {  # prints the mean milliseconds of one run of "$@"
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$@" >/dev/null; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000000 ))
}

cli_ms=$(time_runs "$build/trm4820-cli" --port "$device" read temps)
mbpoll_ms=$(time_runs mbpoll -m rtu -a 1 -b 9600 -P none -t 4 -0 -r 40 -c 8 -1 -q "$device")
echo "read the eight temperatures at 9600 baud, mean of $runs runs:"
echo "  trm4820-cli read temps: $cli_ms ms"
echo "  mbpoll:                 $mbpoll_ms ms"
awk -v a="$cli_ms" -v b="$mbpoll_ms" 'BEGIN { printf "  ratio cli/mbpoll:       %.2f\n", a / b }'
