#!/usr/bin/env bash
# Fails unless a Windows library exports exactly the entry points and callbacks
# that the export unit test lists, by their plain names (no decoration such as
# a leading underscore or an @ suffix) and nothing else. It reads the library
# on the build machine, so it also covers builds whose tests cannot run here.
# Usage: check_windows_exports.sh OBJDUMP LIBRARY EXPORT_TEST_SOURCE
set -euo pipefail
objdump=$1
library=$2
source=$3
[ -f "$library" ] || { echo "no library at $library" >&2; exit 1; }
expected=$(grep -o '"ts3plugin_[A-Za-z0-9_]*"' "$source" | tr -d '"' | sort -u)
[ -n "$expected" ] || { echo "no names listed in $source" >&2; exit 1; }
exported=$("$objdump" -p "$library" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^[[:space:]]*$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort -u)
[ -n "$exported" ] || { echo "no export table read from $library" >&2; exit 1; }
echo "$(basename "$library") exports $(wc -l <<<"$exported") names, the test lists $(wc -l <<<"$expected")"
if [ "$exported" != "$expected" ]; then
  echo "FAIL: exports differ (< exported only, > listed only):" >&2
  diff <(echo "$exported") <(echo "$expected") | grep '^[<>]' >&2 || true
  exit 1
fi
echo "ok: exactly the listed names, undecorated"
