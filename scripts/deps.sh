#!/usr/bin/env bash
# Installs the Debian packages that are missing, and nothing when none is.
#   scripts/deps.sh build     what building and testing needs, the test locales included, and the
#                             Modbus masters of other makes the gateway's tests and benchmarks
#                             use (mbpoll, pymodbus; pyserial for pymodbus's RTU client)
#   scripts/deps.sh run       what running the tool needs on top
#   scripts/deps.sh fuzz      clang and its fuzzing runtime
#   scripts/deps.sh dev       developer tools (screenshots)
set -euo pipefail

build_pkgs=(g++ make cmake ninja-build clang-format pkg-config qt6-base-dev qt6-charts-dev qt6-l10n-tools qt6-tools-dev qt6-translations-l10n python3 libgl-dev libgtest-dev libbenchmark-dev fonts-noto-cjk locales libmosquitto-dev libssl-dev mosquitto mosquitto-clients mbpoll python3-pymodbus python3-serial libsystemd-dev chromium python3-prometheus-client)
run_pkgs=()
fuzz_pkgs=(clang libclang-rt-14-dev)
dev_pkgs=(xvfb xauth imagemagick xdotool)

wanted=()
for group in "$@"; do
  case "$group" in
    build) wanted+=("${build_pkgs[@]}") ;;
    run) wanted+=("${build_pkgs[@]}" "${run_pkgs[@]}") ;;
    fuzz) wanted+=("${fuzz_pkgs[@]}") ;;
    dev) wanted+=("${dev_pkgs[@]}") ;;
    *) echo "deps.sh: unknown group '$group' (build, run, fuzz, dev)" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi

# The locale tests run under a decimal-comma locale and a Cyrillic one. Each
# is enabled in /etc/locale.gen, so that a later locale-gen keeps it, and
# generated only when it is not there yet.
case " ${wanted[*]} " in *" locales "*)
  have=$(locale -a)
  generate=0
  for loc in de_DE ru_RU; do
    grep -qixE "${loc}\.utf-?8" <<<"$have" && continue
    $sudo sed -i "s/^# *\(${loc}\.UTF-8 UTF-8\)\$/\1/" /etc/locale.gen
    grep -qx "${loc}.UTF-8 UTF-8" /etc/locale.gen || echo "${loc}.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    generate=1
  done
  [ "$generate" -eq 0 ] || $sudo locale-gen --keep-existing
  ;;
esac
