#!/usr/bin/env bash
# Configures and builds one flavour into build/<name>.
# Usage: scripts/build.sh <name> [sanitizers] [targets...]
#   e.g. scripts/build.sh asan address,undefined    scripts/build.sh release "" norvane_demo
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-release}
sanitize=${2:-}
shift $(( $# < 2 ? $# : 2 ))
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "build/$name" -DBUILD_TESTING=ON -DNORVANE_SANITIZE="$sanitize" >/dev/null
cmake --build "build/$name" -j "$jobs" "${targets[@]}"
