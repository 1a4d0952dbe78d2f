#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: once plain
# (after the code style check, scripts/format.sh --check), once under
# AddressSanitizer with UndefinedBehaviorSanitizer, and once under
# ThreadSanitizer; then the fuzz targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) over a fixed count of inputs each; then the
# Windows libraries (win64, win32: cross-built with mingw-w64, their imports and
# exports checked, unit tests and the end-to-end suite under wine), the
# portable Linux library (built in a Debian 11 root: its glibc needs and the
# end-to-end suite against it); then the library built for plug-in API 26 (the
# 3.6 clients: unit tests and the whole end-to-end suite in a simulator acting
# as such a client), the other libraries of the later APIs (API 23 for Linux,
# both APIs for Windows and the portable build: the host-table test and a short
# load-and-serve check each, in a simulator of their API) and the packages.
# Usage: scripts/test.sh [--busy] [FLAVOUR...]   (default: all of them)
#   release asan tsan fuzz win64 win32 portable api26 other-apis package
#   --busy: with a spinning process on every core for the whole run, as on a
#   machine that has other work to do.
# The flavours run side by side (NORVANE_TEST_PARALLEL at a time; by default
# two, and one more for every four cores above eight), each with its output in
# build/test-logs/<flavour>.log, printed whole and in the order above as they
# end; a flavour that needs another's build starts once that one has ended.
# Each runs in a network namespace of its own where the system allows one, so
# the tests that need the default port own 127.0.0.1:26001 whatever else runs.
# The load tests of release, asan and tsan run last, alone.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
busy= step_of=
if [ "${1-}" = --busy ]; then
  busy=1
  shift
fi
# Internal: one flavour's steps, as the run starts them.
if [ "${1-}" = --flavour ]; then
  step_of=$2
  shift 2
