#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: the simulator loads the
# plug-in and a scripted Commander talks to it over the controller link.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release "" norvane_demo norvane_host_sim norvane_link
exec build/release/tools/norvane_demo "$@"
