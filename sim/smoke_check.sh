#!/usr/bin/env bash
# Quick check of the host simulator against a plug-in library:
#   sim/smoke_check.sh BUILD_DIR/sim/norvane_host_sim [PLUGIN]
# Runs it in a fresh directory with a world file and a script, then looks for
# the lines every run must show. Exits non-zero on the first missing line.
set -u
sim=${1:?usage: smoke_check.sh SIMULATOR [PLUGIN]}
plugin=${2:-}
sim=$(cd "$(dirname "$sim")" && pwd)/$(basename "$sim")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf '[LINKSettings]\nPORT=%d\n' $((30000 + RANDOM % 20000)) > 'Norvane[LINK].ini'

cat > world.txt <<'W'
# a channel tree and one other client
world channel 12 0 Lobby
world channel 13 12 "Sub One"
world client 5 BobUID= Bob 12 1
world server_name "Alpha Base"
fail getClientLibVersion once 0x604
event connect_status 1 4
W
cat > script.txt <<'S'
world handler 1 3
event connect_status 1 4
sync established
event talk_status 1 0 0 5
event client_move 1 5 12 13 1 "bye\tnow"
no_such_verb 1
world channel x 0 y
world client 5 uid
sync "moved and\x21"
fail guiConnect always 5
unfail all
event connect_status 1 0
sync done
quit
S
args=(--world world.txt --script script.txt)
[ -n "$plugin" ] && args+=(--plugin "$plugin")
timeout 60 "$sim" "${args[@]}" > out.txt 2> err.txt
rc=$?

fail=0
expect() {
    if ! grep -qxF -- "$1" out.txt; then
        echo "missing: $1"
        fail=1
    fi
}
[ $rc -eq 0 ] || { echo "exit status $rc"; fail=1; }
expect 'ERROR: world line 7: "event connect_status" needs a loaded plug-in and is not allowed in the world file'
expect 'SIM: plugin api 21'
expect 'SIM: init returned 0'
expect 'SIM: event onConnectStatusChangeEvent(1, 4, 0)'
expect 'SIM: sync established'
expect 'SIM: event onTalkStatusChangeEvent(1, 0, 0, 5)'
expect 'SIM: event onClientMoveEvent(1, 5, 12, 13, 1, "bye\tnow")'
expect 'ERROR: line 6: unknown verb "no_such_verb"'
expect 'ERROR: line 7: chid "x": not an unsigned 64-bit number'
expect 'ERROR: line 8: wrong number of words, usage: world client <clid> <uid> <nickname> <chid> [talking] [input_muted] [output_muted]'
expect 'SIM: sync moved and!'
expect 'SIM: event onConnectStatusChangeEvent(1, 0, 0)'
expect 'SIM: sync done'
expect 'SIM: shutdown returned'
expect 'SIM: unloaded'
expect 'SIM: exit'
grep -q '^SIM: unreleased host memory blocks: [0-9]*$' out.txt || { echo "missing: unreleased count"; fail=1; }
# Every line carries one of the prefixes; nothing else reaches standard output.
bad=$(grep -cvE '^(CHAT|LOG|CALL|SIM|ERROR): ' out.txt)
[ "$bad" -eq 0 ] || { echo "$bad lines without a prefix"; fail=1; }

"$sim" --help > help.txt && grep -q '^  event connect_status <sch> <status> \[error\]$' help.txt || { echo "--help incomplete"; fail=1; }
"$sim" --plugin "$dir/none.so" < /dev/null > bad.txt 2>&1
[ $? -eq 1 ] && grep -q '^ERROR: cannot load ' bad.txt || { echo "a missing library must fail with 1"; fail=1; }

# Sanitizer reports land here; they may come from the plug-in, so they are shown, not judged.
[ -s err.txt ] && { echo "--- standard error"; head -40 err.txt; }

if [ $fail -ne 0 ]; then
    echo "--- output"; cat out.txt
    exit 1
fi
echo "smoke check passed"
