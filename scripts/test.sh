#!/usr/bin/env bash
# Installs what is missing, builds everything (host build, tools, TOVRIN.EXE)
# and runs every test: once as built, once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a short time. The
# README's package commands run as written in a copy of the checkout, and the
# package they make is unpacked into a scratch root and tried there.
#   TOVRIN_SKIP_SANITIZERS=1  skips the sanitizer pass (a quicker local run)
#   TOVRIN_SKIP_PACKAGE=1     skips the README's package commands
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

echo "== format (clang-format-14 --dry-run --Werror, .clang-format)"
# A file that the house format would change fails the run; clang-format-14 -i
# on it (or on every tracked C++ file) mends it.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror; then
  echo "format: the files above differ from .clang-format's layout" >&2
  failures=1
fi

echo "== build and test (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" | tee -a "$log" || failures=1

# The block after "<!-- ci: package -->" in the README, without the line that
# installs onto this machine, run in build-package/checkout/: a copy of the
# checkout's files (what git tracks, or every file outside the build folders
# of a tree without git), so that its build/ is the README's own.
package_commands() {
  echo "== the README's package commands, as written (build-package/checkout/)"
  local commands copy=build-package/checkout
  commands=$(awk '/<!-- ci: package -->/ {marked = 1; next}
                  marked && /^```sh/ {inside = 1; next}
                  inside && /^```/ {exit}
                  inside' README.md | grep -v '^sudo ')
  grep -q 'cmake --build build' <<<"$commands" && grep -q 'cpack -G DEB' <<<"$commands" ||
    { echo "package: the README has no package commands after <!-- ci: package -->" >&2; return 1; }
  rm -rf build-package
  mkdir -p "$copy"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | tar --null -T - --ignore-failed-read -cf - 2>/dev/null |
      tar -xf - -C "$copy"
  else
    tar --exclude='./build*' -cf - . | tar -xf - -C "$copy"
  fi
  printf '%s\n' "$commands"
  (cd "$copy" && bash -euo pipefail -c "$commands") || return 1
  local version deb
  version=$(sed -n 's/^project(Tovrin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  deb=$(ls "$copy"/build/tovrin_"$version"_*.deb 2>/dev/null | head -1)
  bash tests/package/package_test.sh --deb "${deb:-$copy/build/tovrin_${version}_ARCH.deb}" build-package/scratch "$version"
}
if [ "${TOVRIN_SKIP_PACKAGE:-0}" != "1" ]; then
  package_commands || { echo "package: the README's package commands failed" >&2; failures=1; }
fi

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
