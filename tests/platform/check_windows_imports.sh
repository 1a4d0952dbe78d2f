#!/usr/bin/env bash
# Fails when a Windows library imports anything but libraries that Windows
# itself has: the C++ runtime, libgcc and the threads library must be linked in.
# Usage: check_windows_imports.sh OBJDUMP LIBRARY
set -euo pipefail
objdump=$1
library=$2
[ -f "$library" ] || { echo "no library at $library" >&2; exit 1; }
# Libraries of Windows itself (msvcrt.dll is the system's C library).
system="kernel32.dll msvcrt.dll ws2_32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll advapi32.dll shell32.dll ole32.dll iphlpapi.dll"
imports=$("$objdump" -p "$library" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p')
[ -n "$imports" ] || { echo "no import table read from $library" >&2; exit 1; }
echo "imports of $(basename "$library"):" $imports
fail=0
for dll in $imports; do
  case " $system " in
    *" ${dll,,} "*) ;;
    *) echo "FAIL: imports $dll, which is no system library" >&2; fail=1 ;;
  esac
done
[ "$fail" -eq 0 ] && echo "ok: system libraries only"
exit "$fail"