fi
all=(release asan tsan fuzz win64 win32 portable api26 other-apis package)
flavours=("$@")
[ -n "$step_of" ] && flavours=("$step_of")
[ ${#flavours[@]} -eq 0 ] && flavours=("${all[@]}")
for f in "${flavours[@]}"; do
  [[ " ${all[*]} " == *" $f "* ]] || { echo "unknown flavour $f (known: ${all[*]})" >&2; exit 2; }
done
want() { [[ " ${flavours[*]} " == *" $1 "* ]]; }

spinners=() children=()
# On every way out, an interrupt included: the spinners, the flavours still
# running, and the wine servers of a flavour's prefixes (a persistent one would
# go on spinning); a flavour's status goes to the file its run waits for.
cleanup() {
  local status=$?
  if [ ${#spinners[@]} -gt 0 ]; then
    kill "${spinners[@]}" 2>/dev/null || true
    wait "${spinners[@]}" 2>/dev/null || true
  fi
  if [ ${#children[@]} -gt 0 ]; then
    kill "${children[@]}" 2>/dev/null || true
    wait "${children[@]}" 2>/dev/null || true
  fi
  [ -n "$step_of" ] || return 0
  local name prefix names=()
  case $step_of in
    win64|win32) names=("$step_of") ;;
    other-apis) names=(win64-api23 win64-api26 win32-api23 win32-api26) ;;
  esac
  for name in "${names[@]}"; do
    for prefix in "$PWD/build/$name/wine-prefix" "$PWD/build/$name/wine-dialog-prefix"; do
      [ -d "$prefix" ] && WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    done
  done
  echo "$status" >"build/test-logs/$step_of.status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Each step's line says when it began: the seconds since its flavour started.
step() { printf '=== [%5ds] %s\n' "$SECONDS" "$*"; }

if [ -z "$step_of" ]; then
scripts/install-deps.sh
if [ -n "$busy" ]; then
  cores=$(nproc 2>/dev/null || echo 2)
  step "busy: $cores spinning processes, one per core, for this run (4 hours at most)"
  for _ in $(seq "$cores"); do
    timeout 4h sh -c 'while :; do :; done' &
    spinners+=($!)
  done
fi
fi
jobs=$(( $(nproc 2>/dev/null || echo 2) * 2 ))
[ "$jobs" -lt 8 ] && jobs=8
jobs=${NORVANE_TEST_JOBS:-$jobs}  # fewer on a machine shared with others

run() {
  local name=$1 sanitize=$2
  step "$name: build"
  [ "$name" = release ] && [ -n "${NORVANE_RELEASE_BUILT-}" ] || scripts/build.sh "$name" "$sanitize"
  step "$name: test"
  if [ -n "$step_of" ]; then
    # The load tests run alone once every flavour has ended (load_tests below).
    (cd "build/$name" && ctest -LE 'load|alone' -j "$jobs" --output-on-failure --timeout 300)
  else
    (cd "build/$name" && ctest -j "$jobs" --output-on-failure --timeout 300)
  fi
}

# The load tests (stress, soak, a stalled Commander under load) of the flavours
# that have them, and every flavour's tests labelled alone or e2e-alone (they
# hold host calls to a bound), each flavour alone on the machine: the flavours
# side by side would load it as no other test does.
load_tests() {
  local name
  for name in release asan tsan; do
    want "$name" || continue
    step "$name: load tests, alone"
    (cd "build/$name" && ctest -L 'load|alone' --output-on-failure --timeout 300) || return
  done
  if want api26; then
    step "api26: the tests labelled alone, alone"
    (cd build/api26 && ctest -L alone --output-on-failure --timeout 300) || return
  fi
  local loader
  for name in win64:wine64 win32:wine; do
    loader=${name#*:} name=${name%:*}
    want "$name" || continue
    step "$name: the end-to-end tests labelled e2e-alone under wine, alone"
    windows_against "$name" "$loader" alone_against || return
  done
  if want portable; then
    step "portable: the end-to-end tests labelled e2e-alone, alone"
    NORVANE_SIM_COMMAND=$PWD/build/portable/sim/norvane_host_sim \
      NORVANE_SIM_PLUGIN=$PWD/build/portable/norvane_link_linux_amd64.so alone_against || return
  fi
}

# The release build's targets that other flavours use; the run builds them
# before it starts the flavours, which run side by side.
release_build() {
  [ -n "${NORVANE_RELEASE_BUILT-}" ] || scripts/build.sh release "" "$@"
}

# The end-to-end suite of the release build (a Linux program) against another
# simulator and library: NORVANE_SIM_COMMAND and NORVANE_SIM_PLUGIN.
# In a flavour of the whole run the tests labelled e2e-alone wait for the end
# (load_tests, alone_against).
e2e_against() {
  release_build norvane_e2e_tests norvane_demo norvane_host_sim norvane_link
  # memcheck runs valgrind on a Linux simulator: not part of another build's proof.
  local skip=memcheck
  [ -z "$step_of" ] || skip='memcheck|e2e-alone'
  ctest --test-dir build/release -L e2e -LE "$skip" -j "$jobs" --output-on-failure --timeout 300
}
alone_against() {
  ctest --test-dir build/release -L e2e-alone --output-on-failure --timeout 300
}

# The environment of a Windows flavour's wine prefix. wine names Unix files
# through the locale's character set: UTF-8, as the tests' names are.
wine_env() {
  export WINEPREFIX=$PWD/build/$1/wine-prefix WINEARCH=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    LC_ALL=C.UTF-8
}

# The end-to-end tests (the command given: e2e_against or alone_against) with a
# Windows flavour's simulator and library under wine (the flavour, its wine
# loader, the command). No display here (the
# dialog has its own test on a virtual screen). One wine server for them all,
# so no simulator starts while another's server is going away.
windows_against() (
  local name=$1 loader=/usr/lib/wine/$2
  wine_env "$name"
  unset DISPLAY
  /usr/lib/wine/wineserver -w  # an earlier server (the unit tests') has gone
  /usr/lib/wine/wineserver -p
  local status=0
  NORVANE_SIM_COMMAND="$loader $PWD/build/$name/sim/norvane_host_sim.exe" \
    NORVANE_SIM_PLUGIN=$PWD/build/$name/norvane_link_$name.dll \
    NORVANE_CLI_COMMAND="$loader $PWD/build/$name/tools/cli/norvane_cli.exe" "$3" || status=$?
  /usr/lib/wine/wineserver -k || true
  return "$status"
)

# A Windows flavour: cross-build, the checks that read the library, then the
# unit tests and the end-to-end suite under wine, in a wine prefix of its own.
run_windows() (
  local name=$1 loader=/usr/lib/wine/$2
  step "$name: cross-build"
  scripts/build.sh "$name"
  wine_env "$name"
  # Made once before the tests, so they do not race to make it.
  "$loader" wineboot --init >/dev/null 2>&1
  step "$name: library checks, unit tests under wine"
  (cd "build/$name" && ctest -j "$jobs" --output-on-failure --timeout 300)
  step "$name: end-to-end suite under wine"
  windows_against "$name" "$2" e2e_against || return
  step "$name: the settings dialog end to end, on a virtual X screen"
  # A prefix of its own: a prefix's desktop keeps the screen its first program found.
  local dialog_prefix=$PWD/build/$name/wine-dialog-prefix
  WINEPREFIX=$dialog_prefix NORVANE_SIM_COMMAND="$loader $PWD/build/$name/sim/norvane_host_sim.exe" \
    NORVANE_SIM_PLUGIN=$PWD/build/$name/norvane_link_$name.dll \
    timeout 300 xvfb-run -a build/release/tests/norvane_e2e_tests --gtest_filter='SettingsDialogE2eTest.*'
  WINEPREFIX=$dialog_prefix "$(dirname "$loader")/wineserver" -k 2>/dev/null || true
)

# The short check for a library of a later API, in a simulator acting as a
# client of that API: loaded and refused as such a client does, then init, the
# greeting, a few commands and events, shutdown. Arguments: api, then the
# NORVANE_SIM_COMMAND (empty: the release simulator) and NORVANE_SIM_PLUGIN.
serve_check() {
  NORVANE_SIM_API=$1 NORVANE_SIM_COMMAND=$2 NORVANE_SIM_PLUGIN=$3 \
    ctest --test-dir build/release -R '^(LoadAndServeTest|ClientApiTest)\.' -j 2 --output-on-failure --timeout 300
}

# The Windows libraries of a later API: the host-table test among the unit
# tests under wine, then the short check with that build's simulator.
other_api_windows() (
  local api=$1 name=$2 loader=/usr/lib/wine/$3 build=$2-api$1
  step "$build: cross-build, the host table test and the short check under wine"
  scripts/build.sh "$build" "" norvane_link norvane_unit_tests
  # The simulator acts as a client of any API, so the platform's own one serves.
  scripts/build.sh "$name" "" norvane_host_sim
  # A prefix of its own: the platform's flavour may be running beside this one.
  export WINEPREFIX=$PWD/build/$build/wine-prefix WINEARCH=$name WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    LC_ALL=C.UTF-8
  "$loader" wineboot --init >/dev/null 2>&1
  timeout 300 "$loader" "build/$build/tests/norvane_unit_tests.exe" --gtest_filter='HostTable.*'
  # One wine server for the short check, started once the others have gone.
  unset DISPLAY
  /usr/lib/wine/wineserver -w
  /usr/lib/wine/wineserver -p
  local status=0
  serve_check "$api" "$loader $PWD/build/$name/sim/norvane_host_sim.exe" \
    "$PWD/build/$build/norvane_link_$name.dll" || status=$?
  /usr/lib/wine/wineserver -k || true
  return "$status"
)

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

flavour_steps() {
  if want release; then
    step "release: the code style (scripts/format.sh --check)"
    scripts/format.sh --check
  fi
  want release && run release ""
  want asan && run asan address,undefined
  want tsan && run tsan thread
  if want fuzz; then
    step "fuzz: build and a fixed count of inputs per target"
    scripts/fuzz.sh --suite
  fi
  want win64 && run_windows win64 wine64
  want win32 && run_windows win32 wine
  if want portable; then
    step "portable: build in the Debian 11 root (the library, and the simulator with its GCC 10)"
    scripts/build.sh portable "" norvane_link norvane_host_sim
    step "portable: symbol versions"
    tests/platform/check_symbol_versions.sh build/portable/norvane_link_linux_amd64.so 2.31
    step "portable: end-to-end suite with the portable library in the portable simulator"
    NORVANE_SIM_COMMAND=$PWD/build/portable/sim/norvane_host_sim \
      NORVANE_SIM_PLUGIN=$PWD/build/portable/norvane_link_linux_amd64.so e2e_against
  fi
  if want api26; then
    step "api26: build for plug-in API 26 (clients 3.6)"
    scripts/build.sh api26
    step "api26: unit tests and the end-to-end suite in a simulator acting as an API 26 client"
    # The tests labelled alone run at the end (load_tests).
    (cd build/api26 && ctest -LE 'load|memcheck|alone' -j "$jobs" --output-on-failure --timeout 300)
  fi
  if want other-apis; then
    release_build norvane_e2e_tests norvane_host_sim norvane_link
    step "api23: build, the host table test and the short check"
    scripts/build.sh api23 "" norvane_link norvane_unit_tests
    build/api23/tests/norvane_unit_tests --gtest_filter='HostTable.*'
    serve_check 23 "" "$PWD/build/api23/norvane_link_linux_amd64.so"
    for api in 23 26; do
      other_api_windows "$api" win64 wine64
      other_api_windows "$api" win32 wine
      step "portable-api$api: build in the Debian 11 root, symbol versions, the short check"
      scripts/build.sh "portable-api$api" "" norvane_link
      tests/platform/check_symbol_versions.sh "build/portable-api$api/norvane_link_linux_amd64.so" 2.31
      serve_check "$api" "" "$PWD/build/portable-api$api/norvane_link_linux_amd64.so"
    done
  fi
  if want package; then
    step "package: make and check one package per plug-in API"
    release_build norvane_host_sim
    packages=$(scripts/package.sh)
    while read -r package; do
      tests/platform/check_package.sh "$package"
    done <<<"$packages"
    step "package: the same bytes from two clones in different folders"
    tests/platform/check_reproducible.sh
  fi
}

if [ -n "$step_of" ]; then
  flavour_steps
  exit 0
fi

# Where the system allows one: a network namespace of its own, with the
# loopback interface and, as a machine on a network has, an address outside
# 127.0.0.0/8 (192.0.2.1, of the documentation range, on a pair of virtual
# interfaces; on the loopback interface where they cannot be made), so the
# test that nothing listens there still has one to try.
netns=()
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  netns=(unshare --net)
elif unshare --user --map-root-user --net true 2>/dev/null; then
  netns=(unshare --user --map-root-user --net)
fi
# Replaces the calling (background) shell, so the job's process is the command's.
own_network() {
  if [ ${#netns[@]} -gt 0 ]; then
    exec "${netns[@]}" sh -c 'ip link set lo up &&
      { { ip link add norvane0 type veth peer name norvane1 && ip addr add 192.0.2.1/24 dev norvane0 &&
          ip link set norvane0 up && ip link set norvane1 up; } 2>/dev/null || ip addr add 192.0.2.1/32 dev lo; } &&
      exec "$@"' sh "$@"
  else
    exec "$@"
  fi
}
if [ ${#netns[@]} -eq 0 ]; then
  echo "=== no network namespace can be made here: the flavours share this machine's ports, and the"
  echo "    tests that need port 26001 skip themselves while another program holds it"
fi

# Made before the flavours, which may run in namespaces without a network.
if want portable || want other-apis || want package; then
  step "portable: the Debian 11 root"
  scripts/portable-root.sh
fi
# What the other flavours use of the release build, built once before they start.
if want release; then
  step "release: build"
  scripts/build.sh release ""
  export NORVANE_RELEASE_BUILT=1
elif want win64 || want win32 || want portable || want other-apis || want package; then
  step "release: build of the end-to-end suite and the simulator, which other flavours use"
  scripts/build.sh release "" norvane_e2e_tests norvane_demo norvane_host_sim norvane_link
  export NORVANE_RELEASE_BUILT=1
fi

# Which flavours must have ended before one starts: they build in the same
# folders (release, the Windows and portable builds) or use their wine prefixes.
needs() {
  case $1 in
    other-apis) echo win64 win32 ;;
    package) echo win64 win32 portable other-apis ;;
  esac
}
# Started in this order, each once what it needs has ended: the Windows
# flavours, then the other APIs, then the package are the longest chain, so
# they go first and the rest fill the cores beside them.
order=(win64 win32 portable other-apis package asan tsan release api26 fuzz)
parallel=2
cores=$(nproc 2>/dev/null || echo 2)
[ "$cores" -gt 8 ] && parallel=$(( 2 + (cores - 8) / 4 ))
parallel=${NORVANE_TEST_PARALLEL:-$parallel}
logs=build/test-logs
mkdir -p "$logs"
declare -A state started pids
for f in "${flavours[@]}"; do
  state[$f]=waiting
  rm -f "$logs/$f.log" "$logs/$f.status"
done
start_flavour() {
  local f=$1
  state[$f]=running
  started[$f]=$SECONDS
  echo "=== [$(printf '%5d' "$SECONDS")s] $f: started (log: $logs/$f.log)"
  # The job's process is the flavour's own run (unshare and sh hand theirs
  # over), which writes its status when it ends.
  own_network scripts/test.sh --flavour "$f" >"$logs/$f.log" 2>&1 </dev/null &
  pids[$f]=$!
  children+=($!)
}
ready() {
  local d
  for d in $(needs "$1"); do
    want "$d" || continue
    [ "${state[$d]}" = done ] || return 1
  done
}
failed=()
printed=0
print_ended() {
  # Each log whole, in the order of the flavour list, once it and the ones before it have ended.
  while [ "$printed" -lt ${#flavours[@]} ]; do
    local f=${flavours[$printed]}
    [ "${state[$f]}" = done ] || return 0
    cat "$logs/$f.log"
    local status
    status=$(cat "$logs/$f.status")
    echo "=== [$(printf '%5d' "$SECONDS")s] $f: ended with status $status after $(( ${ended[$f]} - ${started[$f]} ))s"
    [ "$status" -eq 0 ] || failed+=("$f")
    printed=$((printed + 1))
  done
}
declare -A ended
running=0
while :; do
  for f in "${order[@]}"; do
    want "$f" || continue
    [ "${state[$f]}" = running ] || continue
    if [ ! -f "$logs/$f.status" ]; then
      kill -0 "${pids[$f]}" 2>/dev/null && continue
      # Gone without a status: it could not even start.
      [ -f "$logs/$f.status" ] || echo 1 >"$logs/$f.status"
    fi
    state[$f]=done
    ended[$f]=$SECONDS
    running=$((running - 1))
  done
  print_ended
  for f in "${order[@]}"; do
    want "$f" && [ "${state[$f]}" = waiting ] && [ "$running" -lt "$parallel" ] && ready "$f" || continue
    start_flavour "$f"
    running=$((running + 1))
  done
  [ "$printed" -lt ${#flavours[@]} ] || break
  sleep 1
done
wait
children=()
load_status=0
load_tests || load_status=$?
[ "$load_status" -eq 0 ] || failed+=("load tests")
if [ ${#failed[@]} -gt 0 ]; then
  echo "=== failed: ${failed[*]}"
  exit 1
fi
step "all test runs passed"
