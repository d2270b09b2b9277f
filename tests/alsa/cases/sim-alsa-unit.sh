#!/usr/bin/env bash
# mira-sim as a client of the ALSA sequencer, as a USB unit shows: ordo
# lists it, sends it a mapping, hears its hand and upgrades it across its
# restart into the loader.
set -uo pipefail
source "$(dirname "$0")/../unit-on-real-path.sh"
prove_unit "$1" --alsa

# --port-name: the client keeps the unit's name, its port takes another.
"$sim" --alsa --port-name "Mira Pro Port 1" </dev/null >renamed.log 2>&1 &
sim_pid=$!
poll 20 lines_in renamed.log 'port "Mira Pro" ready at sequencer port .* "Mira Pro Port 1"$' 1 ||
    fail "the renamed unit did not become ready: $(cat renamed.log)"
poll 20 unit_listed "Mira Pro Port 1" 79 || fail "ordo ports does not list the renamed port"
aconnect -l | grep -q "^client [0-9]*: 'Mira Pro'" || fail "the client does not keep the unit's name"
stop_unit
echo "ok: --port-name renames the port, the client keeps the unit's name"
