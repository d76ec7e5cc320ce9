#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds and runs every
# test: once as released, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short run of each fuzz target. Ends
# with the time each stage took, also when one fails.
set -euo pipefail
cd "$(dirname "$0")"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# The tests mostly wait on timers, pseudo-terminals and child programs
# rather than compute; those that must answer quickly run alone (RUN_SERIAL).
test_jobs=${TEST_JOBS:-$jobs}

times=()
stage() {
  local name=$1 start=$SECONDS
  shift
  local status=0
  "$@" || status=$?
  times+=("$(printf '%-22s %5d s' "$name" $((SECONDS - start)))$([ "$status" -eq 0 ] || echo ", failed")")
  [ "$status" -eq 0 ] || exit "$status"
}
report() {
  echo "Time per stage (total $SECONDS s):"
  for line in ${times[@]+"${times[@]}"}; do echo "  $line"; done
}
trap report EXIT

# A new tree is made with Ninja when it is there; a tree that exists keeps
# the generator it was made with (CMake refuses to change it).
configure() {
  local tree=$1
  shift
  local generator=()
  if [ ! -f "$tree/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
  cmake -S . -B "$tree" ${generator[@]+"${generator[@]}"} "$@" >/dev/null
}
build() {
  local tree=$1
  shift
  configure "$tree" "$@"
  cmake --build "$tree" -j"$jobs"
}

stage "install" scripts/deps.sh build fuzz
stage "format" scripts/check-format.sh

stage "build" build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage "test" ctest --test-dir build --output-on-failure -j"$test_jobs"

stage "build, sanitizers" build build-asan -DCMAKE_BUILD_TYPE=Debug -DTRM_SANITIZE=ON -DTRM_BUILD_BENCH=OFF
stage "test, sanitizers" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$test_jobs"

stage "fuzz" scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
