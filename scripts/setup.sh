#!/usr/bin/env bash
# Installs the Debian packages that are missing: those the build and the
# tests need, or with "demo" only those the demo needs.
#   scripts/setup.sh [demo]
set -euo pipefail

# The host tools and TOVRIN.EXE.
build=(cmake make g++ pkg-config libtomlplusplus-dev libcli11-dev libunicorn-dev)
# The tests, the man pages, the package, fuzzing and benchmarks.
tests=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 help2man go-md2man man-db dpkg-dev
  dosbox
  clang libclang-rt-dev
  time hyperfine
)

packages=("${build[@]}")
[ "${1:-}" = demo ] || packages+=("${tests[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
