#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: once plain,
# once under AddressSanitizer with UndefinedBehaviorSanitizer, and once under
# ThreadSanitizer; then the fuzz targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) over a fixed count of inputs each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(( $(nproc 2>/dev/null || echo 2) * 2 ))
[ "$jobs" -lt 8 ] && jobs=8

run() {
  local name=$1 sanitize=$2
  echo "=== $name: build"
  scripts/build.sh "$name" "$sanitize"
  echo "=== $name: test"
  (cd "build/$name" && ctest -j "$jobs" --output-on-failure --timeout 300)
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

run release ""
run asan address,undefined
run tsan thread
echo "=== fuzz: build and a fixed count of inputs per target"
scripts/fuzz.sh --suite
echo "=== all test runs passed"
