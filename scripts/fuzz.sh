#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while from the
# committed seed corpus, as many at once as there are processors. New inputs
# go to a scratch folder, not the repository.
#   scripts/fuzz.sh [seconds-per-target]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
generator=()
if [ ! -f build-fuzz/CMakeCache.txt ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S . -B build-fuzz ${generator[@]+"${generator[@]}"} -DTRM_FUZZ=ON -DTRM_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_hex fuzz_decode fuzz_reception fuzz_sim fuzz_answer fuzz_profile fuzz_gateway_config fuzz_mbap fuzz_http >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
targets=(hex decode reception sim answer profile gateway_config mbap http)

# One target: its log, and "ok" or "crash" in its status file.
fuzz() {
  local name=$1
  mkdir -p "$scratch/$name"
  if build-fuzz/tests/fuzz/fuzz_$name -max_total_time="$seconds" -artifact_prefix="$scratch/$name-" \
      "$scratch/$name" "tests/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1; then
    echo ok >"$scratch/$name.status"
  else
    echo crash >"$scratch/$name.status"
  fi
}

# A target runs on one processor: as many at once as there are processors.
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n
    running=$((running - 1))
  fi
  fuzz "$name" &
  running=$((running + 1))
done
wait

status=0
for name in "${targets[@]}"; do
  log="$scratch/$name.log"
  if [ "$(cat "$scratch/$name.status")" = ok ]; then
    runs=$(grep -Eo 'Done [0-9]+ runs' "$log" | tail -n1)
    echo "fuzz_$name: ${runs:-done}, no crash"
  else
    echo "fuzz_$name: CRASH" >&2
    tail -n 40 "$log" >&2
    ls "$scratch"/$name-* >&2 2>/dev/null || true
    status=1
  fi
done
exit $status
