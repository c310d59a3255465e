#!/usr/bin/env bash
# Measures TOVRIN.EXE and writes the figures into the table of
# docs/measured.md and the memory it needs into the README's "What a target
# machine needs" (each between its "figures" markers), so that no figure
# there is typed by hand: the file's size and its sections from the build,
# the heap, stack and disk figures from the run of dos_heap_and_stack under
# DOSBox.
#   TOVRIN_FIGURES_BUILD=DIR   build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${TOVRIN_FIGURES_BUILD:-build}"
log="$build/readme-figures.log"
mkdir -p "$build"
echo "figures: building in $build (log: $log)"
{
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j"${TOVRIN_FIGURES_JOBS:-6}"
} >"$log" 2>&1
echo "figures: running dos_heap_and_stack under DOSBox"
ctest --test-dir "$build" -R '^dos_heap_and_stack$' -V >>"$log" 2>&1 ||
  { echo "figures: dos_heap_and_stack failed (see $log)" >&2; exit 1; }

sections=$(size -A "$build/platform/dos/tovrin_exe.elf")
python3 - "$log" "$build/TOVRIN.EXE" docs/measured.md README.md <<PY
import os, re, sys
log, exe, measured, readme = sys.argv[1:]
text = open(log).read()
# The test prints the run as DOS starts it (FIGURES1.TXT), then the run with
# too little DOS memory for the check's own block (FIGURES.TXT).
def run(name):
    # ctest -V puts the test's number in front of each line.
    lines = re.search(r"-- %s:\n((?:[0-9]*:? ?--   .*\n)*)" % re.escape(name), text).group(1)
    return dict(re.findall(r"--   ([a-z+ ]+) ([0-9]+)\n", lines))
whole, short = run("FIGURES1.TXT"), run("FIGURES.TXT")
packed = re.search(r"-- packed file ([0-9]+)", text).group(1)
sections = dict(re.findall(r"^(\.\w+)\s+([0-9]+)", """$sections""", re.M))
n = lambda v: "{:,}".format(int(v))
code, data, bss = sections[".text"], sections[".data"], sections[".bss"]
# The code, the 64 KB data segment and the 256-byte PSP, in KB rounded up;
# the check's own block, with its DOS memory header.
conventional = -(-(int(code) + 65536 + 256) // 1024)
block = -(-(int(whole["scan memory dos"]) + 16) // 1024)
rows = [
    ("TOVRIN.EXE", n(os.path.getsize(exe))),
    ("code", n(code) + " of 65,536"),
    ("constants and data", n(data)),
    ("\`.bss\`", n(bss)),
    ("free conventional memory needed (code, the 64 KB data segment, the PSP)", "%d KB" % conventional),
    ("the pass's block in DOS memory of its own, while the pass runs (the pass falls back to a "
     "32 KB heap block without it)", "%s (%d KB more, %d KB in all)" % (n(whole["scan memory dos"]), block,
                                                                        conventional + block)),
    ("heap (between \`.bss\` and the stack)", n(whole["heap size"])),
    ("heap in use at its peak (the file and stream buffers, DOSROM.NEW's among them; the 16 "
     "argument slots of 513 bytes are released before the pass)", n(whole["heap peak"])),
    ("heap in use at its peak without DOS memory for the pass's block (the pass's 32 KB block "
     "on the heap instead)", n(short["heap peak"])),
    ("heap left at that peak", n(short["heap left"])),
    ("furthest into the heap that a block in use reached (the released argument slots leave "
     "a hole below the pass's block)", n(short["heap reach"])),
    ("stack reserve / deepest use", n(whole["stack size"]) + " / " + n(max(int(whole["stack used"]),
                                                                           int(short["stack used"])))),
    ("disk bytes read for a packed file of %s bytes" % n(packed),
     n(whole["disk bytes"]) + " (the one pass, then DOSROM read back whole after the disk reset)"),
]
table = "| what | bytes |\n|---|---|\n" + "".join("| %s | %s |\n" % r for r in rows)
memory = ("- %d KB of free conventional memory: the code, the 64 KB data segment and\n"
          "  the PSP. With %d KB more (%d KB in all) the pass reads the image in blocks\n"
          "  of the largest DOS read into a DOS memory block of its own, freed when\n"
          "  the pass ends; without it the pass reads 32 KB blocks into the heap, with\n"
          "  the same result, only slower (about twice the DOS reads and writes).\n"
          % (conventional, block, conventional + block))
def write(path, mark, block):
    text = open(path).read()
    begin, end = "<!-- figures: %s -->\n" % mark, "<!-- figures: end -->\n"
    a = text.index(begin) + len(begin)
    b = text.index(end, a)
    open(path, "w").write(text[:a] + block + text[b:])
write(measured, "begin", table)
write(readme, "memory", memory)
print(table + memory, end="")
PY
echo "figures: docs/measured.md and README.md updated"
