#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for
# SECONDS (default 60) on a scratch copy of its seed corpus, as WORKERS
# processes that share the corpus; targets run one after another. Prints each
# target's executions (all workers together) and rate. Fails on any crash,
# leak, time-out or sanitizer report.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#   TOVRIN_FUZZ_WORKERS=N  processes per target (default: the number of cores)
#   TOVRIN_FUZZ_KEEP=DIR   keeps the grown corpora and any findings in DIR
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true

jobs=$(nproc)
workers="${TOVRIN_FUZZ_WORKERS:-$jobs}"
build=build-fuzz

echo "== fuzz targets (${build}/)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_DOS=OFF -DTOVRIN_WERROR=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTOVRIN_FUZZ_INSTRUMENT=ON \
      -DCMAKE_C_FLAGS= -DCMAKE_CXX_FLAGS= >/dev/null
cmake --build "$build" --target fuzz_targets -j"$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe")")
  done
fi

scratch=$(mktemp -d /tmp/tovrin-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# A time-out well above any honest input; a leak or any sanitizer report
# ends the run with a non-zero status and leaves a crash-* file.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for t in "${targets[@]}"; do
  exe="$build/tests/fuzz/$t"
  corpus="$scratch/$t/corpus"
  findings="$scratch/$t/findings"
  mkdir -p "$corpus" "$findings"
  [ -d "tests/fuzz/corpus/$t" ] && cp -r "tests/fuzz/corpus/$t/." "$corpus/"
  args=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1)
  [ -f "tests/fuzz/dict/$t.dict" ] && args+=(-dict="tests/fuzz/dict/$t.dict")
  [ -f "tests/fuzz/options/$t" ] && read -r -a extra < "tests/fuzz/options/$t" && args+=("${extra[@]}")
  pids=()
  for ((w = 1; w <= workers; w++)); do
    "$exe" "${args[@]}" -artifact_prefix="$findings/w$w-" "$corpus" > "$scratch/$t/log.$w" 2>&1 &
    pids+=($!)
  done
  bad=()
  for ((w = 1; w <= workers; w++)); do
    wait "${pids[$((w - 1))]}" || bad+=("$w")
  done
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t"/log.* | awk '{s += $1} END {print s + 0}')
  echo "== $t: $runs executions in ${seconds}s ($((runs / seconds))/s, $workers workers)"
  if [ ${#bad[@]} -gt 0 ]; then
    echo "fuzz: $t FAILED (worker ${bad[*]})"
    log="$scratch/$t/log.${bad[0]}"
    grep -E -A30 'ERROR:|fuzz property failed|runtime error|SUMMARY' "$log" | head -60 || tail -40 "$log"
    ls "$findings"
    failed+=("$t")
  fi
  if [ -n "${TOVRIN_FUZZ_KEEP:-}" ]; then
    mkdir -p "$TOVRIN_FUZZ_KEEP/$t"
    cp -r "$scratch/$t/." "$TOVRIN_FUZZ_KEEP/$t/"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets clean"
