#!/usr/bin/env bash
# Makes one package per plug-in API, the file the voice client installs when it
# is opened, named by the client line it is for (scripts/package_lines.sh):
# build/norvane_link_client-3.1-3.2.ts3_plugin (API 21), ..._client-3.3-3.5...
# (API 23) and ..._client-3.6... (API 26). Each is a zip of package.ini and
# plugins/ with the three libraries of its API (the portable Linux one, 64- and
# 32-bit Windows), built first where needed. The same commit gives the same
# bytes: entry times from the commit (SOURCE_DATE_EPOCH; a tree without history
# takes NORVANE_LINK_VERSION_EPOCH of plugin/version.h), a fixed entry order
# and permissions, no extra zip fields, libraries without link times or paths.
# Writes their SHA-256 sums into SHA256SUMS beside them (the form sha256sum -c
# reads), the file published with the packages.
# Prints the packages' paths, one a line; the builds' output goes to stderr.
# Usage: scripts/package.sh [OUTPUT_DIR]
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
outdir=$(realpath -m "${1:-$PWD/build}")
source scripts/package_lines.sh
scripts/install-deps.sh >&2

version=$(sed -n 's/^#define NORVANE_LINK_VERSION "\(.*\)"$/\1/p' plugin/version.h)
[ -n "$version" ] || { echo "no version in plugin/version.h" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-}
if [ -z "$epoch" ] && [ -e .git ]; then
  epoch=$(git log -1 --format=%ct) || { echo "no commit to take the package time from (git log failed)" >&2; exit 1; }
fi
# Without history the time is the version's, so every copy of a tree gives the same bytes.
[ -n "$epoch" ] || epoch=$(sed -n 's/^#define NORVANE_LINK_VERSION_EPOCH \([0-9]\+\)$/\1/p' plugin/version.h)
[ -n "$epoch" ] || { echo "no NORVANE_LINK_VERSION_EPOCH in plugin/version.h" >&2; exit 1; }
# The PE writer of strip stamps the time it runs unless told this one.
export SOURCE_DATE_EPOCH=$epoch

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$outdir"
made=()
for line in "${package_lines[@]}"; do
  IFS='|' read -r api client_line clients <<<"$line"
  suffix=$([ "$api" = 21 ] || echo "-api$api")
  scripts/build.sh "portable$suffix" "" norvane_link >&2
  scripts/build.sh "win64$suffix" "" norvane_link >&2
  scripts/build.sh "win32$suffix" "" norvane_link >&2

  dir=$stage/$api
  mkdir -p "$dir/plugins"
  # Shipped without debug information.
  strip --strip-debug -o "$dir/plugins/norvane_link_linux_amd64.so" "build/portable$suffix/norvane_link_linux_amd64.so"
  x86_64-w64-mingw32-strip --strip-debug -o "$dir/plugins/norvane_link_win64.dll" "build/win64$suffix/norvane_link_win64.dll"
  i686-w64-mingw32-strip --strip-debug -o "$dir/plugins/norvane_link_win32.dll" "build/win32$suffix/norvane_link_win32.dll"
  cat >"$dir/package.ini" <<INI
Name = Norvane [LINK]
Type = Plugin
Author = Norvane
Version = $version
Platforms = win32, win64, linux_amd64
Description = For voice clients $clients (plug-in API $api). This plugin provides the connection between the voice client and the Norvane Commander: a local TCP link through which the Commander remote-controls the client.
INI
  entries=(package.ini plugins/norvane_link_linux_amd64.so plugins/norvane_link_win32.dll plugins/norvane_link_win64.dll)
  (cd "$dir" && chmod 644 "${entries[@]}" && touch -h -d "@$epoch" "${entries[@]}")
  output=$outdir/norvane_link_client-$client_line.ts3_plugin
  rm -f "$output"
  # Times in the zip are local: UTC, so the place of the build does not show.
  (cd "$dir" && TZ=UTC zip -q -X -D "$output" "${entries[@]}")
  made+=("$(basename "$output")")
  echo "$output"
done
(cd "$outdir" && sha256sum "${made[@]}" >SHA256SUMS)
