#!/usr/bin/env bash
# Runs one fuzz target: first every seed, then new inputs until the count is
# reached (0: until the time limit in extra arguments). What the run finds
# goes into a scratch folder, never into the seed corpus in the tree.
# Usage: run_fuzzer.sh TARGET SEED_DIR RUNS [DICT] [libFuzzer options...]
set -euo pipefail
target=$1 seeds=$2 runs=$3 dict=${4:-}
shift $(( $# < 4 ? $# : 4 ))
scratch=$(mktemp -d "${TMPDIR:-/tmp}/norvane-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
args=(-seed=1 -max_len=2048 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "-artifact_prefix=$scratch/")
[ "$runs" != 0 ] && args+=("-runs=$runs")
[ -n "$dict" ] && args+=("-dict=$dict")
status=0
"$target" "${args[@]}" "$@" "$scratch" "$seeds" || status=$?
if [ "$status" -ne 0 ]; then
  keep=${FUZZ_ARTIFACTS:-$PWD/fuzz-artifacts}
  mkdir -p "$keep"
  for found in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
    [ -e "$found" ] || continue
    cp "$found" "$keep/"
    echo "failing input kept as $keep/$(basename "$found"):"
    od -An -c "$found" | head -n 20
  done
fi
exit "$status"
