#!/usr/bin/env bash
# Times TOVRIN.EXE's whole run on an 8 MB packed file under DOSBox, net of an
# empty DOSBox start, against COPY32.EXE (the same toolchain, one copy of the
# same file in 32 KB chunks): the speed limit of a DOS program there. The run
# reads the file once, in the check's blocks, and writes each block as it
# goes; it is timed on the packed file as tovrin-pack writes it (with the
# image's digest) and on the same file with its digest zeroed (no digest to
# check), at 50000 and 100000 cycles. Then, from tovrin-vm --cpu --stats on
# the default board, the instructions per image byte of both runs (a figure
# that no machine's noise moves): their difference is the digest's cost.
# DOSBox's own COPY runs as host code and would be no fair yardstick.
#   bench/dos_run.sh
#   TOVRIN_BENCH_BUILD=DIR    build folder (default build-perf)
#   TOVRIN_DOS_CYCLES="N..."  DOSBox cycles, fixed (default "50000 100000")
#   TOVRIN_BENCH_RUNS=N       timed runs per command (default 5)
#   TOVRIN_BENCH_JOBS=N       build jobs (default 6)
# Needs dosbox, hyperfine and python3.
#
# DOSBox has no firmware for the utility: PLANT.EXE (tests/dos) lays down an
# identity record and ACPI tables first. Nothing answers the SMI there (the
# FACP names no command port), so the run stages DOSROM and ends with "Set
# Varible Fail !!".
set -euo pipefail
cd "$(dirname "$0")/.."

build="${TOVRIN_BENCH_BUILD:-build-perf}"
cycles_list="${TOVRIN_DOS_CYCLES:-50000 100000}"
runs="${TOVRIN_BENCH_RUNS:-5}"
jobs="${TOVRIN_BENCH_JOBS:-6}"

for tool in dosbox hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target tovrin_exe tovrin_dos_copy32 tovrin_dos_scan16 tovrin_dos_plant \
  tovrin-pack tovrin-bench-image tovrin-vm tovrin-vm-cpu >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-dosbench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
drive="$scratch/c"
mkdir -p "$drive"
"$build/bench/image/tovrin-bench-image" 8 "$scratch/BIOS.BIN"
"$build/tools/tovrin-pack/tovrin-pack" "$build/TOVRIN.EXE" "$scratch/BIOS.BIN" -o "$drive/FLASH.EXE" >/dev/null
# The same packed file without a digest: bytes 8 to 24 of the block behind
# the program zeroed.
program_size=$(stat -c %s "$build/TOVRIN.EXE")
cp "$drive/FLASH.EXE" "$drive/NODIGEST.EXE"
dd if=/dev/zero of="$drive/NODIGEST.EXE" bs=1 seek=$((program_size + 8)) count=17 conv=notrunc status=none
image_bytes=$(stat -c %s "$scratch/BIOS.BIN")
cp "$build/tests/dos/PLANT.EXE" "$build/bench/dos/COPY32.EXE" "$build/bench/dos/SCAN16.EXE" "$drive/"

