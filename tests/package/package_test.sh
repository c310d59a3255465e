#!/usr/bin/env bash
# Makes the package from the build, unpacks it with dpkg-deb into a scratch
# root and checks what a user would rely on: every file in its place, each
# tool's --version, each man page's options, the dependencies, the boot
# disk's sheet that tovrin-pack --sheet writes, and a dry run made only of
# installed files (an image and a packed file made by the installed tools,
# run by the installed tovrin-vm on an installed board profile, natively and
# with --cpu).
#   package_test.sh BUILD SCRATCH VERSION       makes the package from BUILD
#   package_test.sh --deb FILE SCRATCH VERSION  checks a package made already
set -euo pipefail
tools=(tovrin-vm tovrin-pack tovrin-inspect tovrin-mkimage tovrin-capture)

fail() { echo "package: $*" >&2; exit 1; }

if [ "$1" = --deb ]; then
  deb=$(realpath "$2")
  scratch=$3
  version=$4
  rm -rf "$scratch"
  mkdir -p "$scratch"
else
  build=$1
  scratch=$2
  version=$3
  rm -rf "$scratch"
  mkdir -p "$scratch"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
  deb=$(ls "$scratch"/out/tovrin_"$version"_*.deb 2>/dev/null | head -1)
fi
[ -n "$deb" ] && [ -f "$deb" ] || fail "no tovrin_${version}_*.deb made"

[ "$(dpkg-deb -f "$deb" Package)" = tovrin ] || fail "package name is not tovrin"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "Depends lacks the C library: '$depends'"
grep -q 'libstdc++6' <<<"$depends" || fail "Depends lacks the C++ library: '$depends'"
grep -q 'libssl3' <<<"$depends" || fail "Depends lacks OpenSSL's library (tovrin-inspect's SHA-256): '$depends'"
grep -q 'zlib1g' <<<"$depends" || fail "Depends lacks zlib (tovrin-vm's CRC-32): '$depends'"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for f in share/tovrin/TOVRIN.EXE share/tovrin/TOVRIN.TXT share/tovrin/default.toml share/doc/tovrin/README.md \
  share/doc/tovrin/copyright; do
  [ -f "$root/usr/$f" ] || fail "/usr/$f is missing"
done
# The copyright file in Debian's machine-readable form, with the licence.
copyright="$root/usr/share/doc/tovrin/copyright"
[ "$(head -1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Apache-2.0' "$copyright" || fail "the copyright file names no Apache-2.0 licence"
for t in "${tools[@]}"; do
  [ -x "$root/usr/bin/$t" ] || fail "/usr/bin/$t is missing"
  [ "$("$root/usr/bin/$t" --version)" = "$t $version" ] || fail "$t --version is not '$t $version'"
  page="$root/usr/share/man/man1/$t.1.gz"
  [ -f "$page" ] || fail "the man page of $t is missing"
  text=$(MANWIDTH=100 man -l "$page" 2>/dev/null)
  for option in --help --version; do
    grep -q -- "$option" <<<"$text" || fail "man -l $t.1.gz does not show $option"
  done
  # Every path of the page's FILES section is in the package.
  paths=$(sed -n '/^FILES$/,/^[A-Z]/s|^ \{7\}\(/[^ ]*\)$|\1|p' <<<"$text")
  [ -n "$paths" ] || fail "man -l $t.1.gz has no FILES section"
  while read -r path; do
    compgen -G "$root$path" >/dev/null || fail "$t.1.gz names $path, which the package does not hold"
  done <<<"$paths"
  # Every option of the tool's --help is on its page.
  for option in $("$root/usr/bin/$t" --help | grep -o -- '^ *\(-[a-z], \)\?--[a-z-]*' | grep -o -- '--[a-z-]*'); do
    grep -q -- "$option" <<<"$text" || fail "man -l $t.1.gz does not show $option"
  done
done

# A dry run from installed files only.
share="$root/usr/share/tovrin"
bin="$root/usr/bin"
mkdir -p "$scratch/C/UTIL"
"$bin/tovrin-mkimage" --size 1M -o "$scratch/BIOS.BIN"
"$bin/tovrin-pack" "$share/TOVRIN.EXE" "$scratch/BIOS.BIN" -o "$scratch/C/UTIL/FLASH.EXE"
# The installed tovrin-pack writes the installed sheet beside the packed file.
"$bin/tovrin-pack" --sheet "$share/TOVRIN.EXE" "$scratch/BIOS.BIN" -o "$scratch/C/FLASH.EXE" ||
  fail "tovrin-pack --sheet failed"
cmp -s "$scratch/C/TOVRIN.TXT" "$share/TOVRIN.TXT" || fail "tovrin-pack --sheet wrote another TOVRIN.TXT than the package's"
rm "$scratch/C/FLASH.EXE" "$scratch/C/TOVRIN.TXT"
for mode in native --cpu; do
  rm -f "$scratch/C/UTIL/DOSROM" "$scratch/nvram.toml"
  cpu=()
  [ "$mode" = native ] || cpu=(--cpu)
  status=0
  "$bin/tovrin-vm" "${cpu[@]}" --board "$share/default.toml" --nvram "$scratch/nvram.toml" \
    --drive "C=$scratch/C" "$scratch/C/UTIL/FLASH.EXE" /NR >"$scratch/out.txt" 2>"$scratch/err.txt" || status=$?
  [ "$status" -eq 0 ] || { cat "$scratch/out.txt" "$scratch/err.txt" >&2; fail "the $mode dry run ended with $status"; }
  cmp -s "$scratch/C/UTIL/DOSROM" "$scratch/C/UTIL/FLASH.EXE" || fail "the $mode dry run staged no copy of FLASH.EXE"
  "$bin/tovrin-inspect" "$scratch/nvram.toml" | grep -q 'flash request: version 2' ||
    fail "the $mode dry run stored no flash request"
done
echo "package: $(basename "$deb") installs, its tools and man pages work"
