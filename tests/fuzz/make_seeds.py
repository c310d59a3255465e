#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/TARGET/):
real-shaped inputs from which the fuzzers start. Run it again after a change
to an input format; the files are committed."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- records -----------------------------------------------------------------

def identity_record(model=b"TVR-B450 GAMING", major=1, minor=70, min_major=1, min_minor=50,
                    revision=b"0", good_sum=True):
    r = bytearray(64)
    r[0:8] = b"$CN1368$"
    r[8] = 2
    r[9] = 64
    r[10:10 + len(model)] = model[:32]
    r[42] = ord("P")
    r[43] = major
    r[44] = minor
    r[45] = revision[0] if revision else 0
    struct.pack_into("<H", r, 46, 2021)
    r[48] = 3
    r[49] = 3
    r[50:55] = b"AB12C"
    r[55] = min_major
    r[56] = min_minor
    r[63] = (-sum(r[:63])) & 0xFF
    if not good_sum:
        r[63] ^= 0x5A
    return bytes(r)


def place_offset(image_offset):
    return b"$OFFSET$" + struct.pack("<I", image_offset) + b"TOVRIN-V1\0\0\0"


def pack_trailer(image_offset):
    t = bytearray(32)
    t[0:8] = b"#QelZQ12"
    t[8] = 1
    t[9] = 0x20
    struct.pack_into("<I", t, 10, image_offset)
    t[31] = sum(t[:31]) & 0xFF
    return bytes(t)


def filler(size, seed=1):
    out = bytearray(size)
    x = seed
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        b = (x >> 16) & 0xFF
        out[i] = 0x25 if b == 0x24 else b
    return bytes(out)


def packed_file(program_size=0x300, image=None):
    program = bytearray(filler(program_size, 7))
    image = image if image is not None else filler(0x200, 3) + identity_record() + filler(0x100, 5)
    offset = program_size + 25
    program[0x100:0x118] = place_offset(offset)
    program[0x80:0x88] = b"$CN1368$"  # the program's own text of the signature
    return bytes(program) + b"$OFFSET$" + bytes(17) + image + pack_trailer(offset)


# ---- fuzz_pack_scan: minMajor, minMinor, model (length + text), flags, file ---

def scan_input(file, model=b"TVR-B450 GAMING", min_major=1, min_minor=50, flags=0):
    return bytes([min_major, min_minor, len(model)]) + model + bytes([flags]) + file


def pack_scan_seeds():
    write("fuzz_pack_scan", "packed", scan_input(packed_file(), flags=0))
    write("fuzz_pack_scan", "packed-staged", scan_input(packed_file(), flags=1))
    image = filler(0x400, 9) + identity_record() + filler(0x80, 4)
    write("fuzz_pack_scan", "rom-staged", scan_input(image, flags=3))
    two = identity_record(major=1, minor=60) + b"$" + identity_record(major=1, minor=10)
    write("fuzz_pack_scan", "two-records", scan_input(two, flags=0))
    hidden = b"$" + bytes(5) + place_offset(0x40) + place_offset(0x80)
    write("fuzz_pack_scan", "hidden-place-offset", scan_input(hidden))
    write("fuzz_pack_scan", "lower-case-model", scan_input(identity_record(b"tvr-b450 gaming"), flags=2))
    write("fuzz_pack_scan", "empty-file", scan_input(b"", flags=3))
    write("fuzz_pack_scan", "short-candidate", scan_input(b"$C" + identity_record()[:40]))


# ---- fuzz_command_line: argv, NUL-separated ------------------------------------

def argv(*args):
    return b"\0".join(a.encode("latin-1") for a in args)


