#!/usr/bin/env bash
# Builds the packages of the current commit twice, in two clones in folders of
# different names and depths, and compares them byte for byte; prints the two
# SHA-256 sums of each package. A checkout with nothing uncommitted is itself
# the first clone, its builds reused (on a small machine that halves the
# check's time); otherwise both clones are made, since what is not committed
# is not part of the check. The clones share this checkout's Debian 11 root
# for the portable library. A tree without history (an unpacked source
# archive) is itself the first clone and is copied, builds left out, for the
# second; its packages take their time from plugin/version.h.
# Usage: check_reproducible.sh   (run from the repository)
set -euo pipefail
# The second clone builds from nothing: nothing from the compiler cache.
export CCACHE_DISABLE=1
repo=$(cd "$(dirname "$0")/../.." && pwd)
"$repo/scripts/portable-root.sh" >/dev/null
root=$(realpath "$repo/build/portable-root")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clones=("$work/one/norvane" "$work/second-place/deeper/norvane-link")
history=
[ -e "$repo/.git" ] && git -C "$repo" rev-parse -q --verify HEAD >/dev/null 2>&1 && history=1
# A checkout with nothing uncommitted is itself the first clone; so is a tree
# without history, whose whole content is what it packages.
if [ -z "$history" ] || [ -z "$(git -C "$repo" status --porcelain)" ]; then clones[0]=$repo; fi
lists=()
for i in 0 1; do
  clone=${clones[$i]} out=$work/out-$i
  if [ "$clone" != "$repo" ]; then
    mkdir -p "$(dirname "$clone")"
    if [ -n "$history" ]; then
      git clone -q --no-hardlinks "$repo" "$clone"
    else
      mkdir -p "$clone"
      tar -C "$repo" --exclude=./build -cf - . | tar -C "$clone" -xf -
    fi
    mkdir -p "$clone/build"
    ln -s "$root" "$clone/build/portable-root"
  fi
  echo "=== packages of $([ -n "$history" ] && git -C "$clone" rev-parse --short HEAD || echo "a tree without history") in $clone"
  "$clone/scripts/package.sh" "$out" >"$out.list" 2>"$out.log" || { tail -n 30 "$out.log" >&2; exit 1; }
  lists+=("$out.list")
done
fail=0
while read -r first; do
  name=$(basename "$first")
  second=$(grep "/$name\$" "${lists[1]}")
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
done <"${lists[0]}"
[ "$(wc -l <"${lists[0]}")" -eq 3 ] || { echo "FAIL: not three packages" >&2; fail=1; }
exit "$fail"
