#!/usr/bin/env bash
# Makes build/norvane_link.ts3_plugin, the file the voice client installs when
# it is opened: a zip of package.ini and plugins/ with the three libraries
# (the portable Linux one, 64- and 32-bit Windows), built first where needed.
# Usage: scripts/package.sh [OUTPUT]
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-$PWD/build/norvane_link.ts3_plugin}
scripts/install-deps.sh
scripts/build.sh portable "" norvane_link
scripts/build.sh win64 "" norvane_link
scripts/build.sh win32 "" norvane_link

version=$(sed -n 's/^#define NORVANE_LINK_VERSION "\(.*\)"$/\1/p' plugin/version.h)
[ -n "$version" ] || { echo "no version in plugin/version.h" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/plugins"
# Shipped without debug information.
strip --strip-debug -o "$stage/plugins/norvane_link_linux_amd64.so" build/portable/norvane_link_linux_amd64.so
x86_64-w64-mingw32-strip --strip-debug -o "$stage/plugins/norvane_link_win64.dll" build/win64/norvane_link_win64.dll
i686-w64-mingw32-strip --strip-debug -o "$stage/plugins/norvane_link_win32.dll" build/win32/norvane_link_win32.dll
cat >"$stage/package.ini" <<INI
Name = Norvane [LINK]
Type = Plugin
Author = Norvane
Version = $version
Platforms = win32, win64, linux_amd64
Description = This plugin provides the connection between the voice client and the Norvane Commander: a local TCP link through which the Commander remote-controls the client.
INI
rm -f "$output"
(cd "$stage" && zip -q -X -r "$output" package.ini plugins)
echo "$output"