def command_line_seeds():
    seeds = {
        "plain": argv("C:\\UTIL\\FLASH.EXE"),
        "rom-relative": argv("C:\\UTIL\\FLASH.EXE", "/rom:Bios.Rom", "/nr"),
        "rom-subfolder": argv("C:\\UTIL\\FLASH.EXE", "/ROM:SUB\\BIOS.BIN", "/S"),
        "rom-drive": argv("C:\\UTIL\\FLASH.EXE", "/ROM:D:\\IMG\\BIOS.BIN", "/X"),
        "rom-drive-only": argv("C:\\UTIL\\FLASH.EXE", "/ROM:A:BIOS.BIN"),
        "rom-empty": argv("C:\\UTIL\\FLASH.EXE", "/ROM:"),
        "all-options": argv("C:\\FLASH.EXE", "/ALL", "/C", "/ME", "/GBE", "/HOLE", "/QEL", "/S", "/NR", "/?"),
        "near-options": argv("C:\\FLASH.EXE", "/CX", "/ROMFILE", "/c", "/C", "", "/ROM:X:Y:Z"),
        "no-folder": argv("FLASH.EXE", "/ROM:BIOS.BIN"),
        "many": argv("C:\\A\\B.EXE", *["/X%d" % i for i in range(20)], "/NR"),
    }
    for name, data in seeds.items():
        write("fuzz_command_line", name, data)


# ---- fuzz_string: programs of (op, a, b, operands) -----------------------------

def string_seeds():
    def text(t, kind=0, extra=b""):
        return bytes([len(t)]) + t + bytes([kind]) + extra

    path = b"C:\\UTIL\\FLASH.EXE"
    prog = bytearray()
    prog += bytes([0, 0, 0]) + text(path)            # r0 = path
    prog += bytes([0, 1, 0]) + text(b"\\")           # r1 = "\"
    prog += bytes([8, 2, 0])                          # r2 = BeforeLast(r2, r0)
    prog += bytes([1, 2, 0]) + bytes([8, 2, 1])      # r2 = r0; r2 = BeforeLast(r2, r1)
    prog += bytes([4, 0, 1])                          # Find / FindLast
    prog += bytes([0, 3, 0]) + text(b":")
    prog += bytes([7, 0, 3])                          # AfterFirst
    prog += bytes([9, 0, 0, 10, 0, 0])                # trims, case
    prog += bytes([3, 0, 1, 22, 0, 1])                # +, Format
    write("fuzz_string", "path-ops", bytes(prog))
    caps = bytes([0, 0, 0]) + text(b"", 2, struct.pack("<H", 512)) + bytes([5, 0, 0]) + struct.pack("<hh", 3, 4)
    caps += bytes([26, 0, 0]) + struct.pack("<H", 5) + b"x" + bytes([5, 0, 0]) + struct.pack("<hh", 1, 3)
    write("fuzz_string", "capacity", caps)
    nums = bytes([0, 0, 0]) + text(b"0x1F") + bytes([19, 0, 0]) + struct.pack("<I", 7)
    nums += bytes([20, 0, 0, 23, 1, 0]) + struct.pack("<I", 0xFFFFFFFF) + b"\x05"
    write("fuzz_string", "numbers", nums)
    toks = bytes([0, 0, 0]) + text(b"  \"quoted\" <angle> a,b,,c\t ") + bytes([14, 1, 0, ord(",")])
    toks += bytes([15, 2, 0, ord(",")]) + bytes([16, 3, 0, ord(" ")]) + bytes([18, 0, 0, 1]) + bytes([9, 0, 0])
    write("fuzz_string", "tokens", toks)


# ---- board pokes: [region][address: 4][length: 2][bytes] ------------------------
# An even region byte aims at the firmware region (address = offset from
# E0000h), an odd one at RAM below 16 MB.

def poke_rom(address, data):
    return bytes([0]) + struct.pack("<IH", address - 0xE0000, len(data)) + data


def poke_ram(address, data):
    return bytes([1]) + struct.pack("<IH", address, len(data)) + data


def identity_seeds():
    write("fuzz_bios_identity", "one-record", poke_rom(0xF8000, identity_record()))
    write("fuzz_bios_identity", "bad-then-good",
          poke_rom(0xE4000, identity_record(good_sum=False)) + poke_rom(0xF8000, identity_record(b"  TVR.. ", revision=b"B")))
    write("fuzz_bios_identity", "at-region-end", poke_rom(0xFFFF8, identity_record()))
    write("fuzz_bios_identity", "full-name", poke_rom(0xF0000, identity_record(b"N" * 32, minor=5, revision=b"")))
    write("fuzz_bios_identity", "signatures-only", poke_rom(0xE0000, b"$CN1368$" * 64))


def checksum_fix(table, at):
    table[at] = 0
    table[at] = (-sum(table)) & 0xFF


