#!/usr/bin/env bash
# Configures and builds one flavour into build/<name>.
# Usage: scripts/build.sh <name> [sanitizers] [targets...]
#   e.g. scripts/build.sh asan address,undefined    scripts/build.sh release "" norvane_demo
# Names with a toolchain of their own: win64 and win32 (mingw-w64 cross-builds),
# portable (the shipped Linux library, compiled in a Debian 11 root).
# The plug-in API the library is built for is 21 unless the name says another:
# api23 and api26 are release builds for it, win64-api26, portable-api23 and
# so on the other flavours for it.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
name=${1:-release}
sanitize=${2:-}
shift $(( $# < 2 ? $# : 2 ))
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
jobs=$(nproc 2>/dev/null || echo 2)
toolchain=()
base=$name api=21
case $name in
  api[0-9][0-9]) base=release api=${name#api} ;;
  *-api[0-9][0-9]) base=${name%-api*} api=${name##*-api} ;;
esac
case $base in
  win64) toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake) ;;
  win32) toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake) ;;
  portable)
    scripts/portable-root.sh >/dev/null
    # Stops here, with one line, where the root cannot be entered.
    cmake/portable-linux/run-in-root --check
    toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/portable-linux.cmake -DBUILD_TESTING=OFF) ;;
esac
# Repeated builds of the same sources with the same flags come from the
# compiler cache where it is installed (not the portable build, whose compiler
# runs in the Debian 11 root; CCACHE_DISABLE=1 compiles everything anew).
launcher=()
if [ "$base" != portable ] && command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths inside the tree count as relative, so another clone of the same
  # sources finds the same entries.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
fi
cmake -S . -B "build/$name" "${launcher[@]}" -DBUILD_TESTING=ON -DNORVANE_SANITIZE="$sanitize" -DNORVANE_PLUGIN_API="$api" \
  "${toolchain[@]}" >/dev/null
cmake --build "build/$name" -j "$jobs" "${targets[@]}"
