#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once as released,
# once under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build fuzz
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTRM_SANITIZE=ON -DTRM_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure

scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
