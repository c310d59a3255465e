#!/usr/bin/env bash
# Writes the seed corpora of the host-parser targets from real files: what
# the plain build makes (TOVRIN.EXE, a packed file, a DOSROM of each staging
# mode and the NVRAM file of a run, by the tools themselves), the board
# profiles of boards/ and the SeaBIOS dumps of the capture tests
# (ctest -R capture_seabios_dump). The files are committed.
#   tests/fuzz/make_tool_seeds.sh [BUILD]   (default build/)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
corpus=tests/fuzz/corpus
work=$(mktemp -d /tmp/tovrin-seeds.XXXXXX)
trap 'rm -rf "$work"' EXIT

tools="$build/tools"
"$tools/tovrin-mkimage/tovrin-mkimage" -o "$work/BIOS.BIN" --size 4K
"$tools/tovrin-pack/tovrin-pack" "$build/TOVRIN.EXE" "$work/BIOS.BIN" -o "$work/FLASH.EXE"
mkdir -p "$work/packed/UTIL" "$work/rom/UTIL"
cp "$work/FLASH.EXE" "$work/packed/UTIL/"
cp "$work/FLASH.EXE" "$work/BIOS.BIN" "$work/rom/UTIL/"
"$tools/tovrin-vm/tovrin-vm" --drive "C=$work/packed" --nvram "$work/packed.nvram" \
    "$work/packed/UTIL/FLASH.EXE" /NR /S > /dev/null
"$tools/tovrin-vm/tovrin-vm" --drive "C=$work/rom" --nvram "$work/rom.nvram" \
    "$work/rom/UTIL/FLASH.EXE" /ROM:BIOS.BIN /NR /S > /dev/null

# fuzz_inspect: [selector][file]; with a profile: [selector][length: 2][profile][file].
put() {  # TARGET NAME SELECTOR FILE [PROFILE]
  mkdir -p "$corpus/$1"
  python3 - "$corpus/$1/$2" "$3" "$4" "${5:-}" <<'PY'
import struct, sys
out, selector, path, profile = sys.argv[1], int(sys.argv[2], 0), sys.argv[3], sys.argv[4]
data = bytes([selector])
if profile:
    text = open(profile, "rb").read()
    data += struct.pack("<H", len(text)) + text
data += open(path, "rb").read() if path else b""
open(out, "wb").write(data)
PY
}
put fuzz_inspect real-packed 0x01 "$work/FLASH.EXE"
put fuzz_inspect real-program 0x00 "$build/TOVRIN.EXE"
put fuzz_inspect real-image 0x01 "$work/BIOS.BIN"
put fuzz_inspect real-dosrom-packed 0x05 "$work/packed/UTIL/DOSROM"
put fuzz_inspect real-dosrom-rom 0x05 "$work/rom/UTIL/DOSROM"
put fuzz_inspect real-nvram 0x00 "$work/packed.nvram"
put fuzz_inspect real-nvram-rom 0x00 "$work/rom.nvram"
put fuzz_inspect decoy-board-image 0x03 "$work/BIOS.BIN" boards/decoy-identity.toml
put fuzz_inspect seabios-region 0x01 "$build/tests/capture/seabios/pc.region.bin"

# fuzz_board_files: [selector: 0 profile, 1 NVRAM][text].
for board in boards/*.toml; do
  put fuzz_board_files "board-$(basename "$board" .toml)" 0x00 "$board"
done
put fuzz_board_files nvram-packed 0x01 "$work/packed.nvram"
put fuzz_board_files nvram-rom 0x01 "$work/rom.nvram"

# fuzz_mz_image: [load segment: 2][file].
mkdir -p "$corpus/fuzz_mz_image"
python3 - "$corpus/fuzz_mz_image" "$build/TOVRIN.EXE" "$work/FLASH.EXE" <<'PY'
import sys
out, program, packed = sys.argv[1:]
open(out + "/real-program", "wb").write(b"\x00\x10" + open(program, "rb").read())
open(out + "/real-packed", "wb").write(b"\x70\x07" + open(packed, "rb").read())
PY

# fuzz_capture: records of dev/mem bytes and exported tables, from the dumps.
mkdir -p "$corpus/fuzz_capture"
python3 - "$corpus/fuzz_capture" "$build/tests/capture/seabios" <<'PY'
import re, struct, sys
out, dumps = sys.argv[1:]
PIECE = 0x2000

GAP = 32  # zero bytes that a seed leaves out (dev/mem reads zero where nothing is planted)

def memory(address, data):
    rec = b""
    for at in range(0, len(data), PIECE):
        piece = data[at:at + PIECE]
        rec += b"\x00" + struct.pack("<IH", address + at, len(piece)) + piece
    return rec

# The same bytes without their runs of GAP zero bytes or more, but for the
# last byte, which keeps the memory as long: the seed stays below the
# target's -max_len (tests/fuzz/options/fuzz_capture).
def sparse_memory(address, data):
    rec, start = b"", 0
    for run in re.finditer(b"\\x00{%d,}" % GAP, data):
        rec += memory(address + start, data[start:run.start()])
        start = run.end()
    start = min(start, len(data) - 1)
    return rec + memory(address + start, data[start:])

def table(name, data):
    return b"\x01" + bytes([len(name)]) + name + struct.pack("<H", len(data)) + data

for machine in ("pc", "q35"):
    region = open(f"{dumps}/{machine}.region.bin", "rb").read()
    tables = open(f"{dumps}/{machine}.tables.bin", "rb").read()
    base = int(open(f"{dumps}/{machine}.tables.txt").read(), 16)
    def at(address):
        o = address - base
        return tables[o:o + struct.unpack_from("<I", tables, o + 4)[0]]
    rsdp = next(o for o in range(0, len(region), 16) if region[o:o + 8] == b"RSD PTR ")
    rsdt = at(struct.unpack_from("<I", region, rsdp + 16)[0])
    exported = []
    for o in range(36, len(rsdt), 4):
        t = at(struct.unpack_from("<I", rsdt, o)[0])
        exported.append((t[:4], t))
        if t[:4] == b"FACP":
            exported.append((b"FACS", at(struct.unpack_from("<I", t, 36)[0])))
            exported.append((b"DSDT", at(struct.unpack_from("<I", t, 40)[0])))
    seed = sparse_memory(0xE0000, region) + memory(base, tables)
    open(f"{out}/seabios-{machine}-no-sysfs", "wb").write(seed)
    open(f"{out}/seabios-{machine}", "wb").write(seed + b"".join(table(n, t) for n, t in exported))
PY
echo "seeds written"
