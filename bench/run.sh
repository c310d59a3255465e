#!/usr/bin/env bash
# Times the whole run of the utility on the default virtual board against a
# plain cp of the same packed file, at 8, 64 and 256 MB: the packed file as
# tovrin-pack writes it (with the image's digest) and the same file with its
# digest zeroed (no digest to check). Then the peak resident memory of the
# runs at 8 and 256 MB.
#   bench/run.sh [SIZE_MB...]        (default: 8 64 256)
#   TOVRIN_BENCH_BUILD=DIR           build folder (default build-perf)
#   TOVRIN_BENCH_RUNS=N              timed runs per command (default 10)
# Needs hyperfine, GNU time (/usr/bin/time) and python3.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${TOVRIN_BENCH_BUILD:-build-perf}"
runs="${TOVRIN_BENCH_RUNS:-10}"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(8 64 256)

for tool in hyperfine /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target tovrin-vm tovrin-pack tovrin-bench-image >/dev/null
vm="$build/tools/tovrin-vm/tovrin-vm"
pack="$build/tools/tovrin-pack/tovrin-pack"
mkimage="$build/bench/image/tovrin-bench-image"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The DOS program when this checkout builds it, else the stand-in the tests
# use: the host run executes the host build either way, the program file
# only decides where the template and the image lie.
program="$build/TOVRIN.EXE"
if ! cmake --build "$build" -j"$jobs" --target tovrin_exe >/dev/null 2>&1 || [ ! -f "$program" ]; then
  program="$scratch/STANDIN.EXE"
  "$pack" --stand-in -o "$program"
fi
echo "program file: $program ($(stat -c %s "$program") bytes)"

# Median seconds of command i in a hyperfine JSON export.
median() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["median"])' "$1" "$2"; }
# Peak resident set size in KB of one run.
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/^\s*Maximum resident set size (kbytes): //p'; }

declare -A peak
printf '\n%8s %12s %12s %12s %8s %8s\n' "size" "run (s)" "no dig. (s)" "cp (s)" "run/cp" "no d./cp"
for mb in "${sizes[@]}"; do
  drive="$scratch/C$mb"
  mkdir -p "$drive"
  "$mkimage" "$mb" "$scratch/BIOS$mb.BIN"
  "$pack" --allow-stand-in "$program" "$scratch/BIOS$mb.BIN" -o "$drive/FLASH.EXE" >/dev/null
  rm -f "$scratch/BIOS$mb.BIN"
  # The same packed file without a digest: bytes 8 to 24 of the block behind
  # the program zeroed.
  cp "$drive/FLASH.EXE" "$drive/NODIGEST.EXE"
  dd if=/dev/zero of="$drive/NODIGEST.EXE" bs=1 seek=$(($(stat -c %s "$program") + 8)) count=17 conv=notrunc status=none
  run=("$vm" --drive "C=$drive" "$drive/FLASH.EXE" /NR)
  nodigest=("$vm" --drive "C=$drive" "$drive/NODIGEST.EXE" /NR)

  # Each run must get through the check and stage a byte copy.
  for name in FLASH NODIGEST; do
    status=0
    "$vm" --drive "C=$drive" "$drive/$name.EXE" /NR >"$scratch/out.txt" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || ! cmp -s "$drive/$name.EXE" "$drive/DOSROM"; then
      echo "bench: the $mb MB run of $name.EXE did not stage DOSROM (exit $status):" >&2
      tail -5 "$scratch/out.txt" >&2
      exit 1
    fi
    rm -f "$drive/DOSROM"
  done

  # Each run writes a new file, as each cp does: overwriting one would add
  # the kernel's truncation and early write-back of the old one to both.
  hyperfine --style none --warmup 2 --runs "$runs" --export-json "$scratch/times$mb.json" \
    --prepare "rm -f $drive/DOSROM $scratch/copy.bin" \
    --command-name run "${run[*]}" \
    --command-name nodigest "${nodigest[*]}" \
    --command-name cp "cp $drive/FLASH.EXE $scratch/copy.bin" >/dev/null 2>"$scratch/hyperfine.err" ||
    { cat "$scratch/hyperfine.err" >&2; exit 1; }
  t_run=$(median "$scratch/times$mb.json" 0)
  t_nodigest=$(median "$scratch/times$mb.json" 1)
  t_cp=$(median "$scratch/times$mb.json" 2)
  printf '%6s MB %12.4f %12.4f %12.4f %8.2f %8.2f\n' "$mb" "$t_run" "$t_nodigest" "$t_cp" \
    "$(python3 -c "print($t_run / $t_cp)")" "$(python3 -c "print($t_nodigest / $t_cp)")"

  if [ "$mb" = 8 ] || [ "$mb" = 256 ]; then
    peak[$mb]=$(peak_kb "${run[@]}")
  fi
  rm -rf "$drive" "$scratch/copy.bin"
done

if [ -n "${peak[8]:-}" ] || [ -n "${peak[256]:-}" ]; then
  echo
  echo "peak resident memory of the run (/usr/bin/time -v):"
  for mb in 8 256; do
    [ -n "${peak[$mb]:-}" ] && printf '%6s MB %10s KB\n' "$mb" "${peak[$mb]}"
  done
  if [ -n "${peak[8]:-}" ] && [ -n "${peak[256]:-}" ]; then
    echo "difference: $(( peak[256] - peak[8] )) KB"
  fi
fi
