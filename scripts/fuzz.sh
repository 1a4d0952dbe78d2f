#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs them.
#   scripts/fuzz.sh                 each target for 300 s (FUZZ_SECONDS), all at once
#   scripts/fuzz.sh --suite         the fixed count of inputs per target, as the test suite does
#   scripts/fuzz.sh TARGET [opts]   one target until stopped or its time is up, e.g.
#                                   scripts/fuzz.sh dispatch -max_total_time=3600 -jobs=4
# Inputs that fail are kept in build/fuzz/artifacts. Targets: fuzz/*_fuzzer.cpp.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DNORVANE_FUZZ=ON -DNORVANE_SANITIZE=address,undefined \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j "$jobs" --target norvane_fuzzers

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export FUZZ_ARTIFACTS=$PWD/build/fuzz/artifacts

if [ "${1:-}" = --suite ]; then
  cd build/fuzz && exec ctest -j "$jobs" -L fuzz --output-on-failure
fi

run_target() {
  local name=$1
  shift
  local dict=""
  [ -f "fuzz/$name.dict" ] && dict=fuzz/$name.dict
  fuzz/run_fuzzer.sh "build/fuzz/fuzz/${name}_fuzzer" "fuzz/corpus/$name" 0 "$dict" "$@"
}

if [ $# -gt 0 ]; then
  run_target "$@"
  exit
fi

seconds=${FUZZ_SECONDS:-300}
pids=()
for source in fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" _fuzzer.cpp)
  run_target "$name" "-max_total_time=$seconds" > "build/fuzz/$name.log" 2>&1 &
  pids+=("$!:$name")
done
failed=0
for entry in "${pids[@]}"; do
  if wait "${entry%%:*}"; then
    echo "fuzz ${entry#*:}: passed ($(grep -h 'stat::number_of_executed_units' "build/fuzz/${entry#*:}.log" | awk '{print $2}') inputs)"
  else
    echo "fuzz ${entry#*:}: FAILED, see build/fuzz/${entry#*:}.log"
    failed=1
  fi
done
exit "$failed"
