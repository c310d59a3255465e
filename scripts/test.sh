#!/usr/bin/env bash
# Installs what is missing, builds everything (host build, tools, TOVRIN.EXE)
# and runs every test: once as built, once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a short time.
#   TOVRIN_SKIP_SANITIZERS=1  skips the sanitizer pass (a quicker local run)
#   TOVRIN_SKIP_FUZZ=1        skips the fuzz pass
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
log=$(mktemp /tmp/tovrin-test.XXXXXX)
trap 'rm -f "$log"' EXIT

echo "== build and test (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" | tee -a "$log"

if [ "${TOVRIN_SKIP_SANITIZERS:-0}" != "1" ]; then
  echo "== build and test under ASan and UBSan (build-sanitize/)"
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTOVRIN_DOS=OFF \
        -DTOVRIN_SANITIZE=address,undefined
  cmake --build build-sanitize -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" | tee -a "$log"
fi

if [ "${TOVRIN_SKIP_FUZZ:-0}" != "1" ]; then
  bash scripts/fuzz.sh 10
fi

# One closing line over both passes (ctest has already failed the script on
# any failed test).
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | awk '{s += $1} END {print s + 0}')
failed=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$log" | awk '{s += $1} END {print s + 0}')
echo "tests: $((total - failed)) passed, $failed failed"
