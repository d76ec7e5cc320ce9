#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while from the
# committed seed corpus. New inputs go to a scratch folder, not the repository.
#   scripts/fuzz.sh [seconds-per-target]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -DTRM_FUZZ=ON -DTRM_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_hex fuzz_decode fuzz_reception fuzz_sim fuzz_answer fuzz_profile fuzz_gateway_config >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for name in hex decode reception sim answer profile gateway_config; do
  mkdir -p "$scratch/$name"
  log="$scratch/$name.log"
  if build-fuzz/tests/fuzz/fuzz_$name -max_total_time="$seconds" -artifact_prefix="$scratch/$name-" \
      "$scratch/$name" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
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
