#!/usr/bin/env bash
# Runs the README's examples and writes each command, with what it printed,
# between the README's "example" markers, so that no example there is typed
# by hand. The tools run as installed (cmake --install into a scratch prefix):
# a command names /usr/share/tovrin/ and runs on the scratch prefix's copy,
# and the scratch paths in what it prints are given back their stable names.
# Each example's commands run in a scratch folder of its own, which is the
# current folder in the example.
#   readme_examples.sh           builds, runs the examples, updates README.md
#   readme_examples.sh --check   builds nothing and writes nothing: runs the
#                                examples on the build as it is and fails when
#                                the README's differ from them in more than
#                                numbers (sizes, offsets, digests move with the
#                                code) or in any exit status
#   TOVRIN_EXAMPLES_BUILD=DIR    build folder (default build)
#   TOVRIN_EXAMPLES_SCRATCH=DIR  scratch folder (default DIR/readme-examples)
set -euo pipefail
cd "$(dirname "$0")/.."
readme=$PWD/README.md

check=0
[ "${1:-}" = --check ] && check=1
build=$(realpath -m "${TOVRIN_EXAMPLES_BUILD:-build}")
scratch=$(realpath -m "${TOVRIN_EXAMPLES_SCRATCH:-$build/readme-examples}")

if [ "$check" -eq 0 ]; then
  log="$build/readme-examples.log"
  mkdir -p "$build"
  echo "examples: building in $build (log: $log)"
  { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build "$build" -j"$(nproc)"; } >"$log" 2>&1 ||
    { echo "examples: the build failed (see $log)" >&2; exit 1; }
fi
rm -rf "$scratch"
mkdir -p "$scratch/out"
cmake --install "$build" --prefix "$scratch/usr" >"$scratch/install.log" 2>&1 ||
  { echo "examples: cmake --install failed (see $scratch/install.log)" >&2; exit 1; }
share=$scratch/usr/share/tovrin
[ -f "$share/TOVRIN.EXE" ] || { echo "examples: $build has no TOVRIN.EXE to install" >&2; exit 1; }
export PATH="$scratch/usr/bin:$PATH"
export LC_ALL=C.UTF-8

# The example being written: its name, its folder.
name=
folder=
begin() {
  name=$1
  folder=$scratch/$1
  mkdir -p "$folder"
  : >"$scratch/out/$name"
}
# The command as the README shows it, run on the scratch prefix; then what it
# printed (both streams, carriage returns left out, stable paths), and its
# exit status when that is not 0.
run() {
  local shown=$1 status=0
  printf '$ %s\n' "$shown" >>"$scratch/out/$name"
  (cd "$folder" && bash -c "${shown//\/usr\/share\/tovrin\//$share/}") >"$scratch/output" 2>&1 || status=$?
  tr -d '\r' <"$scratch/output" | sed -e "s|$share/|/usr/share/tovrin/|g" -e "s|$folder/||g" \
    -e "s|$scratch/|SCRATCH/|g" >>"$scratch/out/$name"
  # A last line without its line feed.
  [ -z "$(tail -c 1 "$scratch/out/$name")" ] || echo >>"$scratch/out/$name"
  [ "$status" -eq 0 ] || echo "[exit status $status]" >>"$scratch/out/$name"
}
# A step the example needs but does not show (the text around it says what).
quietly() {
  (cd "$folder" && bash -c "${1//\/usr\/share\/tovrin\//$share/}") >"$scratch/output" 2>&1 ||
    { echo "examples: $name: a step failed: $1" >&2; cat "$scratch/output" >&2; exit 1; }
}

echo "examples: running them in $scratch"
# The sample image and the packed file that most examples start from.
packed='tovrin-mkimage -o BIOS.BIN && tovrin-pack /usr/share/tovrin/TOVRIN.EXE BIOS.BIN -o FLASH.EXE'

# The quickstart, on the installed paths.
begin quickstart
run 'tovrin-mkimage -o BIOS.BIN'
run 'tovrin-pack /usr/share/tovrin/TOVRIN.EXE BIOS.BIN -o FLASH.EXE'
run 'tovrin-inspect --board /usr/share/tovrin/default.toml --expect-compatible FLASH.EXE > /dev/null'
run 'tovrin-vm --nvram vars.toml FLASH.EXE /NR'
run 'cat vars.toml'

