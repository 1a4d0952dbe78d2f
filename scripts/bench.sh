#!/usr/bin/env bash
# Builds the release flavour and prints the benchmark table: each figure of the
# plug-in measured in the same run beside its limit (a minimal line server, a
# raw send loop) or its goal. Figures, not a test: on a busy machine they vary.
# Takes a few minutes (callgrind counts instructions under valgrind).
#   scripts/bench.sh [--quick] [--only STEP]   (STEP: "round trip", "event fan-out", ...)
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release "" norvane_bench norvane_host_sim norvane_link >/dev/null
echo "main at $(git rev-parse --short HEAD 2>/dev/null || echo unknown), $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
exec build/release/tools/norvane_bench "$@"
