#!/usr/bin/env bash
# How often DOSBox-X traps inside itself: runs one DOSBox-X test of the
# build RUNS times (JOBS at a time, each in a scratch folder of its own) and
# prints how many runs needed a retry, the retries in all, the runs that
# failed and the time a run took.
#   tests/dos/dosboxx_retries.sh [RUNS [JOBS [TEST [BUILD]]]]
#   (defaults: 200 runs, 4 at a time, dosboxx_packed_file_staging, build/)
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=${1:-200}
jobs=${2:-4}
test=${3:-dosboxx_packed_file_staging}
build=${4:-build}

# The test's command line as CTest runs it, one argument a line.
command=$(ctest --test-dir "$build" --show-only=json-v1 -R "^$test\$" |
  node -e 'const t = JSON.parse(require("fs").readFileSync(0)).tests;
           if (t.length !== 1) process.exit(1);
           for (const a of t[0].command) console.log(a);') ||
  { echo "dosboxx_retries: $build has no test $test" >&2; exit 2; }
mapfile -t argv <<<"$command"
work=$(mktemp -d "${TMPDIR:-/tmp}/dosboxx-retries.XXXXXX")
trap 'rm -rf "$work"' EXIT

one() {
  local i=$1 args=() a start end status
  for a in "${argv[@]}"; do
    case $a in -DSCRATCH=*) args+=("-DSCRATCH=$work/$i") ;; *) args+=("$a") ;; esac
  done
  start=$(date +%s%N)
  if "${args[0]}" "${args[@]:1}" >"$work/$i.log" 2>&1; then status=passed; else status=failed; fi
  end=$(date +%s%N)
  echo "$i $status $(grep -c 'trapped on try' "$work/$i.log" || true) $(((end - start) / 1000000))"
  rm -rf "${work:?}/$i"
}
export -f one
export work
export argv_text="$command"
results=$(seq 1 "$runs" | xargs -P "$jobs" -I{} bash -c 'mapfile -t argv <<<"$argv_text"; one {}')

# Sorted by time, so that the middle line is the median.
sort -k4,4n <<<"$results" | awk -v runs="$runs" -v jobs="$jobs" -v test="$test" '
  { n++; if ($2 == "failed") failed++; if ($3 > 0) retried++; retries += $3; t[n] = $4 }
  END {
    printf "%s: %d runs, %d at a time\n", test, runs, jobs
    printf "  runs with a retry: %d (%d retries in all)\n", retried, retries
    printf "  runs failed:       %d\n", failed
    printf "  seconds a run:     median %.2f, max %.2f\n", t[int((n + 1) / 2)] / 1000, t[n] / 1000
  }'
# What the traps were, by the emulator's own words.
cat "$work"/*.log | sed -n 's/.*trapped on try [0-9]* of [0-9]* (\(.*\)).*/\1/p' | sort | uniq -c |
  awk '{n = $1; $1 = ""; printf "  traps:%s: %d\n", $0, n}'
grep ' failed ' <<<"$results" | while read -r i _; do
  echo "failed run $i:" && sed 's/^/  /' "$work/$i.log"
done
