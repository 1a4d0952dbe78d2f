#!/usr/bin/env bash
# Runs the native settings-dialog tests under wine on a virtual X screen of
# their own, in a wine prefix of their own: a prefix's desktop belongs to the
# screen its first program found, and the other tests run without one.
# Usage: run_dialog_tests.sh WINE_LOADER TEST_PROGRAM PREFIX WINEARCH
set -euo pipefail
export WINEPREFIX=$3 WINEARCH=$4 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(dirname "$1")/wineserver
mkdir -p "$WINEPREFIX"
status=0
# Without a window manager wine draws the frame and the title itself, as
# Windows does ("Managed" off).
timeout 150 xvfb-run -a bash -c '
  "$1" reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  exec "$1" "$2"' run "$1" "$2" || status=$?
"$wineserver" -k 2>/dev/null || true
exit "$status"
