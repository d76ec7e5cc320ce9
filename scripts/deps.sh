#!/usr/bin/env bash
# Installs the Debian packages that are missing, and nothing when none is.
#   scripts/deps.sh build     what building and testing needs
#   scripts/deps.sh run       what running the tool needs on top
#   scripts/deps.sh fuzz      clang and its fuzzing runtime
#   scripts/deps.sh dev       developer tools (screenshots, an external Modbus master)
set -euo pipefail

build_pkgs=(g++ make cmake pkg-config qt6-base-dev libgl-dev libgtest-dev libbenchmark-dev fonts-noto-cjk)
run_pkgs=()
fuzz_pkgs=(clang libclang-rt-14-dev)
dev_pkgs=(xvfb xauth imagemagick xdotool mbpoll)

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
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