# conf NAME CYCLES LINE...: a headless DOSBox (as tests/dos runs it, but with
# fixed cycles) that mounts the scratch drive, plants the firmware, runs the
# lines and exits.
conf() {
  local name=$1 cycles=$2
  shift 2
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

export HOME="$scratch" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
box() { dosbox -conf "$scratch/$1.conf" >"$scratch/$1.log" 2>&1; }

# staged PROGRAM: the run got through the check and staged a byte copy.
staged() {
  grep -q "Set Varible Fail" "$drive/OUT.TXT" && cmp -s "$drive/$1" "$drive/DOSROM" || {
    echo "bench: the DOS run of $1 did not stage DOSROM:" >&2
    cat "$drive/OUT.TXT" >&2 || true
    exit 1
  }
}

for cycles in $cycles_list; do
  conf "empty$cycles" "$cycles"
  conf "run$cycles" "$cycles" 'FLASH.EXE /NR >OUT.TXT'
  conf "nodigest$cycles" "$cycles" 'NODIGEST.EXE /NR >OUT.TXT'
  conf "copy$cycles" "$cycles" 'COPY32.EXE FLASH.EXE OUT.BIN'
  conf "read$cycles" "$cycles" 'SCAN16.EXE /READ:32768 FLASH.EXE >READ.TXT'
  conf "check$cycles" "$cycles" 'SCAN16.EXE /CHECK FLASH.EXE >CHECK.TXT'
  box "run$cycles" && staged FLASH.EXE
  rm -f "$drive/DOSROM"
  box "nodigest$cycles" && staged NODIGEST.EXE
  box "copy$cycles"
  cmp -s "$drive/FLASH.EXE" "$drive/OUT.BIN" || { echo "bench: COPY32.EXE did not copy the file" >&2; exit 1; }
  box "check$cycles"
  grep -q "result 0" "$drive/CHECK.TXT" || { echo "bench: the check alone did not accept the image" >&2; exit 1; }

  hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$scratch/times$cycles.json" \
    --prepare "rm -f $drive/DOSROM $drive/DOSROM.NEW $drive/OUT.BIN" \
    --command-name empty "dosbox -conf $scratch/empty$cycles.conf" \
    --command-name nodigest "dosbox -conf $scratch/nodigest$cycles.conf" \
    --command-name run "dosbox -conf $scratch/run$cycles.conf" \
    --command-name copy "dosbox -conf $scratch/copy$cycles.conf" \
    --command-name read "dosbox -conf $scratch/read$cycles.conf" \
    --command-name check "dosbox -conf $scratch/check$cycles.conf" >/dev/null 2>"$scratch/hyperfine.err" ||
    { cat "$scratch/hyperfine.err" >&2; exit 1; }
done

# The instructions of a run on the emulated 386, on the default board.
instructions() {
  rm -rf "$scratch/vm" && mkdir -p "$scratch/vm" && cp "$drive/$1" "$scratch/vm/"
  "$build/tools/tovrin-vm/tovrin-vm" --cpu --stats --drive C="$scratch/vm" "$scratch/vm/$1" /NR 2>&1 >/dev/null |
    sed -n 's/^tovrin-vm: \([0-9]*\) instructions$/\1/p'
}
with=$(instructions FLASH.EXE)
without=$(instructions NODIGEST.EXE)

python3 - "$scratch" "$cycles_list" "$(stat -c %s "$drive/FLASH.EXE")" "$image_bytes" "$with" "$without" <<'PYEOF'
import json, sys
scratch, cycles_list, size, image, with_d, without_d = sys.argv[1:]
image = int(image)
print(f"DOSBox, core normal; packed file {int(size)} bytes (image {image}); medians net of DOSBox's start")
for cycles in cycles_list.split():
    results = {r["command"]: r["median"] for r in json.load(open(f"{scratch}/times{cycles}.json"))["results"]}
    empty = results["empty"]
    net = {name: t - empty for name, t in results.items()}
    print(f"cycles fixed {cycles}:")
    print(f"  empty DOSBox start                  {empty:8.3f} s")
    print(f"  run, packed file without a digest   {net['nodigest']:8.3f} s net   run/copy {net['nodigest'] / net['copy']:5.2f}")
    print(f"  run, packed file with its digest    {net['run']:8.3f} s net   run/copy {net['run'] / net['copy']:5.2f}")
    print(f"  COPY32 of the same file (32 KB)     {net['copy']:8.3f} s net")
    print(f"  where it goes: one read in 32 KB blocks {net['read']:8.3f} s net, the check alone {net['check']:8.3f} s net")
print("tovrin-vm --cpu --stats, default board (instructions per image byte):")
print(f"  run without a digest  {int(without_d) / image:8.3f}  ({without_d} instructions)")
print(f"  run with the digest   {int(with_d) / image:8.3f}  ({with_d} instructions)")
print(f"  the digest's cost     {(int(with_d) - int(without_d)) / image:8.3f}")
PYEOF
