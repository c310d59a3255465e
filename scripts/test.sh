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
log=$(mktemp "${TMPDIR:-/tmp}/tovrin-test.XXXXXX")
trap 'rm -f "$log"' EXIT
# A pass with failed tests does not stop the others; the closing line counts
# them and the script then fails.
failures=0

echo "== build and test (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" | tee -a "$log" || failures=1

if [ "${TOVRIN_SKIP_SANITIZERS:-0}" != "1" ]; then
  echo "== build and test under ASan and UBSan (build-sanitize/)"
  # The --cpu comparisons run the plain build's TOVRIN.EXE here too: they
  # exercise the emulator's host code that the sanitizers should see.
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTOVRIN_DOS=OFF \
        -DTOVRIN_TESTS=ON -DTOVRIN_SANITIZE=address,undefined -DTOVRIN_TEST_DOS_PROGRAM="$PWD/build/TOVRIN.EXE"
  cmake --build build-sanitize -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" ctest --test-dir build-sanitize --output-on-failure -j"$jobs" | tee -a "$log" || failures=1
fi

if [ "${TOVRIN_SKIP_FUZZ:-0}" != "1" ]; then
  bash scripts/fuzz.sh 10
fi

# One closing line over both passes. ctest counts a skipped test (a GoogleTest
# skip, a missing prerequisite) among the passed ones; here it is counted
# apart.
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | awk '{s += $1} END {print s + 0}')
failed=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$log" | awk '{s += $1} END {print s + 0}')
skipped=$(grep -c '(Skipped)$' "$log" || true)
echo "tests: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
exit "$failures"
