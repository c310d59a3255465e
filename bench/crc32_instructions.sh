#!/usr/bin/env bash
# Instructions per byte of the image digest's CRC-32 in TOVRIN.EXE's own
# 16-bit code: CRCBENCH.EXE (bench/dos) run under tovrin-vm --cpu --stats,
# once without folding and once folding a block ROUNDS times; the
# difference over the bytes folded is the CRC's cost per byte (the 386's
# instruction count, which no machine's noise moves).
#   bench/crc32_instructions.sh
#   TOVRIN_BENCH_BUILD=DIR    build folder (default build-perf)
#   TOVRIN_CRC_ROUNDS=N       blocks folded (default 16)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${TOVRIN_BENCH_BUILD:-build-perf}"
rounds="${TOVRIN_CRC_ROUNDS:-16}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tovrin_dos_crcbench tovrin-vm tovrin-vm-cpu >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-crcbench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$build/bench/dos/CRCBENCH.EXE" "$scratch/"

# count MODE ROUNDS: the instructions of one run
count() {
  "$build/tools/tovrin-vm/tovrin-vm" --cpu --stats --drive C="$scratch" "$scratch/CRCBENCH.EXE" "$1" "$2" \
    2>&1 >/dev/null | sed -n 's/^tovrin-vm: \([0-9]*\) instructions$/\1/p'
}

# mode | block bytes | what
for entry in "/SCAN|65520|scan memory (read through GS), as the check's blocks" \
             "/MEM|32768|ordinary memory (a heap buffer)"; do
  IFS='|' read -r mode block what <<<"$entry"
  base=$(count "$mode" 0)
  run=$(count "$mode" "$rounds")
  awk -v b="$base" -v r="$run" -v n="$((block * rounds))" -v w="$what" \
    'BEGIN { printf "CRC-32 over %s: %.3f instructions per byte (%d bytes, %d instructions)\n", w, (r - b) / n, n, r - b }'
done
