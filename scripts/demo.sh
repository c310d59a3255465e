#!/usr/bin/env bash
# Runs the utility on the default virtual board: makes a sample flash image for
# the board, packs it with the program, runs the packed file with /NR from a
# scratch folder mapped as C:, and shows what the run left behind. It builds
# in build-demo/ without the tests; the build's own output goes to
# build-demo/demo.log.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build-demo
mkdir -p "$out"
log=$out/demo.log
: >"$log"
# Any failure before the run: say where the details are.
trap 'status=$?; [ "$status" -eq 0 ] || echo "demo: failed (the build output is in $log)" >&2' EXIT

echo "== installing what the demo needs (if missing) and building the tools (output in $log)"
bash scripts/setup.sh demo >>"$log" 2>&1
jobs=$(nproc)
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_TESTS=OFF >>"$log" 2>&1
cmake --build "$out" -j"$jobs" --target tovrin-vm tovrin-pack tovrin-mkimage tovrin-inspect >>"$log" 2>&1
# The DOS program, when this checkout builds it.
targets=$(cmake --build "$out" --target help 2>>"$log")
if grep -q '^\.\.\. tovrin_exe$' <<<"$targets"; then
  cmake --build "$out" -j"$jobs" --target tovrin_exe >>"$log" 2>&1
fi

demo=$out/demo
rm -rf "$demo"
mkdir -p "$demo/C/UTIL"

echo "== a sample 8 MB image for the default board (TVR-B450 GAMING, version 1.70)"
"$out"/tools/tovrin-mkimage/tovrin-mkimage -o "$demo/BIOS.BIN"

if [ -f "$out/TOVRIN.EXE" ]; then
  program="$out/TOVRIN.EXE"
else
  # Without the DOS build, a small program file that carries only the
  # Place_Offset template; the host build runs the utility's own code.
  program="$demo/STANDIN.EXE"
  "$out"/tools/tovrin-pack/tovrin-pack --stand-in -o "$program"
fi
echo "== packing $program with it into C:\\UTIL\\FLASH.EXE"
# --allow-stand-in: the stand-in only runs on the virtual board.
"$out"/tools/tovrin-pack/tovrin-pack --allow-stand-in "$program" "$demo/BIOS.BIN" -o "$demo/C/UTIL/FLASH.EXE"

echo "== tovrin-vm C:\\UTIL\\FLASH.EXE /NR"
status=0
"$out"/tools/tovrin-vm/tovrin-vm --nvram "$demo/nvram.toml" --drive "C=$demo/C" "$demo/C/UTIL/FLASH.EXE" /NR || status=$?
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

if [ -f "$demo/nvram.toml" ]; then
  echo "== decoded"
  "$out"/tools/tovrin-inspect/tovrin-inspect "$demo/nvram.toml" || true
fi
trap - EXIT
exit "$status"
