#!/usr/bin/env bash
# Renders each man page as man shows it in an 80-column terminal and checks
# that it reads there: no warning from the formatter (a table too wide), no
# line over 80 characters, the sections a user looks for, and no paragraph
# said twice (the --help's text beside the README's).
#   man_pages_test.sh MANDIR TOOL...
set -uo pipefail
mandir=$1
shift
export LC_ALL=C.UTF-8 MANWIDTH=80
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
failed=0
fail() { echo "man pages: $*" >&2; failed=1; }

for tool in "$@"; do
  page="$mandir/$tool.1.gz"
  [ -f "$page" ] || { fail "$page is missing"; continue; }
  text=$(man -l "$page" 2>"$warnings")
  [ -s "$warnings" ] && fail "$tool: man warns: $(tr '\n' ' ' <"$warnings")"
  long=$(grep -n '.\{81\}' <<<"$text")
  [ -z "$long" ] || fail "$tool: lines over 80 characters:"$'\n'"$long"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "$tool: no $section section"
  done
  # Paragraphs (blank-line separated, blanks squeezed) of some length, each once.
  repeated=$(awk 'BEGIN { RS = "" } { gsub(/[ \n]+/, " "); sub(/^ /, ""); if (length($0) > 40) print }' \
               <<<"$text" | sort | uniq -d)
  [ -z "$repeated" ] || fail "$tool: paragraphs said twice:"$'\n'"$repeated"
done
[ "$failed" -eq 0 ] && echo "man pages: $# pages read at 80 columns"
exit "$failed"
