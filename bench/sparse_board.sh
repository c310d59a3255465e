#!/usr/bin/env bash
# The virtual board keeps RAM above 1 MB in 4 KB pages made at the first
# write: a profile that plants a few kilobytes of ACPI tables near 3 GB (as a
# captured profile of a machine with its tables there does) should cost a
# few kilobytes, not the RAM it declares. Prints the peak resident memory of
# a whole run of tovrin-vm and of tovrin-inspect --board on the default board
# (256 MB) and on boards of 3072 and 3584 MB with their tables near the top.
#   bench/sparse_board.sh
#   TOVRIN_BENCH_BUILD=DIR   build folder (default build-perf)
# Needs GNU time (/usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${TOVRIN_BENCH_BUILD:-build-perf}"
command -v /usr/bin/time >/dev/null || { echo "bench: /usr/bin/time is missing (scripts/setup.sh installs time)" >&2; exit 2; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tovrin-vm tovrin-pack tovrin-mkimage tovrin-inspect >/dev/null
vm="$build/tools/tovrin-vm/tovrin-vm"
pack="$build/tools/tovrin-pack/tovrin-pack"
mkimage="$build/tools/tovrin-mkimage/tovrin-mkimage"
inspect="$build/tools/tovrin-inspect/tovrin-inspect"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/C"
"$mkimage" --size 1M -o "$scratch/BIOS.BIN"
"$pack" --stand-in -o "$scratch/PROGRAM.EXE"
"$pack" --allow-stand-in "$scratch/PROGRAM.EXE" "$scratch/BIOS.BIN" -o "$scratch/C/FLASH.EXE"

# Peak resident set size in KB of one run.
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/^\s*Maximum resident set size (kbytes): //p'; }

printf '%-34s %14s %18s\n' "board" "tovrin-vm (KB)" "tovrin-inspect (KB)"
for mb in 256 3072 3584; do
  board="$scratch/board$mb.toml"
  # the ACPI tables lie 64 KB below the top of RAM; a 4 KB plant just under them
  sed -e "s/^megabytes = 256/megabytes = $mb/" -e '/^\[pci\]/,$d' boards/default.toml >"$board"
  printf '\n[[memory]]\naddress = 0x%X\nhex = "%s"\n' $(( (mb << 20) - 0x11000 )) "$(printf '5A%.0s' $(seq 4096))" >>"$board"
  rm -f "$scratch/C/DOSROM"
  "$vm" --board "$board" --drive "C=$scratch/C" "$scratch/C/FLASH.EXE" /NR >/dev/null
  cmp -s "$scratch/C/FLASH.EXE" "$scratch/C/DOSROM" || { echo "bench: the run on $mb MB did not stage DOSROM" >&2; exit 1; }
  printf '%-34s %14s %18s\n' "$mb MB, 4 KB planted at $(printf '%X' $(( (mb << 20) - 0x11000 )))h" \
    "$(peak_kb "$vm" --board "$board" --drive "C=$scratch/C" "$scratch/C/FLASH.EXE" /NR)" \
    "$(peak_kb "$inspect" --board "$board" "$scratch/C/FLASH.EXE")"
done
