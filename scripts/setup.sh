#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that
# are missing.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libtomlplusplus-dev libcli11-dev
  libunicorn-dev
  dosbox
  clang libclang-rt-14-dev
  python3 time hyperfine
)
# SeaBIOS under QEMU for the capture tests; installed without recommends (no GUI)
bare_packages=(qemu-system-x86 seabios)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_bare=()
for p in "${bare_packages[@]}"; do installed "$p" || missing_bare+=("$p"); done

if [ ${#missing[@]} -gt 0 ] || [ ${#missing_bare[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]} ${missing_bare[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  [ ${#missing_bare[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing_bare[@]}"
fi
