#!/usr/bin/env bash
# Runs the utility on the default virtual board: makes a sample flash image for
# the board, packs it with the program, runs the packed file with /NR from a
# scratch folder mapped as C:, and shows what the run left behind.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target tovrin-vm tovrin-pack tovrin-mkimage
# The DOS program, when this checkout builds it.
targets=$(cmake --build build --target help)
if grep -q '^\.\.\. tovrin_exe$' <<<"$targets"; then
  cmake --build build -j"$jobs" --target tovrin_exe
fi

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/C/UTIL"

echo "== a sample 8 MB image for the default board (TVR-B450 GAMING, version 1.70)"
build/tools/tovrin-mkimage/tovrin-mkimage -o "$demo/BIOS.BIN"

if [ -f build/TOVRIN.EXE ]; then
  program=build/TOVRIN.EXE
else
  # Without the DOS build, a small program file that carries only the
  # Place_Offset template; the host build runs the utility's own code.
  program="$demo/STANDIN.EXE"
  build/tools/tovrin-pack/tovrin-pack --stand-in -o "$program"
fi
echo "== packing $program with it into C:\\UTIL\\FLASH.EXE"
build/tools/tovrin-pack/tovrin-pack "$program" "$demo/BIOS.BIN" -o "$demo/C/UTIL/FLASH.EXE"

echo "== tovrin-vm C:\\UTIL\\FLASH.EXE /NR"
status=0
build/tools/tovrin-vm/tovrin-vm --nvram "$demo/nvram.toml" --drive "C=$demo/C" "$demo/C/UTIL/FLASH.EXE" /NR || status=$?
echo
echo "== exit status: $status"

echo "== C:\\UTIL\\DOSROM"
if [ -f "$demo/C/UTIL/DOSROM" ]; then
  echo "$(stat -c %s "$demo/C/UTIL/DOSROM") bytes ($(stat -c %s "$demo/C/UTIL/FLASH.EXE") in FLASH.EXE)"
  cmp -s "$demo/C/UTIL/DOSROM" "$demo/C/UTIL/FLASH.EXE" && echo "a byte-for-byte copy of FLASH.EXE"
else
  echo "(not written)"
fi

echo "== NVRAM ($demo/nvram.toml)"
if [ -f "$demo/nvram.toml" ]; then cat "$demo/nvram.toml"; else echo "(empty)"; fi

# The stored request decoded, when the inspector builds in this checkout.
if [ -f "$demo/nvram.toml" ] && cmake --build build -j"$jobs" --target tovrin-inspect >/dev/null 2>&1; then
  echo "== decoded"
  build/tools/tovrin-inspect/tovrin-inspect "$demo/nvram.toml" || true
fi
exit "$status"
