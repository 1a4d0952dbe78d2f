#!/usr/bin/env bash
# Every script in scripts/ answers --help at once with its opening comment,
# exits 0 and installs or builds nothing: each runs from a copy of scripts/ in
# an empty tree, which must hold nothing else afterwards.
# Usage: check_script_help.sh   (from anywhere)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0 checked=0
for script in "$repo"/scripts/*.sh; do
  name=$(basename "$script")
  [ -x "$script" ] || continue  # sourced pieces (usage.sh, package_lines.sh)
  tree=$work/$name
  mkdir -p "$tree"
  cp -p "$repo"/scripts/*.sh "$tree/"
  mkdir "$tree/scripts" && mv "$tree"/*.sh "$tree/scripts/"
  expected=$(sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$script")
  start=$(date +%s%N)
  status=0
  got=$(cd "$tree" && timeout 10 "scripts/$name" --help 2>&1) || status=$?
  took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  left=$(cd "$tree" && find . -mindepth 1 -not -path './scripts' -not -path './scripts/*' | head -n 5)
  checked=$((checked + 1))
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $name --help exited $status: $got" >&2; fail=1
  elif [ "$took_ms" -gt 2000 ]; then
    echo "FAIL: $name --help took $took_ms ms" >&2; fail=1
  elif [ -n "$left" ]; then
    echo "FAIL: $name --help made $left" >&2; fail=1
  elif [ -z "$expected" ] || [ "$got" != "$expected" ]; then
    echo "FAIL: $name --help printed something else than its opening comment:" >&2
    diff <(echo "$expected") <(echo "$got") >&2 || true
    fail=1
  else
    echo "ok: $name --help ($took_ms ms)"
  fi
done
[ "$checked" -ge 7 ] || { echo "FAIL: only $checked scripts checked" >&2; fail=1; }
exit "$fail"