# The firmware engineer: make, pack, inspect, gate, dry run.
begin make
run 'tovrin-mkimage -o BIOS.BIN --model "TVR-B450 GAMING" --image-version 1.70 --min-version 1.50'
begin pack
quietly 'tovrin-mkimage -o BIOS.BIN'
run 'tovrin-pack /usr/share/tovrin/TOVRIN.EXE BIOS.BIN -o FLASH.EXE --sheet'
run 'tovrin-pack /usr/share/tovrin/TOVRIN.EXE /usr/share/tovrin/default.toml -o BAD.EXE'
begin inspect
quietly "$packed"
run 'tovrin-inspect --board /usr/share/tovrin/default.toml FLASH.EXE'
run 'sha256sum BIOS.BIN FLASH.EXE'
begin gate
quietly "$packed"
run 'mkdir fleet && cp /usr/share/tovrin/default.toml /usr/share/tovrin/decoy-identity.toml fleet/'
run "printf '[identity]\\nmodel = \"TVR-X570 PRO\"\\n' > other.toml"
run 'tovrin-inspect --board fleet/ --expect-compatible --expect-refused other.toml FLASH.EXE > /dev/null'
run 'tovrin-mkimage -o OLD.BIN --image-version 1.49'
run 'tovrin-pack /usr/share/tovrin/TOVRIN.EXE OLD.BIN -o OLD.EXE'
run 'tovrin-inspect --board fleet/ --expect-compatible --expect-refused other.toml OLD.EXE > /dev/null'
run 'tovrin-inspect --board fleet/ --expect-compatible --expect-refused fleet/default.toml FLASH.EXE > /dev/null'
begin dry-run
quietly "$packed"
run 'tovrin-vm --board /usr/share/tovrin/default.toml --nvram vars.toml --report report.json FLASH.EXE /NR'
run 'cat report.json'
run 'tovrin-inspect DOSROM vars.toml > /dev/null'
run 'tovrin-vm --board /usr/share/tovrin/smi-silent.toml FLASH.EXE /NR'

# The technician: the download held against its published checksum; then
# the default board's profile stands in for a captured one, and the folder C
# is the boot disk. Only what the package installs runs.
begin download
quietly "$packed && sha256sum FLASH.EXE > FLASH.SHA"
run 'sha256sum -c FLASH.SHA'
run "tovrin-inspect FLASH.EXE | grep 'image SHA-256'"
begin technician
quietly "$packed"
run 'tovrin-vm --print-default-board > board.toml'
run 'mkdir -p C/UTIL && cp FLASH.EXE C/UTIL/'
run 'tovrin-inspect --board board.toml --expect-compatible C/UTIL/FLASH.EXE > /dev/null'
run 'tovrin-vm --board board.toml --drive C=C --nvram vars.toml C/UTIL/FLASH.EXE'
run 'tovrin-inspect vars.toml'

# The reference's JSON example.
begin inspect-json
quietly "$packed"
run 'tovrin-inspect --json --board /usr/share/tovrin/default.toml FLASH.EXE'

python3 - "$readme" "$scratch/out" "$check" <<'PY'
import os, re, sys
readme, out, check = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
text = open(readme, encoding="utf-8").read()
# Numbers, and words of hex digits with a digit in them, are what moves
# with the code; an exit status never is.
number = re.compile(r"\b[0-9A-Fa-f]*[0-9][0-9A-Fa-f]*\b")
def shape(block):
    return [l if l.startswith("[exit status ") else number.sub("N", l) for l in block.split("\n")]
failed = False
seen = set()
for m in re.finditer(r"<!-- example: ([a-z-]+) -->\n```\n(.*?)```\n<!-- example: end -->\n", text, re.S):
    seen.add(m.group(1))
names = sorted(os.listdir(out))
for name in names:
    if name not in seen:
        print("examples: the README has no example %s (<!-- example: %s --> ... <!-- example: end -->)"
              % (name, name), file=sys.stderr)
        failed = True
for name in sorted(seen - set(names)):
    print("examples: the README's example %s is not one the script runs" % name, file=sys.stderr)
    failed = True
def replace(m):
    global failed
    name, old = m.group(1), m.group(2)
    if name not in names:
        return m.group(0)
    new = open(os.path.join(out, name), encoding="utf-8").read()
    if check and shape(old) != shape(new):
        failed = True
        a, b = shape(old), shape(new)
        at = next((i for i in range(max(len(a), len(b))) if i >= len(a) or i >= len(b) or a[i] != b[i]), 0)
        print("examples: the README's example %s differs at its line %d:\n  README: %s\n  now:    %s"
              % (name, at + 1, old.split("\n")[at] if at < len(a) else "(nothing)",
                 new.split("\n")[at] if at < len(b) else "(nothing)"), file=sys.stderr)
    return "<!-- example: %s -->\n```\n%s```\n<!-- example: end -->\n" % (name, new)
updated = re.sub(r"<!-- example: ([a-z-]+) -->\n```\n(.*?)```\n<!-- example: end -->\n", replace, text, flags=re.S)
if check:
    if failed:
        print("examples: run bash scripts/readme_examples.sh to write them anew", file=sys.stderr)
        sys.exit(1)
    print("examples: the README's %d examples are what the tools print now" % len(names))
else:
    if failed:
        sys.exit(1)
    open(readme, "w", encoding="utf-8").write(updated)
    print("examples: README.md updated (%d examples)" % len(names))
PY
