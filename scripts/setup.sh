#!/usr/bin/env bash
# Installs the Debian packages that are missing: those the build and the
# tests need, or with "demo" only those the demo needs. For the tests also
# DOSBox-X: the npm package of tests/dos/package.json at the version its lock
# file pins, into tests/dos/node_modules.
#   scripts/setup.sh [demo]
set -euo pipefail

# The host tools and TOVRIN.EXE.
build=(cmake make g++ pkg-config libtomlplusplus-dev libcli11-dev libunicorn-dev libssl-dev zlib1g-dev)
# The tests, the man pages, the package, fuzzing, benchmarks and the format check.
tests=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  python3 help2man go-md2man man-db dpkg-dev
  dosbox
  clang libclang-rt-dev
  time hyperfine
  clang-format-14
)
# SeaBIOS under QEMU for the capture tests; installed without recommends (no GUI)
bare_packages=(qemu-system-x86 seabios)

packages=("${build[@]}")
if [ "${1:-}" = demo ]; then
  bare_packages=()
else
  packages+=("${tests[@]}")
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_bare=()
for p in "${bare_packages[@]}"; do installed "$p" || missing_bare+=("$p"); done
# node and npm run DOSBox-X (WebAssembly) for the DOS tests: Debian's, unless
# a node is there already (one from elsewhere brings its own npm).
if [ "${1:-}" != demo ]; then
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ] || [ ${#missing_bare[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]} ${missing_bare[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  [ ${#missing_bare[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing_bare[@]}"
fi

if [ "${1:-}" != demo ]; then
  dos_tests="$(cd "$(dirname "$0")/../tests/dos" && pwd)"
  if ! npm ls --prefix "$dos_tests" --depth=0 >/dev/null 2>&1; then
    echo "setup: installing the npm packages of tests/dos (npm ci)"
    npm ci --prefix "$dos_tests" --no-audit --no-fund
  fi
fi
