#!/usr/bin/env bash
# Prints how long a whole run of the packed TOVRIN.EXE takes on the default
# virtual board, natively (the host build) and on the emulated 386
# (tovrin-vm --cpu), with and without the image check, for images of the
# given sizes in MB (default 8).
#   tests/cpu/speed.sh [SIZE_MB...]
#   TOVRIN_SPEED_BUILD=DIR   build folder (default build-speed)
set -euo pipefail
cd "$(dirname "$0")/../.."

build="${TOVRIN_SPEED_BUILD:-build-speed}"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(8)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tovrin-vm tovrin-pack tovrin-mkimage tovrin_exe >/dev/null
vm="$build/tools/tovrin-vm/tovrin-vm"
[ -f "$build/TOVRIN.EXE" ] || { echo "speed: $build/TOVRIN.EXE was not built" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-speed.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/C/UTIL"

seconds() {  # runs the command once, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$scratch/err" || true
  end=$(date +%s.%N)
  cat "$scratch/err" >&2
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}

printf "%-8s %-12s %10s %10s\n" "image" "run" "native s" "--cpu s"
for mb in "${sizes[@]}"; do
  "$build/tools/tovrin-mkimage/tovrin-mkimage" --size "${mb}M" -o "$scratch/BIOS.BIN"
  "$build/tools/tovrin-pack/tovrin-pack" "$build/TOVRIN.EXE" "$scratch/BIOS.BIN" -o "$scratch/C/UTIL/FLASH.EXE"
  for run in "/NR" "/X /NR"; do
    # shellcheck disable=SC2086
    native=$(seconds "$vm" --drive "C=$scratch/C" "$scratch/C/UTIL/FLASH.EXE" $run)
    # shellcheck disable=SC2086
    cpu=$(seconds "$vm" --cpu --drive "C=$scratch/C" "$scratch/C/UTIL/FLASH.EXE" $run)
    printf "%-8s %-12s %10s %10s\n" "${mb} MB" "$run" "$native" "$cpu"
  done
done
