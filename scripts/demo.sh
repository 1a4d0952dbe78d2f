#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: the simulator loads the
# plug-in and a scripted Commander talks to it over the controller link.
# Usage: scripts/demo.sh [DEMO OPTIONS]   (passed to build/release/tools/norvane_demo,
#   whose own --help lists them once it is built)
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release "" norvane_demo norvane_host_sim norvane_link
exec build/release/tools/norvane_demo "$@"
