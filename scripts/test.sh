#!/usr/bin/env bash
# Installs what is missing, builds everything (host build, tools, TOVRIN.EXE)
# and runs every test: once as built, once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   TOVRIN_SKIP_SANITIZERS=1  skips the sanitizer pass (a quicker local run)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)

echo "== build and test (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

if [ "${TOVRIN_SKIP_SANITIZERS:-0}" != "1" ]; then
  echo "== build and test under ASan and UBSan (build-sanitize/)"
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTOVRIN_DOS=OFF \
        -DTOVRIN_SANITIZE=address,undefined
  cmake --build build-sanitize -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
fi
bash scripts/fuzz.sh 10
