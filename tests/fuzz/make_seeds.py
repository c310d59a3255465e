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


def main():
    pack_scan_seeds()
    command_line_seeds()
    string_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
