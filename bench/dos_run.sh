#!/usr/bin/env bash
# Times TOVRIN.EXE's whole run on an 8 MB packed file under DOSBox, net of an
# empty DOSBox start, against COPY32.EXE (the same toolchain, one copy of the
# same file in 32 KB chunks): the speed limit of a DOS program there. The
# run reads the file twice (the check, then the copy) and writes it once;
# COPY32 /FLOOR does just that and nothing else, in 32 KB chunks as the copy
# must: the floor of a run whose check read 32 KB at a time. The check reads
# blocks of the largest DOS read (when DOS has the memory), so a run can come
# in under it.
# DOSBox's own COPY runs as host code and would be no fair yardstick.
#   bench/dos_run.sh
#   TOVRIN_BENCH_BUILD=DIR    build folder (default build-perf)
#   TOVRIN_DOS_CYCLES=N       DOSBox cycles, fixed (default 100000)
#   TOVRIN_BENCH_RUNS=N       timed runs per command (default 5)
# Needs dosbox, hyperfine and python3.
#
# DOSBox has no firmware for the utility: PLANT.EXE (tests/dos) lays down an
# identity record and ACPI tables first. Nothing answers the SMI there, so
# the run ends with "Set Varible Fail !!" after the check and the copy.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${TOVRIN_BENCH_BUILD:-build-perf}"
cycles="${TOVRIN_DOS_CYCLES:-100000}"
runs="${TOVRIN_BENCH_RUNS:-5}"

for tool in dosbox hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target tovrin_exe tovrin_dos_copy32 tovrin_dos_scan16 tovrin_dos_plant \
  tovrin-pack tovrin-bench-image >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-dosbench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
drive="$scratch/c"
mkdir -p "$drive"
"$build/bench/image/tovrin-bench-image" 8 "$scratch/BIOS.BIN"
"$build/tools/tovrin-pack/tovrin-pack" "$build/TOVRIN.EXE" "$scratch/BIOS.BIN" -o "$drive/FLASH.EXE" >/dev/null
cp "$build/tests/dos/PLANT.EXE" "$build/bench/dos/COPY32.EXE" "$build/bench/dos/SCAN16.EXE" "$drive/"

# conf NAME LINE...: a headless DOSBox (as tests/dos runs it, but with fixed
# cycles) that mounts the scratch drive, plants the firmware, runs the lines
# and exits.
conf() {
  local name=$1
  shift
  {
    printf '[sdl]\noutput=surface\n[dosbox]\nmachine=svga_s3\nmemsize=16\n'
    printf '[cpu]\ncore=normal\ncputype=386\ncycles=fixed %s\n' "$cycles"
    printf '[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n'
    printf '[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\nmididevice=none\n'
    printf '[joystick]\njoysticktype=none\n[serial]\nserial1=disabled\nserial2=disabled\n[ipx]\nipx=false\n'
    printf '[autoexec]\n@ECHO OFF\nmount c "%s"\nc:\nPLANT.EXE >PLANT.TXT\n' "$drive"
    for line in "$@"; do printf '%s\n' "$line"; done
    printf 'exit\n'
  } >"$scratch/$name.conf"
}
conf empty
conf run 'FLASH.EXE /NR >OUT.TXT'
conf copy 'COPY32.EXE FLASH.EXE OUT.BIN'
conf floor 'COPY32.EXE /FLOOR FLASH.EXE OUT.BIN'
conf read 'SCAN16.EXE /READ:32768 FLASH.EXE >READ.TXT'
conf nocheck 'FLASH.EXE /NR /X >OUT.TXT'
conf check 'SCAN16.EXE /CHECK FLASH.EXE >CHECK.TXT'

export HOME="$scratch" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
box() { dosbox -conf "$scratch/$1.conf" >"$scratch/$1.log" 2>&1; }

# The run must get through the check and stage a byte copy; the copy must copy.
box run
if ! grep -q "Set Varible Fail" "$drive/OUT.TXT" || ! cmp -s "$drive/FLASH.EXE" "$drive/DOSROM"; then
  echo "bench: the DOS run did not stage DOSROM:" >&2
  cat "$drive/OUT.TXT" >&2 || true
  exit 1
fi
box copy
cmp -s "$drive/FLASH.EXE" "$drive/OUT.BIN" || { echo "bench: COPY32.EXE did not copy the file" >&2; exit 1; }
rm -f "$drive/OUT.BIN"
box floor
cmp -s "$drive/FLASH.EXE" "$drive/OUT.BIN" || { echo "bench: COPY32.EXE /FLOOR did not copy the file" >&2; exit 1; }
box check
grep -q "result 0" "$drive/CHECK.TXT" || { echo "bench: the check alone did not accept the image" >&2; exit 1; }

json="$scratch/times.json"
hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$json" \
  --prepare "rm -f $drive/DOSROM $drive/OUT.BIN" \
  --command-name empty "dosbox -conf $scratch/empty.conf" \
  --command-name run "dosbox -conf $scratch/run.conf" \
  --command-name copy "dosbox -conf $scratch/copy.conf" \
  --command-name floor "dosbox -conf $scratch/floor.conf" \
  --command-name read "dosbox -conf $scratch/read.conf" \
  --command-name nocheck "dosbox -conf $scratch/nocheck.conf" \
  --command-name check "dosbox -conf $scratch/check.conf" >/dev/null 2>"$scratch/hyperfine.err" ||
  { cat "$scratch/hyperfine.err" >&2; exit 1; }

python3 - "$json" "$cycles" "$(stat -c %s "$drive/FLASH.EXE")" <<'EOF'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
empty = results["empty"]
net = {name: t - empty for name, t in results.items()}
print(f"DOSBox, core normal, cycles fixed {sys.argv[2]}; packed file {int(sys.argv[3])} bytes; medians")
print(f"  empty DOSBox start             {empty:8.3f} s")
print(f"  TOVRIN run (FLASH.EXE /NR)     {net['run']:8.3f} s net")
print(f"  COPY32 of the same file        {net['copy']:8.3f} s net")
print(f"  floor: a read, then the copy   {net['floor']:8.3f} s net  (COPY32 /FLOOR: two reads, one write)")
print(f"  run / copy                     {net['run'] / net['copy']:8.2f}")
print(f"  run / floor                    {net['run'] / net['floor']:8.2f}")
print(f"  floor / copy                   {net['floor'] / net['copy']:8.2f}")
print("where the run's time goes:")
print(f"  one read of the file (32 KB)   {net['read']:8.3f} s net")
print(f"  run without the check (/X)     {net['nocheck']:8.3f} s net")
print(f"  the check alone (SCAN16)       {net['check']:8.3f} s net")
EOF
