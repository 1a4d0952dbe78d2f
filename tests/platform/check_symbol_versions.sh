#!/usr/bin/env bash
# Fails when a Linux library needs a glibc newer than the given version, or
# any version of the C++ runtime or libgcc (those must be linked in).
# Usage: check_symbol_versions.sh LIBRARY [MAX_GLIBC=2.31]
set -euo pipefail
library=$1
max=${2:-2.31}
[ -f "$library" ] || { echo "no library at $library" >&2; exit 1; }
# "VERSION NAME" for every undefined symbol with a version: what the library
# asks of the system.
pairs=$(objdump -T "$library" | awk '/\*UND\*/ {
  for (i = 1; i < NF; ++i) if ($i ~ /^\(?[A-Z]+_[0-9][0-9.]*\)?$/) { v = $i; gsub(/[()]/, "", v); print v, $NF }
}' | sort -u)
[ -n "$pairs" ] || { echo "no versioned symbol needs found in $library (objdump -T changed?)" >&2; exit 1; }
echo "needs of $(basename "$library"):" $(cut -d' ' -f1 <<<"$pairs" | sort -uV)
newer() { [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n1)" = "$1" ]; }
fail=0
while read -r version name; do
  case $version in
    GLIBC_*)
      if newer "${version#GLIBC_}" "$max"; then
        echo "FAIL: $name needs $version, newer than GLIBC_$max" >&2
        fail=1
      fi ;;
    GLIBCXX_* | CXXABI_* | GCC_*)
      echo "FAIL: $name needs $version of the C++ runtime or libgcc, which must be linked in" >&2
      fail=1 ;;
  esac
done <<<"$pairs"
[ "$fail" -eq 0 ] && echo "ok: nothing newer than GLIBC_$max, no C++ runtime or libgcc needed"
exit "$fail"
