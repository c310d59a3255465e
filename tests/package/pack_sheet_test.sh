#!/usr/bin/env bash
# tovrin-pack --sheet: TOVRIN.TXT beside PACKED, the bytes of the built sheet,
# replaced only whole, and every name it must not write refused before
# anything is written (PACKED included).
#   pack_sheet_test.sh TOVRIN-PACK TOVRIN-MKIMAGE SHEET SCRATCH
set -uo pipefail
pack=$(realpath "$1")
mkimage=$(realpath "$2")
sheet=$(realpath "$3")
scratch=$4
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() { echo "pack --sheet: $*" >&2; failed=1; }

"$pack" --stand-in -o "$scratch/PROG.EXE" && "$mkimage" --size 64K -o "$scratch/BIOS.BIN" ||
  { echo "pack --sheet: cannot make the inputs" >&2; exit 1; }

# One case: a name, what the folder holds before (a shell command run in it),
# the arguments after "tovrin-pack" (PROG.EXE and BIOS.BIN lie one folder up),
# the exit status, a text its standard error must hold, and a check after
# the run (a shell command run in the folder; "" for none).
cases=(
  "beside PACKED|:|--sheet ../PROG.EXE ../BIOS.BIN -o out/FLASH.EXE --allow-stand-in|0||cmp -s out/TOVRIN.TXT \"\$sheet\" && [ -f out/FLASH.EXE ]"
  "without --sheet none|:|../PROG.EXE ../BIOS.BIN -o out/FLASH.EXE --allow-stand-in|0||[ ! -e out/TOVRIN.TXT ] && [ -f out/FLASH.EXE ]"
  "an earlier sheet replaced whole|echo old > out/TOVRIN.TXT && ln out/TOVRIN.TXT kept|--sheet ../PROG.EXE ../BIOS.BIN -o out/FLASH.EXE --allow-stand-in|0||cmp -s out/TOVRIN.TXT \"\$sheet\" && [ \"\$(cat kept)\" = old ]"
  "a folder of that name|mkdir out/TOVRIN.TXT|--sheet ../PROG.EXE ../BIOS.BIN -o out/FLASH.EXE --allow-stand-in|2|out/TOVRIN.TXT: is a folder|[ -d out/TOVRIN.TXT ] && [ ! -e out/FLASH.EXE ]"
  "a FIFO of that name|mkfifo out/TOVRIN.TXT|--sheet ../PROG.EXE ../BIOS.BIN -o out/FLASH.EXE --allow-stand-in|2|out/TOVRIN.TXT: is not a regular file|[ -p out/TOVRIN.TXT ] && [ ! -e out/FLASH.EXE ]"
  "PACKED is the sheet|:|--sheet ../PROG.EXE ../BIOS.BIN -o out/TOVRIN.TXT --allow-stand-in|2|PACKED must not be out/TOVRIN.TXT|[ ! -e out/TOVRIN.TXT ]"
  "IMAGE is the sheet|cp ../BIOS.BIN out/TOVRIN.TXT|--sheet ../PROG.EXE out/TOVRIN.TXT -o out/FLASH.EXE --allow-stand-in|2|is PROGRAM or IMAGE|cmp -s out/TOVRIN.TXT ../BIOS.BIN && [ ! -e out/FLASH.EXE ]"
  "standard output|:|--sheet ../PROG.EXE ../BIOS.BIN -o - --allow-stand-in|2|not standard output|[ ! -e TOVRIN.TXT ]"
  "the stand-in|:|--sheet --stand-in -o out/PROG.EXE|2|not with --stand-in|[ ! -e out/PROG.EXE ] && [ ! -e out/TOVRIN.TXT ]"
  "a bare PACKED name|:|--sheet ../../PROG.EXE ../../BIOS.BIN -o FLASH.EXE --allow-stand-in|0||cmp -s out/TOVRIN.TXT \"\$sheet\""
)
# Root runs the tool without the capability to override file permissions,
# so that a read-only file is one to it too.
drop=
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "pack --sheet: run as root, and no setpriv" >&2; exit 1; }
  drop='setpriv --bounding-set -dac_override,-dac_read_search --'
fi
cases+=("a read-only sheet|echo old > out/TOVRIN.TXT && chmod a-w out/TOVRIN.TXT|--sheet ../PROG.EXE ../BIOS.BIN -o out/FLASH.EXE --allow-stand-in|2|out/TOVRIN.TXT: cannot be replaced|[ \"\$(cat out/TOVRIN.TXT)\" = old ] && [ ! -e out/FLASH.EXE ]")

n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name before args status says after <<<"$c"
  n=$((n + 1))
  dir="$scratch/case$n"
  mkdir -p "$dir/out"
  (cd "$dir" && eval "$before") || { fail "$name: the setup failed"; continue; }
  # The bare name runs in out/, so that PACKED names no folder.
  run_in=$dir
  [ "$name" = "a bare PACKED name" ] && run_in=$dir/out
  got=0
  (cd "$run_in" && eval "timeout 10 $drop \"\$pack\" $args") >"$dir/stdout" 2>"$dir/stderr" || got=$?
  [ "$got" = "$status" ] || fail "$name: exit status $got, expected $status ($(cat "$dir/stderr"))"
  if [ -n "$says" ]; then
    grep -qF -- "$says" "$dir/stderr" || fail "$name: standard error lacks '$says': $(cat "$dir/stderr")"
    [ "$(wc -l <"$dir/stderr")" -eq 1 ] || fail "$name: more than one line on standard error"
  fi
  [ -z "$after" ] || (cd "$dir" && eval "$after") || fail "$name: what it left is wrong"
done
[ "$failed" -eq 0 ] && echo "pack --sheet: $n cases"
exit "$failed"
