#!/usr/bin/env bash
# Times the start of tovrin-vm: a native run that ends at once ("/?" prints
# the usage) against tovrin-vm reading the same board profile and stopping
# there (its PROGRAM is missing), and the same run with --cpu, which loads
# the emulator module. A native run should cost only a few milliseconds more
# than reading the profile.
#   bench/vm_start.sh
#   TOVRIN_BENCH_BUILD=DIR    build folder (default build-perf)
#   TOVRIN_BENCH_RUNS=N       timed runs per command (default 50)
# Needs hyperfine and python3.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${TOVRIN_BENCH_BUILD:-build-perf}"
runs="${TOVRIN_BENCH_RUNS:-50}"

for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target tovrin-vm tovrin-pack tovrin-mkimage tovrin_exe >/dev/null
vm="$build/tools/tovrin-vm/tovrin-vm"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-vmstart.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build/tools/tovrin-mkimage/tovrin-mkimage" -o "$scratch/BIOS.BIN" --size 64K >/dev/null
"$build/tools/tovrin-pack/tovrin-pack" "$build/TOVRIN.EXE" "$scratch/BIOS.BIN" -o "$scratch/FLASH.EXE" >/dev/null
board="boards/default.toml"

echo "libraries tovrin-vm loads at its start:"
ldd "$vm" | sed 's/ (0x[0-9a-f]*)//; s/^/  /'

json="$scratch/times.json"
hyperfine -N --style none --warmup 5 --runs "$runs" --export-json "$json" -i 2>/dev/null \
  --command-name profile "$vm --board $board --drive C=$scratch $scratch/MISSING.EXE" \
  --command-name native "$vm --board $board --drive C=$scratch $scratch/FLASH.EXE /?" \
  --command-name cpu "$vm --board $board --drive C=$scratch --cpu $scratch/FLASH.EXE /?" >/dev/null

python3 - "$json" <<'EOF'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ms = lambda name: results[name]["median"] * 1000
print("medians; a run of \"/?\" on the default board")
print(f"  tovrin-vm, the profile read only            {ms('profile'):7.2f} ms")
print(f"  tovrin-vm, native                           {ms('native'):7.2f} ms  ({ms('native') - ms('profile'):+.2f} ms)")
print(f"  tovrin-vm --cpu (loads the emulator)        {ms('cpu'):7.2f} ms  ({ms('cpu') - ms('profile'):+.2f} ms)")
EOF
