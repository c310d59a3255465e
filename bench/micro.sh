#!/usr/bin/env bash
# Builds and runs the Google Benchmark figures of bench/micro (the scans, the
# copy, FindPhysPattern on the default board). Arguments go to the benchmark
# program, e.g. --benchmark_filter=ScanIdRecords.
#   TOVRIN_BENCH_BUILD=DIR    build folder (default build-perf)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TOVRIN_BENCH_BUILD:-build-perf}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tovrin-micro >/dev/null
exec "$build/bench/micro/tovrin-micro" "$@"
