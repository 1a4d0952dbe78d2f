#!/usr/bin/env bash
# Builds the packages of the current commit twice, in two clones in folders of
# different names and depths, and compares them byte for byte; prints the two
# SHA-256 sums of each package. The clones share this checkout's Debian 11 root
# for the portable library. What is not committed is not part of the check.
# Usage: check_reproducible.sh   (run from the repository)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
"$repo/scripts/portable-root.sh" >/dev/null
root=$(realpath "$repo/build/portable-root")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clones=("$work/one/norvane" "$work/second-place/deeper/norvane-link")
for clone in "${clones[@]}"; do
  mkdir -p "$(dirname "$clone")"
  git clone -q --no-hardlinks "$repo" "$clone"
  mkdir -p "$clone/build"
  ln -s "$root" "$clone/build/portable-root"
  echo "=== packages of $(git -C "$clone" rev-parse --short HEAD) in $clone"
  "$clone/scripts/package.sh" "$clone/out" >"$clone/packages" 2>"$clone/build.log" ||
    { tail -n 30 "$clone/build.log" >&2; exit 1; }
done
fail=0
while read -r first; do
  name=$(basename "$first")
  second="${clones[1]}/out/$name"
  sum1=$(sha256sum "$first" | cut -d' ' -f1)
  sum2=$(sha256sum "$second" | cut -d' ' -f1)
  echo "$name"
  echo "  $sum1  (${clones[0]})"
  echo "  $sum2  (${clones[1]})"
  if [ "$sum1" = "$sum2" ] && cmp -s "$first" "$second"; then
    echo "  ok: the same bytes"
  else
    echo "FAIL: $name differs between the clones" >&2
    (cd "$work" && mkdir -p "a-$name" "b-$name" && unzip -q "$first" -d "a-$name" && unzip -q "$second" -d "b-$name" &&
      diff -rq "a-$name" "b-$name") >&2 || true
    fail=1
  fi
done <"${clones[0]}/packages"
[ "$(wc -l <"${clones[0]}/packages")" -eq 3 ] || { echo "FAIL: not three packages" >&2; fail=1; }
exit "$fail"