def acpi_table(signature, body, length=None):
    t = bytearray(36) + bytearray(body)
    t[0:4] = signature
    struct.pack_into("<I", t, 4, len(t) if length is None else length)
    t[8] = 1
    t[10:24] = b"TOVRINTVRBOARD"
    checksum_fix(t, 9)
    return bytes(t)


def rsdp(rsdt, revision=0, length=36, good=True):
    r = bytearray(36)
    r[0:8] = b"RSD PTR "
    r[9:15] = b"TOVRIN"
    r[15] = revision
    struct.pack_into("<II", r, 16, rsdt, length)
    r[8] = (-sum(r[:20])) & 0xFF
    if not good:
        r[8] ^= 0x5A
    return bytes(r)


def fadt(facs, dsdt, smi_cmd, length=116):
    body = bytearray(116 - 36)
    struct.pack_into("<II", body, 0, facs, dsdt)
    struct.pack_into("<I", body, 12, smi_cmd)
    body[16] = 0xA0
    body[17] = 0xA1
    return acpi_table(b"FACP", bytes(body[:length - 36]))


def acpi_layout(rsdp_at=0xF6A00, revision=0, rsdt_entries=None, fadt_length=116, facs=0xF00200):
    area = 0xF00000
    rsdt_entries = rsdt_entries if rsdt_entries is not None else [area + 0x100]
    rsdt = acpi_table(b"RSDT", b"".join(struct.pack("<I", a) for a in rsdt_entries))
    facs_table = b"FACS" + struct.pack("<I", 64) + bytes(56)
    dsdt = acpi_table(b"DSDT", b"\x10\x20" * 8)
    return (poke_rom(rsdp_at, rsdp(area, revision)) + poke_ram(area, rsdt) +
            poke_ram(area + 0x100, fadt(facs, area + 0x300, 0xB2, fadt_length)) +
            poke_ram(0xF00200, facs_table) + poke_ram(area + 0x300, dsdt))


def acpi_seeds():
    write("fuzz_acpi_tables", "rsdp-rsdt-fadt", acpi_layout())
    write("fuzz_acpi_tables", "revision-2", acpi_layout(revision=2))
    write("fuzz_acpi_tables", "zero-entries", acpi_layout(rsdt_entries=[0xF00100, 0, 0xF00300], facs=0))
    write("fuzz_acpi_tables", "short-fadt", acpi_layout(fadt_length=44))
    write("fuzz_acpi_tables", "self-listing-rsdt", acpi_layout(rsdt_entries=[0xF00000, 0xF00100, 0xF00000]))
    write("fuzz_acpi_tables", "bad-then-good-rsdp",
          poke_rom(0xE0000, rsdp(0xF00000, good=False)) + acpi_layout(rsdp_at=0xE0010))
    write("fuzz_acpi_tables", "no-facp", poke_rom(0xF6A00, rsdp(0xF00000)) +
          poke_ram(0xF00000, acpi_table(b"RSDT", struct.pack("<I", 0xF00300))) +
          poke_ram(0xF00300, acpi_table(b"DSDT", b"")))


# ---- fuzz_utility_run: selector (bit 0 "/ROM:", 1 earlier request, 2 "/X",
# 3 "/ALL"), then the packed program or the image ---------------------------------

def utility_run_seeds():
    packed = packed_file()
    image = filler(0x800, 11) + identity_record() + filler(0x400, 12)
    seeds = {
        "packed": bytes([0]) + packed,
        "packed-after-earlier": bytes([2]) + packed,
        "packed-cut-short": bytes([0]) + packed[:-100],
        "packed-no-check": bytes([4]) + packed,
        "rom": bytes([1]) + image,
        "rom-after-earlier": bytes([3]) + image,
        "rom-other-model-all": bytes([9]) + identity_record(b"TVR-X570 PRO"),
        "rom-too-old": bytes([1]) + identity_record(major=1, minor=10),
        "rom-empty-no-check": bytes([5]),
    }
    for name, data in seeds.items():
        write("fuzz_utility_run", name, data)


def main():
    utility_run_seeds()
    identity_seeds()
    acpi_seeds()
    pack_scan_seeds()
    command_line_seeds()
    string_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
