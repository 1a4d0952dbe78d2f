#!/usr/bin/env bash
# Unpacks one plug-in package and checks it: package.ini with every key the
# voice client reads, the version the libraries report and the clients its file
# name is for, exactly the three libraries under plugins/ needing no more of the
# system than the built ones, and each library loads, reports the package's
# plug-in API, starts and shuts down cleanly in the host simulator acting as a
# client of that API (Linux natively, Windows under wine).
# Usage: check_package.sh PACKAGE   (run from the repository, after test builds)
set -euo pipefail
package=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^#define NORVANE_LINK_VERSION "\(.*\)"$/\1/p' "$repo/plugin/version.h")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }

source "$repo/scripts/package_lines.sh"
api=
for line in "${package_lines[@]}"; do
  IFS='|' read -r line_api client_line clients <<<"$line"
  if [ "$(basename "$package")" = "norvane_link_client-$client_line.ts3_plugin" ]; then
    api=$line_api
    break
  fi
done
[ -n "$api" ] || { echo "FAIL: $(basename "$package") is not named for a client line" >&2; exit 1; }

unzip -q "$package" -d "$work/unpacked"
listing=$(cd "$work/unpacked" && find . -type f | sort)
expected_files=$(printf '%s\n' ./package.ini ./plugins/norvane_link_linux_amd64.so ./plugins/norvane_link_win32.dll \
  ./plugins/norvane_link_win64.dll)
[ "$listing" = "$expected_files" ] || failed "package holds:"$'\n'"$listing"

ini=$work/unpacked/package.ini
value() { sed -n "s/^$1 = //p" "$ini"; }
for key in Name Type Author Version Platforms Description; do
  [ "$(grep -c "^$key = " "$ini")" -eq 1 ] || failed "package.ini needs exactly one '$key = ' line"
done
[ "$(value Name)" = "Norvane [LINK]" ] || failed "Name is '$(value Name)'"
[ "$(value Type)" = "Plugin" ] || failed "Type is '$(value Type)'"
[ "$(value Version)" = "$version" ] || failed "Version is '$(value Version)', the library's is $version"
[ "$(value Platforms)" = "win32, win64, linux_amd64" ] || failed "Platforms is '$(value Platforms)'"
[ -n "$(value Author)" ] && [ -n "$(value Description)" ] || failed "Author or Description is empty"
[[ "$(value Description)" == "For voice clients $clients (plug-in API $api). "* ]] ||
  failed "Description does not begin with the clients it is for: '$(value Description)'"

# Loads one library in a simulator: identity as packaged, init 0, clean exit.
load() {
  local label=$1 library=$2
  shift 2
  local dir="$work/run-$label"
  mkdir "$dir"
  printf '[LINKSettings]\r\nPORT=0\r\n' >"$dir/Norvane[LINK].ini"  # any free port
  local out status=0
  out=$(cd "$dir" && printf 'quit\n' | timeout 120 "$@" --plugin "$library" --client-api "$api" 2>"$dir/stderr") ||
    status=$?
  for line in "SIM: plugin name \"Norvane [LINK]\"" "SIM: plugin version \"$version\"" "SIM: plugin api $api" \
    "SIM: init returned 0" \
    "SIM: unloaded" "SIM: unreleased host memory blocks: 0"; do
    grep -qxF "$line" <<<"$out" || { failed "$label: no line '$line'"; echo "$out" | tail -n 20 >&2; return; }
  done
  [ "$status" -eq 0 ] || { failed "$label: simulator exit status $status"; return; }
  echo "ok: $label loads (API $api), starts and shuts down in the simulator"
}

lib=$work/unpacked/plugins
# What the packaged (stripped) libraries ask of the system.
"$repo/tests/platform/check_symbol_versions.sh" "$lib/norvane_link_linux_amd64.so" 2.31 || failed "linux_amd64 needs"
"$repo/tests/platform/check_windows_imports.sh" x86_64-w64-mingw32-objdump "$lib/norvane_link_win64.dll" ||
  failed "win64 imports"
"$repo/tests/platform/check_windows_imports.sh" i686-w64-mingw32-objdump "$lib/norvane_link_win32.dll" ||
  failed "win32 imports"
/usr/bin/python3 "$repo/tests/platform/check_version_resource.py" "$repo/plugin/version.h" \
  "$lib/norvane_link_win64.dll" "$lib/norvane_link_win32.dll" || failed "version resources"
load linux_amd64 "$lib/norvane_link_linux_amd64.so" "$repo/build/release/sim/norvane_host_sim"
for flavour in win64:wine64:win64 win32:wine:win32; do
  IFS=: read -r name loader arch <<<"$flavour"
  loader=/usr/lib/wine/$loader
  sim=$repo/build/$name/sim/norvane_host_sim.exe
  if [ ! -x "$loader" ] || [ ! -f "$sim" ]; then
    failed "$name: cannot be loaded here (needs $loader and $sim: scripts/install-deps.sh, scripts/build.sh $name)"
    continue
  fi
  WINEPREFIX=$repo/build/$name/wine-prefix WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    LC_ALL=C.UTF-8 load "$name" "$lib/norvane_link_$name.dll" "$loader" "$sim"
done
[ "$fail" -eq 0 ] && echo "ok: package $(basename "$package") checked"
exit "$fail"
